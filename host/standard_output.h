// print-dialog's standard output, written straight to its descriptor and remembering why a write
// failed (a full disk, a closed descriptor, a reader that went away with SIGPIPE ignored), so that the
// program says so and fails instead of losing its output in silence.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace host {

class DescriptorOutput : public std::streambuf {
 public:
  // The descriptor stays open when the object goes; a closed one fails from the start.
  explicit DescriptorOutput(int fd);
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // Empty while every write has gone through; otherwise why the first one failed. Nothing more is
  // written after a failure.
  const std::string& failure() const { return failure_; }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool writeBuffer();

  int fd_;
  std::string buffer_;
  std::string failure_;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the program
// opens later takes its number and has the program's output or messages written into it.
void occupyClosedStandardDescriptors();

// The exit status once the output is flushed: status as it was, or, when the output could not be
// written, the message on err and kExitOutputNotWritten unless an earlier failure has its own status.
int statusAfterOutput(std::ostream& out, const DescriptorOutput& descriptor, int status, std::ostream& err);

}  // namespace host
