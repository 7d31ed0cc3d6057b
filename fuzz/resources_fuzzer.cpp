// The bundle's own files as Open reads them: the nib, the strings table and the status images, any of
// which a broken install or a careless localiser may have damaged. The first byte chooses the file;
// the rest is its new contents, written into a copy of the bundle and put back afterwards.
#include <string>

#include "harness.h"

namespace {

const char* const kResources[] = {
    "Contents/Resources/English.lproj/Accounting.nib",
    "Contents/Resources/English.lproj/Localizable.strings",
    "Contents/Resources/Accounting-On.gif",
    "Contents/Resources/Accounting-Off.gif",
};
constexpr size_t kResourceCount = sizeof(kResources) / sizeof(kResources[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return -1;
  const std::string path = fuzzing::bundleCopyPath() + "/" + kResources[bytes[0] % kResourceCount];
  const host::LoadedExtension& extension = fuzzing::copiedExtension();
  const std::string original = fuzzing::readFile(path);
  fuzzing::LedgerCheck ledger;
  fuzzing::writeFile(path, bytes + 1, size - 1);

  host::DialogSetup setup;
  setup.ppdPath = fuzzing::examplePPD();
  setup.helpBundlePath = fuzzing::helpBundle();
  setup.printSettings = host::OwnedTicket(platform::driver::createTicket());
  // Each mode lays the panel out anew, and each prompt window comes from the nib too; the prompts are
  // cancelled when their modal loops run out of input.
  fuzzing::DialogRun run =
      fuzzing::runDialog(extension, std::move(setup),
                         {fuzzing::open(), fuzzing::select(100, 2), fuzzing::click(200), fuzzing::clickPrint(),
                          fuzzing::select(100, 3), fuzzing::clickPrint(), fuzzing::click(300), fuzzing::summary(),
                          fuzzing::close(), fuzzing::open(), fuzzing::select(100, 1), fuzzing::close()});

  fuzzing::writeFile(path, reinterpret_cast<const uint8_t*>(original.data()), original.size());
  ledger.check(run.output);
  return 0;
}
