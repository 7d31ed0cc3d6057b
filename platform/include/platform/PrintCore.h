// Print sessions, tickets, and the printing-dialog-extension interface the printing system drives.
#pragma once

#include "CFPlugInCOM.h"
#include "HIToolbox.h"

PLATFORM_BEGIN_DECLS

typedef struct OpaquePMPrintSession *PMPrintSession;
// A ticket reference is a 32-bit handle into the platform's ticket table; session data carries it
// as a CFNumber. A stale or invented reference is an error.
typedef SInt32 PMTicketRef;

enum {
  kPMNoError = 0,
  kPMGeneralError = -30870,
  kPMOutOfScope = -30871,
  kPMInvalidParameter = -30879,
  kPMKeyNotFound = -30891,
  kPMInvalidTicket = -30892,
  kPMValueOutOfRange = -30893,
  kPMLockIgnored = -30894,
  kPMInvalidValue = -30895,
  kPMInvalidPDEContext = -9530
};

// Node indexes of a ticket's top level.
enum { kPMTopLevel = 0 };

#define kPDE_PMPrintSettingsRef CFSTR("PMPrintSettingsTicket")
#define kPDE_PMPrinterInfoRef CFSTR("PMPrinterInfoTicket")

PLATFORM_API OSStatus PMSessionGetDataFromSession(PMPrintSession printSession, CFStringRef key, CFTypeRef *data);
PLATFORM_API OSStatus PMSessionSetDataInSession(PMPrintSession printSession, CFStringRef key, CFTypeRef data);

PLATFORM_API OSStatus PMTicketGetSInt32(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2, CFStringRef key,
                                        SInt32 *value);
PLATFORM_API OSStatus PMTicketSetSInt32(PMTicketRef ticket, CFStringRef clientID, CFStringRef key, SInt32 value,
                                        Boolean locked);
// Never writes more than bufferSize bytes; a value that does not fit, with its NUL, is an error and leaves
// the buffer alone.
PLATFORM_API OSStatus PMTicketGetCString(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2, CFStringRef key,
                                         UInt32 bufferSize, CFStringEncoding encoding, char *value);
PLATFORM_API OSStatus PMTicketSetCString(PMTicketRef ticket, CFStringRef clientID, CFStringRef key, const char *value,
                                         Boolean locked);
PLATFORM_API OSStatus PMTicketGetCFString(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2, CFStringRef key,
                                          CFStringRef *value);

// ---- The printing-dialog-extension interface ----
typedef void *PMPDEContext;
typedef UInt32 PMPDEFlags;
typedef struct OpaquePMPDERef *PMPDERef;

typedef struct PMPlugInAPIVersion {
  UInt32 buildVersionMajor;
  UInt32 buildVersionMinor;
  UInt32 baseVersionMajor;
  UInt32 baseVersionMinor;
} PMPlugInAPIVersion;

typedef struct PMPlugInHeaderInterface PMPlugInHeaderInterface;
// Every printing plug-in interface's table begins with these three entries.
typedef struct PMPlugInHeader {
  OSStatus (*Retain)(PMPlugInHeaderInterface *obj);
  OSStatus (*Release)(PMPlugInHeaderInterface **objPtr);
  OSStatus (*GetAPIVersion)(PMPlugInHeaderInterface *obj, PMPlugInAPIVersion *versionPtr);
} PMPlugInHeader;
struct PMPlugInHeaderInterface {
  const PMPlugInHeader *vtable;
};

typedef struct PlugInIntfVTable {
  PMPlugInHeader plugInHeader;
  OSStatus (*Prologue)(PMPDEContext *context, OSType *creator, CFStringRef *userOptionKind, CFStringRef *title,
                       UInt32 *maxH, UInt32 *maxV);
  OSStatus (*Initialize)(PMPDEContext context, PMPDEFlags *flags, PMPDERef ref, ControlRef parentUserPane,
                         PMPrintSession printSession);
  OSStatus (*Sync)(PMPDEContext context, PMPrintSession printSession, Boolean reinitializePlugIn);
  OSStatus (*GetSummaryText)(PMPDEContext context, CFArrayRef *titleArray, CFArrayRef *summaryArray);
  OSStatus (*Open)(PMPDEContext context);
  OSStatus (*Close)(PMPDEContext context);
  OSStatus (*Terminate)(PMPDEContext context, OSStatus status);
} PlugInIntfVTable;

// The plug-in type of printing-dialog extensions, and their interface.
#define kPMPDEPlugInTypeString "BDB091F4-E57F-11D3-B5CC-0050E4603277"
#define kPMPDEInterfaceIDString "A996FD7E-B738-11D3-8519-0050E4603277"

PLATFORM_END_DECLS
