// The queue asked, at Print and before the job goes, what it does with the job's accounting
// identifiers: CUPS's ipp backend passes job-account-id and job-accounting-user-id on to the printer
// only when the queue's PPD says `*cupsJobAccountId: True` and `*cupsJobAccountingUserId: True`
// (a driverless queue's generated PPD says so when the printer reports job-account-id-supported and
// job-accounting-user-id-supported), and a queue may list either in printer-mandatory-job-attributes,
// refusing every job without it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/printing.h"
#include "spooler/destination.h"
#include "spooler/job.h"
#include "spooler/password_source.h"
#include "spooler/queue_ppd.h"

namespace host {

struct QueueAccounting {
  bool hasPPD = false;            // a raw queue has none, and nothing is known of what it passes on
  bool passesAccountID = false;   // its PPD: *cupsJobAccountId: True
  bool passesUserID = false;      // its PPD: *cupsJobAccountingUserId: True
  bool demandsAccountID = false;  // printer-mandatory-job-attributes lists job-account-id
  bool demandsUserID = false;     // printer-mandatory-job-attributes lists job-accounting-user-id
};

// The two keywords of the PPD at path, read through the platform's compiled PPD (so a hostile PPD
// meets the platform's bounds): a keyword passes when its value is True, in any case, as CUPS reads
// it. A PPD that cannot be read passes neither.
void readPPDKeywords(const std::string& ppdPath, QueueAccounting* accounting);

// What a queue's answer to the PPD fetch says: its PPD's keywords, and the attributes it demands.
QueueAccounting queueAccounting(const QueuePPD& ppd);

// Asks the queue's spooler for its PPD and the attributes it demands (fetchQueuePPD). Nothing, with
// *error, when the spooler cannot tell (not reached, no such queue, no PPD to be had).
std::optional<QueueAccounting> askQueueAccounting(const SpoolerDestination& destination, int timeoutSeconds,
                                                  PasswordSource& passwords, std::string* error);

struct QueueJudgement {
  std::vector<std::string> warnings;  // an identifier the job carries that the queue would keep from the printer
  std::string refusal;                // set: the queue demands an identifier that the job does not carry
};

// What the job meets on the queue. `accountingOn`: the ticket's mode is above off, so that a refusal
// can say whether accounting is off or an identifier is missing.
QueueJudgement judgeQueue(const std::string& queue, const QueueAccounting& accounting, const AccountingAttributes& job,
                          bool accountingOn);

// Whether the print-settings ticket has accounting on (a mode above 1), as accountingAttributes reads it.
bool accountingOn(std::optional<PMTicketRef> printSettings);

// At Print, before the job goes: the warnings on `errors`, and false with the refusal there when the job
// must not go. `known`: the queue's answer fetched when the dialog opened, if it was (a printer given a
// PPD of its own has none), so that Print asks the spooler nothing more; otherwise the queue is asked.
// A spooler that cannot tell lets the job go: sending it says what is wrong.
bool checkQueueBeforeSending(const SpoolerDestination& destination, const QueuePPD* known,
                             std::optional<PMTicketRef> printSettings, PasswordSource& passwords, std::ostream& errors);

}  // namespace host
