// Keys into the identifier fields, in both accounting schemes: the panel's default-ID fields and the
// prompt window's fields, with any character codes, editing keys, selections and pastes, mode changes
// and prints in between. Whatever is typed, no identifier may reach the ticket longer than its field.
#include <fuzzer/FuzzedDataProvider.h>

#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include "harness.h"
#include "plugin/constants.h"

namespace {

// Actions chosen from the input as the dialog goes: the window an action goes to decides which
// fields there are to type into.
class KeySource : public host::ActionSource {
 public:
  explicit KeySource(FuzzedDataProvider& data) : data_(data) {}

  std::optional<host::ScriptLine> next(const std::string& windowName) override {
    if (step_ < kOpening.size()) return line(kOpening[step_++]);
    if (data_.remaining_bytes() == 0) return std::nullopt;
    if (windowName == "Print") return line(inDialog());
    // The prompt windows: Tallydex asks for the user ID, the extended scheme for both identifiers.
    return line(inPrompt(windowName == "Tallydex" ? 1 : 2));
  }

 private:
  const std::vector<host::Action> kOpening = {fuzzing::open(), fuzzing::select(100, 2), fuzzing::click(300)};

  std::optional<host::ScriptLine> line(host::Action action) { return host::ScriptLine{{"keys", ++number_}, action}; }

  host::Action typing(SInt32 field) {
    switch (data_.ConsumeIntegralInRange(0, 9)) {
      case 0: {
        host::Action paste = fuzzing::key(field, 0);
        paste.kind = host::Action::Kind::Paste;
        paste.text = data_.ConsumeRandomLengthString(12000);
        return paste;
      }
      case 1: {
        host::Action selection = fuzzing::key(field, 0);
        selection.kind = host::Action::Kind::Selection;
        selection.start = data_.ConsumeIntegral<SInt16>();
        selection.end = data_.ConsumeIntegral<SInt16>();
        return selection;
      }
      default:
        return fuzzing::key(field, data_.ConsumeIntegral<uint8_t>());
    }
  }

  host::Action inDialog() {
    switch (data_.ConsumeIntegralInRange(0, 15)) {
      case 0:
        return fuzzing::select(100, data_.ConsumeBool() ? 2 : 3);
      case 1:
        return fuzzing::click(data_.ConsumeBool() ? 200 : 300);
      case 2:
        return fuzzing::click(data_.ConsumeBool() ? 202 : 203);
      case 3:
        return data_.ConsumeBool() ? fuzzing::syncSave() : fuzzing::syncRestore();
      case 4:
        return fuzzing::clickPrint();
      default:
        return typing(data_.ConsumeBool() ? 302 : 304);
    }
  }

  host::Action inPrompt(int fields) {
    switch (data_.ConsumeIntegralInRange(0, 15)) {
      case 0:
        return fuzzing::clickPrint();  // the prompt's default button, OK
      case 1:
        if (fields == 1) return fuzzing::select(505, 1);
        return typing(503);
      default:
        return typing(fields == 2 && data_.ConsumeBool() ? 503 : 501);
    }
  }

  FuzzedDataProvider& data_;
  size_t step_ = 0;
  int number_ = 0;
};

// The characters of a `ticket KEY = "TEXT"` line's UTF-8 text, its escapes undone (\", \\ and a
// control character's \xHH are one character each): one byte each in the system encoding, which is
// what the fields count.
size_t ticketCharacters(const std::string& line) {
  size_t open = line.find('"');
  size_t count = 0;
  for (size_t i = open + 1; i + 1 < line.size(); ++i) {
    if (line[i] == '\\') {
      ++count;
      i += line[i + 1] == 'x' ? 3 : 1;
      continue;
    }
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const host::LoadedExtension& extension = fuzzing::builtExtension();
  fuzzing::LedgerCheck ledger;
  FuzzedDataProvider data(bytes, size);
  KeySource source(data);
  host::DialogSetup setup;
  setup.ppdPath = fuzzing::examplePPD();
  setup.helpBundlePath = fuzzing::helpBundle();
  setup.printSettings = host::OwnedTicket(platform::driver::createTicket());
  fuzzing::DialogRun run = fuzzing::runDialog(extension, std::move(setup), source);

  ledger.check(run.output);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ticket com.orvan.Act.UID = \"", 0) != 0 && line.rfind("ticket com.orvan.Act.AID = \"", 0) != 0)
      continue;
    if (ticketCharacters(line) >= kIdentifierFieldSize) {
      fprintf(stderr, "an identifier longer than its field reached the ticket:\n%s\n", line.c_str());
      abort();
    }
  }
  return 0;
}
