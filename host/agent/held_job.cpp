#include "agent/held_job.h"

#include <cups/cups.h>

#include <cstdlib>
#include <filesystem>

#include "output.h"
#include "program.h"
#include "spooler/connection.h"
#include "spooler/ipp_request.h"

namespace host {
namespace {

bool failed() { return cupsLastError() > IPP_STATUS_OK_CONFLICTING; }

Message jobRequest(ipp_op_t operation, const SpoolerDestination& resolved, int jobID) {
  Message ipp(ippNewRequest(operation));
  ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI(resolved).c_str());
  ippAddInteger(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobID);
  ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return ipp;
}

// The spooler's reason by its status alone: its message may quote the identifiers it was sent.
std::string refusal(const std::string& what) {
  return "the spooler refused " + what + ": " + spoolerText(ippErrorString(cupsLastError()));
}

// Sends each request in turn on one connection; false with *error at the first that fails.
bool jobRequests(const SpoolerDestination& destination, int jobID, bool carriesIdentifiers,
                 const AccountingAttributes* accounting, bool release, PasswordSource& passwords, std::string* error) {
  const SpoolerDestination spooler = resolvedDestination(destination);
  PasswordPrompting prompting(passwords, spooler);
  Connected connected = connectSpooler(spooler, carriesIdentifiers, kSpoolerTimeoutSeconds);
  if (!connected.http) {
    *error = connected.error;
    return false;
  }
  Exchange exchange(connected.http.get(), spoolerName(spooler), kSpoolerTimeoutSeconds);
  // Each request judged again before each sending, as the job's own are: a resend after a password,
  // encryption or a redirect asked for goes only where the identifiers may go.
  auto send = [&](Message request, const std::string& what) {
    std::string refused;
    Message response(sendRequest(exchange, spooler, std::move(request), "/jobs/", what, carriesIdentifiers, &refused));
    if ((!response || failed()) && !prompting.withheld().empty()) {
      *error = "the spooler at " + spoolerName(spooler) + " refused " + what + ": " + prompting.withheld();
      return false;
    }
    if (!response) {
      *error = refused.empty() ? exchange.noAnswer(what) : refused;
      return false;
    }
    if (failed()) {
      *error = refusal(what);
      return false;
    }
    return true;
  };
  if (!release) return send(jobRequest(IPP_OP_CANCEL_JOB, spooler, jobID), "the cancel");
  if (accounting->any()) {
    Message attributes = jobRequest(IPP_OP_SET_JOB_ATTRIBUTES, spooler, jobID);
    // One by one as IPP names, as the job's own Create-Job carries them.
    if (accounting->userID) {
      ippAddString(attributes.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-accounting-user-id", nullptr,
                   accounting->userID->c_str());
    }
    if (accounting->accountID) {
      ippAddString(attributes.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-account-id", nullptr,
                   accounting->accountID->c_str());
    }
    if (!send(std::move(attributes), "the accounting identifiers")) return false;
  }
  return send(jobRequest(IPP_OP_RELEASE_JOB, spooler, jobID), "the release");
}

}  // namespace

bool releaseHeldJob(const SpoolerDestination& destination, int jobID, const AccountingAttributes& accounting,
                    PasswordSource& passwords, std::string* error) {
  for (const std::optional<std::string>& identifier : {accounting.userID, accounting.accountID}) {
    if (!identifier) continue;
    // The same limits as a job of the dialog's own: an IPP name's 255 bytes, no control character.
    for (char c : *identifier) {
      if (isControlCharacter(static_cast<unsigned char>(c))) {
        *error = "an accounting identifier holds a control character, which would forge the spooler's records";
        return false;
      }
    }
    if (identifier->size() > 255) {
      *error = "an accounting identifier is longer than the spooler takes (255 bytes)";
      return false;
    }
  }
  return jobRequests(destination, jobID, accounting.any(), &accounting, true, passwords, error);
}

bool cancelHeldJob(const SpoolerDestination& destination, int jobID, PasswordSource& passwords, std::string* error) {
  return jobRequests(destination, jobID, false, nullptr, false, passwords, error);
}

std::string queueSettingsPath(const std::string& queue) {
  std::filesystem::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_CONFIG_HOME is no folder the user chose, and is passed over.
  if (xdg && *xdg == '/') {
    config = xdg;
  } else if (home && *home) {
    config = std::filesystem::path(home) / ".config";
  } else {
    return "";
  }
  return (config / "print-dialog" / "queues" / (queue + ".plist")).string();
}

std::optional<ScriptLine> EndWatchingSource::next(const std::string& windowName) {
  std::optional<ScriptLine> line = source_.next(windowName);
  if (!line) ranOut_ = true;
  return line;
}

int finishHeldJob(const SpoolerDestination& destination, int jobID, ScenarioRunner::Result result, bool ranOut,
                  std::optional<PMTicketRef> printSettings, PasswordSource& passwords, std::ostream& errors) {
  const std::string job = destination.queue + "-" + std::to_string(jobID);
  std::string error;
  if (result == ScenarioRunner::Result::Failed) return kExitBadAction;
  if (result == ScenarioRunner::Result::Cancelled) {
    if (ranOut) return kHeldJobLeftHeld;
    if (!cancelHeldJob(destination, jobID, passwords, &error)) {
      tellError(errors, "cannot cancel the job " + job + ": " + error);
      return kExitSpoolerError;
    }
    return kHeldJobCancelled;
  }
  if (!releaseHeldJob(destination, jobID, accountingAttributes(printSettings), passwords, &error)) {
    tellError(errors, "cannot release the job " + job + ": " + error);
    return kExitSpoolerError;
  }
  const std::string path = queueSettingsPath(destination.queue);
  std::error_code made;
  if (printSettings && !path.empty()) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    if (!platform::driver::saveTicket(*printSettings, path, &error)) {
      tellError(errors, "the settings of queue " + destination.queue + " were not kept in " + path + ": " + error);
    }
  }
  return kHeldJobReleased;
}

}  // namespace host
