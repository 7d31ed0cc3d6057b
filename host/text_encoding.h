// Between the scenario's UTF-8 text and the bytes the platform's text fields hold.
#pragma once

#include <optional>
#include <string>

namespace host {

// The text in the platform's system encoding, or nothing when a character has no code there.
std::optional<std::string> toSystemEncoding(const std::string& utf8);

}  // namespace host
