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
#include <sstream>
#include <stdexcept>
#include <vector>

#include "bench.h"
#include "dialog/bundle_loader.h"
#include "dialog/print_dialog.h"
#include "driver/ledger.h"
#include "driver/printing.h"
#include "output.h"
#include "scenario/action_source.h"
#include "scenario/parser.h"
#include "scenario/runner.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// The user of one dialog: the panel to the front, both Syncs and the Summary; the dialog then closes.
const char* const kActions =
    "open\n"
    "sync save\n"
    "sync restore\n"
    "summary\n";

// The printing system's side of one dialog, made as print-dialog makes it: the host's dialog for the
// sample printer, its help bundle and the sample settings.
std::unique_ptr<host::PrintDialog> makeDialog() {
  host::DialogSetup setup;
  setup.ppdPath = ppdPath();
  setup.helpBundlePath = examplesDir() + "/PrinterHelp.bundle";
  std::string error;
  std::optional<PMTicketRef> loaded = platform::driver::loadTicket(examplesDir() + "/settings.plist", &error);
  if (!loaded) throw std::runtime_error("cannot read the sample settings: " + error);
  setup.printSettings = host::OwnedTicket(*loaded);
  std::ostringstream warnings;
  auto dialog = std::make_unique<host::PrintDialog>(std::move(setup), warnings);
  if (!warnings.str().empty()) throw std::runtime_error(warnings.str());
  return dialog;
}

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("lifecycle: " + what);
}

const std::vector<host::ScriptLine>& actions() {
  static const std::vector<host::ScriptLine> lines = [] {
    std::istringstream text(kActions);
    host::ScriptParse script = host::parseScript(text, "lifecycle");
    check(script.error.empty(), script.error);
    return script.lines;
  }();
  return lines;
}

// One dialog with the extension's whole life in it, driven by the host's runner as print-dialog drives
// it. What is timed runs from loading the bundle to releasing its instance, without making and
// disposing of the dialog, which the extension outlives as in print-dialog. Returns those seconds.
double runLifecycle() {
  std::unique_ptr<host::PrintDialog> dialog = makeDialog();
  Clock::time_point start = Clock::now();
  std::string error;
  std::unique_ptr<host::LoadedExtension> extension = host::LoadedExtension::load(bundleDir(), &error);
  check(extension != nullptr, error);
  std::ostringstream output;
  std::ostringstream errors;
  {
    host::Log log(output);
    host::ScenarioRunner runner(*extension, *dialog, log, errors, std::nullopt);
    host::ScriptSource source(actions());
    check(runner.run(source) == host::ScenarioRunner::Result::Cancelled, "the dialog did not close as cancelled");
  }
  Clock::duration timed = Clock::now() - start;
  check(errors.str().empty(), errors.str());
  dialog.reset();
  start = Clock::now();
  extension.reset();
  timed += Clock::now() - start;
  return std::chrono::duration<double>(timed).count();
}

void BM_Lifecycle(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(runLifecycle());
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
    runLifecycle();
    // The first dialog makes what the process keeps for good; later ones add nothing.
    if (dialog == 1) before = platform::driver::readLedger();
    if (dialog == firstDialog) atFirst = residentKiB();
  }
  long atLast = residentKiB();
  std::vector<std::string> left = platform::driver::ledgerDifference(before, platform::driver::readLedger());
  for (const std::string& line : left) std::fprintf(stderr, "bench: the dialogs left behind %s\n", line.c_str());
  return static_cast<double>(atLast - atFirst);
}

}  // namespace bench
