#include "spooler/document.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

JobDocument::~JobDocument() { close(fd_); }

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
  if (!pipe_) return true;
  pollfd wait{fd_, POLLIN, 0};
  return poll(&wait, 1, 0) > 0;
}

ssize_t JobDocument::read(char* data, size_t size, int waitSeconds, std::string* error) {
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
