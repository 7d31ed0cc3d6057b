#include "internal/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "internal/file_descriptor.h"

namespace platform::internal {
namespace {

std::string reasonFor(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "there is no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "it is a directory";
    default:
      return std::strerror(error);
  }
}

}  // namespace

std::string sizeInWords(size_t bytes) {
  if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= (1 << 10) && bytes % (1 << 10) == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

bool isRegularFileLargerThan(const std::string& path, size_t limit) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<unsigned long long>(info.st_size) > limit;
}

bool readFileBytes(const std::string& path, size_t limit, std::string* bytes, std::string* why, FileKinds kinds) {
  bytes->clear();
  auto fail = [&](std::string reason) {
    bytes->clear();
    if (why) *why = std::move(reason);
    return false;
  };
  // Not blocking: opening a pipe for reading would otherwise wait for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return fail(reasonFor(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(reasonFor(errno));
  if (S_ISDIR(info.st_mode)) return fail(reasonFor(EISDIR));
  const bool regular = S_ISREG(info.st_mode);
  if (!regular && kinds == FileKinds::regularOnly) return fail("it is not a regular file");
  const std::string tooLarge = "it is larger than " + sizeInWords(limit);
  if (regular && static_cast<unsigned long long>(info.st_size) > limit) return fail(tooLarge);
  // A pipe is waited on only while a writer holds it open; one without a writer reads as empty.
  if (!regular) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

  // One byte past the limit is read, to tell a file of exactly the limit from a longer one; a file that
  // grows meanwhile is read as it then is, and a device or pipe that never ends stops there.
  constexpr size_t kChunk = 64 << 10;
  size_t got = 0;
  bytes->resize(std::min(regular ? static_cast<size_t>(info.st_size) + 1 : kChunk, limit + 1));
  for (;;) {
    if (got > limit) return fail(tooLarge);
    if (got == bytes->size()) bytes->resize(std::min(got + kChunk, limit + 1));
    const ssize_t read = ::read(fd.get(), bytes->data() + got, bytes->size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return fail(reasonFor(errno));
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  bytes->resize(got);
  return true;
}

}  // namespace platform::internal
