// Drives one Print dialog through a scenario: the extension's function table in the printing
// system's order, the user's actions as events, and the lines that tell what happened.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/bundle_loader.h"
#include "dialog/print_dialog.h"
#include "output.h"
#include "scenario/action_source.h"

namespace host {

class ScenarioRunner {
 public:
  // Refused: at Print, the check before sending stopped the job; it has said why.
  enum class Result { Cancelled, Sent, Failed, Refused };
  // Asked at Print once the extension has saved its settings, before the job counts as sent: false
  // stops it there, and the dialog closes without printing.
  using SendCheck = std::function<bool(std::optional<PMTicketRef> printSettings)>;

  ScenarioRunner(const LoadedExtension& extension, PrintDialog& dialog, Log& log, std::ostream& errors,
                 std::optional<std::string> ticketOut);
  // Leaves the platform's modal input, modal observer and feedback listener unset.
  ~ScenarioRunner();
  ScenarioRunner(const ScenarioRunner&) = delete;
  ScenarioRunner& operator=(const ScenarioRunner&) = delete;

  // Prologue and Initialize, the actions until the dialog closes or they run out, then Close (when
  // the panel is in front) and Terminate. Failed: a bad action, reported on `errors`.
  Result run(ActionSource& source);
  void checkBeforeSending(SendCheck check) { sendCheck_ = std::move(check); }

 private:
  enum class Outcome { Done, Bad };

  void start();
  // A note on standard error for a failed entry whose status bad input explains.
  void explain(const std::string& entry, OSStatus status);
  // Performs one action in window; a bad one is reported with its line and, from a script, ends the run.
  void perform(const ScriptLine& line, WindowRef window, bool modal);
  Outcome performOnControl(const Action& action, WindowRef window);
  Outcome clickDialogButton(const Action& action);
  Outcome sendJob();
  void closeDialog(OSStatus dialogStatus);
  bool provideModalInput(WindowRef modalWindow);
  Outcome bad(std::string message);
  // For an action to a control the Print window lacks while the extension's pane is empty: why the
  // panel is not there, as ": ..." to add to the error; empty when the pane holds the panel.
  std::string panelAbsence(WindowRef window) const;
  void reportIgnored(const std::string& name, ControlRef control);
  // `show` without an ID: every control of window, as a table.
  void showAll(WindowRef window);
  // At a terminal, the state of the control an action went to, so that the person sees its effect.
  void echoControl(const Action& action, WindowRef window);
  void printTicket();
  void printSummary();

  const LoadedExtension& extension_;
  PrintDialog& dialog_;
  Log& log_;
  std::ostream& errors_;
  std::optional<std::string> ticketOut_;

  ActionSource* source_ = nullptr;
  PMPDEContext context_ = nullptr;
  std::string panelTitle_;              // as Prologue gave it
  std::optional<OSStatus> openStatus_;  // the last Open's; nothing before the first
  bool panelInFront_ = false;
  bool terminated_ = false;
  bool failed_ = false;
  bool sent_ = false;
  SendCheck sendCheck_;
  bool refused_ = false;
  std::string error_;  // what made the last action bad
};

}  // namespace host
