// The plug-in frame as the printing system meets it: the built bundle opened through the plug-in
// service, its factory found by name from the Info.plist, the instance asked for its interfaces, and
// the interface's table driven.
#include "plugin/factory.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "driver/cf_ref.h"
#include "driver/ledger.h"
#include "driver/plugins.h"
#include "panel/construction.h"
#include "plugin/lifecycle.h"
#include "plugin/summary.h"
#include "settings/eligibility.h"
#include "settings/sync.h"
#include "testing/dialog_fixture.h"

namespace {

using platform::driver::ledgerDifference;
using platform::driver::LedgerSnapshot;
using platform::driver::PlugInBundle;
using platform::driver::readLedger;

using platform::driver::CFRef;

const std::string kType = kAccountingPlugInTypeString;
const std::string kFactory = kAccountingFactoryIDString;

CFUUIDBytes uuidBytes(const char* text) {
  CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  CFRef<CFUUIDRef> uuid(CFUUIDCreateFromString(nullptr, string));
  CFRelease(string);
  EXPECT_NE(uuid, nullptr) << text;
  return uuid ? CFUUIDGetUUIDBytes(uuid.get()) : CFUUIDBytes{};
}

CFUUIDBytes iunknownBytes() { return CFUUIDGetUUIDBytes(IUnknownUUID); }

// The instance as the printing system holds it: a pointer to its IUnknown table pointer.
using Instance = IUnknownVTbl**;

UInt32 countOf(Instance instance) { return reinterpret_cast<AccountingPlugInInstance*>(instance)->refCount; }

class LoadedPlugIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    bundle_ = PlugInBundle::open(ACCOUNTING_BUNDLE_DIR, &error).release();
    ASSERT_NE(bundle_, nullptr) << error;
    // Made now, with their strings tables read, so that no test sees them appear in the ledger.
    for (CFBundleRef bundle : {accounting_testing::accountingBundle(), bundle_->bundle(),
                               CFBundleGetBundleWithIdentifier(kAccountingBundleID)}) {
      CFStringRef title = CFBundleCopyLocalizedString(bundle, kTitleStringKey, kTitleStringKey, nullptr);
      if (title) CFRelease(title);
    }
  }
  static void TearDownTestSuite() {
    delete bundle_;
    bundle_ = nullptr;
  }

  void SetUp() override { ASSERT_NE(bundle_, nullptr); }

  // A new instance made by the factory that the Info.plist names for the dialog-extension type.
  Instance createInstance() {
    std::string error;
    void* instance = bundle_->createInstance(kFactory, kType, &error);
    EXPECT_NE(instance, nullptr) << error;
    return static_cast<Instance>(instance);
  }

  static PlugInIntf* queryInterface(Instance instance) {
    void* object = nullptr;
    EXPECT_EQ((*instance)->QueryInterface(instance, uuidBytes(kAccountingInterfaceIDString), &object), S_OK);
    return static_cast<PlugInIntf*>(object);
  }

  static void release(PlugInIntf* object) {
    PMPlugInHeaderInterface* header = reinterpret_cast<PMPlugInHeaderInterface*>(object);
    object->vtable->plugInHeader.Release(&header);
  }

  static PlugInBundle* bundle_;
};
PlugInBundle* LoadedPlugIn::bundle_ = nullptr;

TEST_F(LoadedPlugIn, InfoPlistRegistersTheFactoryForTheDialogExtensionType) {
  EXPECT_EQ(bundle_->factoriesForType(kType), std::vector<std::string>{kFactory});
  EXPECT_EQ(bundle_->factoriesForType(kAccountingInterfaceIDString), std::vector<std::string>{});
}

TEST_F(LoadedPlugIn, FactoryAnswersEveryOtherTypeWithNullAndRegistersNothing) {
  // Called by its exported name, as the plug-in service does, so that the factory's own check is what
  // refuses these types.
  void* library = dlopen(ACCOUNTING_BUNDLE_DIR "/Contents/MacOS/Accounting", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto factory = reinterpret_cast<CFPlugInFactoryFunction>(dlsym(library, "AccountingPluginFactory"));
  ASSERT_NE(factory, nullptr) << dlerror();

  const char* otherTypes[] = {
      kAccountingInterfaceIDString,            // the interface is no plug-in type
      kAccountingFactoryIDString,              // nor is the factory
      "00000000-0000-0000-C000-000000000046",  // IUnknown
      "BDB091F4-E57F-11D3-B5CC-0050E4603278",  // one bit away from the dialog-extension type
  };
  for (const char* type : otherTypes) {
    SCOPED_TRACE(type);
    CFStringRef string = CFStringCreateWithCString(nullptr, type, kCFStringEncodingUTF8);
    CFRef<CFUUIDRef> uuid(CFUUIDCreateFromString(nullptr, string));
    CFRelease(string);
    long registered = PlugInBundle::instanceCount(kFactory);
    LedgerSnapshot before = readLedger();
    EXPECT_EQ(factory(kCFAllocatorDefault, uuid.get()), nullptr);
    EXPECT_EQ(PlugInBundle::instanceCount(kFactory), registered);
    EXPECT_EQ(ledgerDifference(before, readLedger()), std::vector<std::string>{});
  }
  EXPECT_EQ(factory(kCFAllocatorDefault, nullptr), nullptr);

  std::string error;
  EXPECT_EQ(bundle_->createInstance(kFactory, kAccountingInterfaceIDString, &error), nullptr);
  EXPECT_FALSE(error.empty());
  dlclose(library);
}

TEST_F(LoadedPlugIn, InstanceLivesRegisteredUntilItsLastRelease) {
  long registered = PlugInBundle::instanceCount(kFactory);
  LedgerSnapshot before = readLedger();
  Instance instance = createInstance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(countOf(instance), 1u);
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), registered + 1);
  EXPECT_EQ((*instance)->_reserved, nullptr);

  EXPECT_EQ((*instance)->AddRef(instance), 2u);
  EXPECT_EQ((*instance)->Release(instance), 1u);
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), registered + 1);

  EXPECT_EQ((*instance)->Release(instance), 0u);
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), registered);
  // The factory ID the instance owned went with it.
  EXPECT_EQ(ledgerDifference(before, readLedger()), std::vector<std::string>{});
}

TEST_F(LoadedPlugIn, IUnknownQueryHandsOutTheSameInstanceWithOneMoreReference) {
  Instance instance = createInstance();
  ASSERT_NE(instance, nullptr);
  void* answer = nullptr;
  EXPECT_EQ((*instance)->QueryInterface(instance, iunknownBytes(), &answer), S_OK);
  EXPECT_EQ(answer, instance);
  EXPECT_EQ(countOf(instance), 2u);

  EXPECT_EQ((*instance)->Release(instance), 1u);
  EXPECT_EQ((*instance)->Release(instance), 0u);
}

TEST_F(LoadedPlugIn, EachInterfaceQueryBuildsASeparateObjectOfItsOwn) {
  long registered = PlugInBundle::instanceCount(kFactory);
  LedgerSnapshot before = readLedger();
  Instance instance = createInstance();
  ASSERT_NE(instance, nullptr);

  PlugInIntf* first = queryInterface(instance);
  PlugInIntf* second = queryInterface(instance);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(first->vtable, second->vtable);
  EXPECT_EQ(first->refCount, 1u);
  EXPECT_EQ(second->refCount, 1u);
  EXPECT_EQ(countOf(instance), 1u);

  // The interfaces hold no reference to the instance: it can go first.
  EXPECT_EQ((*instance)->Release(instance), 0u);
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), registered);
  release(first);
  release(second);
  EXPECT_EQ(ledgerDifference(before, readLedger()), std::vector<std::string>{});
}

TEST_F(LoadedPlugIn, AnyOtherInterfaceIsNotOffered) {
  Instance instance = createInstance();
  ASSERT_NE(instance, nullptr);
  const char* others[] = {kAccountingPlugInTypeString, kAccountingFactoryIDString,
                          "A996FD7E-B738-11D3-8519-0050E4603278", "12345678-9ABC-DEF0-1234-56789ABCDEF0"};
  for (const char* iid : others) {
    SCOPED_TRACE(iid);
    LedgerSnapshot before = readLedger();
    void* answer = instance;  // a stale value the query must overwrite
    EXPECT_EQ((*instance)->QueryInterface(instance, uuidBytes(iid), &answer), (HRESULT)0x80000004);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(countOf(instance), 1u);
    EXPECT_EQ(ledgerDifference(before, readLedger()), std::vector<std::string>{});
  }
  EXPECT_EQ((*instance)->QueryInterface(instance, iunknownBytes(), nullptr), E_NOINTERFACE);
  EXPECT_EQ(countOf(instance), 1u);
  (*instance)->Release(instance);
}

TEST_F(LoadedPlugIn, ReleaseClearsTheCallersPointerWhateverTheCount) {
  Instance instance = createInstance();
  ASSERT_NE(instance, nullptr);
  PlugInIntf* object = queryInterface(instance);
  (*instance)->Release(instance);
  ASSERT_NE(object, nullptr);
  const PMPlugInHeader& header = object->vtable->plugInHeader;

  PMPlugInHeaderInterface* mine = reinterpret_cast<PMPlugInHeaderInterface*>(object);
  EXPECT_EQ(header.Retain(mine), noErr);
  EXPECT_EQ(object->refCount, 2u);

  PMPlugInHeaderInterface* theirs = mine;
  EXPECT_EQ(header.Release(&theirs), noErr);
  EXPECT_EQ(theirs, nullptr);
  EXPECT_EQ(object->refCount, 1u);  // still alive: read through the copy

  auto releaseEntry = header.Release;  // the table goes with the last reference
  EXPECT_EQ(releaseEntry(&mine), noErr);
  EXPECT_EQ(mine, nullptr);

  // Nothing behind the pointer, or no pointer at all.
  EXPECT_EQ(releaseEntry(&mine), noErr);
  EXPECT_EQ(releaseEntry(nullptr), noErr);
}

TEST_F(LoadedPlugIn, NullObjectsAreHarmless) {
  Instance instance = createInstance();
  ASSERT_NE(instance, nullptr);
  PlugInIntf* object = queryInterface(instance);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->vtable->plugInHeader.Retain(nullptr), noErr);
  EXPECT_EQ((*instance)->AddRef(nullptr), 0u);
  EXPECT_EQ((*instance)->Release(nullptr), 0u);
  void* answer = instance;
  EXPECT_EQ((*instance)->QueryInterface(nullptr, iunknownBytes(), &answer), E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(countOf(instance), 1u);
  release(object);
  (*instance)->Release(instance);
}

TEST_F(LoadedPlugIn, IUnknownReleaseOfAnInstanceAtZeroFreesNothing) {
  long registered = PlugInBundle::instanceCount(kFactory);
  Instance instance = createInstance();
  ASSERT_NE(instance, nullptr);
  auto* record = reinterpret_cast<AccountingPlugInInstance*>(instance);
  CFUUIDRef factoryID = record->factoryID;
  LedgerSnapshot before = readLedger();

  record->refCount = 0;
  EXPECT_EQ((*instance)->Release(instance), 0u);
  EXPECT_EQ(record->refCount, 0u);
  EXPECT_EQ(record->factoryID, factoryID);
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), registered + 1);
  EXPECT_EQ(ledgerDifference(before, readLedger()), std::vector<std::string>{});

  record->refCount = 1;
  EXPECT_EQ((*instance)->Release(instance), 0u);
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), registered);
}

TEST_F(LoadedPlugIn, GetAPIVersionReportsOnePointZeroForBothVersions) {
  Instance instance = createInstance();
  ASSERT_NE(instance, nullptr);
  PlugInIntf* object = queryInterface(instance);
  ASSERT_NE(object, nullptr);
  auto getAPIVersion = object->vtable->plugInHeader.GetAPIVersion;

  PMPlugInAPIVersion version = {7, 7, 7, 7};
  EXPECT_EQ(getAPIVersion(reinterpret_cast<PMPlugInHeaderInterface*>(object), &version), noErr);
  EXPECT_EQ(version.buildVersionMajor, 1u);
  EXPECT_EQ(version.buildVersionMinor, 0u);
  EXPECT_EQ(version.baseVersionMajor, 1u);
  EXPECT_EQ(version.baseVersionMinor, 0u);

  version = {7, 7, 7, 7};
  EXPECT_EQ(getAPIVersion(nullptr, &version), noErr);  // the object is not consulted
  EXPECT_EQ(version.buildVersionMajor, 1u);
  EXPECT_EQ(version.baseVersionMajor, 1u);
  EXPECT_EQ(getAPIVersion(nullptr, nullptr), paramErr);

  release(object);
  (*instance)->Release(instance);
}

// One dialog for a served printer, driven only through the loaded table, in the order the printing
// system calls it; everything the extension made is gone once the dialog is.
TEST_F(LoadedPlugIn, TableDrivesADialogFromPrologueToTerminate) {
  LedgerSnapshot before = readLedger();
  {
    Instance instance = createInstance();
    ASSERT_NE(instance, nullptr);
    PlugInIntf* object = queryInterface(instance);
    (*instance)->Release(instance);
    ASSERT_NE(object, nullptr);
    const PlugInIntfVTable& table = *object->vtable;
    accounting_testing::PrintDialog dialog;

    PMPDEContext context = nullptr;
    OSType creator = 0;
    CFStringRef kind = nullptr;
    CFStringRef title = nullptr;
    UInt32 maxH = 0, maxV = 0;
    ASSERT_EQ(table.Prologue(&context, &creator, &kind, &title, &maxH, &maxV), noErr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(creator, (OSType)'pde ');
    EXPECT_TRUE(CFEqual(kind, CFSTR("com.orvan.print.pde.AccountingKind")));
    EXPECT_TRUE(CFEqual(title, CFSTR("Accounting")));
    EXPECT_EQ(maxH, 150u);
    EXPECT_EQ(maxV, 378u);

    PMPDEFlags flags = 0;
    EXPECT_EQ(table.Initialize(context, &flags, nullptr, dialog.userPane, dialog.session), noErr);
    EXPECT_EQ(table.Open(context), noErr);
    CFArrayRef titles = nullptr, values = nullptr;
    EXPECT_EQ(table.GetSummaryText(context, &titles, &values), noErr);
    ASSERT_NE(titles, nullptr);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(CFArrayGetCount(titles), 1);
    EXPECT_EQ(CFArrayGetCount(values), 1);
    CFRelease(titles);
    CFRelease(values);
    EXPECT_EQ(table.Sync(context, dialog.session, false), noErr);
    EXPECT_EQ(table.Close(context), noErr);
    EXPECT_EQ(table.Terminate(context, noErr), noErr);
    release(object);
  }
  EXPECT_EQ(ledgerDifference(before, readLedger()), std::vector<std::string>{});
}

// The lifecycle's edge cases as the printing system meets them, through the table of the bundle that
// the plug-in service loaded; that copy's gContext is out of reach, so the records speak for it.
TEST_F(LoadedPlugIn, TableStartsRecordsAsPrologueMustAndEndsThemCleanly) {
  accounting_testing::DialogOptions options;
  options.manufacturerLine = "*Manufacturer: \"Another Maker\"";
  accounting_testing::PrintDialog unserved(options);
  LedgerSnapshot before = readLedger();
  {
    Instance instance = createInstance();
    ASSERT_NE(instance, nullptr);
    PlugInIntf* object = queryInterface(instance);
    (*instance)->Release(instance);
    ASSERT_NE(object, nullptr);
    const PlugInIntfVTable& table = *object->vtable;

    struct Outputs {
      PMPDEContext context = nullptr;
      OSType creator = 'none';
      CFStringRef kind = CFSTR("host kind");
      CFStringRef title = CFSTR("host title");
      UInt32 maxH = 1, maxV = 2;
      AccountingContext* record() const { return static_cast<AccountingContext*>(context); }
    } first, second;
    ASSERT_EQ(table.Prologue(&first.context, &first.creator, &first.kind, &first.title, &first.maxH, &first.maxV),
              noErr);
    ASSERT_NE(first.record(), nullptr);
    EXPECT_EQ(first.creator, (OSType)'pde ');
    EXPECT_TRUE(CFEqual(first.kind, CFSTR("com.orvan.print.pde.AccountingKind")));
    EXPECT_EQ(first.title, first.record()->title);
    EXPECT_EQ(first.maxH, 150u);
    EXPECT_EQ(first.maxV, 378u);

    // Right after Prologue: the bundle and the title, accounting off with type 1, every other field zero.
    AccountingContext expected;
    memset(&expected, 0, sizeof expected);
    expected.bundle = CFBundleGetBundleWithIdentifier(kAccountingBundleID);
    ASSERT_NE(expected.bundle, nullptr);
    expected.title = first.record()->title;
    expected.accountingMode = kAccountingOff;
    expected.accountType = 1;
    EXPECT_EQ(memcmp(first.record(), &expected, sizeof expected), 0);

    // Close without an Open, twice, changes nothing.
    EXPECT_EQ(table.Close(first.context), noErr);
    EXPECT_EQ(table.Close(first.context), noErr);
    EXPECT_EQ(memcmp(first.record(), &expected, sizeof expected), 0);
    EXPECT_EQ(table.Close(nullptr), kAccountingNoContextErr);

    // A second dialog's Prologue makes a record of its own and leaves the first alone.
    AccountingContext firstBefore;
    memcpy(&firstBefore, first.record(), sizeof firstBefore);
    ASSERT_EQ(table.Prologue(&second.context, &second.creator, &second.kind, &second.title, &second.maxH, &second.maxV),
              noErr);
    EXPECT_NE(second.record(), first.record());
    EXPECT_EQ(second.record()->accountingMode, kAccountingOff);
    EXPECT_EQ(memcmp(first.record(), &firstBefore, sizeof firstBefore), 0);

    // An unserved printer's record, never opened: Terminate gives up the title and the record only.
    PMPDEFlags flags = 0;
    EXPECT_EQ(table.Initialize(first.context, &flags, nullptr, unserved.userPane, unserved.session), noErr);
    EXPECT_EQ(memcmp(first.record(), &firstBefore, sizeof firstBefore), 0);
    CFStringRef title = first.record()->title;
    CFRetain(title);
    CFIndex held = CFGetRetainCount(title);
    EXPECT_EQ(table.Terminate(first.context, noErr), noErr);
    EXPECT_EQ(CFGetRetainCount(title), held - 1);
    CFRelease(title);
    EXPECT_EQ(table.Terminate(nullptr, noErr), kAccountingNoContextErr);

    EXPECT_EQ(table.Terminate(second.context, noErr), noErr);
    release(object);
  }
  EXPECT_EQ(ledgerDifference(before, readLedger()), std::vector<std::string>{});
}

// The linked copy of the frame: the same code the bundle holds, where the table's entries can be
// compared by address and memory can be made to run out.
TEST(InterfaceTable, ListsTheEntriesInSlotOrder) {
  PlugInIntf* object = nullptr;
  ASSERT_EQ(CreatePlugInInterface(&object), noErr);
  ASSERT_NE(object, nullptr);
  const PlugInIntfVTable& table = *object->vtable;
  EXPECT_EQ(object->refCount, 1u);
  EXPECT_EQ(table.plugInHeader.Retain, &::Retain);
  EXPECT_EQ(table.plugInHeader.Release, &::Release);
  EXPECT_EQ(table.plugInHeader.GetAPIVersion, &::GetAPIVersion);
  EXPECT_EQ(table.Prologue, &::Prologue);
  EXPECT_EQ(table.Initialize, &::Initialize);
  EXPECT_EQ(table.Sync, &::Sync);
  EXPECT_EQ(table.GetSummaryText, &::GetSummaryText);
  EXPECT_EQ(table.Open, &::Open);
  EXPECT_EQ(table.Close, &::Close);
  EXPECT_EQ(table.Terminate, &::Terminate);
  PMPlugInHeaderInterface* header = reinterpret_cast<PMPlugInHeaderInterface*>(object);
  Release(&header);
  EXPECT_EQ(CreatePlugInInterface(nullptr), paramErr);
}

}  // namespace

// Running out of memory. The test executable is linked with calloc wrapped (-Wl,--wrap=calloc), which
// reaches only the extension's objects linked into it; the extension's code is unchanged.
extern "C" void* __real_calloc(size_t count, size_t size) __attribute__((weak));
namespace {
int gCallocsUntilFailure = 0;  // 0: never fail; n: the nth call from now fails
}
extern "C" void* __wrap_calloc(size_t count, size_t size) {
  if (gCallocsUntilFailure > 0 && --gCallocsUntilFailure == 0) return nullptr;
  return __real_calloc(count, size);
}

namespace {

struct OutOfMemoryCase {
  const char* what;
  int failingAllocation;  // 1: the object, 2: its table
};

class OutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {
 protected:
  void SetUp() override {
    if (__real_calloc == nullptr) GTEST_SKIP() << "this executable is not linked with calloc wrapped";
  }
  void TearDown() override { gCallocsUntilFailure = 0; }
};

TEST_P(OutOfMemory, CreatePlugInInterfaceHandsOutNoObject) {
  PlugInIntf* object = reinterpret_cast<PlugInIntf*>(&gCallocsUntilFailure);  // stale
  gCallocsUntilFailure = GetParam().failingAllocation;
  EXPECT_EQ(CreatePlugInInterface(&object), memFullErr);
  gCallocsUntilFailure = 0;
  EXPECT_EQ(object, nullptr);  // and a half-built object was freed: the leak checker would see it
}

TEST_P(OutOfMemory, QueryInterfaceReportsItAndHandsOutNothing) {
  CFRef<CFUUIDRef> type(CFUUIDCreateFromString(nullptr, CFSTR(kAccountingPlugInTypeString)));
  Instance instance = static_cast<Instance>(AccountingPluginFactory(kCFAllocatorDefault, type.get()));
  ASSERT_NE(instance, nullptr);
  LedgerSnapshot before = readLedger();
  void* answer = instance;
  gCallocsUntilFailure = GetParam().failingAllocation;
  EXPECT_EQ(QueryInterface(instance, uuidBytes(kAccountingInterfaceIDString), &answer), E_OUTOFMEMORY);
  gCallocsUntilFailure = 0;
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(countOf(instance), 1u);
  EXPECT_EQ(ledgerDifference(before, readLedger()), std::vector<std::string>{});

  // Memory back: the same instance answers again.
  PlugInIntf* object = nullptr;
  EXPECT_EQ(QueryInterface(instance, uuidBytes(kAccountingInterfaceIDString), reinterpret_cast<void**>(&object)), S_OK);
  ASSERT_NE(object, nullptr);
  EXPECT_NE(object->vtable, nullptr);
  PMPlugInHeaderInterface* header = reinterpret_cast<PMPlugInHeaderInterface*>(object);
  Release(&header);
  IUnknownRelease(instance);
}

INSTANTIATE_TEST_SUITE_P(Allocations, OutOfMemory,
                         ::testing::Values(OutOfMemoryCase{"object", 1}, OutOfMemoryCase{"table", 2}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(FactoryOutOfMemory, AnswersNullAndRegistersNothing) {
  if (__real_calloc == nullptr) GTEST_SKIP() << "this executable is not linked with calloc wrapped";
  CFRef<CFUUIDRef> type(CFUUIDCreateFromString(nullptr, CFSTR(kAccountingPlugInTypeString)));
  long registered = PlugInBundle::instanceCount(kFactory);
  LedgerSnapshot before = readLedger();
  gCallocsUntilFailure = 1;
  EXPECT_EQ(AccountingPluginFactory(kCFAllocatorDefault, type.get()), nullptr);
  gCallocsUntilFailure = 0;
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), registered);
  EXPECT_EQ(ledgerDifference(before, readLedger()), std::vector<std::string>{});
}

}  // namespace
