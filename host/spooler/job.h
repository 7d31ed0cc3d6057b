// The printed job's way to a CUPS spooler: the document goes to a queue with the ticket's
// accounting identifiers in the standard IPP job attributes, job-accounting-user-id and
// job-account-id, so that the printer can bill the job.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "driver/printing.h"
#include "output.h"
#include "spooler/connection.h"
#include "spooler/document.h"

namespace host {

// The print-settings entries the spooler reads. The extension writes them at Sync; the host
// only reads them, as the printer's side of the printing system would.
inline constexpr const char* kAccountingModeKey = "com.orvan.Act.On";
inline constexpr const char* kAccountTypeKey = "com.orvan.Act.AT";
inline constexpr const char* kUserIDKey = "com.orvan.Act.UID";
inline constexpr const char* kAccountIDKey = "com.orvan.Act.AID";

// What the spooler records for the job. An identifier that the ticket's mode does not use is
// absent, never sent empty.
struct AccountingAttributes {
  std::optional<std::string> userID;     // job-accounting-user-id
  std::optional<std::string> accountID;  // job-account-id
  bool any() const { return userID || accountID; }
};

// Whether a job of this accounting mode and account type needs an account ID: in extended accounting
// (3) always; otherwise whenever accounting is on (a mode above 1) and the type is not 1, which charges
// the user alone, so a stored ticket's type or mode outside the controls' values still bills an account. The extension
// decides the same in its own copy, which the host cannot link (the bundle's symbols are its own); a test holds the two
// together.
bool accountIDRequired(SInt32 mode, SInt32 type);

// The identifiers the ticket asks for: none when accounting is off (mode 1 or below, or no mode at
// all); the user ID whenever it is on (Tallydex 2, extended 3, or a mode above them); the account ID where
// accountIDRequired says so, a ticket without an account type counting as type 1, as the extension
// restores it. No ticket: none.
AccountingAttributes accountingAttributes(std::optional<PMTicketRef> ticket);

struct SpoolRequest {
  std::string server;        // a host, an address or a socket; "" for libcups' own choice (CUPS_SERVER, client.conf)
  std::string queue;         // a printer or class name
  std::string documentPath;  // sent as it stands; the spooler finds its type
  AccountingAttributes accounting;
  int timeoutSeconds = kSpoolerTimeoutSeconds;
  int port = 0;                         // 0: IPP's, or libcups's with its own choice of server
  PasswordSource* passwords = nullptr;  // asked when the spooler wants one; none: no password is given
  JobDocument* document = nullptr;      // documentPath opened already; none: it is opened here
  // An idle connection to the same spooler (the one the queue's PPD came on), used instead of a new one
  // when the identifiers may go on it; the caller keeps it. none: a connection is opened here.
  http_t* connection = nullptr;
};

struct SpoolResult {
  int jobID = 0;      // set when the spooler took the job
  std::string error;  // set otherwise; never holds an identifier
};

// Creates the job on the queue and sends the document in it. Identifiers go to a spooler on another
// machine only as connectSpooler allows, encrypted to trusted credentials: any other one is refused
// before the request, as is an identifier with a control character; a job created but not sent whole
// is cancelled, as is one whose document changed while it was sent. A job-id that is not positive is
// no job's.
SpoolResult submitJob(const SpoolRequest& request);

// The page the project ships, printed when the command line names no document.
std::string defaultDocument();

// "job: office-12", as lp names a request.
std::string jobLine(const std::string& queue, int jobID);

// After "print: sent": sends the document to the queue with the identifiers that the print-settings
// ticket asks for and logs the job's line. False, with the reason on `errors`, when the spooler
// could not take it.
// The spooler's questions for a password go to `passwords`. `document`, when given, is documentPath
// opened before the dialog; a pipe that has nothing yet is waited for, bounded, and `errors` says so.
// `connection`, when given, is an idle connection to the same spooler (SpoolRequest::connection).
bool spoolPrintedJob(const SpoolerDestination& destination, const std::string& documentPath,
                     std::optional<PMTicketRef> printSettings, PasswordSource& passwords, Log& log,
                     std::ostream& errors, JobDocument* document = nullptr, http_t* connection = nullptr);

}  // namespace host
