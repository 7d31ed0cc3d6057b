#include "spooler/queue_ppd.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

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

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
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
    : path_(std::exchange(other.path_, {})), raw_(other.raw_), error_(std::move(other.error_)) {}

QueuePPD& QueuePPD::operator=(QueuePPD&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) unlink(path_.c_str());
    path_ = std::exchange(other.path_, {});
    raw_ = other.raw_;
    error_ = std::move(other.error_);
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

QueuePPD fetchQueuePPD(const SpoolerDestination& destination, int timeoutSeconds) {
  const SpoolerDestination spooler = resolvedDestination(destination);
  const std::string where = "the spooler at " + spoolerName(spooler);
  askPasswordsAtTheTerminal();
  Connected connected = connectSpooler(spooler, false, timeoutSeconds);
  if (!connected.http) return QueuePPD::failed(connected.error);
  http_t* http = connected.http.get();
  const Exchange exchange(http, spoolerName(spooler), timeoutSeconds);

  // Whether the queue is there at all: a queue without a PPD is raw, one that is not there is an error.
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  const bool socket = spooler.host.front() == '/';
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, socket ? "localhost" : spooler.host.c_str(),
                   spooler.port, "/printers/%s", spooler.queue.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  Message answer(cupsDoRequest(http, request, "/"));
  if (!answer) return QueuePPD::failed(exchange.noAnswer("the question for queue " + spooler.queue));
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    return QueuePPD::failed(where + " has no queue " + spooler.queue);
  }
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    return QueuePPD::failed(where + " did not tell of queue " + spooler.queue + ": " + cupsLastErrorString());
  }

  const std::string resource = "/printers/" + pathSegment(spooler.queue) + ".ppd";
  http_status_t status;
  // A spooler that asks who is printing is answered as libcups answers it for a request, with the
  // password asked at the terminal, again after one it does not take, as often as the terminal asks.
  do {
    httpClearFields(http);
    if (const char* authorization = httpGetAuthString(http))
      httpSetField(http, HTTP_FIELD_AUTHORIZATION, authorization);
    if (httpGet(http, resource.c_str()) != 0) return QueuePPD::failed(exchange.noAnswer("the queue's PPD"));
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    if (status != HTTP_STATUS_UNAUTHORIZED) break;
    httpFlush(http);
  } while (cupsDoAuthentication(http, "GET", resource.c_str()) == 0);
  if (status == HTTP_STATUS_UNAUTHORIZED) {
    return QueuePPD::failed(where + " refused the PPD of queue " + spooler.queue +
                            ": it asks for a password, and none that it takes was given at the terminal");
  }
  if (status == HTTP_STATUS_NOT_FOUND) {
    httpFlush(http);
    return QueuePPD::rawQueue();
  }
  if (status != HTTP_STATUS_OK) {
    httpFlush(http);
    if (status == HTTP_STATUS_ERROR) return QueuePPD::failed(exchange.noAnswer("the queue's PPD"));
    return QueuePPD::failed(where + " refused the PPD of queue " + spooler.queue + ": HTTP " + std::to_string(status) +
                            " " + httpStatus(status));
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
  std::vector<char> buffer(64 * 1024);
  size_t total = 0;
  ssize_t count;
  bool stored = true;
  while ((count = httpRead2(http, buffer.data(), buffer.size())) > 0) {
    total += static_cast<size_t>(count);
    if (total > kMaxQueuePPDBytes) break;
    stored = stored && writeAll(fd, buffer.data(), static_cast<size_t>(count));
  }
  const bool closed = close(fd) == 0;
  if (total > kMaxQueuePPDBytes) {
    return QueuePPD::failed(where + " sent more than 16 MiB as the PPD of queue " + spooler.queue +
                            ", more than a PPD may be");
  }
  // A spooler that goes away while it sends the PPD leaves a part of one: only the whole is a PPD.
  if (count < 0 || httpGetState(http) != HTTP_STATE_WAITING)
    return QueuePPD::failed(exchange.noAnswer("the queue's PPD"));
  if (total == 0) return QueuePPD::failed(where + " sent an empty PPD for queue " + spooler.queue);
  if (!stored || !closed) {
    return QueuePPD::failed("cannot keep the PPD of queue " + spooler.queue + ": the temporary file cannot be written");
  }
  return ppd;
}

}  // namespace host
