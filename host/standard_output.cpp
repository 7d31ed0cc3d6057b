#include "standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "program.h"

namespace host {
namespace {

// Lines are flushed one by one; this only bounds what one long write may hold back.
constexpr size_t kBufferBytes = 64 * 1024;

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

std::string reasonFor(int error) {
  if (error == EBADF) return "it is not open for writing";
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd) {
  if (isClosed(fd)) failure_ = "it is closed";
}

DescriptorOutput::~DescriptorOutput() { sync(); }

bool DescriptorOutput::writeBuffer() {
  std::string_view left = buffer_;
  while (failure_.empty() && !left.empty()) {
    const ssize_t written = ::write(fd_, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure_ = reasonFor(written < 0 ? errno : EIO);
    } else {
      left.remove_prefix(static_cast<size_t>(written));
    }
  }
  buffer_.clear();
  return failure_.empty();
}

std::streamsize DescriptorOutput::xsputn(const char* bytes, std::streamsize count) {
  if (!failure_.empty()) return 0;
  buffer_.append(bytes, static_cast<size_t>(count));
  if (buffer_.size() >= kBufferBytes && !writeBuffer()) return 0;
  return count;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

int DescriptorOutput::sync() { return failure_.empty() && writeBuffer() ? 0 : -1; }

void occupyClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!isClosed(fd)) continue;
    // In order, the lowest free number is this one; dup2 makes sure of it all the same.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

int statusAfterOutput(std::ostream& out, const DescriptorOutput& descriptor, int status, std::ostream& err) {
  out.flush();
  if (out && descriptor.failure().empty()) return status;
  err << "print-dialog: cannot write to standard output: "
      << (descriptor.failure().empty() ? "the stream failed" : descriptor.failure()) << '\n';
  return status == kExitDone ? kExitOutputNotWritten : status;
}

}  // namespace host
