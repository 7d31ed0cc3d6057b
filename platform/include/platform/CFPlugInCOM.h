// The IUnknown protocol that plug-in instances answer.
#pragma once

#include "CoreFoundation.h"

typedef CFUUIDBytes REFIID;

#define S_OK ((HRESULT)0x00000000L)
#define E_NOINTERFACE ((HRESULT)0x80000004L)
#define E_OUTOFMEMORY ((HRESULT)0x80000002L)

#define IUnknownUUID                                                                                              \
  CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, \
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

#define IUNKNOWN_C_GUTS                                                  \
  void *_reserved;                                                       \
  HRESULT (*QueryInterface)(void *thisPointer, REFIID iid, LPVOID *ppv); \
  ULONG (*AddRef)(void *thisPointer);                                    \
  ULONG (*Release)(void *thisPointer)

typedef struct IUnknownVTbl {
  IUNKNOWN_C_GUTS;
} IUnknownVTbl;

// A factory named in a bundle's CFPlugInFactories.
typedef void *(*CFPlugInFactoryFunction)(CFAllocatorRef allocator, CFUUIDRef typeUUID);
