// The lines print-dialog writes on standard output, one for each thing the user would see or the
// printing system would learn.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/feedback.h"
#include "driver/printing.h"
#include "driver/toolkit.h"

namespace host {

// Text in double quotes as a script writes it: `"` and `\` escaped by a backslash, and each control
// character (0x00 to 0x1F, DEL) as \xHH, so that one text is always one line and never reaches the
// terminal as a command. Other bytes, UTF-8 included, stand as they are.
std::string quoted(std::string_view text);
// The same escapes without the quotes, for a line that holds one outside text after its label
// (alert: MESSAGE): `\` and each control character escaped, `"` as it is, so that the text stays on
// its one line and an ordinary message prints as it reads.
std::string escaped(std::string_view text);
// quoted(), cut after kExcerptCharacters characters for a message: "aaa"... (20971520 bytes).
inline constexpr size_t kExcerptCharacters = 60;
std::string quotedExcerpt(std::string_view text);
// True for the bytes quoted() writes as \xHH.
inline bool isControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }
// A four-character code as its characters: 'help' -> "help".
std::string fourCharCode(OSType code);

// "open: 0", "sync save: -30879"
std::string statusLine(std::string_view what, OSStatus status);
// control 302: visible=1 enabled=1 value=0 bounds=T,L,B,R text="abc"   (masked=1 for a password field)
std::string controlLine(std::string_view name, const platform::driver::ControlState& state);
// ticket KEY = N | ticket KEY = "TEXT"
std::string ticketLine(const platform::driver::TicketItem& item);
// summary: "TITLE" = "VALUE"
std::string summaryLine(std::string_view title, std::string_view value);
// beep | alert: MESSAGE | notice: HEADER: MESSAGE | help: BOOK PAGE
std::string feedbackLine(const platform::driver::UserFeedback& feedback);

// One row of the `show` table: the control's name as actions give it ("302", "print", or "-" for a
// control no action can name) and its state.
struct NamedControl {
  std::string name;
  platform::driver::ControlState state;
};
// A heading line, then one line a control: name, kind, visible, enabled, value, bounds, and the
// title, the chosen item or the field's text (a password field's as one * per character).
std::vector<std::string> controlTable(const std::vector<NamedControl>& controls);

// How print-dialog tells a problem: one line on the error stream, "print-dialog: ", then "warning: "
// or "note: " for one that does not stop what is being done, then the reason in the user's words (its
// outside texts already escaped). Every room tells its problems through these, so the shape is one.
void tellError(std::ostream& errors, const std::string& reason);
void tellWarning(std::ostream& errors, const std::string& reason);
void tellNote(std::ostream& errors, const std::string& reason);

// Where the lines go. After a run has failed it stays silent, so that the log ends at the failure
// and what the teardown makes the extension do is not mistaken for the scenario's own output.
class Log {
 public:
  explicit Log(std::ostream& out) : out_(out) {}
  void line(const std::string& text) {
    if (!muted_) out_ << text << '\n' << std::flush;
  }
  void mute() { muted_ = true; }

 private:
  std::ostream& out_;
  bool muted_ = false;
};

}  // namespace host
