// The compiled-PPD library: the printer's PPD, named by the printer-info ticket.
#pragma once

#include "PrintCore.h"

PLATFORM_BEGIN_DECLS

typedef struct OpaquePPDRef *PPDRef;

// All the state an open hands back lives in this caller-owned 70-byte record.
typedef struct PPDOpenRecord {
  UInt8 opaque[70];
} PPDOpenRecord;

enum { kPPDKeywordNotFound = -1 };
enum { kPPDFileNotFoundErr = -9700, kPPDSyntaxErr = -9701, kPPDNotOpenErr = -9702, kPPDNoPPDErr = -9703 };

// The key of the printer-info ticket's C-string item that names the PPD file.
#define kPMPPDFileNameKey CFSTR("com.platform.print.PrinterInfo.PPDFile")

PLATFORM_API OSStatus ppdOpenCompiledPPDFromTicket(PMTicketRef printerInfoTicket, PPDRef *ppdRef,
                                                   PPDOpenRecord *openRecord);
// The index of the main keyword named by the Pascal string (case matters), or kPPDKeywordNotFound.
PLATFORM_API SInt16 ppdGetMainIndex(PPDRef ppdRef, ConstStr255Param keyword);
// Copies the keyword's value as a Pascal string, cut to bufferSize - 1 characters.
PLATFORM_API OSStatus ppdGetInvocationString(PPDRef ppdRef, SInt16 mainIndex, SInt16 optionIndex, StringPtr buffer,
                                             SInt16 bufferSize);
PLATFORM_API OSStatus ppdCloseCompiledPPDFromTicket(PPDRef ppdRef, PPDOpenRecord *openRecord);

PLATFORM_END_DECLS
