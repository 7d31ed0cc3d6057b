#include "spooler/queue_check.h"

#include <strings.h>

#include "output.h"
#include "platform/Platform.h"
#include "spooler/queue_ppd.h"

namespace host {
namespace {

constexpr const char* kAccountIDAttribute = "job-account-id";
constexpr const char* kUserIDAttribute = "job-accounting-user-id";

// Each identifier as the queue's rules and the user's words name it.
struct Identifier {
  const char* article;    // "an"
  const char* words;      // "account ID"
  const char* attribute;  // job-account-id
  const char* keyword;    // the PPD's *cupsJobAccountId
};
constexpr Identifier kAccountID{"an", "account ID", kAccountIDAttribute, "cupsJobAccountId"};
constexpr Identifier kUserID{"a", "user ID", kUserIDAttribute, "cupsJobAccountingUserId"};

// The value of main keyword `name` in the PPD, or nothing when it has none.
std::optional<std::string> mainKeyword(PPDRef ppd, const std::string& name) {
  Str255 keyword{};
  keyword[0] = static_cast<unsigned char>(name.size());
  name.copy(reinterpret_cast<char*>(keyword + 1), name.size());
  SInt16 index = ppdGetMainIndex(ppd, keyword);
  Str255 value{};
  if (index == kPPDKeywordNotFound || ppdGetInvocationString(ppd, index, 0, value, sizeof(value)) != noErr) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(value + 1), value[0]);
}

bool isTrue(const std::optional<std::string>& value) { return value && strcasecmp(value->c_str(), "true") == 0; }

// "a user ID and an account ID", "job-accounting-user-id and job-account-id".
std::string both(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : " and ") + parts[i];
  return text;
}

}  // namespace

void readPPDKeywords(const std::string& ppdPath, QueueAccounting* accounting) {
  accounting->passesAccountID = accounting->passesUserID = false;
  PMTicketRef info = platform::driver::createPrinterInfoTicket(ppdPath);
  PPDRef ppd = nullptr;
  PPDOpenRecord record{};
  if (ppdOpenCompiledPPDFromTicket(info, &ppd, &record) == noErr) {
    accounting->passesAccountID = isTrue(mainKeyword(ppd, kAccountID.keyword));
    accounting->passesUserID = isTrue(mainKeyword(ppd, kUserID.keyword));
    ppdCloseCompiledPPDFromTicket(ppd, &record);
  }
  platform::driver::disposeTicket(info);
}

QueueAccounting queueAccounting(const QueuePPD& ppd) {
  QueueAccounting accounting;
  for (const std::string& name : ppd.mandatoryAttributes()) {
    accounting.demandsAccountID = accounting.demandsAccountID || name == kAccountIDAttribute;
    accounting.demandsUserID = accounting.demandsUserID || name == kUserIDAttribute;
  }
  accounting.hasPPD = !ppd.raw();
  if (accounting.hasPPD) readPPDKeywords(ppd.path(), &accounting);
  return accounting;
}

std::optional<QueueAccounting> askQueueAccounting(const SpoolerDestination& destination, int timeoutSeconds,
                                                  PasswordSource& passwords, std::string* error) {
  QueuePPD ppd = fetchQueuePPD(destination, timeoutSeconds, passwords);
  if (!ppd.error().empty()) {
    *error = ppd.error();
    return std::nullopt;
  }
  return queueAccounting(ppd);
}

QueueJudgement judgeQueue(const std::string& queue, const QueueAccounting& accounting, const AccountingAttributes& job,
                          bool accountingOn) {
  QueueJudgement judgement;
  std::vector<std::string> missingWords;
  std::vector<std::string> missingAttributes;
  for (const auto& [identifier, value, demanded] :
       {std::tuple{kUserID, job.userID, accounting.demandsUserID},
        std::tuple{kAccountID, job.accountID, accounting.demandsAccountID}}) {
    if (demanded && !value) {
      missingWords.push_back(std::string(identifier.article) + " " + identifier.words);
      missingAttributes.push_back(identifier.attribute);
    }
  }
  if (!missingWords.empty()) {
    judgement.refusal = "queue " + queue + " demands " + both(missingWords) +
                        " (its printer-mandatory-job-attributes lists " + both(missingAttributes) + "), and " +
                        (accountingOn ? "the print settings hold none" : "accounting is off") + "; nothing was sent";
    return judgement;
  }
  // A raw queue has no PPD for the backend to read; what it passes on is not the queue's to say here.
  if (!accounting.hasPPD) return judgement;
  for (const auto& [identifier, value, passes] : {std::tuple{kUserID, job.userID, accounting.passesUserID},
                                                  std::tuple{kAccountID, job.accountID, accounting.passesAccountID}}) {
    if (!value || passes) continue;
    judgement.warnings.push_back("queue " + queue + "'s PPD lacks \"*" + identifier.keyword +
                                 ": True\": the spooler keeps the job's " + identifier.words + " (" +
                                 identifier.attribute + ") and its printer never gets it; the job goes without it");
  }
  return judgement;
}

bool accountingOn(std::optional<PMTicketRef> printSettings) {
  if (!printSettings) return false;
  for (const platform::driver::TicketItem& item : platform::driver::ticketItems(*printSettings)) {
    if (item.key == kAccountingModeKey) return !item.isString && item.number > 1;
  }
  return false;
}

bool checkQueueBeforeSending(const SpoolerDestination& destination, const QueuePPD* known,
                             std::optional<PMTicketRef> printSettings, PasswordSource& passwords,
                             std::ostream& errors) {
  std::string error;
  std::optional<QueueAccounting> accounting =
      known && known->answered() ? queueAccounting(*known)
                                 : askQueueAccounting(destination, kSpoolerTimeoutSeconds, passwords, &error);
  if (!accounting) return true;
  QueueJudgement judgement =
      judgeQueue(destination.queue, *accounting, accountingAttributes(printSettings), accountingOn(printSettings));
  for (const std::string& warning : judgement.warnings) tellWarning(errors, warning);
  if (judgement.refusal.empty()) return true;
  tellError(errors, "cannot send the job to queue " + destination.queue + ": " + judgement.refusal);
  return false;
}

}  // namespace host
