#include "spooler/document.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "output.h"
#include "spooler/connection.h"

namespace host {
namespace {

std::string openProblem(int error) {
  switch (error) {
    case ENOENT:
      return "there is no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOTDIR:
      return "a part of its path is no folder";
    case ELOOP:
      return "its symbolic links go round in a loop";
    default:
      return std::strerror(error);
  }
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string bytes(off_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

JobDocument::JobDocument(std::string path, int fd, const struct stat& opened)
    : path_(std::move(path)), fd_(fd), pipe_(S_ISFIFO(opened.st_mode)), opened_(opened) {}

JobDocument::~JobDocument() {
  close(fd_);
  if (keptFd_ >= 0) close(keptFd_);
}

std::unique_ptr<JobDocument> JobDocument::open(const std::string& path, std::string* error) {
  // Without O_NONBLOCK a pipe's open waits for a writer, without bound and before the dialog opens.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = openProblem(errno);
    return nullptr;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    *error = openProblem(errno);
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(opened.st_mode) && !S_ISFIFO(opened.st_mode)) {
    *error = S_ISDIR(opened.st_mode) ? "it is a directory" : "it is neither a file nor a pipe";
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<JobDocument>(new JobDocument(path, fd, opened));
}

bool JobDocument::ready() const {
  if (!pipe_ || given_ < kept_) return true;
  pollfd wait{fd_, POLLIN, 0};
  return poll(&wait, 1, 0) > 0;
}

ssize_t JobDocument::read(char* data, size_t size, int waitSeconds, std::string* error) {
  if (!usedUp_.empty()) {
    *error = usedUp_;
    return -1;
  }
  if (given_ < kept_) return readKept(data, size, error);
  ssize_t count = readOpened(data, size, waitSeconds, error);
  if (count > 0 && keeping_) keep(data, static_cast<size_t>(count));
  return count;
}

ssize_t JobDocument::readOpened(char* data, size_t size, int waitSeconds, std::string* error) {
  while (true) {
    ssize_t count = ::read(fd_, data, size);
    if (count > 0) {
      read_ += count;
      gaveData_ = true;
      return count;
    }
    if (count == 0) {
      // A pipe that no writer opened yet reads as its end: its writer is waited for first.
      if (!pipe_ || gaveData_ || ready()) return 0;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = "cannot read the document " + path_ + ": " + std::strerror(errno);
      return -1;
    }
    pollfd wait{fd_, POLLIN, 0};
    int polled = poll(&wait, 1, waitSeconds * 1000);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      *error = (gaveData_ ? "the pipe " + path_ + " gave nothing more within "
                          : "nothing was written to the pipe " + path_ + " within ") +
               seconds(waitSeconds);
      return -1;
    }
  }
}

void JobDocument::keep(const char* data, size_t size) {
  if (!keepProblem_.empty()) return;
  if (keptFd_ < 0) {
    std::error_code noFolder;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(noFolder);
    if (noFolder) {
      keepProblem_ = "the folder for temporary files (TMPDIR, or /tmp) cannot be used (" + noFolder.message() + ")";
      return;
    }
    // mkostemp makes the file for this process alone (mode 0600) and never follows a link planted there.
    std::string name = (folder / "print-dialog-pipe-XXXXXX").string();
    keptFd_ = mkostemp(name.data(), O_CLOEXEC);
    if (keptFd_ < 0) {
      keepProblem_ = "no temporary file can be made in " + escaped(folder.string()) + " (" + std::strerror(errno) + ")";
      return;
    }
    if (unlink(name.c_str()) != 0) {
      keepProblem_ = "the temporary file " + escaped(name) + " cannot be removed (" + std::strerror(errno) + ")";
      close(keptFd_);
      keptFd_ = -1;
      return;
    }
  }
  while (size > 0) {
    ssize_t written = pwrite(keptFd_, data, size, kept_);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      keepProblem_ =
          std::string("its copy could not be written (") + std::strerror(written == 0 ? ENOSPC : errno) + ")";
      // The copy is of no use now: its space goes back at once.
      close(keptFd_);
      keptFd_ = -1;
      kept_ = given_ = 0;
      return;
    }
    data += written;
    size -= static_cast<size_t>(written);
    kept_ += written;
  }
  given_ = kept_;
}

ssize_t JobDocument::readKept(char* data, size_t size, std::string* error) {
  const size_t left = static_cast<size_t>(kept_ - given_);
  while (true) {
    ssize_t count = pread(keptFd_, data, std::min(size, left), given_);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      *error = "cannot read again what the pipe " + escaped(path_) +
               " gave: " + (count < 0 ? std::strerror(errno) : "its copy ended early");
      return -1;
    }
    given_ += count;
    return count;
  }
}

bool JobDocument::giveAgain(std::string* error) {
  if (!pipe_) {
    *error = "the document " + escaped(path_) + " is a file, which is not kept: it is opened afresh by its path";
    return false;
  }
  if (gaveData_ && (!keeping_ || !keepProblem_.empty())) {
    usedUp_ = "the document came through the pipe " + escaped(path_) +
              ", which gives it once, and the part it gave cannot be sent again" +
              (keepProblem_.empty() ? std::string(": it was not kept") : ": " + keepProblem_);
  }
  if (!usedUp_.empty()) {
    *error = usedUp_;
    return false;
  }
  given_ = 0;
  return true;
}

std::string JobDocument::changedWhileSent() const {
  if (pipe_) return "";
  struct stat now {};
  if (fstat(fd_, &now) != 0) return "it cannot be looked at again after it was sent";
  if (now.st_size != opened_.st_size || read_ != opened_.st_size) {
    return "it was " + bytes(opened_.st_size) + " when the job began, " + bytes(read_) +
           " of it were read, and it is " + bytes(now.st_size) + " now";
  }
  if (!sameTime(now.st_mtim, opened_.st_mtim)) return "it was written to while it was sent";
  return "";
}

}  // namespace host
