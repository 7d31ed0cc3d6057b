// Conversions between platform strings and property lists and their C++ forms, for the platform's own use.
#pragma once

#include <string>
#include <string_view>

#include "platform/CoreFoundation.h"

namespace platform::cf {

// A collection element's description through its copy-description callback, or its address when the
// callback is absent or gives nothing.
std::string describeElement(CFStringRef (*copyDescription)(const void* value), const void* value);
// UTF-8 text of a CFString; empty for NULL or a non-string.
std::string toUTF8(CFStringRef string);
// A new CFString (the caller releases it) from UTF-8 text; NULL when the bytes are not UTF-8.
CFStringRef createCFString(std::string_view utf8);
// Reads an XML or binary property-list file into platform objects (the caller releases the result).
// NULL with a message in *error when the file is missing, unreadable or malformed.
CFPropertyListRef readPropertyListFile(const std::string& path, std::string* error);
// Writes an XML property list over the file at once (see writeFileAtomically); false with the reason in *error.
bool writePropertyListFile(CFPropertyListRef plist, const std::string& path, std::string* error);
// The file-system path of a file URL; empty for NULL.
std::string pathOf(CFURLRef url);
// A new file URL for a path (the caller releases it).
CFURLRef createFileURL(const std::string& path, bool isDirectory);

}  // namespace platform::cf
