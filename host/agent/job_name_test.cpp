#include "agent/job_name.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// What an application may name its job, and what the agent's window and notification show of it.
TEST(ShownJobName, OutsideNamesAreShownOnOneLineAsValidText) {
  struct Case {
    const char* what;
    std::string name;
    std::string shown;
  };
  const std::string sixty(60, 'a');
  const Case cases[] = {
      {"plain", "report.pdf", "report.pdf"},
      {"UTF-8 stands", "Rechnung März – Entwurf.odt", "Rechnung März – Entwurf.odt"},
      {"none", "", "office-12"},
      {"a newline", "first\nsecond", "first\\x0Asecond"},
      {"an escape sequence", "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"a C1 control",
       "a\xC2\x9B"
       "31m",
       "a\\xC2\\x9B31m"},
      {"a backslash", "C:\\x0A", "C:\\\\x0A"},
      {"a byte of no character", "caf\xE9", "caf\\xE9"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"a character cut short", "ab\xE2\x80", "ab\\xE2\\x80"},
      {"sixty characters stand", sixty, sixty},
      {"a longer name is cut", sixty + "bcd", sixty + "\u2026"},
      {"cut in characters, not bytes", std::string(59, 'a') + "äöü", std::string(59, 'a') + "ä\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownJobName(c.name, "office-12"), c.shown) << c.what;
}

}  // namespace
}  // namespace host
