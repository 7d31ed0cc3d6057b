// The extension's controls: every one is found by the accounting signature and its number, and an
// identifier field's text is always set from an 80-byte identifier.
#pragma once

#include "plugin/constants.h"

// The control of window with the accounting signature and number, or NULL when there is no window or
// it has no such control: a nib that lacks a control leaves its reference empty, and every later use of
// an empty reference is harmless.
ControlRef accountingControl(WindowRef window, SInt32 number);

// Puts identifier (an 80-byte field, terminated or not) into field as its text, without the terminating
// zero and never more than 79 bytes. No field, nothing.
void setIdentifierText(ControlRef field, const char* identifier);
