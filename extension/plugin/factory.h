// The plug-in's face toward the printing system: factory, instance and interface tables.
#pragma once

#include "plugin/context.h"

extern "C" PLATFORM_API void* AccountingPluginFactory(CFAllocatorRef allocator, CFUUIDRef typeID);

// The plug-in instance the factory makes; the printing system sees it as an IUnknown whose table lives
// inside the instance itself.
struct AccountingPlugInInstance {
  IUnknownVTbl* interface;  // points at vtbl below
  IUnknownVTbl vtbl;
  CFUUIDRef factoryID;  // owned
  UInt32 refCount;
};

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
