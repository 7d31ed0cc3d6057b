// A held job's name as the agent shows it to the user, in its window's title and its notification: the
// job-name an application gave the spooler is an outside text, of any length and any bytes.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The longest name shown, in characters; a longer one is cut and ends in "…".
inline constexpr size_t kShownJobNameCharacters = 60;

// The name on one line and as valid UTF-8: `\`, each control character (C0, DEL and C1) and each byte
// that is not part of a UTF-8 character written as output.h's escaped() writes them (\\, \xHH). An empty
// name is shown as `fallback` (the job's QUEUE-ID).
std::string shownJobName(std::string_view name, const std::string& fallback);

}  // namespace host
