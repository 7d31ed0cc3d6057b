#include "command_line.h"

#include <gtest/gtest.h>

namespace host {
namespace {

CommandLine parse(const std::vector<std::string>& args) {
  return parseCommandLine(args, "/build/Accounting.plugin", "/examples/orvan.ppd");
}

TEST(CommandLine, DefaultsFillWhatIsLeftOut) {
  CommandLine line = parse({});
  ASSERT_TRUE(line.options) << line.error;
  EXPECT_EQ(line.options->bundlePath, "/build/Accounting.plugin");
  EXPECT_EQ(line.options->ppdPath, "/examples/orvan.ppd");
  EXPECT_FALSE(line.options->settingsPath);
  EXPECT_FALSE(line.options->noSettingsTicket);
  EXPECT_FALSE(line.options->ticketOut);
  EXPECT_FALSE(line.options->scriptPath);
  EXPECT_TRUE(line.options->actions.empty());
}

TEST(CommandLine, ReadsEveryOptionInBothForms) {
  CommandLine line = parse({"--bundle", "b.plugin", "--ppd=p.ppd", "--settings", "s.plist", "--ticket-out=t.plist",
                            "--script", "-", "-e", "open", "-e", "click print"});
  ASSERT_TRUE(line.options) << line.error;
  EXPECT_EQ(line.options->bundlePath, "b.plugin");
  EXPECT_EQ(line.options->ppdPath, "p.ppd");
  EXPECT_EQ(line.options->settingsPath, "s.plist");
  EXPECT_EQ(line.options->ticketOut, "t.plist");
  EXPECT_EQ(line.options->scriptPath, "-");
  EXPECT_EQ(line.options->actions, (std::vector<std::string>{"open", "click print"}));

  CommandLine none = parse({"--no-settings-ticket"});
  ASSERT_TRUE(none.options);
  EXPECT_TRUE(none.options->noSettingsTicket);
  EXPECT_TRUE(parse({"--help"}).options->help);
  EXPECT_TRUE(parse({"--window"}).options->window);
  EXPECT_FALSE(none.options->window);
}

// C and POSIX are the locale that names no language, English in the environment, and so on the command
// line; what is neither that nor a language is refused.
TEST(CommandLine, LanguageTakesLanguagesAndTheCLocale) {
  const std::pair<const char*, bool> cases[] = {
      {"de", true},      {"fr_CA.UTF-8", true}, {"C:de", true}, {"C", true},   {"POSIX", true}, {"C.UTF-8", true},
      {"C:POSIX", true}, {"../de", false},      {"c", false},   {"C_", false}, {"C:", false},   {"POSIX/x", false},
  };
  for (const auto& [language, accepted] : cases) {
    CommandLine line = parse({"--language", language});
    EXPECT_EQ(line.options.has_value(), accepted) << language << ": " << line.error;
    if (accepted) {
      EXPECT_EQ(line.options->language, language);
    }
  }
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--settings", "s.plist", "--no-settings-ticket"}, "exclude each other"},
      {{"--ppd"}, "--ppd needs a value"},
      {{"--ppd="}, "--ppd needs a value"},
      {{"--script"}, "--script needs a value"},
      {{"-e"}, "-e needs an action"},
      {{"--ppd", "a.ppd", "--ppd", "b.ppd"}, "--ppd is given twice"},
      {{"--ticket-out", "a", "--ticket-out", "b"}, "--ticket-out is given twice"},
      {{"--no-settings-ticket=yes"}, "takes no value"},
      {{"--window=yes"}, "--window takes no value"},
      {{"--window", "-e", "open"}, "from the mouse and the keyboard, not from --script or -e"},
      {{"--script", "demo.scn", "--window"}, "from the mouse and the keyboard, not from --script or -e"},
      {{"--colour"}, "unknown option --colour"},
      {{"-x"}, "unknown option -x"},
      {{"demo.scn"}, "unexpected argument \"demo.scn\""},
      // A quoted argument is shown as a script writes text: one line, nothing the terminal obeys.
      {{"demo\n\x1B[2J"}, "unexpected argument \"demo\\x0A\\x1B[2J\""},
  };
  for (const auto& [args, message] : cases) {
    CommandLine line = parse(args);
    EXPECT_FALSE(line.options) << args.front();
    EXPECT_NE(line.error.find(message), std::string::npos) << args.front() << " gave: " << line.error;
  }
}

TEST(CommandLine, TheAgentPassesItsDialogOptionsOnAndKeepsItsOwn) {
  CommandLine line = parse({"--agent", "--agent-jobs", "2", "--bundle", "b.plugin", "--agent-wait=5", "-e", "--agent",
                            "--cups-server", "/run/cups.sock", "--script", "demo.scn"});
  ASSERT_TRUE(line.options) << line.error;
  EXPECT_TRUE(line.options->agent);
  EXPECT_EQ(line.options->agentJobs, 2);
  EXPECT_EQ(line.options->agentWaitSeconds, 5);
  // An action that looks like an option is an action, passed on as it stands.
  EXPECT_EQ(line.options->dialogArgs,
            (std::vector<std::string>{"--bundle", "b.plugin", "-e", "--agent", "--cups-server", "/run/cups.sock",
                                      "--script", "demo.scn"}));

  CommandLine held = parse({"--cups-queue", "office", "--held-job", "12", "--window"});
  ASSERT_TRUE(held.options) << held.error;
  EXPECT_EQ(held.options->heldJob, 12);
  EXPECT_TRUE(held.options->ppdFromQueue);
}

TEST(CommandLine, RefusesAgentOptionsThatDoNotGoTogether) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--agent-jobs", "2"}, "--agent-jobs needs --agent"},
      {{"--agent-wait", "2"}, "--agent-wait needs --agent"},
      {{"--held-job", "3"}, "--held-job needs --cups-queue"},
      {{"--held-job", "3", "--cups-queue", "q", "--ppd", "p.ppd"}, "not --ppd"},
      {{"--agent", "--cups-queue", "q"}, "--cups-queue cannot be given"},
      {{"--agent", "--ppd", "p.ppd"}, "--ppd cannot be given"},
      {{"--agent", "--ticket-out", "t.plist"}, "--ticket-out and --document cannot be given"},
      {{"--agent", "--script", "-"}, "cannot share standard input"},
      {{"--agent=1"}, "--agent takes no value"},
      {{"--agent", "--agent-jobs", "0"}, "a whole number from 1 to 1000000, not \"0\""},
      {{"--agent", "--agent-jobs", "2x"}, "not \"2x\""},
      {{"--agent", "--agent-jobs", "-3"}, "not \"-3\""},
      {{"--agent", "--agent-wait", " 3"}, "not \" 3\""},
      {{"--agent", "--agent-wait", "99999999999"}, "a whole number from 1 to 1000000"},
      {{"--agent", "--agent-jobs", "1", "--agent-jobs", "2"}, "--agent-jobs is given twice"},
      {{"--agent", "--agent-jobs"}, "--agent-jobs needs a value"},
  };
  for (const auto& [args, message] : cases) {
    CommandLine line = parse(args);
    EXPECT_FALSE(line.options) << args.back();
    EXPECT_NE(line.error.find(message), std::string::npos) << args.back() << " gave: " << line.error;
  }
}

}  // namespace
}  // namespace host
