// Conversions between platform strings and property lists and their C++ forms, for the platform's own use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CoreFoundation/property_list.h"
#include "internal/file_bytes.h"
#include "platform/CoreFoundation.h"

#pragma GCC visibility push(default)

namespace platform::cf {

// A collection element's description through its copy-description callback, or its address when the
// callback is absent or gives nothing.
std::string describeElement(CFStringRef (*copyDescription)(const void* value), const void* value);
// UTF-8 text of a CFString; empty for NULL or a non-string.
std::string toUTF8(CFStringRef string);
// A new CFString (the caller releases it) from UTF-8 text; NULL when the bytes are not UTF-8.
CFStringRef createCFString(std::string_view utf8);
// Reads an XML or binary property-list file, of at most kMaxPropertyListFileBytes, into platform objects
// (the caller releases the result). NULL with *error saying why when the file is missing, unreadable, too
// large, empty or no property list; the message does not repeat the path. With unread given, integers the
// platform cannot read are left out and named there (see propertyListFromBytes).
CFPropertyListRef readPropertyListFile(const std::string& path, std::string* error,
                                       internal::FileKinds kinds = internal::FileKinds::regularOnly,
                                       std::vector<cf::UnreadInteger>* unread = nullptr);
// Text from a file as a one-line message shows it: in double quotes, cut after 40 bytes, any byte but
// printable ASCII as "?".
std::string quotedForMessage(std::string_view text);
// Writes an XML property list over the file at once (see writeFileAtomically); false with the reason in *error.
bool writePropertyListFile(CFPropertyListRef plist, const std::string& path, std::string* error);
// The file-system path of a file URL; empty for NULL.
std::string pathOf(CFURLRef url);
// A new file URL for a path (the caller releases it).
CFURLRef createFileURL(const std::string& path, bool isDirectory);

}  // namespace platform::cf

#pragma GCC visibility pop
