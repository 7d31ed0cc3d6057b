#include "spooler/password_source.h"

#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "output.h"

namespace host {
namespace {

// The most passwords one run asks for: three tries, as a login gives.
constexpr int kMaxPasswordAsks = 3;
// The longest answer read at the terminal; what is typed beyond it is left unread.
constexpr size_t kMaxPasswordBytes = 255;

void forget(std::string& secret) {
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

PasswordSource::~PasswordSource() { forget(answer_); }

const char* PasswordSource::answer(const std::string& prompt, const std::string& server, const std::string& request) {
  if (given_ && server == server_ && request != answeredFor_) {
    answeredFor_ = request;
    return answer_.c_str();
  }
  forget(answer_);
  given_ = false;
  if (ended_) return nullptr;
  if (asks_ >= kMaxPasswordAsks) {
    unanswered_ = "three passwords were refused";
    return nullptr;
  }
  ++asks_;
  unanswered_.clear();
  // The prompt names the user and the spooler, which come from the environment and the spooler's
  // answer: escaped, so that neither reaches the terminal or the window as more than one line.
  std::optional<std::string> given = ask(escaped(prompt));
  answeredFor_ = request;
  if (!given) {
    if (unanswered_.empty()) unanswered_ = "a password is needed and none was given " + where();
    return nullptr;
  }
  answer_ = std::move(*given);
  forget(*given);
  server_ = server;
  given_ = true;
  return answer_.c_str();
}

void PasswordSource::noMoreAnswers(const std::string& why) {
  ended_ = true;
  unanswered_ = "a password is needed and none could be asked: " + why;
}

std::optional<std::string> TerminalPasswordSource::ask(const std::string& prompt) {
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    noMoreAnswers("no terminal");
    return std::nullopt;
  }
  termios saved{};
  if (tcgetattr(tty, &saved) != 0) {
    close(tty);
    noMoreAnswers("no terminal");
    return std::nullopt;
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  const std::string line = (prompt.empty() ? std::string("Password?") : prompt) + " ";
  bool asked = write(tty, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
               tcsetattr(tty, TCSAFLUSH, &quiet) == 0;
  std::string answer;
  answer.reserve(kMaxPasswordBytes);  // never moved while it grows, so that no copy of it is left behind
  bool ended = false;
  while (asked && answer.size() < kMaxPasswordBytes) {
    char c = 0;
    // The end of input (Ctrl-D at the start of a line) is no answer, not an empty password.
    if (read(tty, &c, 1) != 1) {
      ended = true;
      break;
    }
    if (c == '\n' || c == '\r') break;
    answer += c;
  }
  tcsetattr(tty, TCSAFLUSH, &saved);
  if (write(tty, "\n", 1) != 1) asked = false;
  close(tty);
  if (!asked || ended) {
    forget(answer);
    noMoreAnswers(asked ? "the input at the terminal ended" : "the terminal cannot be written");
    return std::nullopt;
  }
  return answer;
}

}  // namespace host
