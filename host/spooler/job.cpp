#include "spooler/job.h"

#include <cups/cups.h>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "output.h"
#include "spooler/connection.h"
#include "spooler/ipp_request.h"

namespace host {
namespace {

constexpr SInt32 kModeOff = 1;
constexpr SInt32 kModeExtended = 3;
// The account type of a ticket that has none, as the extension restores it.
constexpr SInt32 kMissingAccountType = 1;
// An IPP name value holds at most 255 octets.
constexpr size_t kMaxNameOctets = 255;

const platform::driver::TicketItem* findItem(const std::vector<platform::driver::TicketItem>& items, const char* key) {
  for (const platform::driver::TicketItem& item : items) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

std::optional<SInt32> numberItem(const std::vector<platform::driver::TicketItem>& items, const char* key) {
  const platform::driver::TicketItem* item = findItem(items, key);
  if (!item || item->isString) return std::nullopt;
  return item->number;
}

// A string item that is there and not empty: an empty identifier bills nobody.
std::optional<std::string> textItem(const std::vector<platform::driver::TicketItem>& items, const char* key) {
  const platform::driver::TicketItem* item = findItem(items, key);
  if (!item || !item->isString || item->text.empty()) return std::nullopt;
  return item->text;
}

// The spooler's status message may quote what it was sent; the identifiers never reach a message.
std::string withoutIdentifiers(std::string text, const AccountingAttributes& accounting) {
  for (const std::optional<std::string>& identifier : {accounting.userID, accounting.accountID}) {
    if (!identifier) continue;
    for (size_t at = text.find(*identifier); at != std::string::npos; at = text.find(*identifier, at)) {
      text.replace(at, identifier->size(), "(identifier)");
      at += 12;
    }
  }
  return text;
}

std::string spoolerMessage(const AccountingAttributes& accounting) {
  const char* message = cupsLastErrorString();
  return spoolerText(withoutIdentifiers(message && *message ? message : ippErrorString(cupsLastError()), accounting));
}

bool failed(ipp_status_t status) { return status > IPP_STATUS_OK_CONFLICTING; }

bool hasControlCharacter(const std::string& text) {
  for (char c : text) {
    if (isControlCharacter(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Create-Job with the accounting attributes added one by one as IPP names: an identifier may
// hold spaces, commas or "=", which cupsAddOption and cupsEncodeOptions would split.
Message createJobRequest(const SpoolRequest& request, const SpoolerDestination& spooler, const std::string& title) {
  Message ipp(ippNewRequest(IPP_OP_CREATE_JOB));
  ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI(spooler).c_str());
  ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  ippAddString(ipp.get(), IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "no-hold");
  if (request.accounting.userID) {
    ippAddString(ipp.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-accounting-user-id", nullptr,
                 request.accounting.userID->c_str());
  }
  if (request.accounting.accountID) {
    ippAddString(ipp.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-account-id", nullptr,
                 request.accounting.accountID->c_str());
  }
  return ipp;
}

// How much of the document is held at once: it streams to the spooler, whatever its size.
constexpr size_t kDocumentChunkBytes = 64 * 1024;

// The document as it is read, a part at a time; `part` holds what was read last.
struct DocumentStream {
  DocumentStream(JobDocument& document, int seconds) : file(document), waitSeconds(seconds) {}
  JobDocument& file;
  int waitSeconds;
  std::vector<char> part = std::vector<char>(kDocumentChunkBytes);
  size_t partSize = 0;
  bool ended = false;
  std::string error;  // why it could not be read
  bool readNext() {
    ssize_t count = file.read(part.data(), part.size(), waitSeconds, &error);
    partSize = count > 0 ? static_cast<size_t>(count) : 0;
    ended = count == 0;
    return count > 0;
  }
  bool readWhole() const { return ended; }
};

// Streams the document, whose first part is read already, into the job as its one document. An
// empty string on success.
std::string sendDocument(const Exchange& exchange, const SpoolRequest& request, int jobID, const std::string& title,
                         DocumentStream& document) {
  http_t* http = exchange.http();
  // The document carries no identifiers: it goes, with the password only where that may go.
  readyToSend(http, false);
  http_status_t started = cupsStartDocument(http, request.queue.c_str(), jobID, title.c_str(), CUPS_FORMAT_AUTO, 1);
  if (started != HTTP_STATUS_CONTINUE) return exchange.noAnswer("the document");
  bool written = true;
  do {
    written = cupsWriteRequestData(http, document.part.data(), document.partSize) == HTTP_STATUS_CONTINUE;
  } while (written && document.readNext());
  // The answer is read even after a failed write: the spooler may say why it stopped taking the document.
  Message answer(cupsGetResponse(http, printerResource(request.queue).c_str()));
  if (written && !document.readWhole()) return document.error;
  if (std::string changed = document.file.changedWhileSent(); written && !changed.empty()) {
    return "the document " + request.documentPath + " changed while it was sent (" + changed +
           "): the job was cancelled";
  }
  if (answer && failed(cupsLastError())) {
    return "the spooler did not take the document: " + spoolerMessage(request.accounting);
  }
  if (!written) return exchange.brokeOff("the document");
  if (!answer) return exchange.noAnswer("the document");
  return "";
}

// Whether a kept connection is open and has nothing waiting to be read.
bool idle(http_t* http) {
  pollfd waiting{httpGetFd(http), POLLIN, 0};
  return waiting.fd >= 0 && poll(&waiting, 1, 0) == 0;
}

}  // namespace

bool accountIDRequired(SInt32 mode, SInt32 type) {
  if (mode == kModeExtended) return true;
  return mode > kModeOff && type != 1;
}

AccountingAttributes accountingAttributes(std::optional<PMTicketRef> ticket) {
  AccountingAttributes attributes;
  if (!ticket) return attributes;
  std::vector<platform::driver::TicketItem> items = platform::driver::ticketItems(*ticket);
  std::optional<SInt32> mode = numberItem(items, kAccountingModeKey);
  // Every mode above off is accounting on, as the panel, the summary and the check at Print have it.
  if (!mode || *mode <= kModeOff) return attributes;
  attributes.userID = textItem(items, kUserIDKey);
  SInt32 type = numberItem(items, kAccountTypeKey).value_or(kMissingAccountType);
  if (accountIDRequired(*mode, type)) attributes.accountID = textItem(items, kAccountIDKey);
  return attributes;
}

SpoolResult submitJob(const SpoolRequest& request) {
  SpoolResult result;
  if (std::string problem = queueNameProblem(request.queue); !problem.empty()) {
    result.error = quotedExcerpt(request.queue) + " cannot be a queue name: " + problem;
    return result;
  }
  for (const std::optional<std::string>& identifier : {request.accounting.userID, request.accounting.accountID}) {
    if (identifier && identifier->size() > kMaxNameOctets) {
      result.error = "an accounting identifier is longer than the spooler takes (255 bytes)";
      return result;
    }
    // The spooler writes the identifiers into its logs as they stand: a line feed in one would add a
    // record of its own making.
    if (identifier && hasControlCharacter(*identifier)) {
      result.error =
          "an accounting identifier holds a control character, which would forge the spooler's "
          "records; nothing was sent";
      return result;
    }
  }
  // A file or a pipe, read as it streams to the spooler. Its first part is read before the spooler
  // hears of the job, so that a bad document, an empty one or a pipe closed at once, leaves none.
  std::unique_ptr<JobDocument> opened;
  JobDocument* file = request.document;
  if (!file) {
    std::string problem;
    opened = JobDocument::open(request.documentPath, &problem);
    if (!opened) {
      result.error = "cannot read the document " + request.documentPath;
      return result;
    }
    file = opened.get();
  }
  DocumentStream document(*file, request.timeoutSeconds);
  if (!document.readNext()) {
    result.error =
        document.readWhole() ? "the document " + request.documentPath + " is empty" : std::move(document.error);
    return result;
  }

  const SpoolerDestination spooler = resolvedDestination({request.queue, request.server, request.port});
  NoPasswordSource none;
  PasswordPrompting prompting(request.passwords ? *request.passwords : none, spooler);
  // The connection the queue's PPD came on saves a connection of the job's own, where the rule lets the
  // identifiers go on it; otherwise the job opens its own, and so it does when that connection is no
  // longer idle: the spooler closed it while the dialog was open (its end is there to read), or said
  // something unasked. libcups would reconnect such a connection inside the request, where the rule
  // cannot judge the new one; a connection of the job's own is judged before anything goes.
  Connection ownConnection;
  http_t* http = request.connection;
  if (!http || !idle(http) || !secretsProblem(http).empty()) {
    Connected connected = connectSpooler(spooler, request.accounting.any(), request.timeoutSeconds);
    if (!connected.http) {
      result.error = connected.error;
      return result;
    }
    ownConnection = std::move(connected.http);
    http = ownConnection.get();
  }

  Exchange exchange(http, spoolerName(spooler), request.timeoutSeconds);
  const std::string title = std::filesystem::path(request.documentPath).filename().string();
  std::string refused;
  Message response(sendRequest(exchange, spooler, createJobRequest(request, spooler, title),
                               printerResource(request.queue), "the job", request.accounting.any(), &refused));
  // A password withheld ends the request with no answer, or with the spooler's refusal.
  if ((!response || failed(cupsLastError())) && !prompting.withheld().empty()) {
    result.error = "the spooler at " + spoolerName(spooler) + " refused the job: " + prompting.withheld();
    return result;
  }
  if (!response) {
    const http_status_t status = httpGetStatus(http);
    const bool unauthorized = status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED;
    const std::string password = unauthorized ? prompting.passwordProblem() : "";
    if (!refused.empty()) {
      result.error = refused;
    } else {
      result.error = password.empty() ? exchange.noAnswer("the job")
                                      : "the spooler at " + spoolerName(spooler) + " refused the job: " + password;
    }
    return result;
  }
  if (failed(cupsLastError())) {
    result.error = "the spooler refused the job: " + spoolerMessage(request.accounting);
    return result;
  }
  ipp_attribute_t* jobID = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
  if (!jobID) {
    result.error = "the spooler took the job but gave it no job number";
    return result;
  }
  int id = ippGetInteger(jobID, 0);
  if (id <= 0) {
    // No job has it: a document sent to it would go nowhere, and its line would name no job.
    result.error =
        "the spooler took the job but gave it the job number " + std::to_string(id) + ", which no job can have";
    return result;
  }
  result.error = sendDocument(exchange, request, id, title, document);
  if (!result.error.empty()) {
    // A job that holds part of the document, or none, must not print.
    cancelJob(exchange, spooler, id);
    return result;
  }
  result.jobID = id;
  return result;
}

std::string defaultDocument() { return HOST_DEFAULT_DOCUMENT; }

std::string jobLine(const std::string& queue, int jobID) { return "job: " + queue + "-" + std::to_string(jobID); }

bool spoolPrintedJob(const SpoolerDestination& destination, const std::string& documentPath,
                     std::optional<PMTicketRef> printSettings, PasswordSource& passwords, Log& log,
                     std::ostream& errors, JobDocument* document, http_t* connection) {
  const std::string& queue = destination.queue;
  if (document && !document->ready()) {
    tellError(errors, "waiting up to " + seconds(kSpoolerTimeoutSeconds) + " for the pipe " + document->path() +
                          " to be written");
  }
  SpoolRequest request;
  request.queue = queue;
  request.server = destination.host;
  request.port = destination.port;
  request.documentPath = documentPath;
  request.accounting = accountingAttributes(printSettings);
  request.passwords = &passwords;
  request.document = document;
  request.connection = connection;
  SpoolResult result = submitJob(request);
  if (!result.error.empty()) {
    tellError(errors, "cannot send the job to queue " + queue + ": " + result.error);
    return false;
  }
  log.line(jobLine(queue, result.jobID));
  return true;
}

}  // namespace host
