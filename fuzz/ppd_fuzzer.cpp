// The selected printer's PPD file, as Initialize opens it from the printer-info ticket: any bytes,
// PPD or not.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const host::LoadedExtension& extension = fuzzing::builtExtension();
  fuzzing::LedgerCheck ledger;
  static const std::string path = fuzzing::scratchFile("printer.ppd");
  fuzzing::writeFile(path, bytes, size);
  host::DialogSetup setup;
  setup.ppdPath = path;
  setup.helpBundlePath = fuzzing::helpBundle();
  setup.printSettings = host::OwnedTicket(platform::driver::createTicket());
  // A served printer shows the panel; the actions on it are bad ones for an unserved printer, which
  // ends the run there, as it should.
  fuzzing::DialogRun run = fuzzing::runDialog(extension, std::move(setup),
                                              {fuzzing::open(), fuzzing::summary(), fuzzing::syncSave(),
                                               fuzzing::select(100, 2), fuzzing::summary(), fuzzing::close()});
  ledger.check(run.output);
  return 0;
}
