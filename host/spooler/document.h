// The document a job prints, opened when the program starts, before any dialog: a file or a named
// pipe. A pipe is opened without waiting for its writer, and each wait for what it gives is bounded.
// What the document was when opened is kept, so that one that changes while it is sent is told.
// A pipe gives its document once: where a job may be sent again (the window, after the spooler did not
// take one), what the pipe gives is kept as it is read, in a temporary file of the process's own that
// has no name (it is removed as soon as it is made, so no way out of the program leaves it behind).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>

namespace host {

class JobDocument {
 public:
  // The document at path, open for reading; nothing, with *error, when it cannot be used: "there is
  // no such file", "it is a directory", "permission denied", "it is neither a file nor a pipe".
  static std::unique_ptr<JobDocument> open(const std::string& path, std::string* error);
  ~JobDocument();
  JobDocument(const JobDocument&) = delete;
  JobDocument& operator=(const JobDocument&) = delete;

  const std::string& path() const { return path_; }
  bool isPipe() const { return pipe_; }
  // Whether a pipe has something to read now, or its writer went; a file always has.
  bool ready() const;

  // Up to size bytes into data, waiting at most waitSeconds for a pipe to give some. The count, 0 at
  // the end; -1 with *error when it cannot be read or a pipe gave nothing in time.
  ssize_t read(char* data, size_t size, int waitSeconds, std::string* error);

  // From now on what a pipe gives is kept, so that giveAgain can give it again. A file is not kept: a
  // job sent again opens it afresh by its path.
  void keepWhatThePipeGives() { keeping_ = pipe_; }
  // The next reads give the pipe's document from its start: what it gave so far, from its copy, then
  // what it gives after. False with *error when what it gave was not kept, or its copy could not be
  // made or written (a full disk); the reads then fail at once with the same reason, since the part
  // the pipe gave is gone. False for a file, which is not kept.
  bool giveAgain(std::string* error);

  // Why the file is not what was sent, now that `sent` bytes of it were read to the end: it is
  // larger or smaller, or was written, since it was opened; "" when it is as it was. A pipe is what it gave.
  std::string changedWhileSent() const;

 private:
  JobDocument(std::string path, int fd, const struct stat& opened);
  ssize_t readOpened(char* data, size_t size, int waitSeconds, std::string* error);
  void keep(const char* data, size_t size);
  ssize_t readKept(char* data, size_t size, std::string* error);

  std::string path_;
  int fd_;
  bool pipe_;
  struct stat opened_;
  off_t read_ = 0;
  bool gaveData_ = false;
  // A pipe's copy: every byte it gave, in order; the next byte giveAgain gives from it; why it could not
  // be kept, and then why the pipe's document cannot be given again.
  bool keeping_ = false;
  int keptFd_ = -1;
  off_t kept_ = 0;
  off_t given_ = 0;
  std::string keepProblem_;
  std::string usedUp_;
};

}  // namespace host
