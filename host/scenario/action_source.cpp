#include "scenario/action_source.h"

#include "output.h"

namespace host {

std::optional<ScriptLine> ScriptSource::next(const std::string&) {
  if (next_ >= lines_.size()) return std::nullopt;
  return lines_[next_++];
}

std::optional<ScriptLine> TerminalSource::next(const std::string& windowName) {
  std::string text;
  if (!greeted_) {
    greeted_ = true;
    prompt_ << "print-dialog: type an action and Return; help lists the actions, show the controls of the front\n"
               "window, and the end of input (Ctrl-D) closes the dialog without printing.\n";
  }
  while (true) {
    prompt_ << windowName << "> " << std::flush;
    if (!std::getline(in_, text)) {
      prompt_ << '\n';
      return std::nullopt;
    }
    ++line_;
    Location where{"stdin", line_};
    LineParse line = parseActionLine(text);
    if (!line.error.empty()) {
      tellError(prompt_, where.text() + ": " + line.error +
                             (line.error.rfind("unknown action", 0) == 0 ? " (help lists the actions)" : ""));
      continue;
    }
    if (line.action) return ScriptLine{where, *line.action};
  }
}

}  // namespace host
