#include "internal/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace platform::internal {
namespace {

// Symbolic links followed before the chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinksFollowed = 40;

std::string reasonFor(int error) {
  switch (error) {
    case ENOENT:
      return "no such directory";
    case ENOTDIR:
      return "a part of the path is not a directory";
    case EISDIR:
      return "it is a directory";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EROFS:
      return "the file system is read-only";
    case ENOSPC:
      return "the disk is full";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "the file would pass the file-size limit";
    case ELOOP:
      return "too many symbolic links";
    case ENAMETOOLONG:
      return "the name is too long";
    default: {
      std::string text = std::strerror(error);
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}

bool fail(int error, std::string* message) {
  if (message) *message = reasonFor(error);
  return false;
}

// The file a chain of symbolic links ends at (which need not exist yet); 0, or the error that stops
// the walk.
int followLinks(std::filesystem::path* path) {
  for (int followed = 0;; ++followed) {
    struct stat link;
    if (lstat(path->c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
    if (followed == kMaxLinksFollowed) return ELOOP;
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(*path, error);
    if (error) return error.value();
    *path = target.is_absolute() ? target : path->parent_path() / target;
  }
}

// 0 once every byte is written, or the error of the write that failed.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

bool writeInPlace(const std::string& path, std::string_view bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno, error);
  const int written = writeAll(fd, bytes);
  if (::close(fd) != 0 && written == 0 && errno != EINTR) return fail(errno, error);
  return written == 0 || fail(written, error);
}

// A new, empty file with a name of its own in folder, made with the mode 0666 under the umask; its
// descriptor, or -1 with errno set.
int createTemporary(const std::filesystem::path& folder, const std::string& name, std::string* created) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    *created = (folder / ("." + name + "." + suffix)).string();
    const int fd = ::open(created->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  struct stat existing;
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return fail(EISDIR, error);
  if (exists && !S_ISREG(existing.st_mode)) return writeInPlace(path, bytes, error);

  std::filesystem::path target = path;
  if (const int followed = followLinks(&target)) return fail(followed, error);
  // Renaming needs only the folder's permission; a file the user may not write stays protected.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno, error);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  std::string temporary;
  const int fd = createTemporary(folder, target.filename().string(), &temporary);
  if (fd < 0) return fail(errno, error);
  int failure = 0;
  if (exists) {
    // The owner first: changing it clears the set-user-ID bits that the mode then gives back. Only a
    // privileged process may give a file away; for any other the new file is the writer's own.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) failure = errno;
    if (!failure && ::fchmod(fd, existing.st_mode & 07777) != 0) failure = errno;
  }
  if (!failure) failure = writeAll(fd, bytes);
  if (!failure && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && !failure && errno != EINTR) failure = errno;
  if (!failure && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlink(temporary.c_str());
    return fail(failure, error);
  }
  // The new name lasts only once the folder is on the disk too; the file is in place either way.
  if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

}  // namespace platform::internal
