// The plug-in's face toward the printing system: factory, instance and interface tables.
#pragma once

#include "context.h"

extern "C" PLATFORM_API void* AccountingPluginFactory(CFAllocatorRef allocator, CFUUIDRef typeID);

// The printing-dialog-extension interface object.
struct PlugInIntf {
  PlugInIntfVTable* vtable;
  UInt32 refCount;
};

HRESULT QueryInterface(void* instance, REFIID iid, LPVOID* ppv);
ULONG IUnknownAddRef(void* instance);
ULONG IUnknownRelease(void* instance);
OSStatus CreatePlugInInterface(PlugInIntf** objPtr);
OSStatus Retain(PMPlugInHeaderInterface* obj);
OSStatus Release(PMPlugInHeaderInterface** objPtr);
OSStatus GetAPIVersion(PMPlugInHeaderInterface* obj, PMPlugInAPIVersion* versionPtr);
