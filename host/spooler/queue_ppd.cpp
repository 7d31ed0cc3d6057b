#include "spooler/queue_ppd.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "driver/printing.h"
#include "spooler/ipp_request.h"

namespace host {
namespace {

// The queue's name as a path segment: bytes outside the unreserved ones percent-encoded.
std::string pathSegment(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string segment;
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '_' || byte == '.' || byte == '~') {
      segment += c;
    } else {
      segment += '%';
      segment += kHex[byte >> 4];
      segment += kHex[byte & 0xF];
    }
  }
  return segment;
}

// "4 MiB", as a message names a limit.
std::string sizeInWords(size_t bytes) {
  constexpr size_t kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// A new connection for the next question; false, with *error, when none could be made: refused at
// once, or nobody accepting within the time-out.
bool connectAgain(const Exchange& exchange, const SpoolerDestination& spooler, std::string* error) {
  const auto started = std::chrono::steady_clock::now();
  if (httpReconnect2(exchange.http(), exchange.timeoutSeconds() * 1000, nullptr) == 0) return true;
  const bool atOnce = std::chrono::steady_clock::now() - started < std::chrono::seconds(exchange.timeoutSeconds());
  *error = unreachable(spooler, exchange.timeoutSeconds(), atOnce);
  return false;
}

// The GET of the PPD, followed through what the spooler asks first, as libcups's cupsGetFd does: a
// password (401, through the password callback), encryption (426 Upgrade Required: the connection
// goes over to TLS, as encryptAsAsked allows), or a connection it closed (a new one). The answer's
// status once it asks no more, its body unread; nothing, with *error, when it could not be had.
std::optional<http_status_t> getPPD(const Exchange& exchange, const SpoolerDestination& spooler,
                                    const std::string& resource, std::string* error) {
  // Each question is asked once more after one of these; a spooler that asks without end is left.
  constexpr int kMaxRounds = 8;
  http_t* http = exchange.http();
  bool reconnect = false;
  bool retried = false;
  for (int round = 0; round < kMaxRounds; ++round) {
    if (reconnect && !connectAgain(exchange, spooler, error)) return std::nullopt;
    reconnect = false;
    readyToSend(http, false);
    httpClearFields(http);
    if (const char* authorization = httpGetAuthString(http))
      httpSetField(http, HTTP_FIELD_AUTHORIZATION, authorization);
    if (httpGet(http, resource.c_str()) != 0) {
      // A connection the spooler closed while it was idle fails at once: the question goes again, once,
      // on a new one.
      if (retried) {
        *error = exchange.noAnswer("the queue's PPD");
        return std::nullopt;
      }
      retried = reconnect = true;
      continue;
    }
    http_status_t status;
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    reconnect = strcasecmp(httpGetField(http, HTTP_FIELD_CONNECTION), "close") == 0;
    if (status == HTTP_STATUS_UNAUTHORIZED) {
      httpFlush(http);
      if (cupsDoAuthentication(http, "GET", resource.c_str()) != 0) return status;
      continue;
    }
    if (status == HTTP_STATUS_UPGRADE_REQUIRED) {
      httpFlush(http);
      if (reconnect && !connectAgain(exchange, spooler, error)) return std::nullopt;
      reconnect = false;
      if (std::string why = encryptAsAsked(http, spooler); !why.empty()) {
        *error = why;
        return std::nullopt;
      }
      continue;
    }
    return status;
  }
  *error = "the spooler at " + spoolerName(spooler) + " asked for more than a PPD may need (" +
           std::to_string(kMaxRounds) + " answers that ask again)";
  return std::nullopt;
}

// How many waits of the time-out the whole fetch may take, however the spooler trickles it.
constexpr int kWholeFetchWaits = 2;

// False with errno set when not all of it could be written (a full disk, a file size limit).
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = ENOSPC;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

QueuePPD::~QueuePPD() {
  if (!path_.empty()) unlink(path_.c_str());
}

QueuePPD::QueuePPD(QueuePPD&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      raw_(other.raw_),
      error_(std::move(other.error_)),
      mandatory_(std::move(other.mandatory_)),
      connection_(std::move(other.connection_)) {}

QueuePPD& QueuePPD::operator=(QueuePPD&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) unlink(path_.c_str());
    path_ = std::exchange(other.path_, {});
    raw_ = other.raw_;
    error_ = std::move(other.error_);
    mandatory_ = std::move(other.mandatory_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

QueuePPD QueuePPD::fetched(std::string path) {
  QueuePPD ppd;
  ppd.path_ = std::move(path);
  return ppd;
}

QueuePPD QueuePPD::rawQueue() {
  QueuePPD ppd;
  ppd.raw_ = true;
  return ppd;
}

QueuePPD QueuePPD::failed(std::string error) {
  QueuePPD ppd;
  ppd.error_ = std::move(error);
  return ppd;
}

QueuePPD fetchQueuePPD(const SpoolerDestination& destination, int timeoutSeconds, PasswordSource& passwords,
                       const std::atomic<bool>* stop) {
  const SpoolerDestination spooler = resolvedDestination(destination);
  const std::string where = "the spooler at " + spoolerName(spooler);
  PasswordPrompting prompting(passwords, spooler);
  Connected connected = connectSpooler(spooler, false, timeoutSeconds);
  if (!connected.http) return QueuePPD::failed(connected.error);
  http_t* http = connected.http.get();
  Exchange exchange(http, spoolerName(spooler), timeoutSeconds);
  // A spooler that trickles its answers, each in time, would hold the dialog back without end.
  exchange.limitWhole(kWholeFetchWaits * timeoutSeconds);
  exchange.stopWhen(stop);

  // Whether the queue is there at all: a queue without a PPD is raw, one that is not there is an error.
  Message request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI(spooler).c_str());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // The same answer tells which job attributes the queue demands, which the job is judged by at Print.
  static const char* const kAsked[] = {"printer-name", "printer-mandatory-job-attributes"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAsked);
  const std::string question = "the question for queue " + spooler.queue;
  std::string refused;
  Message answer(sendRequest(exchange, spooler, std::move(request), "/", question, false, &refused));
  if (!answer) {
    const http_status_t status = httpGetStatus(http);
    const bool unauthorized = status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED;
    if (refused.empty() && unauthorized && !prompting.passwordProblem().empty()) {
      return QueuePPD::failed(where + " refused " + question + ": " + prompting.passwordProblem());
    }
    return QueuePPD::failed(refused.empty() ? exchange.noAnswer(question) : refused);
  }
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    return QueuePPD::failed(where + " has no queue " + spooler.queue);
  }
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    return QueuePPD::failed(where + " did not tell of queue " + spooler.queue + ": " +
                            spoolerText(cupsLastErrorString()));
  }

  std::vector<std::string> mandatory;
  ipp_attribute_t* demanded = ippFindAttribute(answer.get(), "printer-mandatory-job-attributes", IPP_TAG_KEYWORD);
  for (int i = 0; demanded && i < ippGetCount(demanded); ++i) {
    if (const char* name = ippGetString(demanded, i, nullptr)) mandatory.emplace_back(name);
  }

  const std::string resource = printerResource(pathSegment(spooler.queue)) + ".ppd";
  std::string error;
  std::optional<http_status_t> answered = getPPD(exchange, spooler, resource, &error);
  if (!answered) return QueuePPD::failed(error);
  const http_status_t status = *answered;
  if (status == HTTP_STATUS_UNAUTHORIZED) {
    if (!prompting.passwordProblem().empty()) {
      return QueuePPD::failed(where + " refused the PPD of queue " + spooler.queue + ": " +
                              prompting.passwordProblem());
    }
    return QueuePPD::failed(where + " refused the PPD of queue " + spooler.queue +
                            ": it asks for a password, and none that it takes was given " + prompting.where());
  }
  if (status == HTTP_STATUS_NOT_FOUND) {
    httpFlush(http);
    QueuePPD raw = QueuePPD::rawQueue();
    raw.setMandatoryAttributes(std::move(mandatory));
    return raw;
  }
  if (status != HTTP_STATUS_OK) {
    const std::string redirect = redirected(http, spooler, "the PPD of queue " + spooler.queue);
    httpFlush(http);
    if (!redirect.empty()) return QueuePPD::failed(redirect);
    if (status == HTTP_STATUS_ERROR) return QueuePPD::failed(exchange.noAnswer("the queue's PPD"));
    // The refusal in the exchange's words, which name the status.
    return QueuePPD::failed(exchange.noAnswer("the PPD of queue " + spooler.queue));
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "print-dialog-ppd-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    httpFlush(http);
    return QueuePPD::failed("cannot keep the PPD of queue " + spooler.queue + ": no temporary file can be made");
  }
  QueuePPD ppd = QueuePPD::fetched(name.data());  // removed on every way out from here
  ppd.setMandatoryAttributes(std::move(mandatory));
  // The platform's own limit: a larger file it would refuse as no PPD, and the dialog would show a
  // printer without one.
  const size_t limit = platform::driver::maxPPDFileBytes();
  std::vector<char> buffer(64 * 1024);
  size_t total = 0;
  ssize_t count;
  bool stored = true;
  int writeError = 0;
  while ((count = httpRead2(http, buffer.data(), buffer.size())) > 0) {
    total += static_cast<size_t>(count);
    if (total > limit || exchange.pastWhole()) break;
    if (stored && !writeAll(fd, buffer.data(), static_cast<size_t>(count))) {
      stored = false;
      writeError = errno;
    }
  }
  const bool closed = close(fd) == 0;
  if (!closed && stored) writeError = errno;
  if (count > 0 && exchange.pastWhole())
    return QueuePPD::failed(exchange.noAnswer("the PPD of queue " + spooler.queue));
  if (total > limit) {
    return QueuePPD::failed(where + " sent more than " + sizeInWords(limit) + " as the PPD of queue " + spooler.queue +
                            ", more than a PPD may be");
  }
  // A spooler that goes away while it sends the PPD leaves a part of one: only the whole is a PPD.
  if (count < 0 || httpGetState(http) != HTTP_STATE_WAITING)
    return QueuePPD::failed(exchange.noAnswer("the queue's PPD"));
  if (total == 0) return QueuePPD::failed(where + " sent an empty PPD for queue " + spooler.queue);
  if (!stored || !closed) {
    return QueuePPD::failed("cannot keep the PPD of queue " + spooler.queue + ": its temporary file in " +
                            std::filesystem::temp_directory_path().string() + " cannot be written (" +
                            std::strerror(writeError) + "); nothing was sent");
  }
  // The exchange's waits end with it: the connection is kept without them, for the job to set its own.
  httpSetTimeout(http, 0.0, nullptr, nullptr);
  ppd.keepConnection(std::move(connected.http));
  return ppd;
}

}  // namespace host
