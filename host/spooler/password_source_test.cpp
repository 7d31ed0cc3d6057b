#include "spooler/password_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// Gives "pw1", "pw2", ... and counts how often it was asked.
class CountingPasswords : public PasswordSource {
 public:
  std::optional<std::string> ask(const std::string&) override { return "pw" + std::to_string(++asks); }
  std::string where() const override { return "in the test"; }
  int asks = 0;
};

// The rules a run keeps, whatever the source: the queue's PPD and its job take one answer; a request
// that asks again was refused and asks the source anew; another spooler never gets the answer given
// for one; three asks in all.
TEST(SpoolerPasswordSource, AnswerIsGivenOnceToOneSpoolerAndAskedAtMostThreeTimes) {
  struct Step {
    const char* server;
    const char* request;
    const char* answer;  // nullptr: none
    int asks;            // how often the source was asked by then
  };
  const Step steps[] = {
      {"print:631", "GET /printers/office.ppd", "pw1", 1},
      {"print:631", "POST /printers/office", "pw1", 1},       // the job takes the PPD's answer
      {"print:631", "POST /printers/office", "pw2", 2},       // refused: asked again
      {"other:631", "POST /printers/office", "pw3", 3},       // another spooler: its own answer
      {"other:631", "POST /printers/office", nullptr, 3},     // refused, and the tries are spent
      {"print:631", "GET /printers/office.ppd", nullptr, 3},  // nothing given is kept
  };
  CountingPasswords passwords;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.server) + " " + step.request);
    const char* answer = passwords.answer("Password?", step.server, step.request);
    EXPECT_EQ(answer ? std::string(answer) : "(none)", step.answer ? std::string(step.answer) : "(none)");
    EXPECT_EQ(passwords.asks, step.asks);
  }
}

// Has no terminal, or its input ends, at the first ask: says so, and is asked no more.
class EndedPasswords : public PasswordSource {
 public:
  std::optional<std::string> ask(const std::string&) override {
    ++asks;
    noMoreAnswers("no terminal");
    return std::nullopt;
  }
  std::string where() const override { return "in the test"; }
  int asks = 0;
};

// Why no password went is told in the user's words: none could be asked, or three were refused.
TEST(SpoolerPasswordSource, NoAnswerSaysWhy) {
  EndedPasswords ended;
  EXPECT_EQ(ended.answer("Password?", "print:631", "GET /printers/office.ppd"), nullptr);
  EXPECT_EQ(ended.answer("Password?", "print:631", "POST /printers/office"), nullptr);
  EXPECT_EQ(ended.asks, 1);
  EXPECT_EQ(ended.unanswered(), "a password is needed and none could be asked: no terminal");

  CountingPasswords refused;
  for (int ask = 0; ask < 4; ++ask) refused.answer("Password?", "print:631", "POST /printers/office");
  EXPECT_EQ(refused.asks, 3);
  EXPECT_EQ(refused.unanswered(), "three passwords were refused");
}

// The prompt names a user and a spooler that the environment and the spooler give: a line feed or an
// escape sequence in either reaches the source escaped, on one line.
TEST(SpoolerPasswordSource, ThePromptReachesTheSourceEscaped) {
  class RecordingPasswords : public PasswordSource {
   public:
    std::optional<std::string> ask(const std::string& prompt) override {
      prompts.push_back(prompt);
      return std::nullopt;
    }
    std::string where() const override { return "in the test"; }
    std::vector<std::string> prompts;
  };
  const std::pair<const char*, const char*> cases[] = {
      {"Password for jsmith on print.example.com? ", "Password for jsmith on print.example.com? "},
      {"Password for x\nprint: sent\x1b]2;t\x07 on print? ", "Password for x\\x0Aprint: sent\\x1B]2;t\\x07 on print? "},
  };
  for (const auto& [prompt, shown] : cases) {
    RecordingPasswords passwords;
    EXPECT_EQ(passwords.answer(prompt, "print:631", "GET /"), nullptr);
    EXPECT_EQ(passwords.prompts, std::vector<std::string>{shown});
  }
}

}  // namespace
}  // namespace host
