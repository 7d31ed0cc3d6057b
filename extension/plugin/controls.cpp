// The extension's controls: lookup by number, and the text of an identifier field.
#include "plugin/controls.h"

#include <string.h>

ControlRef accountingControl(WindowRef window, SInt32 number) {
  if (window == NULL) return NULL;
  ControlID id = {kAccountingControlSignature, number};
  ControlRef control = NULL;
  if (GetControlByID(window, &id, &control) != noErr) return NULL;
  return control;
}

void setIdentifierText(ControlRef field, const char* identifier) {
  if (field == NULL) return;
  SetControlData(field, kControlEntireControl, kControlEditTextTextTag,
                 (Size)strnlen(identifier, kIdentifierFieldSize - 1), identifier);
}
