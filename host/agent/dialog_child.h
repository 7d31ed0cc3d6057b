// A held job's dialog in a process of its own: print-dialog itself, run again for the one job, so that
// the extension's process-wide state is that one dialog's and a dialog that crashes takes only itself.
#pragma once

#include <string>
#include <vector>

namespace host {

struct ChildEnd {
  bool exited = false;  // else a signal ended it
  int status = 0;       // the exit status, or the signal's number
  std::string error;    // set when no process could be started; the rest means nothing then
};

// Runs program with args (without its own name) and waits for it. The child gets the signals the
// caller blocked unblocked, as a program started afresh has them.
ChildEnd runChild(const std::string& program, const std::vector<std::string>& args);

// The program this process runs, as the kernel names it.
std::string thisProgram();

}  // namespace host
