// The check made when Print is pressed with accounting on.
#pragma once

#include "plugin/context.h"

OSStatus gatherAccountingInformation(AccountingContext* context);

// Bytes kept from each of the prompt window's identifier fields: gMaxChars as the layout set it, or,
// before any panel has been laid out in this process, the number the layout gives the context's mode.
// Never more than an identifier field holds before its terminating zero.
Size promptFieldByteLimit(const AccountingContext* context);

// Whether a byte of the system encoding, or a UTF-16 unit, is a control character (0x00 to 0x1F, DEL).
// No identifier may hold one: it would break the line of whatever records the identifier, the
// spooler's logs among them, or reach a terminal as a command.
bool isControlCharacter(UInt16 code);
