// The document a job prints, opened when the program starts, before any dialog: a file or a named
// pipe. A pipe is opened without waiting for its writer, and each wait for what it gives is bounded.
// What the document was when opened is kept, so that one that changes while it is sent is told.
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

  // Why the file is not what was sent, now that `sent` bytes of it were read to the end: it is
  // larger or smaller, or was written, since it was opened; "" when it is as it was. A pipe is what it gave.
  std::string changedWhileSent() const;

 private:
  JobDocument(std::string path, int fd, const struct stat& opened);

  std::string path_;
  int fd_;
  bool pipe_;
  struct stat opened_;
  off_t read_ = 0;
  bool gaveData_ = false;
};

}  // namespace host
