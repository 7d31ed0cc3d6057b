/* A plug-in executable for the loader's tests: one factory that makes a counted IUnknown instance of one
   type, as a real extension's factory does. */
#include <stdlib.h>

#include "platform/CFPlugInCOM.h"

/* Gives the loader a minimal COM-style object to create, query and release. FixtureFactory hands
   out an instance with one reference, and callers then work through its function table. Creation
   registers the instance with the factory's identifier and the last release removes it, so the two
   calls must stay paired. */
#define FIXTURE_FACTORY_ID                                                                                           \
  CFUUIDGetConstantUUIDWithBytes(NULL, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x55, \
                                 0x55, 0x55, 0x55)
#define FIXTURE_TYPE_ID                                                                                              \
  CFUUIDGetConstantUUIDWithBytes(NULL, 0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC, 0xDD, 0xDD, 0xEE, 0xEE, 0xEE, \
                                 0xEE, 0xEE, 0xEE)

typedef struct FixtureInstance {
  /* Must stay the first member: COM callers find the function table through the pointer at the
     object's start. */
  IUnknownVTbl *vtable;
  ULONG refCount;
} FixtureInstance;

static HRESULT fixtureQueryInterface(void *self, REFIID iid, LPVOID *ppv) {
  CFUUIDRef asked = CFUUIDCreateFromUUIDBytes(NULL, iid);
  HRESULT result = E_NOINTERFACE;
  *ppv = NULL;
  /* Success hands the caller a reference of its own, so a new instance goes from 1 to 2. Any other
     interface leaves the output null. */
  if (CFEqual(asked, IUnknownUUID)) {
    ((FixtureInstance *)self)->vtable->AddRef(self);
    *ppv = self;
    result = S_OK;
  }
  CFRelease(asked);
  return result;
}

static ULONG fixtureAddRef(void *self) { return ++((FixtureInstance *)self)->refCount; }

static ULONG fixtureRelease(void *self) {
  FixtureInstance *instance = (FixtureInstance *)self;
  ULONG left = --instance->refCount;
  /* The count is kept in a local because the instance is gone after free. */
  if (left == 0) {
    CFPlugInRemoveInstanceForFactory(FIXTURE_FACTORY_ID);
    free(instance);
  }
  return left;
}

/* The first slot is the reserved one that precedes the three IUnknown functions. */
static IUnknownVTbl fixtureVTable = {NULL, fixtureQueryInterface, fixtureAddRef, fixtureRelease};

/* Exported data, which a CFPlugInFactories entry may name by mistake: it is no factory to call. */
__attribute__((visibility("default"))) const int FixtureData = 1;

__attribute__((visibility("default"))) void *FixtureFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
  FixtureInstance *instance;
  (void)allocator;
  /* A request for another type gets null before anything is allocated or registered. */
  if (!CFEqual(typeID, FIXTURE_TYPE_ID)) return NULL;
  instance = (FixtureInstance *)malloc(sizeof(FixtureInstance));
  if (!instance) return NULL;
  instance->vtable = &fixtureVTable;
  instance->refCount = 1;
  CFPlugInAddInstanceForFactory(FIXTURE_FACTORY_ID);
  return instance;
}
