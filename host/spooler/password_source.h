// Where the password comes from when a spooler asks who is printing: the terminal by default, and a
// window may give its own. Never the command line or the environment.
#pragma once

#include <optional>
#include <string>

namespace host {

// Asked for a password by the spooler's client, which keeps the rules of a run in one place: the
// answer is given to every request of the spooler it was given for (the queue's PPD and its job each
// ask), never to another; the source is asked again after the spooler refused an answer or when
// another spooler asks, and at most three times in all.
class PasswordSource {
 public:
  PasswordSource() = default;
  PasswordSource(const PasswordSource&) = delete;
  PasswordSource& operator=(const PasswordSource&) = delete;
  virtual ~PasswordSource();

  // The password for `prompt`, which names the user and the spooler ("Password for jsmith on
  // print.example.com?"), its control characters escaped as output.h's escaped() does; nothing when
  // none is given (no terminal, the user declined).
  virtual std::optional<std::string> ask(const std::string& prompt) = 0;
  // Where it is asked, for a message: "at the terminal".
  virtual std::string where() const = 0;

  // For the spooler's client: the answer for `request` (its method and resource) of `server`, asking
  // the source when none was given for that server yet or the same request asks again; nullptr when
  // there is none or the tries are spent. Valid until the next call.
  const char* answer(const std::string& prompt, const std::string& server, const std::string& request);

  // Why no password went when the last one was asked for, in the user's words: "a password is needed
  // and none could be asked: no terminal", "three passwords were refused"; "" when one went.
  const std::string& unanswered() const { return unanswered_; }

 protected:
  // For ask(): no answer is to be had from this source now or later (no terminal, the input ended),
  // and why; the run asks it no more.
  void noMoreAnswers(const std::string& why);

 private:
  std::string answer_;
  std::string server_;
  std::string answeredFor_;
  std::string unanswered_;
  bool given_ = false;
  bool ended_ = false;
  int asks_ = 0;
};

// For a request that has no one to ask: the spooler's question for a password goes unanswered.
class NoPasswordSource : public PasswordSource {
 public:
  std::optional<std::string> ask(const std::string&) override { return std::nullopt; }
  std::string where() const override { return "by anyone (nobody is asked)"; }
};

// At the controlling terminal, without echo. No terminal, or the input ends (Ctrl-D) before a line:
// no answer, and none is asked for again.
class TerminalPasswordSource : public PasswordSource {
 public:
  std::optional<std::string> ask(const std::string& prompt) override;
  std::string where() const override { return "at the terminal"; }
};

}  // namespace host
