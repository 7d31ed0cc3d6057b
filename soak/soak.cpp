// The soak: thousands of whole Print dialogs in one process, as a long-running application opens them
// all day. Each one loads the extension through the plug-in service, goes from Prologue to Terminate
// with typing, both Syncs and a print that asks for the identifiers, and releases the extension again.
// Afterwards the platform's ledger must be where it started, and resident memory must not have grown
// between the first checkpoint and the last.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/bundle_loader.h"
#include "dialog/print_dialog.h"
#include "driver/ledger.h"
#include "output.h"
#include "scenario/parser.h"
#include "scenario/runner.h"

namespace {

// The user: the extended scheme, default identifiers typed into the panel, then asked for them at
// print time and typing them into the prompt window, whose OK sends the job.
const char* const kScript =
    "open\n"
    "select 100 3\n"
    "click 300\n"
    "type 302 \"jdoe\"\n"
    "type 304 \"1234\"\n"
    "click 200\n"
    "sync save\n"
    "sync restore\n"
    "click print\n"
    "type 501 \"jsmith\"\n"
    "type 503 \"4711\"\n"
    "click print\n";

// Resident memory of this process in KB, from the kernel's page counts.
long residentKB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Lifecycle {
  bool ok = false;
  std::string output;  // what print-dialog would have printed
  std::string error;
};

Lifecycle runOne(const std::string& bundlePath, const std::vector<host::ScriptLine>& script) {
  Lifecycle result;
  std::unique_ptr<host::LoadedExtension> extension = host::LoadedExtension::load(bundlePath, &result.error);
  if (!extension) return result;
  std::ostringstream output;
  std::ostringstream errors;
  host::ScenarioRunner::Result ran;
  {
    host::DialogSetup setup;
    setup.ppdPath = SOAK_EXAMPLES_DIR "/orvan.ppd";
    setup.helpBundlePath = SOAK_EXAMPLES_DIR "/PrinterHelp.bundle";
    setup.printSettings = host::OwnedTicket(platform::driver::createTicket());
    host::Log log(output);
    host::PrintDialog dialog(std::move(setup), errors);
    host::ScenarioRunner runner(*extension, dialog, log, errors, std::nullopt);
    host::ScriptSource source(script);
    ran = runner.run(source);
  }
  extension.reset();  // Release: the interface, the instance, the bundle
  result.output = output.str();
  result.error = errors.str();
  result.ok = ran == host::ScenarioRunner::Result::Sent && result.error.empty();
  return result;
}

int usage() {
  std::fprintf(stderr, "usage: soak [--dialogs N] [--bundle DIR] [--max-growth-kb KB]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long dialogs = 10000;
  std::string bundlePath = SOAK_BUNDLE_DIR;
  // Allocator pages that settle late may add a little; a leak of even 100 bytes a dialog is 900 KB over
  // the last nine thousand of ten thousand.
  long maxGrowthKB = 512;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--dialogs") {
      dialogs = std::atol(argv[++i]);
    } else if (arg == "--bundle") {
      bundlePath = argv[++i];
    } else if (arg == "--max-growth-kb") {
      maxGrowthKB = std::atol(argv[++i]);
    } else {
      return usage();
    }
  }
  if (dialogs < 10) return usage();
  const long checkpoint = dialogs / 10;

  std::istringstream text(kScript);
  host::ScriptParse script = host::parseScript(text, "soak");
  if (!script.error.empty()) {
    std::fprintf(stderr, "soak: %s\n", script.error.c_str());
    return 1;
  }

  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  std::string firstOutput;
  long residentAtCheckpoint = 0;
  long different = 0;
  auto started = std::chrono::steady_clock::now();
  for (long n = 1; n <= dialogs; ++n) {
    Lifecycle lifecycle = runOne(bundlePath, script.lines);
    if (!lifecycle.ok) {
      std::fprintf(stderr, "soak: dialog %ld did not print:\n%s%s\n", n, lifecycle.output.c_str(),
                   lifecycle.error.c_str());
      return 1;
    }
    if (n == 1) {
      firstOutput = lifecycle.output;
    } else if (lifecycle.output != firstOutput) {
      if (different++ == 0)
        std::fprintf(stderr, "soak: dialog %ld went otherwise than the first:\n%s\n", n, lifecycle.output.c_str());
    }
    if (n == checkpoint) residentAtCheckpoint = residentKB();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  long residentAtEnd = residentKB();
  platform::driver::LedgerSnapshot after = platform::driver::readLedger();
  std::vector<std::string> ledger = platform::driver::ledgerDifference(before, after);
  long growth = residentAtEnd - residentAtCheckpoint;

  std::printf("soak: %ld dialog lifecycles in %.1f s (%.2f ms each)\n", dialogs, seconds, 1000.0 * seconds / dialogs);
  std::printf("soak: ledger %ld live objects before the first dialog, %ld after the last: %s\n", before.total(),
              after.total(), ledger.empty() ? "balanced" : "NOT balanced");
  for (const std::string& line : ledger) std::printf("soak:   %s\n", line.c_str());
  std::printf("soak: resident memory %ld KB after dialog %ld, %ld KB after dialog %ld: %+ld KB (at most %ld)\n",
              residentAtCheckpoint, checkpoint, residentAtEnd, dialogs, growth, maxGrowthKB);
  std::printf("soak: %ld of %ld dialogs went otherwise than the first\n", different, dialogs);

  bool passed = ledger.empty() && growth <= maxGrowthKB && different == 0;
  std::printf("soak: %s\n", passed ? "passed" : "FAILED");
  return passed ? 0 : 1;
}
