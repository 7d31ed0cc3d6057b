// Where the scenario's actions come from: a script parsed beforehand, or a person at a terminal.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/feedback.h"
#include "scenario/parser.h"

namespace host {

class ActionSource {
 public:
  virtual ~ActionSource() = default;
  // The next action, or nothing when the input is over. windowName names the window it goes to.
  virtual std::optional<ScriptLine> next(const std::string& windowName) = 0;
  // A person who gets an action wrong is told and asked again; a script stops.
  virtual bool forgiving() const { return false; }
  // Whether the end of the actions is the user's Cancel (else the printing system ends the dialog to
  // show another printer's).
  virtual bool endIsCancel() const { return true; }
  // What the platform showed or played to the user (an alert, a beep, a help page), once its line is
  // printed: a window shows it too.
  virtual void present(const platform::driver::UserFeedback&) {}
  // The Summary pane's pairs (title, value) as the extension gave them; none without arrays.
  virtual void summarized(const std::vector<std::pair<std::string, std::string>>&) {}
  // The panel's title as the extension's Prologue gave it (empty: it gave none), for the pane menu.
  virtual void panelTitled(const std::string&) {}
};

class ScriptSource : public ActionSource {
 public:
  explicit ScriptSource(std::vector<ScriptLine> lines) : lines_(std::move(lines)) {}
  std::optional<ScriptLine> next(const std::string& windowName) override;

 private:
  std::vector<ScriptLine> lines_;
  size_t next_ = 0;
};

// Reads one line at a time, after a prompt that names the window the action goes to.
class TerminalSource : public ActionSource {
 public:
  TerminalSource(std::istream& in, std::ostream& prompt) : in_(in), prompt_(prompt) {}
  std::optional<ScriptLine> next(const std::string& windowName) override;
  bool forgiving() const override { return true; }

 private:
  std::istream& in_;
  std::ostream& prompt_;
  int line_ = 0;
  bool greeted_ = false;
};

}  // namespace host
