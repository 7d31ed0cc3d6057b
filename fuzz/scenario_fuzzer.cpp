// Scenario scripts through print-dialog: what a tester or a tool feeds the host on its standard input.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

#include "harness.h"
#include "program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string script(reinterpret_cast<const char*>(bytes), size);
  std::string lower = script;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // A screenshot writes wherever its path says; the fuzzer must not scatter files over the machine.
  if (lower.find("screenshot") != std::string::npos) return -1;

  host::Defaults defaults;
  defaults.bundlePath = ACCOUNTING_BUNDLE_DIR;
  defaults.ppdPath = fuzzing::examplePPD();
  defaults.helpBundlePath = fuzzing::helpBundle();
  std::istringstream in(script);
  std::ostringstream out;
  std::ostringstream err;
  int status = host::runPrintDialog({"--script", "-"}, defaults, {in, false, out, err});
  // Exit 4 is the ledger showing objects the dialog left behind: a leak, whatever the script did.
  if (status == host::kExitObjectsLeftBehind || status == host::kExitBundleNotLoaded ||
      status == host::kExitBadCommandLine) {
    fprintf(stderr, "print-dialog exited %d\n%s\n", status, err.str().c_str());
    abort();
  }
  return 0;
}
