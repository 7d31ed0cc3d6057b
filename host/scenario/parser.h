// Reading scenario lines into actions: one action a line, `#` starts a comment, text in double
// quotes with the escapes quoted() writes (\", \\ and \xHH for a control character). A character
// that cannot be seen is refused by name.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/actions.h"

namespace host {

// Where an action came from, for messages: "demo.scn:7", "-e:2", "stdin:3".
struct Location {
  std::string source;
  int line = 0;
  std::string text() const { return source + ":" + std::to_string(line); }
};

struct LineParse {
  std::optional<Action> action;  // none for a blank or comment-only line
  std::string error;             // not empty: the line is not a valid action
};
LineParse parseActionLine(std::string_view line);

struct ScriptLine {
  Location where;
  Action action;
};

struct ScriptParse {
  std::vector<ScriptLine> lines;
  std::string error;  // not empty: "LOCATION: MESSAGE" of the first bad line
};
// Parses every line of a script before any of it runs, so that a mistake anywhere stops the run
// before the dialog opens.
ScriptParse parseScript(std::istream& in, const std::string& source);
// The -e actions, each its own line numbered from 1.
ScriptParse parseCommandLineActions(const std::vector<std::string>& actions);

}  // namespace host
