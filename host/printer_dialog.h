// One Print dialog for one printer, as a script and the window each run it: the dialog made for the
// printer's PPD, the extension driven through it until it closes, and a printed job sent to the
// printer's queue.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "dialog/bundle_loader.h"
#include "dialog/print_dialog.h"
#include "dialog/printers.h"
#include "output.h"
#include "scenario/action_source.h"
#include "scenario/runner.h"
#include "spooler/document.h"
#include "spooler/password_source.h"
#include "spooler/queue_ppd.h"

namespace host {

// What every dialog of one run of print-dialog shares.
struct DialogSession {
  const LoadedExtension& extension;
  std::string helpBundlePath;            // the bundle whose help book the Print button carries
  std::string textsBundlePath;           // the dialog's own texts; empty: English
  std::optional<std::string> ticketOut;  // where a printed job's ticket goes
  std::string documentPath;              // what a job sent to a queue prints
  JobDocument* document;                 // documentPath opened before the dialog; none: opened when sent
  Log& log;
  std::ostream& errors;
  PasswordSource& passwords;  // one for every queue's PPD and job, so that a password is asked once
};

class PrinterDialog {
 public:
  // The dialog for printer, starting from printSettings. A printer without a PPD of its own gets its
  // queue's: when that cannot be fetched, the reason is told on the session's errors, and the
  // extension meets a printer without a PPD, as for a --ppd that is missing.
  // `fetched`: the queue's PPD or why it failed, when it was fetched already (the command line's queue is fetched
  // before anything opens, so that a spooler that cannot be reached stops the run); otherwise it is fetched here.
  PrinterDialog(const DialogSession& session, const Printer& printer, OwnedTicket printSettings,
                QueuePPD fetched = QueuePPD());

  PrintDialog& dialog() { return dialog_; }

  // The actions, until the dialog closes or they run out.
  ScenarioRunner::Result run(ActionSource& actions);
  // The exit status of a run that ended so: a printed job goes to the printer's queue now, and one the
  // spooler did not take is a spooler error (the reason on the session's errors).
  int finish(ScenarioRunner::Result result);
  // Why the spooler did not take the job (refused at Print, or not taken when sent), as told on the
  // session's errors without the program's prefix, one line each; empty when it did not fail so.
  const std::string& jobFailure() const { return jobFailure_; }
  // The queue's PPD this dialog was made with, kept for the same printer's next dialog after a job that
  // failed, so that the spooler is not asked again; without the connection the failed job went on, which
  // the spooler may have closed: the next job opens its own.
  QueuePPD takeFetched();

 private:
  static QueuePPD queuePPD(const DialogSession& session, const Printer& printer, QueuePPD known);
  static DialogSetup setup(const DialogSession& session, const Printer& printer, const QueuePPD& fetched,
                           OwnedTicket printSettings);

  const DialogSession& session_;
  const Printer& printer_;
  QueuePPD fetched_;  // the queue's answer; removed after the dialog, which names it in its printer-info ticket
  PrintDialog dialog_;
  std::string jobFailure_;
};

// The PPD of the command line's queue, into *ppd; false, said on err, when it cannot be had: asked before
// the dialog opens, since a dialog for a printer that cannot be printed to would lose the work in it.
bool fetchCommandLineQueue(const Printer& printer, PasswordSource& passwords, QueuePPD* ppd, std::ostream& err);

}  // namespace host
