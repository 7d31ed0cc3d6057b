// What every fuzz target shares: the extension loaded once for the whole run (as an application keeps
// a loaded plug-in), a Print dialog driven through the host's scenario runner, and the rule that a
// dialog leaves no platform object behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "actions.h"
#include "bundle_loader.h"
#include "dialog.h"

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

struct DialogRun {
  std::string output;  // what print-dialog would have printed
  bool sent = false;
};
// Prologue, Initialize, the actions (those after a modal window opens go to it), Close and Terminate,
// in a dialog made from setup. Aborts, as a finding, when the dialog leaves platform objects behind.
DialogRun runDialog(const host::LoadedExtension& extension, host::DialogSetup setup,
                    const std::vector<host::Action>& actions);

}  // namespace fuzzing
