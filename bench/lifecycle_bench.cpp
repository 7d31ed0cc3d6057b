// One whole Print dialog in process, driven as the printing system drives an extension, and the
// baseline it is held against: parsing the same files with the same libraries and nothing else.
#include <benchmark/benchmark.h>
// libcups marks its PPD API deprecated, yet it is the parser the platform uses, so the baseline uses it too.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>
#include <plist/plist.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "bench.h"
#include "driver/ledger.h"
#include "driver/plugins.h"
#include "driver/printing.h"
#include "driver/toolkit.h"
#include "plugin/constants.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

std::string helpBundleDir() { return examplesDir() + "/PrinterHelp.bundle"; }

// The help bundle the Print button carries, made and registered once as the printing system keeps it.
CFBundleRef helpBundle() {
  static CFBundleRef bundle = [] {
    CFStringRef path = CFStringCreateWithCString(nullptr, helpBundleDir().c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef created = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(path);
    if (!created) throw std::runtime_error("no help bundle at " + helpBundleDir());
    platform::driver::registerHelpBook("Printer Help", helpBundleDir() + "/Contents/Resources/Help");
    return created;
  }();
  return bundle;
}

// The printing system's side of one dialog: the window with the user pane, the Print button with its
// help bundle, the Cancel button, and a session with the sample settings and the sample printer.
struct DialogWindow {
  WindowRef window = nullptr;
  ControlRef userPane = nullptr;
  ControlRef printButton = nullptr;
  ControlRef cancelButton = nullptr;
  PMTicketRef settings = 0;
  PMTicketRef printerInfo = 0;
  PMPrintSession session = nullptr;

  DialogWindow() {
    window = platform::driver::makeWindow("Print", Rect{0, 0, 480, 560});
    Rect paneBounds = {40, 20, 418, 520};
    CreateUserPaneControl(window, &paneBounds, 0, &userPane);
    Rect printBounds = {440, 460, 460, 540};
    CreatePushButtonControl(window, &printBounds, CFSTR("Print"), &printButton);
    SetWindowDefaultButton(window, printButton);
    Rect cancelBounds = {440, 370, 460, 450};
    CreatePushButtonControl(window, &cancelBounds, CFSTR("Cancel"), &cancelButton);
    SetWindowCancelButton(window, cancelButton);
    CFBundleRef help = helpBundle();
    SetControlProperty(printButton, kHelpBundlePropertyCreator, kHelpBundlePropertyTag, sizeof(help), &help);

    std::string error;
    std::optional<PMTicketRef> loaded = platform::driver::loadTicket(examplesDir() + "/settings.plist", &error);
    if (!loaded) throw std::runtime_error("cannot read the sample settings: " + error);
    settings = *loaded;
    printerInfo = platform::driver::createPrinterInfoTicket(ppdPath());
    session = platform::driver::createSession(settings, printerInfo);
  }
  ~DialogWindow() {
    platform::driver::disposeSession(session);
    platform::driver::disposeTicket(settings);
    platform::driver::disposeTicket(printerInfo);
    DisposeWindow(window);
  }
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;
};

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("lifecycle: " + what);
}

// The extension's whole life in one dialog, from loading its bundle to releasing its instance.
void runExtension(DialogWindow& dialog) {
  std::string error;
  std::unique_ptr<platform::driver::PlugInBundle> bundle = platform::driver::PlugInBundle::open(bundleDir(), &error);
  check(bundle != nullptr, error);
  std::vector<std::string> factories = bundle->factoriesForType(kPMPDEPlugInTypeString);
  check(!factories.empty(), "no factory");
  auto** instance =
      static_cast<IUnknownVTbl**>(bundle->createInstance(factories.front(), kPMPDEPlugInTypeString, &error));
  check(instance != nullptr, error);

  CFUUIDRef interfaceID = CFUUIDCreateFromString(nullptr, CFSTR(kPMPDEInterfaceIDString));
  LPVOID answer = nullptr;
  HRESULT result = (*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(interfaceID), &answer);
  CFRelease(interfaceID);
  check(result == S_OK && answer, "no interface");
  auto* interface = static_cast<PMPlugInHeaderInterface*>(answer);
  const auto* table = reinterpret_cast<const PlugInIntfVTable*>(interface->vtable);

  PMPDEContext context = nullptr;
  OSType creator = 0;
  CFStringRef kind = nullptr;
  CFStringRef title = nullptr;
  UInt32 maxH = 0;
  UInt32 maxV = 0;
  check(table->Prologue(&context, &creator, &kind, &title, &maxH, &maxV) == noErr, "Prologue");
  SetPort(GetWindowPort(dialog.window));
  PMPDEFlags flags = 0;
  check(table->Initialize(context, &flags, nullptr, dialog.userPane, dialog.session) == noErr, "Initialize");
  check(table->Open(context) == noErr, "Open");
  table->Sync(context, dialog.session, false);
  table->Sync(context, dialog.session, true);
  CFArrayRef titles = nullptr;
  CFArrayRef values = nullptr;
  table->GetSummaryText(context, &titles, &values);
  if (titles) CFRelease(titles);
  if (values) CFRelease(values);
  table->Close(context);
  table->Terminate(context, noErr);
  interface->vtable->Release(&interface);
  (*instance)->Release(instance);
}

void BM_Lifecycle(benchmark::State& state) {
  for (auto _ : state) {
    DialogWindow dialog;
    Clock::time_point start = Clock::now();
    runExtension(dialog);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

// The whole file in one read, so that the baseline spends nothing beyond the parse itself.
std::string readFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot read " + path);
  std::string bytes;
  char chunk[16384];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

void parsePropertyList(const std::string& path) {
  std::string bytes = readFile(path);
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) throw std::runtime_error("not a property list: " + path);
  benchmark::DoNotOptimize(root);
  plist_free(root);
}

// What the dialog cannot do with less: read and parse its PPD, nib, Info.plist and strings table.
void BM_ParseBaseline(benchmark::State& state) {
  const std::string contents = bundleDir() + "/Contents";
  const std::string ppd = ppdPath();
  for (auto _ : state) {
    ppd_file_t* file = ppdOpenFile(ppd.c_str());
    if (!file) throw std::runtime_error("libcups cannot parse " + ppd);
    benchmark::DoNotOptimize(file);
    ppdClose(file);
    parsePropertyList(contents + "/Info.plist");
    parsePropertyList(contents + "/Resources/English.lproj/Accounting.nib");
    parsePropertyList(contents + "/Resources/English.lproj/Localizable.strings");
  }
}

}  // namespace

void registerLifecycleBenchmarks() {
  benchmark::RegisterBenchmark("lifecycle", BM_Lifecycle)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(0.2)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("parse_baseline", BM_ParseBaseline)
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(0.2)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true);
}

double residentGrowthKiB(int firstDialog, int lastDialog) {
  platform::driver::LedgerSnapshot before;
  long atFirst = 0;
  for (int dialog = 1; dialog <= lastDialog; ++dialog) {
    {
      DialogWindow window;
      runExtension(window);
    }
    // The first dialog makes what the process keeps for good (the help bundle); later ones add nothing.
    if (dialog == 1) before = platform::driver::readLedger();
    if (dialog == firstDialog) atFirst = residentKiB();
  }
  long atLast = residentKiB();
  std::vector<std::string> left = platform::driver::ledgerDifference(before, platform::driver::readLedger());
  for (const std::string& line : left) std::fprintf(stderr, "bench: the dialogs left behind %s\n", line.c_str());
  return static_cast<double>(atLast - atFirst);
}

}  // namespace bench
