// The per-dialog record, and the process-wide state the extension keeps.
#pragma once

#include "plugin/constants.h"

class ImageImportManager;

struct AccountingContext {
  CFBundleRef bundle;  // not owned
  CFStringRef title;   // owned
  SInt32 accountingMode;
  SInt32 accountType;
  SInt32 promptAtPrint;
  SInt32 maskUserID;
  SInt32 maskAccountID;
  Boolean cancelled;
  char userID[kIdentifierFieldSize];
  char accountID[kIdentifierFieldSize];
  char defaultUserID[kIdentifierFieldSize];
  char defaultAccountID[kIdentifierFieldSize];
  Rect savedAccountLabelBounds;
  Rect savedAccountFieldBounds;
  bool panelBuilt;
  ControlRef userPane;
  ControlRef contentPane;
  ControlRef modePopup;
  ControlRef statusImage;
  ControlRef userIDField;
  ControlRef userIDLabel;
  ControlRef accountIDField;
  ControlRef accountIDLabel;
  ControlRef promptRadio;
  ControlRef maskUserIDCheckbox;
  ControlRef maskAccountIDCheckbox;
  ControlRef defaultsRadio;
  ControlRef defaultButton;
  ControlRef accountTypePopup;
  ControlRef accountTypeLabel;
  ControlRef offNotice;
  WindowRef promptWindow;
  EventHandlerUPP buttonHandlerUPP;
  EventHandlerRef buttonHandlerRef;
  EventHandlerUPP panelHandlerUPP;
  EventHandlerRef panelHandlerRef;
  CFBundleRef helpBundle;            // not owned
  ImageImportManager* imageManager;  // owned
};

// The most recently created context; the key filter finds the mode through it.
extern AccountingContext* gContext;
// Bytes kept from the prompt window's identifier fields; set by the layout.
extern SInt32 gMaxChars;
