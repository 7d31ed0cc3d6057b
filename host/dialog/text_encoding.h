// Between the scenario's UTF-8 text and the bytes the platform's text fields hold.
#pragma once

#include <optional>
#include <string>

#include "driver/cf_ref.h"
#include "platform/CoreFoundation.h"

namespace host {

// The text in the platform's system encoding, or nothing when a character has no code there.
std::optional<std::string> toSystemEncoding(const std::string& utf8);
// A platform string as UTF-8; empty for NULL or for an object that is not a string.
std::string utf8FromCFString(CFStringRef string);
// A new platform string of UTF-8 text; NULL when the text is not UTF-8.
platform::driver::CFRef<CFStringRef> cfStringFromUTF8(const std::string& utf8);

}  // namespace host
