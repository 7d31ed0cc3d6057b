// A printing-dialog extension that does everything right except one thing: its Initialize makes a
// platform string and never releases it. The host must see the object left behind and say so.
#include <stdlib.h>

#include "platform/Platform.h"

namespace {

// A caller holds a pointer to this object and reads its first word as the address of the function
// table, so interface must stay the first member.
struct Instance {
  IUnknownVTbl* interface;
  IUnknownVTbl vtbl;
  UInt32 refCount;
};

// Laid out for the same kind of cast as Instance: vtable comes first, so the host can treat the
// object as a plug-in interface. Its count is separate from the Instance's, and each object is
// freed by its own release function.
struct Interface {
  const PlugInIntfVTable* vtable;
  UInt32 refCount;
};

// Kept reachable, so that only the platform's ledger, not the process's leak checker, sees it.
CFStringRef gLeftBehind = nullptr;
int gContextRecord = 0;

OSStatus retainInterface(PMPlugInHeaderInterface* obj) {
  if (obj) ++reinterpret_cast<Interface*>(obj)->refCount;
  return noErr;
}

// Takes the address of the caller's pointer and clears it before counting down, so a second call
// through the same variable finds null and just returns noErr. An interface starts at 1; after one
// retain it takes two releases to free it.
OSStatus releaseInterface(PMPlugInHeaderInterface** objPtr) {
  if (!objPtr || !*objPtr) return noErr;
  Interface* object = reinterpret_cast<Interface*>(*objPtr);
  *objPtr = nullptr;
  if (--object->refCount == 0) free(object);
  return noErr;
}

OSStatus getAPIVersion(PMPlugInHeaderInterface*, PMPlugInAPIVersion* version) {
  if (version) *version = {1, 0, 1, 0};
  return noErr;
}

OSStatus prologue(PMPDEContext* context, OSType* creator, CFStringRef* kind, CFStringRef* title, UInt32* maxH,
                  UInt32* maxV) {
  *context = &gContextRecord;
  *creator = 'test';
  *kind = CFSTR("com.example.test.LeakyKind");
  *title = CFSTR("Leaky");
  *maxH = 150;
  *maxV = 378;
  return noErr;
}

// The Create call hands over one reference, and terminate gives nothing back. That is what the
// test relies on: a CFRelease added there would leave the host nothing to report.
OSStatus initialize(PMPDEContext, PMPDEFlags*, PMPDERef, ControlRef, PMPrintSession) {
  gLeftBehind = CFStringCreateWithCString(nullptr, "left behind", kCFStringEncodingUTF8);
  return noErr;
}

OSStatus sync(PMPDEContext, PMPrintSession, Boolean) { return noErr; }
OSStatus summary(PMPDEContext, CFArrayRef* titles, CFArrayRef* values) {
  *titles = nullptr;
  *values = nullptr;
  return noErr;
}
OSStatus open(PMPDEContext) { return noErr; }
OSStatus close(PMPDEContext) { return noErr; }
OSStatus terminate(PMPDEContext, OSStatus) { return noErr; }

// The entries are matched by position, so their order must follow the members of PlugInIntfVTable.
// The table is static and outlives the interfaces that point to it.
const PlugInIntfVTable kTable = {
    {retainInterface, releaseInterface, getAPIVersion}, prologue, initialize, sync, summary, open, close, terminate};

ULONG addRef(void* instance) { return ++static_cast<Instance*>(instance)->refCount; }

// On the last release it returns a literal 0, because refCount is gone once the object has been
// freed.
ULONG release(void* instance) {
  Instance* self = static_cast<Instance*>(instance);
  if (--self->refCount > 0) return self->refCount;
  free(self);
  return 0;
}

HRESULT queryInterface(void* instance, REFIID iid, LPVOID* ppv) {
  CFUUIDRef wanted = CFUUIDCreateFromUUIDBytes(nullptr, iid);
  CFUUIDRef offered = CFUUIDCreateFromString(nullptr, CFSTR(kPMPDEInterfaceIDString));
  bool match = CFEqual(wanted, offered);
  // Both identifiers are released before the branch, so that neither outcome leaves an object
  // behind besides the string made in initialize.
  CFRelease(wanted);
  CFRelease(offered);
  if (!match) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  (void)instance;
  Interface* object = static_cast<Interface*>(malloc(sizeof(Interface)));
  object->vtable = &kTable;
  object->refCount = 1;
  *ppv = object;
  return S_OK;
}

}  // namespace

extern "C" PLATFORM_API void* LeakyFactory(CFAllocatorRef, CFUUIDRef type) {
  CFUUIDRef served = CFUUIDCreateFromString(nullptr, CFSTR(kPMPDEPlugInTypeString));
  bool match = CFEqual(type, served);
  CFRelease(served);
  if (!match) return nullptr;
  Instance* instance = static_cast<Instance*>(malloc(sizeof(Instance)));
  // The pointer leads into the same allocation, so one free is enough, but a byte copy of an
  // Instance would still point at the old one.
  instance->interface = &instance->vtbl;
  instance->vtbl = {nullptr, queryInterface, addRef, release};
  instance->refCount = 1;
  return instance;
}
