// The actions of the dialog as a desktop window, where the user may also choose another printer: the
// window shows one Print dialog after another, each for the printer chosen.
#pragma once

#include <optional>
#include <string>

#include "dialog/print_dialog.h"
#include "scenario/action_source.h"
#include "spooler/password_source.h"
#include "spooler/queue_ppd.h"

namespace host {

class WindowActions : public ActionSource {
 public:
  // The dialog whose actions come next: the first, or the one for the printer chosen since.
  virtual void show(PrintDialog& dialog) = 0;
  // The printer (its index in the list the window was opened with) that the user chose, which ended
  // the shown dialog's actions; nothing when the dialog ended otherwise. Asking clears it.
  virtual std::optional<size_t> takeChosenPrinter() = 0;
  // The chosen printer's PPD when the window fetched it already (off the main thread, while the shown
  // dialog stayed); nothing asked yet otherwise. Asking clears it.
  virtual QueuePPD takeFetchedPPD() { return QueuePPD(); }
  // Where the window asks for the passwords spoolers ask for; nullptr: where the run asks them.
  virtual PasswordSource* passwords() { return nullptr; }
  // The held job of another application that the dialogs are for, by its name as shown to the user:
  // the window's title then names the job and the printer. Given before the first dialog is shown.
  virtual void nameJob(const std::string& shownName) = 0;
  // The spooler did not take the job printed in the last dialog: `reason` (the host's own message,
  // its outside texts escaped) is shown over the next dialog shown, the same printer's, in which the
  // user may print again or cancel.
  virtual void jobFailed(const std::string& reason) = 0;
};

}  // namespace host
