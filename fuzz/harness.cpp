#include "harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "driver/ledger.h"
#include "output.h"
#include "scenario/runner.h"
#include "test_support/test_files.h"

namespace fuzzing {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fatal(const std::string& message) {
  fprintf(stderr, "fuzz harness: %s\n", message.c_str());
  abort();
}

// Removed when the process exits normally; libFuzzer's own exits go through exit() too.
platform::testing::TempDir& tempFolder() {
  static platform::testing::TempDir folder;
  return folder;
}

std::unique_ptr<host::LoadedExtension> load(const std::string& path) {
  std::string error;
  std::unique_ptr<host::LoadedExtension> extension = host::LoadedExtension::load(path, &error);
  if (!extension) fatal("cannot load " + path + ": " + error);
  return extension;
}

host::Action controlAction(host::Action::Kind kind, SInt32 control) {
  host::Action action;
  action.kind = kind;
  action.control.kind = host::ControlTarget::Kind::Number;
  action.control.number = control;
  return action;
}

host::Action plain(host::Action::Kind kind) {
  host::Action action;
  action.kind = kind;
  return action;
}

}  // namespace

const host::LoadedExtension& builtExtension() {
  static std::unique_ptr<host::LoadedExtension> extension = load(ACCOUNTING_BUNDLE_DIR);
  return *extension;
}

const std::string& bundleCopyPath() {
  static const std::string path = [] {
    std::string copy = tempFolder().path() + "/Accounting.plugin";
    std::error_code error;
    fs::copy(ACCOUNTING_BUNDLE_DIR, copy, fs::copy_options::recursive, error);
    if (error) fatal("cannot copy the bundle: " + error.message());
    return copy;
  }();
  return path;
}

const host::LoadedExtension& copiedExtension() {
  static std::unique_ptr<host::LoadedExtension> extension = load(bundleCopyPath());
  return *extension;
}

std::string examplePPD() { return HOST_EXAMPLES_DIR "/orvan.ppd"; }
std::string helpBundle() { return HOST_EXAMPLES_DIR "/PrinterHelp.bundle"; }

std::string scratchFile(const std::string& name) { return tempFolder().path() + "/" + name; }

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) fatal("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fatal("cannot read " + path);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

host::Action open() { return plain(host::Action::Kind::Open); }
host::Action close() { return plain(host::Action::Kind::Close); }
host::Action syncSave() { return plain(host::Action::Kind::SyncSave); }
host::Action syncRestore() { return plain(host::Action::Kind::SyncRestore); }
host::Action summary() { return plain(host::Action::Kind::Summary); }

host::Action select(SInt32 control, SInt32 item) {
  host::Action action = controlAction(host::Action::Kind::Select, control);
  action.number = item;
  return action;
}

host::Action click(SInt32 control) { return controlAction(host::Action::Kind::Click, control); }

host::Action clickPrint() {
  host::Action action = plain(host::Action::Kind::Click);
  action.control.kind = host::ControlTarget::Kind::Print;
  return action;
}

host::Action key(SInt32 control, SInt16 charCode) {
  host::Action action = controlAction(host::Action::Kind::Key, control);
  action.charCode = charCode;
  return action;
}

host::Action show(SInt32 control) { return controlAction(host::Action::Kind::Show, control); }

LedgerCheck::LedgerCheck() : before_(platform::driver::readLedger()) {}

void LedgerCheck::check(const std::string& whatRan) const {
  std::vector<std::string> difference = platform::driver::ledgerDifference(before_, platform::driver::readLedger());
  if (difference.empty()) return;
  std::string list;
  for (const std::string& line : difference) list += "\n  " + line;
  fatal("the platform's ledger changed:" + list + "\nwhat ran:\n" + whatRan);
}

DialogRun runDialog(const host::LoadedExtension& extension, host::DialogSetup setup,
                    const std::vector<host::Action>& actions) {
  std::vector<host::ScriptLine> lines;
  int number = 0;
  for (const host::Action& action : actions) lines.push_back({{"fuzz", ++number}, action});
  host::ScriptSource source(std::move(lines));
  return runDialog(extension, std::move(setup), source);
}

DialogRun runDialog(const host::LoadedExtension& extension, host::DialogSetup setup, host::ActionSource& source) {
  std::ostringstream output;
  std::ostringstream errors;
  host::ScenarioRunner::Result result;
  {
    host::Log log(output);
    host::PrintDialog dialog(std::move(setup), errors);
    host::ScenarioRunner runner(extension, dialog, log, errors, std::nullopt);
    result = runner.run(source);
  }
  return {output.str(), result == host::ScenarioRunner::Result::Sent};
}

}  // namespace fuzzing
