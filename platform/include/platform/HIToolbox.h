// Windows, controls, Carbon events, nib files, the application-modal loop and standard alerts.
#pragma once

#include "CoreFoundation.h"
#include "MemoryManager.h"
#include "QuickDraw.h"

// Declares the C interface for building windows out of nested controls and driving them with
// events. Windows, controls, events and nibs are opaque handles, and most calls return a status
// and deliver results through out parameters. Controls form a tree under a window's root control.
// Input reaches handlers installed on a window, control or application target, and a handler reads
// its details as typed parameters of the event. A dialog typically comes from a nib, has its
// controls looked up by ID and handlers installed, then runs in a modal loop until something quits
// that loop.
PLATFORM_BEGIN_DECLS

typedef struct OpaqueWindowPtr *WindowRef;
// Each handle points to its own incomplete struct type, so the compiler objects when a control is
// passed where a window or event is expected.
typedef struct OpaqueControlRef *ControlRef;
typedef struct OpaqueEventRef *EventRef;
typedef struct OpaqueEventHandlerRef *EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef *EventHandlerCallRef;
typedef struct OpaqueEventTargetRef *EventTargetRef;
typedef struct OpaqueIBNibRef *IBNibRef;
typedef struct OpaqueDialogPtr *DialogRef;

typedef SInt16 ControlPartCode;
// The same signed 16-bit type as a part code, which lets the negative next and previous values
// travel in the focus part argument.
typedef ControlPartCode ControlFocusPart;
typedef UInt16 EventModifiers;
typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef UInt32 ResourceCount;

// Status codes of the toolkit.
enum {
  // All of these fit in 16 signed bits (the lowest, -30598, is above -32768), so they survive
  // unchanged in calls returning OSErr as well as OSStatus.
  errAECoercionFail = -1700,         // an event parameter asked for as another type
  errDataSizeMismatch = -30598,      // a buffer of the wrong size for a data tag, property or parameter
  errControlIsNotEmbedder = -30590,  // embedding into a control that holds no others, or into itself
  eventLoopTimedOutErr = -9875       // a modal loop whose input ran out before it was quit
};

// ---- Controls ----
typedef struct ControlID {
  // Signature and number identify a control together; GetControlByID needs both to match.
  OSType signature;
  SInt32 id;
} ControlID;

// Three names share 0, so the call decides the meaning: the whole control in a data call, no part
// in a hit, and no focus in SetKeyboardFocus. The values -1 and -2 are requests to move focus, not
// real parts.
enum {
  kControlEntireControl = 0,
  kControlNoPart = 0,
  kControlFocusNoPart = 0,
  kControlFocusNextPart = -1,
  kControlFocusPrevPart = -2
};

// Data tags.
enum {
  // Tags are only meaningful together with the kind of control: 'text' and 'cfst' are each used
  // for both edit and static text.
  kControlEditTextTextTag = 'text',
  kControlEditTextPasswordTag = 'pass',
  kControlEditTextCFStringTag = 'cfst',
  kControlEditTextPasswordCFStringTag = 'pwcf',
  kControlEditTextSelectionTag = 'sele',
  kControlEditTextKeyFilterTag = 'fltr',
  kControlFontStyleTag = 'font',
  kControlStaticTextTextTag = 'text',
  kControlStaticTextCFStringTag = 'cfst'
};

// Two 16-bit offsets, so the selection tag takes a buffer of exactly 4 bytes.
typedef struct ControlEditTextSelectionRec {
  SInt16 selStart;
  SInt16 selEnd;
} ControlEditTextSelectionRec;

// The control font-style record: 24 bytes.
typedef struct ControlFontStyleRec {
  // Says which of the following fields count, as an OR of the kControlUse masks below. Six 2-byte
  // fields and two 6-byte colours make 12 + 12 = 24 bytes.
  SInt16 flags;
  SInt16 font;
  SInt16 size;
  SInt16 style;
  SInt16 mode;
  SInt16 just;
  RGBColor foreColor;
  RGBColor backColor;
} ControlFontStyleRec;

// One bit per group of fields in ControlFontStyleRec. Setting only size and justification, for
// instance, takes 0x0004 | 0x0040 = 0x0044; the face mask goes with the style field.
enum {
  kControlUseFontMask = 0x0001,
  kControlUseFaceMask = 0x0002,
  kControlUseSizeMask = 0x0004,
  kControlUseForeColorMask = 0x0008,
  kControlUseBackColorMask = 0x0010,
  kControlUseModeMask = 0x0020,
  kControlUseJustMask = 0x0040
};

typedef SInt16 ControlKeyFilterResult;
enum { kControlKeyFilterBlockKey = 0, kControlKeyFilterPassKey = 1 };
// Called before the control acts on a key. The key, character and modifiers come as pointers so
// that the filter can replace them, and returning kControlKeyFilterBlockKey drops the key.
typedef ControlKeyFilterResult (*ControlKeyFilterProcPtr)(ControlRef theControl, SInt16 *keyCode, SInt16 *charCode,
                                                          EventModifiers *modifiers);
// Routine pointers are the routines themselves.
typedef ControlKeyFilterProcPtr ControlKeyFilterUPP;
PLATFORM_API ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr userRoutine);
PLATFORM_API void DisposeControlKeyFilterUPP(ControlKeyFilterUPP userUPP);

// Kinds of control, as nib files and the driver name them.
typedef UInt32 ControlKindSignature;
enum {
  kControlKindUserPane = 'upan',
  kControlKindPopupButton = 'popb',
  kControlKindCheckBox = 'cbox',
  kControlKindRadioButton = 'rdio',
  kControlKindPushButton = 'push',
  kControlKindEditText = 'etxt',
  kControlKindStaticText = 'stxt',
  kControlKindImageWell = 'well',
  kControlKindHelpButton = 'hlpb'
};
typedef struct ControlKind {
  OSType signature;
  OSType kind;
} ControlKind;
PLATFORM_API OSStatus GetControlKind(ControlRef inControl, ControlKind *outControlKind);

PLATFORM_API OSStatus GetControlByID(WindowRef inWindow, const ControlID *inID, ControlRef *outControl);
PLATFORM_API OSStatus GetControlID(ControlRef inControl, ControlID *outID);
PLATFORM_API OSStatus SetControlID(ControlRef inControl, const ControlID *inID);
// The 16-bit pair cannot carry values outside -32768 to 32767; a value such as 40000 needs the
// 32-bit calls.
PLATFORM_API SInt16 GetControlValue(ControlRef theControl);
PLATFORM_API void SetControlValue(ControlRef theControl, SInt16 newValue);
PLATFORM_API SInt32 GetControl32BitValue(ControlRef theControl);
PLATFORM_API void SetControl32BitValue(ControlRef theControl, SInt32 newValue);
PLATFORM_API SInt32 GetControl32BitMinimum(ControlRef theControl);
PLATFORM_API void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum);
PLATFORM_API SInt32 GetControl32BitMaximum(ControlRef theControl);
PLATFORM_API void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum);
// Hiding, showing, enabling and disabling address one control, while the IsControl queries also
// consult its embedders. A control shown inside a hidden pane therefore still reports itself as
// not visible.
PLATFORM_API void HideControl(ControlRef inControl);
PLATFORM_API void ShowControl(ControlRef inControl);
PLATFORM_API OSErr SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean inDoDraw);
PLATFORM_API OSErr EnableControl(ControlRef inControl);
PLATFORM_API OSErr DisableControl(ControlRef inControl);
// Enabled when the control and every embedder up to the root are enabled.
PLATFORM_API Boolean IsControlEnabled(ControlRef inControl);
// Visible when the control and every embedder up to the root are visible.
PLATFORM_API Boolean IsControlVisible(ControlRef inControl);
// Fills the caller's rectangle and returns that same pointer, so the call can be used directly
// inside an expression.
PLATFORM_API Rect *GetControlBounds(ControlRef control, Rect *bounds);
PLATFORM_API void SetControlBounds(ControlRef control, const Rect *bounds);
// Moves the control's top-left corner to (h, v), and its embedded controls by the same offset.
PLATFORM_API void MoveControl(ControlRef theControl, SInt16 h, SInt16 v);
PLATFORM_API void SizeControl(ControlRef theControl, SInt16 w, SInt16 h);
// Moves the control under a new parent in the tree. The container has to be one that can hold
// others, else errControlIsNotEmbedder.
PLATFORM_API OSErr EmbedControl(ControlRef inControl, ControlRef inContainer);
PLATFORM_API OSErr GetSuperControl(ControlRef inControl, ControlRef *outParent);
PLATFORM_API OSErr CountSubControls(ControlRef inControl, UInt16 *outNumChildren);
// Indexes run from 1 to the count given by CountSubControls. Code that removes children while
// walking should go from the last to the first, because a removal shifts the later indexes down.
PLATFORM_API OSErr GetIndexedSubControl(ControlRef inControl, UInt16 inIndex, ControlRef *outSubControl);
PLATFORM_API WindowRef GetControlOwner(ControlRef inControl);
// Text tags ('text', 'pass') copy at most inBufferSize bytes and report the whole length in *outActualSize;
// every other tag needs a buffer of exactly its size (sizeof the pointer for 'cfst', 'pwcf' and 'fltr'),
// else errDataSizeMismatch and nothing is written. 'cfst'/'pwcf' give a new string the caller releases.
PLATFORM_API OSErr GetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inBufferSize,
                                  void *inBuffer, Size *outActualSize);
// For 'cfst', 'pwcf' and 'fltr', inData is the address of the variable holding the reference and
// inSize is the size of a pointer; passing the string reference itself would make its object bytes
// be read as a pointer.
PLATFORM_API OSErr SetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inSize,
                                  const void *inData);
// Gives the size to allocate before reading text. With a 4-byte buffer and 10 bytes of text,
// GetControlData copies 4 and reports 10, so a reported size above the buffer size means the text
// was cut.
PLATFORM_API OSErr GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ResType inTagName,
                                      Size *outMaxSize);
// A property is keyed by creator and tag together, so two clients with different creators can use
// the same tag on one control without clashing.
PLATFORM_API OSStatus GetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag,
                                         UInt32 bufferSize, UInt32 *actualSize, void *propertyBuffer);
PLATFORM_API OSStatus GetControlPropertySize(ControlRef control, OSType propertyCreator, OSType propertyTag,
                                             UInt32 *size);
PLATFORM_API OSStatus SetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag,
                                         UInt32 propertySize, const void *propertyData);
PLATFORM_API OSStatus RemoveControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag);
PLATFORM_API OSStatus SetControlTitleWithCFString(ControlRef inControl, CFStringRef inString);
// Follows the Core Foundation copy rule: the caller owns the returned string and must release it.
PLATFORM_API OSStatus CopyControlTitleAsCFString(ControlRef inControl, CFStringRef *outString);
// Connects a control to the command events: a hit on it is sent as kEventCommandProcess with this
// ID in the HICommand, so a handler can respond without knowing the control.
PLATFORM_API OSStatus SetControlCommandID(ControlRef inControl, UInt32 inCommandID);
PLATFORM_API OSStatus GetControlCommandID(ControlRef inControl, UInt32 *outCommandID);
// Sends the control a draw event; when nobody takes it, the platform draws the control itself.
PLATFORM_API void Draw1Control(ControlRef theControl);
// Embedded controls go with their container, so references kept to them must not be used
// afterwards.
PLATFORM_API void DisposeControl(ControlRef theControl);

PLATFORM_API OSStatus CreateUserPaneControl(WindowRef window, const Rect *boundsRect, UInt32 features,
                                            ControlRef *outControl);
PLATFORM_API OSStatus CreatePushButtonControl(WindowRef window, const Rect *boundsRect, CFStringRef title,
                                              ControlRef *outControl);
// With autoToggle true a click changes the value by itself; with false the hit handler has to set
// it. Doing both would flip the value twice.
PLATFORM_API OSStatus CreateCheckBoxControl(WindowRef window, const Rect *boundsRect, CFStringRef title,
                                            SInt32 initialValue, Boolean autoToggle, ControlRef *outControl);
PLATFORM_API OSStatus CreateRadioButtonControl(WindowRef window, const Rect *boundsRect, CFStringRef title,
                                               SInt32 initialValue, Boolean autoToggle, ControlRef *outControl);
PLATFORM_API OSStatus CreateStaticTextControl(WindowRef window, const Rect *boundsRect, CFStringRef text,
                                              const ControlFontStyleRec *style, ControlRef *outControl);
// With isPassword set, the clear text is read through the 'pass' or 'pwcf' tag rather than the
// ordinary text tags.
PLATFORM_API OSStatus CreateEditTextControl(WindowRef window, const Rect *boundsRect, CFStringRef text,
                                            Boolean isPassword, Boolean useInlineInputMethod,
                                            const ControlFontStyleRec *style, ControlRef *outControl);
// A popup button over the given item titles; its value is the chosen item, 1..n.
PLATFORM_API OSStatus CreatePopupButtonControlWithItems(WindowRef window, const Rect *boundsRect, CFStringRef title,
                                                        CFArrayRef itemTitles, SInt32 initialValue,
                                                        ControlRef *outControl);
PLATFORM_API OSStatus CreateImageWellControl(WindowRef window, const Rect *boundsRect, ControlRef *outControl);
PLATFORM_API OSStatus CreateRoundButtonControl(WindowRef window, const Rect *boundsRect, UInt32 commandID,
                                               ControlRef *outControl);

// Focus is kept per window, which is why the window is passed along with the control.
PLATFORM_API OSStatus SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlFocusPart inPart);
PLATFORM_API OSStatus GetKeyboardFocus(WindowRef inWindow, ControlRef *outControl);
PLATFORM_API OSStatus ClearKeyboardFocus(WindowRef inWindow);

// ---- Windows ----
PLATFORM_API void DisposeWindow(WindowRef window);
PLATFORM_API void ShowWindow(WindowRef window);
PLATFORM_API void HideWindow(WindowRef window);
PLATFORM_API Boolean IsWindowVisible(WindowRef window);
PLATFORM_API CGrafPtr GetWindowPort(WindowRef window);
// The top of the window's control tree, and the starting point for walking it with
// CountSubControls and GetIndexedSubControl.
PLATFORM_API OSStatus GetRootControl(WindowRef inWindow, ControlRef *outControl);
// The default button answers Return and the cancel button answers Escape.
PLATFORM_API OSStatus GetWindowDefaultButton(WindowRef inWindow, ControlRef *outControl);
PLATFORM_API OSStatus SetWindowDefaultButton(WindowRef inWindow, ControlRef inControl);
PLATFORM_API OSStatus GetWindowCancelButton(WindowRef inWindow, ControlRef *outControl);
PLATFORM_API OSStatus SetWindowCancelButton(WindowRef inWindow, ControlRef inControl);
PLATFORM_API OSStatus SetWindowTitleWithCFString(WindowRef inWindow, CFStringRef inString);
PLATFORM_API OSStatus CopyWindowTitleAsCFString(WindowRef inWindow, CFStringRef *outString);
PLATFORM_API Rect *GetWindowPortBounds(WindowRef window, Rect *bounds);

// ---- Carbon events ----
enum {
  kEventClassMouse = 'mous',
  kEventClassKeyboard = 'keyb',
  kEventClassApplication = 'appl',
  kEventClassWindow = 'wind',
  kEventClassControl = 'cntl',
  kEventClassCommand = 'cmds'
};
enum {
  kEventControlHit = 1,
  kEventControlDraw = 4,
  kEventCommandProcess = 1,
  kEventRawKeyDown = 1,
  kEventRawKeyRepeat = 2,
  kEventRawKeyUp = 3,
  kEventWindowDrawContent = 2
};
// The character codes of the keys that are no characters, as a key event and a key filter see them.
enum {
  kHomeCharCode = 0x01,
  kEnterCharCode = 0x03,
  kEndCharCode = 0x04,
  kBackspaceCharCode = 0x08,
  kTabCharCode = 0x09,
  kReturnCharCode = 0x0D,
  kEscapeCharCode = 0x1B,
  kLeftArrowCharCode = 0x1C,
  kRightArrowCharCode = 0x1D,
  kUpArrowCharCode = 0x1E,
  kDownArrowCharCode = 0x1F,
  kDeleteCharCode = 0x7F
};
enum {
  // The main subject of an event, whose type depends on the class: a control reference for control
  // events, an HICommand for command events.
  kEventParamDirectObject = '----',
  kEventParamControlPart = 'cprt',
  kEventParamKeyCode = 'kcod',
  kEventParamKeyMacCharCodes = 'kchr',
  kEventParamKeyModifiers = 'kmod',
  kEventParamWindowRef = 'wind'
};
// Types are a separate set from parameter names, although 'cprt' and 'wind' occur in both. Note
// also that the control reference type is 'ctrl' while the control event class is 'cntl'.
enum {
  typeControlRef = 'ctrl',
  typeWindowRef = 'wind',
  typeHICommand = 'hcmd',
  typeChar = 'TEXT',
  typeUInt32 = 'magn',
  typeSInt16 = 'shor',
  typeSInt32 = 'long',
  typeControlPartCode = 'cprt'
};

typedef struct EventTypeSpec {
  UInt32 eventClass;
  UInt32 eventKind;
} EventTypeSpec;

// The command record. The platform has no menu objects, so the menu part carries a menu ID; the
// record keeps its 14-byte form.
#pragma pack(push, 2)
typedef struct HICommand {
  // The fields add up to 4 + 4 + 4 + 2 = 14 bytes. Without the 2-byte packing the nested struct
  // would be padded to 8 and the record to 16, changing the size that goes with typeHICommand.
  UInt32 attributes;
  UInt32 commandID;
  struct {
    UInt32 menuRef;
    UInt16 menuItemIndex;
  } menu;
} HICommand;
#pragma pack(pop)

// Command IDs are four characters long, so 'ok  ' includes two trailing spaces.
enum { kHICommandOK = 'ok  ', kHICommandCancel = 'not!' };

// Returning noErr marks the event as handled and stops it there; a not-handled status lets the
// next handler see it. The call reference is meant for CallNextEventHandler during this call only.
typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent, void *inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;
PLATFORM_API EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr userRoutine);
PLATFORM_API void DisposeEventHandlerUPP(EventHandlerUPP userUPP);

// The new event belongs to the caller, who balances it with ReleaseEvent once it has been sent.
PLATFORM_API OSStatus CreateEvent(CFAllocatorRef inAllocator, UInt32 inClassID, UInt32 inKind, double inWhen,
                                  UInt32 inAttributes, EventRef *outEvent);
PLATFORM_API EventRef RetainEvent(EventRef inEvent);
PLATFORM_API void ReleaseEvent(EventRef inEvent);
PLATFORM_API UInt32 GetEventClass(EventRef inEvent);
PLATFORM_API UInt32 GetEventKind(EventRef inEvent);
PLATFORM_API OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, UInt32 inSize,
                                        const void *inDataPtr);
// Wrong type, absent name or a buffer of the wrong size: an error, nothing written.
PLATFORM_API OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                                        EventParamType *outActualType, UInt32 inBufferSize, UInt32 *outActualSize,
                                        void *outData);
// The count is the number of EventTypeSpec entries, not bytes. inUserData is handed to each call
// of the handler, so what it points to must live until the handler is removed. Handlers installed
// later on a target run earlier.
PLATFORM_API OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, ItemCount inNumTypes,
                                          const EventTypeSpec *inList, void *inUserData, EventHandlerRef *outRef);
PLATFORM_API OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef);
// Runs the remaining handlers from inside the current one, which lets a handler act after the
// standard behaviour and use its result.
PLATFORM_API OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);
// Dispatches at once rather than queueing, so handlers have run by the time it returns.
PLATFORM_API OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);
PLATFORM_API EventTargetRef GetWindowEventTarget(WindowRef inWindow);
PLATFORM_API EventTargetRef GetControlEventTarget(ControlRef inControl);
PLATFORM_API EventTargetRef GetApplicationEventTarget(void);

// ---- Nib files ----
PLATFORM_API OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef *outNibRef);
PLATFORM_API void DisposeNibReference(IBNibRef inNibRef);
// The window starts hidden, so set up its controls first and then call ShowWindow. The nib
// reference can be disposed of once the needed windows have been created.
PLATFORM_API OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef *outWindow);

// ---- Application-modal loop ----
PLATFORM_API OSStatus RunAppModalLoopForWindow(WindowRef inWindow);
// Ends the loop started for the same window. RunAppModalLoopForWindow blocks its caller, so this
// is normally called from an event handler running inside that loop.
PLATFORM_API OSStatus QuitAppModalLoopForWindow(WindowRef inWindow);

// ---- Standard alerts ----
typedef SInt16 AlertType;
enum { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };
typedef SInt16 DialogItemIndex;
// These numbers are used both in the button fields of the parameter record and for the item
// reported by RunStandardAlert.
enum { kAlertStdAlertOKButton = 1, kAlertStdAlertCancelButton = 2, kAlertStdAlertOtherButton = 3 };
typedef struct AlertStdCFStringAlertParamRec {
  UInt32 version;
  Boolean movable;
  Boolean helpButton;
  CFStringRef defaultText;
  CFStringRef cancelText;
  CFStringRef otherText;
  // Picks by number which button acts as the default, independently of defaultText, which is only
  // the label of button 1.
  SInt16 defaultButton;
  SInt16 cancelButton;
  UInt16 position;
  OptionBits flags;
} AlertStdCFStringAlertParamRec;
// Returning true means the filter has dealt with the event itself and put the chosen item in
// itemHit.
typedef Boolean (*ModalFilterProcPtr)(DialogRef theDialog, EventRef theEvent, DialogItemIndex *itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;

// The resulting dialog is good for one RunStandardAlert call, since that call disposes of it.
PLATFORM_API OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                                          const AlertStdCFStringAlertParamRec *param, DialogRef *outAlert);
// Shows the alert until dismissed and disposes of it.
PLATFORM_API OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP filterProc, DialogItemIndex *outItemHit);

PLATFORM_END_DECLS
