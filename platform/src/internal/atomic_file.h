// Writing a whole file so that it is either all there or not changed at all: the bytes go to a new
// file beside the target, are flushed to the disk, and only then take the target's name. A write cut
// short (a full disk, a file-size limit, a missing folder) leaves the file that was there as it was.
#pragma once

#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace platform::internal {

// Replaces the file at path with bytes, or makes it. A file replaced keeps its mode (and its owner,
// where the process may give it); a new one gets the usual mode under the umask. A symbolic link is
// followed and its target replaced, so the link stays a link. Something that is not a regular file
// (a device, a pipe) is written in place, as it has no contents to keep. False with the reason, in
// the user's words and without the path, in *error; nothing new is left behind then.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace platform::internal

#pragma GCC visibility pop
