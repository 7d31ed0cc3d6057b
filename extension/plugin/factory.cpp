// The plug-in's face toward the printing system: the factory that the plug-in service calls by name,
// the instance that answers IUnknown, and the interface objects whose table the printing system drives.
#include "plugin/factory.h"

#include <stdlib.h>

#include "panel/construction.h"
#include "plugin/lifecycle.h"
#include "plugin/summary.h"
#include "settings/eligibility.h"
#include "settings/sync.h"

// AccountingPluginFactory: makes the plug-in instance for the printing-dialog-extension type.
// allocator: input, not used. typeID: input, the plug-in type asked for.
// Returns the instance, registered with the plug-in service, or NULL for any other type or when memory
// runs out.
extern "C" PLATFORM_API void* AccountingPluginFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
  (void)allocator;
  CFUUIDRef typeUUID = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kAccountingPlugInTypeString));
  CFUUIDRef factoryUUID = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kAccountingFactoryIDString));
  AccountingPlugInInstance* instance = NULL;

  // An instance without its factory ID could never be unregistered, so it is not made at all.
  if (typeID != NULL && typeUUID != NULL && factoryUUID != NULL && CFEqual(typeID, typeUUID)) {
    instance = (AccountingPlugInInstance*)calloc(1, sizeof(AccountingPlugInInstance));
    if (instance != NULL) {
      instance->interface = &instance->vtbl;
      instance->vtbl._reserved = NULL;
      instance->vtbl.QueryInterface = QueryInterface;
      instance->vtbl.AddRef = IUnknownAddRef;
      instance->vtbl.Release = IUnknownRelease;
      instance->factoryID = factoryUUID;
      instance->refCount = 1;
      CFPlugInAddInstanceForFactory(factoryUUID);
    }
  }

  if (typeUUID != NULL) CFRelease(typeUUID);
  if (instance == NULL && factoryUUID != NULL) CFRelease(factoryUUID);
  return instance;
}

// QueryInterface: answers IUnknown with the instance itself and the printing-dialog-extension interface
// with a new PlugInIntf.
// instance: input. iid: input, the interface asked for. ppv: output, the interface or NULL.
// Returns S_OK, E_NOINTERFACE for an interface not offered (or no instance to ask), E_OUTOFMEMORY when
// the interface object cannot be built.
HRESULT QueryInterface(void* instance, REFIID iid, LPVOID* ppv) {
  if (ppv == NULL) return E_NOINTERFACE;
  *ppv = NULL;
  if (instance == NULL) return E_NOINTERFACE;

  CFUUIDRef requested = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
  CFUUIDRef interfaceID = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kAccountingInterfaceIDString));
  HRESULT result = E_NOINTERFACE;

  if (requested != NULL && CFEqual(requested, IUnknownUUID)) {
    AccountingPlugInInstance* self = (AccountingPlugInInstance*)instance;
    self->interface->AddRef(instance);
    *ppv = instance;
    result = S_OK;
  } else if (requested != NULL && interfaceID != NULL && CFEqual(requested, interfaceID)) {
    PlugInIntf* object = NULL;
    // The printing system calls through the table at once, so an object without one must never reach
    // it; CreatePlugInInterface hands out nothing rather than half an object.
    if (CreatePlugInInterface(&object) == noErr && object != NULL) {
      *ppv = object;
      result = S_OK;
    } else {
      result = E_OUTOFMEMORY;
    }
  }

  if (interfaceID != NULL) CFRelease(interfaceID);
  if (requested != NULL) CFRelease(requested);
  return result;
}

// IUnknownAddRef: adds a reference to the instance. Returns the new count, 0 for no instance.
ULONG IUnknownAddRef(void* instance) {
  AccountingPlugInInstance* self = (AccountingPlugInInstance*)instance;
  if (self == NULL) return 0;
  self->refCount += 1;
  return self->refCount;
}

// IUnknownRelease: drops a reference; the last one unregisters and frees the instance.
// Returns the count left, 0 for no instance or one already at 0.
ULONG IUnknownRelease(void* instance) {
  AccountingPlugInInstance* self = (AccountingPlugInInstance*)instance;
  if (self == NULL || self->refCount == 0) return 0;
  self->refCount -= 1;
  if (self->refCount > 0) return self->refCount;

  // The printing system's side of the call must never see an exception, and the instance is freed even
  // if unregistering fails.
  try {
    CFPlugInRemoveInstanceForFactory(self->factoryID);
  } catch (...) {
  }
  if (self->factoryID != NULL) CFRelease(self->factoryID);
  self->factoryID = NULL;
  free(self);
  return 0;
}

// CreatePlugInInterface: builds a PlugInIntf with count 1 and its own table of the ten entries.
// objPtr: output, the new object, or NULL when memory runs out.
// Returns noErr, memFullErr when the object or its table cannot be allocated, paramErr for no output.
OSStatus CreatePlugInInterface(PlugInIntf** objPtr) {
  if (objPtr == NULL) return paramErr;
  *objPtr = NULL;

  PlugInIntf* object = (PlugInIntf*)calloc(1, sizeof(PlugInIntf));
  if (object == NULL) return memFullErr;
  object->vtable = NULL;
  object->refCount = 1;

  PlugInIntfVTable* table = (PlugInIntfVTable*)calloc(1, sizeof(PlugInIntfVTable));
  if (table == NULL) {
    free(object);  // an object without a table is never handed out
    return memFullErr;
  }
  object->vtable = table;
  table->plugInHeader.Retain = Retain;
  table->plugInHeader.Release = Release;
  table->plugInHeader.GetAPIVersion = GetAPIVersion;
  table->Prologue = Prologue;
  table->Initialize = Initialize;
  table->Sync = Sync;
  table->GetSummaryText = GetSummaryText;
  table->Open = Open;
  table->Close = Close;
  table->Terminate = Terminate;

  *objPtr = object;
  return noErr;
}

// Retain: adds a reference to the interface object. Returns noErr, also for no object.
OSStatus Retain(PMPlugInHeaderInterface* obj) {
  PlugInIntf* object = (PlugInIntf*)obj;
  if (object != NULL) object->refCount += 1;
  return noErr;
}

// Release: drops the caller's reference and clears the caller's pointer whatever the count; the last
// reference frees the table and the object.
// objPtr: input and output, the address of the caller's pointer. Returns noErr.
OSStatus Release(PMPlugInHeaderInterface** objPtr) {
  if (objPtr == NULL) return noErr;
  PlugInIntf* object = (PlugInIntf*)*objPtr;
  if (object == NULL) return noErr;
  *objPtr = NULL;

  if (object->refCount > 0) object->refCount -= 1;
  if (object->refCount == 0) {
    free(object->vtable);
    free(object);
  }
  return noErr;
}

// GetAPIVersion: reports the interface version built for and the oldest supported, both 1.0.
// obj: input, not used. versionPtr: output. Returns noErr, paramErr for no output.
OSStatus GetAPIVersion(PMPlugInHeaderInterface* obj, PMPlugInAPIVersion* versionPtr) {
  (void)obj;
  if (versionPtr == NULL) return paramErr;
  versionPtr->buildVersionMajor = 1;
  versionPtr->buildVersionMinor = 0;
  versionPtr->baseVersionMajor = 1;
  versionPtr->baseVersionMinor = 0;
  return noErr;
}
