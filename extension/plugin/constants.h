// Names the extension shares with the printing system, its bundle and its tickets.
#pragma once

#include "platform/Platform.h"

// Accounting modes: the item values of the mode popup.
enum { kAccountingOff = 1, kAccountingTallydex = 2, kAccountingExtended = 3 };
typedef SInt32 AccountingMode;
typedef SInt32 AccountType;

// Status codes.
enum {
  kAccountingNoContextErr = -9530,   // no context, or it cannot be allocated
  kAccountingSyncParamErr = -30879,  // Sync given no context or no session
  kAccountingNoTicketErr = -30891,   // the session holds no ticket of the kind asked for
  kAccountingOutOfMemoryErr = -108,
  kAccountingNoHelpBookErr = -50
};

// Every control the extension looks up carries this signature.
enum { kAccountingControlSignature = 'ORVa' };
enum {
  kContentPaneID = 50,
  kOffNoticeID = 91,
  kAccountTypePopupID = 92,
  kAccountTypeLabelID = 93,
  kModePopupID = 100,
  kStatusImageID = 101,
  kPromptRadioID = 200,
  kMaskUserIDCheckboxID = 202,
  kMaskAccountIDCheckboxID = 203,
  kDefaultsRadioID = 300,
  kUserIDLabelID = 301,
  kUserIDFieldID = 302,
  kAccountIDLabelID = 303,
  kAccountIDFieldID = 304,
  kPromptUserIDFieldID = 501,
  kPromptAccountIDLabelID = 502,
  kPromptAccountIDFieldID = 503,
  kPromptAccountTypePopupID = 505,
  kPromptOKButtonID = 1000,
  kPromptCancelButtonID = 1001,
  kReplacedUserIDFieldID = 9998,
  kReplacedAccountIDFieldID = 9999
};

// Commands.
enum { kAccountingHelpCommand = 'help', kPromptHelpCommand = 'Ohlp' };

// The help bundle property of the Print button.
enum { kHelpBundlePropertyCreator = 'OPDE', kHelpBundlePropertyTag = 'MBND' };

#define kAccountingBundleID CFSTR("com.orvan.print.pde.Accounting_lpx610_620")
#define kAccountingUserOptionKind CFSTR("com.orvan.print.pde.AccountingKind")
#define kAccountingCreator ((OSType)'pde ')
#define kAccountingMaxH 150
#define kAccountingMaxV 378

#define kAccountingPlugInTypeString "BDB091F4-E57F-11D3-B5CC-0050E4603277"
#define kAccountingInterfaceIDString "A996FD7E-B738-11D3-8519-0050E4603277"
#define kAccountingFactoryIDString "8E2F47C1-5B90-4D3A-A6E8-19C4F07B2D65"

// Print-settings ticket entries.
#define kTicketClientID CFSTR("com.pmvendor.printingmanager")
#define kTicketKeyAccountingMode CFSTR("com.orvan.Act.On")
#define kTicketKeyPromptAtPrint CFSTR("com.orvan.Act.Prm")
#define kTicketKeyMaskUserID CFSTR("com.orvan.Act.CU")
#define kTicketKeyMaskAccountID CFSTR("com.orvan.Act.CA")
#define kTicketKeyAccountType CFSTR("com.orvan.Act.AT")
#define kTicketKeyUserID CFSTR("com.orvan.Act.UID")
#define kTicketKeyAccountID CFSTR("com.orvan.Act.AID")
#define kPrintSettingsTicketKey CFSTR("PMPrintSettingsTicket")
#define kPrinterInfoTicketKey CFSTR("PMPrinterInfoTicket")

// Bundle resources.
#define kAccountingNibName CFSTR("Accounting")
#define kPanelWindowName CFSTR("Window")
#define kTallydexPromptWindowName CFSTR("Tallydex")
#define kExtendedPromptWindowName CFSTR("Accounting")
#define kOnImageName CFSTR("Accounting-On.gif")
#define kOffImageName CFSTR("Accounting-Off.gif")
#define kHelpBookNameKey CFSTR("CFBundleHelpBookName")
#define kAccountingHelpPage CFSTR("Mac_topics/m_Accounting.htm")

// Localized string keys; each is its own default text.
#define kTitleStringKey CFSTR("Accounting")
#define kSummaryTitleKey CFSTR(" Accounting")
#define kSummaryEnabledKey CFSTR(" Enabled")
#define kSummaryDisabledKey CFSTR(" Disabled")
#define kCancelAlertKey CFSTR("Cancel Alert")
#define kBadDefaultCodesKey CFSTR("Bad Default Codes Message")
#define kBadDefaultCodeCharactersKey CFSTR("Bad Default Code Characters Message")
#define kDefaultCodeTooLongKey CFSTR("Default Code Too Long Message")

// Identifier fields hold at most 79 bytes and a NUL.
enum { kIdentifierFieldSize = 80 };
