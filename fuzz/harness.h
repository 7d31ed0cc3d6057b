// What every fuzz target shares: the extension loaded once for the whole run (as an application keeps
// a loaded plug-in), a Print dialog driven through the host's scenario runner, and the rule that a
// dialog leaves no platform object behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialog/bundle_loader.h"
#include "dialog/print_dialog.h"
#include "driver/ledger.h"
#include "scenario/action_source.h"
#include "scenario/actions.h"

namespace fuzzing {

// The built Accounting.plugin, loaded on first use and kept. Aborts when it cannot be loaded: a target
// without its extension would fuzz nothing.
const host::LoadedExtension& builtExtension();
// A copy of the built bundle in a temporary folder (made once, removed at exit), for targets that
// rewrite its resources, and the extension loaded from that copy.
const std::string& bundleCopyPath();
const host::LoadedExtension& copiedExtension();

// The sample printer and the printing system's help bundle.
std::string examplePPD();
std::string helpBundle();
// A file in a per-process temporary folder, for inputs that must be files.
std::string scratchFile(const std::string& name);
void writeFile(const std::string& path, const uint8_t* data, size_t size);
std::string readFile(const std::string& path);

// Actions as a scenario would write them.
host::Action open();
host::Action close();
host::Action syncSave();
host::Action syncRestore();
host::Action summary();
host::Action select(SInt32 control, SInt32 item);
host::Action click(SInt32 control);
host::Action clickPrint();
host::Action key(SInt32 control, SInt16 charCode);
host::Action show(SInt32 control);

// Taken before anything of an input is made: a finding, and an abort, when the platform then holds
// other objects than it did.
class LedgerCheck {
 public:
  LedgerCheck();
  void check(const std::string& whatRan) const;

 private:
  platform::driver::LedgerSnapshot before_;
};

struct DialogRun {
  std::string output;  // what print-dialog would have printed
  bool sent = false;
};
// Prologue, Initialize, the actions (those after a modal window opens go to it), Close and Terminate,
// in a dialog made from setup.
DialogRun runDialog(const host::LoadedExtension& extension, host::DialogSetup setup,
                    const std::vector<host::Action>& actions);
// The same with actions chosen as the dialog goes, by the window they go to.
DialogRun runDialog(const host::LoadedExtension& extension, host::DialogSetup setup, host::ActionSource& source);

}  // namespace fuzzing
