// The panel's layout by accounting mode: visibility, the extended-mode move of the account-ID controls,
// enabling and forced values by prompt choice, and the identifier length of the prompt window.
#include "panel/layout.h"

#include "settings/account_id_rule.h"

SInt32 gMaxChars = 0;

namespace {

// Bytes kept from the prompt window's identifier fields, by mode.
const SInt32 kTallydexMaxChars = 12;
const SInt32 kExtendedMaxChars = 64;
// The gap between the moved account-ID label and its field.
const SInt32 kMovedFieldGap = 8;

// Fields read through a null reference keep their rectangle, so every read starts from zero.
Rect boundsOf(ControlRef control) {
  Rect bounds = {0, 0, 0, 0};
  GetControlBounds(control, &bounds);
  return bounds;
}

// Puts control at bounds while it is hidden, so it is not drawn half-way.
void placeControl(ControlRef control, const Rect* bounds) {
  HideControl(control);
  SetControlBounds(control, bounds);
  ShowControl(control);
}

// Mode 1: only the notice that accounting is off.
void layOutOff(AccountingContext* context) {
  HideControl(context->promptRadio);
  HideControl(context->defaultsRadio);
  HideControl(context->userIDField);
  HideControl(context->userIDLabel);
  HideControl(context->accountIDField);
  HideControl(context->accountIDLabel);
  HideControl(context->maskUserIDCheckbox);
  HideControl(context->maskAccountIDCheckbox);
  HideControl(context->accountTypePopup);
  HideControl(context->accountTypeLabel);
  ShowControl(context->offNotice);

  // Moved controls are hidden where they stand; what they drew there goes too.
  if (context->savedAccountLabelBounds.top != 0) {
    Rect bounds = boundsOf(context->accountIDLabel);
    EraseRect(&bounds);
  }
  if (context->savedAccountFieldBounds.top != 0) {
    Rect bounds = boundsOf(context->accountIDField);
    EraseRect(&bounds);
  }
}

// Mode 2: the account-ID controls go back where they were before an extended-mode move.
void layOutTallydex(AccountingContext* context) {
  if (context->savedAccountLabelBounds.top != 0) {
    placeControl(context->accountIDLabel, &context->savedAccountLabelBounds);
    context->savedAccountLabelBounds.top = 0;
  }
  if (context->savedAccountFieldBounds.top != 0) {
    placeControl(context->accountIDField, &context->savedAccountFieldBounds);
    context->savedAccountFieldBounds.top = 0;
  }
  ShowControl(context->accountTypePopup);
  ShowControl(context->accountTypeLabel);
  gMaxChars = kTallydexMaxChars;
}

// Mode 3: the account-ID label takes the hidden account-type label's place, its field 8 below it. Each
// moves once, from the bounds it had before; a saved top of 0 means not moved yet.
void layOutExtended(AccountingContext* context) {
  HideControl(context->accountTypeLabel);
  HideControl(context->accountTypePopup);

  Rect typeLabel = boundsOf(context->accountTypeLabel);
  Rect label = boundsOf(context->accountIDLabel);

  if (context->savedAccountLabelBounds.top == 0) {
    context->savedAccountLabelBounds = boundsOf(context->accountIDLabel);
    SInt32 height = (SInt32)context->savedAccountLabelBounds.bottom - context->savedAccountLabelBounds.top;
    label.top = typeLabel.top;
    label.bottom = (SInt16)((SInt32)typeLabel.top + height);
    placeControl(context->accountIDLabel, &label);
  }

  if (context->savedAccountFieldBounds.top == 0) {
    context->savedAccountFieldBounds = boundsOf(context->accountIDField);
    SInt32 height = (SInt32)context->savedAccountFieldBounds.bottom - context->savedAccountFieldBounds.top;
    label = boundsOf(context->accountIDLabel);
    Rect field = context->savedAccountFieldBounds;
    field.top = (SInt16)((SInt32)label.bottom + kMovedFieldGap);
    field.bottom = (SInt16)((SInt32)label.bottom + kMovedFieldGap + height);
    placeControl(context->accountIDField, &field);
  }

  gMaxChars = kExtendedMaxChars;
}

// Which controls are visible, and where the account-ID controls stand, by mode.
void layOutVisibility(AccountingContext* context) {
  switch (context->accountingMode) {
    case kAccountingOff:
      layOutOff(context);
      break;
    case kAccountingTallydex:
    case kAccountingExtended:
      ShowControl(context->promptRadio);
      ShowControl(context->defaultsRadio);
      ShowControl(context->userIDField);
      ShowControl(context->userIDLabel);
      ShowControl(context->accountIDField);
      ShowControl(context->accountIDLabel);
      ShowControl(context->maskUserIDCheckbox);
      ShowControl(context->maskAccountIDCheckbox);
      HideControl(context->offNotice);
      if (context->accountingMode == kAccountingTallydex)
        layOutTallydex(context);
      else
        layOutExtended(context);
      break;
    default:
      break;
  }
}

// Identifiers asked for at print time: the defaults are off limits, the type is chosen in the prompt
// window, and both identifiers are typed masked.
void layOutPrompt(AccountingContext* context) {
  SetControlValue(context->promptRadio, 1);
  SetControlValue(context->defaultsRadio, 0);
  DisableControl(context->userIDField);
  DisableControl(context->userIDLabel);
  DisableControl(context->accountIDField);
  DisableControl(context->accountIDLabel);

  context->accountType = 1;
  SetControlValue(context->accountTypePopup, 1);
  DisableControl(context->accountTypePopup);
  DisableControl(context->accountTypeLabel);

  context->maskUserID = 1;
  EnableControl(context->maskUserIDCheckbox);
  SetControlValue(context->maskUserIDCheckbox, 1);
  context->maskAccountID = 1;
  EnableControl(context->maskAccountIDCheckbox);
  SetControlValue(context->maskAccountIDCheckbox, 1);
}

// Default identifiers: typed in the panel; the account ID only where the job needs one.
void layOutDefaults(AccountingContext* context) {
  SetControlValue(context->promptRadio, 0);
  SetControlValue(context->defaultsRadio, 1);
  EnableControl(context->userIDField);
  EnableControl(context->userIDLabel);

  // Only Tallydex accounting offers a type that charges the user alone; in any other mode the account ID
  // stays enabled, as it does for the types that bill an account.
  if (context->accountingMode != kAccountingTallydex ||
      accountIDRequired(context->accountingMode, context->accountType)) {
    EnableControl(context->accountIDField);
    EnableControl(context->accountIDLabel);
    Draw1Control(context->accountIDField);
  } else {
    DisableControl(context->accountIDField);
    DisableControl(context->accountIDLabel);
  }

  EnableControl(context->accountTypePopup);
  EnableControl(context->accountTypeLabel);
  // The masks only matter in the prompt window; their values stay as the user left them.
  DisableControl(context->maskUserIDCheckbox);
  DisableControl(context->maskAccountIDCheckbox);
}

}  // namespace

// Brings the panel's controls in line with context. Before the panel is built every reference is null
// and only the forced settings and gMaxChars change.
void setControls(AccountingContext* context) {
  if (!context) return;

  Draw1Control(context->statusImage);

  layOutVisibility(context);

  if (context->accountingMode > kAccountingOff) {
    if (context->promptAtPrint != 0)
      layOutPrompt(context);
    else
      layOutDefaults(context);
  }
}
