#include "spooler/connection.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "output.h"
#include "spooler/credentials.h"

namespace host {
namespace {

// The port of IPP, for a server named without one.
constexpr int kIppPort = 631;

struct CredentialsFree {
  void operator()(cups_array_t* credentials) const { httpFreeCredentials(credentials); }
};
using Credentials = std::unique_ptr<cups_array_t, CredentialsFree>;

std::string describeConfiguredEncryption() {
  return "encryption is turned off for it (CUPS_ENCRYPTION, or Encryption in client.conf, says Never)";
}

std::string libcupsReason() {
  const char* message = cupsLastErrorString();
  return message && *message ? " (" + spoolerText(message) + ")" : "";
}

// Why the credentials of an encrypted connection are not to be trusted for the name it was opened
// with, or "" when they are; on first use they are kept, so that credentials that change afterwards
// are told apart.
std::string trustProblem(http_t* http, const std::string& name) {
  cups_array_t* presented = nullptr;
  if (httpCopyCredentials(http, &presented) != 0 || cupsArrayCount(presented) == 0) {
    httpFreeCredentials(presented);
    return "it presented no credentials";
  }
  Credentials credentials(presented);
  cups_array_t* kept = nullptr;
  httpLoadCredentials(nullptr, &kept, name.c_str());
  Credentials trusted(kept);
  if (std::string problem = credentialsProblem(credentials.get(), trusted.get(), name, std::time(nullptr));
      !problem.empty()) {
    return problem;
  }
  if (!trusted && httpSaveCredentials(nullptr, credentials.get(), name.c_str()) != 0) {
    return "its credentials cannot be kept for trust on first use" + libcupsReason();
  }
  return "";
}

// The name the connection was opened with, which its credentials must be issued to.
std::string connectionName(http_t* http) {
  std::array<char, 256> name{};
  httpGetHostname(http, name.data(), static_cast<int>(name.size()));
  return name.data();
}

// libcups's password callback outside a PasswordPrompting: no answer, so that nothing is asked where
// the program did not mean it to be.
const char* answerNothing(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

bool isLoopbackV4(const in_addr& address) { return (ntohl(address.s_addr) & 0xFF000000u) == 0x7F000000u; }

bool isLoopbackV6(const in6_addr& address) {
  if (IN6_IS_ADDR_LOOPBACK(&address)) return true;
  // ::ffff:127.0.0.1 is the IPv4 loopback as an IPv6 socket names it.
  return IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127;
}

// The address the connection reaches now, not the name it was opened with: a local socket counts as
// the loopback does.
bool isLocal(http_t* http) {
  const http_addr_t* address = httpGetAddress(http);
  if (!address) return false;
  if (httpAddrLocalhost(address)) return true;
  return address->addr.sa_family == AF_INET6 && isLoopbackV6(address->ipv6.sin6_addr);
}

// A connection to one address of the resolved destination, the first that accepts in turn: libcups
// reconnects within a request (after 417, 401 or 426) to any address of the list it was given, so
// that a connection judged local could go on to another machine of the same name.
Connection connectToOneAddress(const SpoolerDestination& resolved, http_encryption_t encryption, int timeoutSeconds) {
  http_addrlist_t* addresses = httpAddrGetList(resolved.host.c_str(), AF_UNSPEC, std::to_string(resolved.port).c_str());
  Connection http;
  for (http_addrlist_t* address = addresses; address && !http; address = address->next) {
    http_addrlist_t one = *address;
    one.next = nullptr;
    http.reset(httpConnect2(resolved.host.c_str(), resolved.port, &one, AF_UNSPEC, encryption, 1, timeoutSeconds * 1000,
                            nullptr));
  }
  httpAddrFreeList(addresses);
  return http;
}

// The time-out callback looks at the clock this often while the spooler is silent, so that the
// silence is measured, whatever wakes the wait between. libcups also sets the socket's own send and
// receive time-outs to it, and some of its reads give up when those pass without asking the callback:
// with a quarter of a second, a spooler busy with sixteen dialogs at once had its answers taken for
// unreadable now and then; a second keeps such a pause within the wait.
constexpr double kWaitTickSeconds = 1.0;
// Two calls of the callback further apart than a tick and this are two silences: between them the
// spooler said something.
constexpr std::chrono::milliseconds kWaitTickSlack(20);

}  // namespace

SpoolerDestination resolvedDestination(const SpoolerDestination& destination) {
  SpoolerDestination resolved = destination;
  if (resolved.host.empty()) {
    // libcups's choice comes with its port: CUPS_SERVER=host:port sets both.
    resolved.host = cupsServer();
    // CUPS_SERVER=[fd52::2]:8636 leaves the address in its brackets; messages put their own round it.
    if (resolved.host.size() > 2 && resolved.host.front() == '[' && resolved.host.back() == ']') {
      resolved.host = resolved.host.substr(1, resolved.host.size() - 2);
    }
    if (resolved.port == 0) resolved.port = ippPort();
  }
  if (resolved.port == 0) resolved.port = isSocketPath(resolved.host) ? ippPort() : kIppPort;
  return resolved;
}

std::string spoolerName(const SpoolerDestination& resolved) {
  if (isSocketPath(resolved.host)) return resolved.host;
  const bool bracketed = resolved.host.find(':') != std::string::npos;
  return (bracketed ? "[" + resolved.host + "]" : resolved.host) + ":" + std::to_string(resolved.port);
}

std::string seconds(int count) { return std::to_string(count) + (count == 1 ? " second" : " seconds"); }

bool isLoopbackAddress(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return isLoopbackV4(v4);
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && isLoopbackV6(v6);
}

std::string destinationProblem(const SpoolerDestination& resolved) {
  if (isSocketPath(resolved.host) || (resolved.port >= 1 && resolved.port <= 65535)) return "";
  return "the spooler named " + quotedExcerpt(resolved.host) + " has the port " + std::to_string(resolved.port) +
         " (from CUPS_SERVER or client.conf), which is no number from 1 to 65535; nothing was sent";
}

// What connecting to the addresses says at once: ECONNREFUSED when one of them refuses, else the first
// error; 0 when one accepts, or none answers within a second.
int connectionError(http_addrlist_t* addresses) {
  int found = 0;
  for (http_addrlist_t* address = addresses; address; address = address->next) {
    int fd = socket(address->addr.addr.sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    int error =
        connect(fd, &address->addr.addr, static_cast<socklen_t>(httpAddrLength(&address->addr))) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      error = 0;
      socklen_t length = sizeof error;
      if (poll(&wait, 1, 1000) > 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    close(fd);
    if (error == 0) return 0;
    if (found == 0 || error == ECONNREFUSED) found = error;
  }
  return found;
}

std::string unreachable(const SpoolerDestination& resolved, int timeoutSeconds, bool failedAtOnce) {
  const std::string where = "cannot reach the spooler at " + spoolerName(resolved);
  if (cupsLastError() == IPP_STATUS_ERROR_CUPS_PKI) {
    return "cannot make an encrypted connection to the spooler at " + spoolerName(resolved) + libcupsReason();
  }
  if (isSocketPath(resolved.host)) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(resolved.host, error);
    if (!std::filesystem::exists(status)) return where + ": there is no such socket (is cupsd running?)";
    if (status.type() != std::filesystem::file_type::socket) return where + ": it is no socket";
    return where + ": nobody accepted a connection on the socket (is cupsd running?)";
  }
  http_addrlist_t* addresses = httpAddrGetList(resolved.host.c_str(), AF_UNSPEC, std::to_string(resolved.port).c_str());
  if (!addresses) return where + ": the host name is not known";
  const int cause = failedAtOnce ? connectionError(addresses) : 0;
  httpAddrFreeList(addresses);
  if (cause == ECONNREFUSED) return where + ": the connection was refused (is cupsd running, on that port?)";
  if (cause == ENETUNREACH || cause == EHOSTUNREACH) return where + ": there is no route to it";
  if (failedAtOnce)
    return where + ": the connection failed" + (cause ? std::string(" (") + std::strerror(cause) + ")" : "");
  return where + ": nobody accepted a connection within " + seconds(timeoutSeconds) + " (is cupsd running?)";
}

Connected connectSpooler(const SpoolerDestination& resolved, bool carriesIdentifiers, int timeoutSeconds) {
  Connected result;
  if (std::string problem = destinationProblem(resolved); !problem.empty()) {
    result.error = problem;
    return result;
  }
  const http_encryption_t configured = cupsEncryption();
  const auto started = std::chrono::steady_clock::now();
  Connection http = connectToOneAddress(resolved, configured, timeoutSeconds);
  if (!http) {
    const bool atOnce = std::chrono::steady_clock::now() - started < std::chrono::seconds(timeoutSeconds);
    result.error = unreachable(resolved, timeoutSeconds, atOnce);
    return result;
  }
  if (carriesIdentifiers && !isLocal(http.get())) {
    if (!httpIsEncrypted(http.get())) {
      if (configured == HTTP_ENCRYPTION_NEVER) {
        result.error = refusal(resolved, describeConfiguredEncryption());
        return result;
      }
      // Nothing has been sent yet: the connection starts again, encrypted from its first byte.
      if (httpEncryption(http.get(), HTTP_ENCRYPTION_ALWAYS) != 0 || !httpIsEncrypted(http.get())) {
        result.error = refusal(resolved, "it offers no encrypted connection" + libcupsReason());
        return result;
      }
    }
    if (std::string problem = trustProblem(http.get(), connectionName(http.get())); !problem.empty()) {
      result.error = refusal(resolved, problem);
      return result;
    }
  }
  result.http = std::move(http);
  return result;
}

std::string secretsProblem(http_t* http) {
  if (isLocal(http)) return "";
  if (!httpIsEncrypted(http)) return "the connection is not encrypted";
  return trustProblem(http, connectionName(http));
}

std::string refusal(const SpoolerDestination& resolved, const std::string& why) {
  return "refusing the spooler at " + spoolerName(resolved) + ": " + why +
         "; accounting identifiers go to a spooler on another machine only encrypted, to trusted credentials, "
         "so nothing was sent";
}

std::string encryptAsAsked(http_t* http, const SpoolerDestination& resolved) {
  const std::string asks = "the spooler at " + spoolerName(resolved) + " asks for an encrypted connection, and ";
  if (cupsEncryption() == HTTP_ENCRYPTION_NEVER) return asks + describeConfiguredEncryption();
  if (httpIsEncrypted(http)) return asks + "asked so again over an encrypted one";
  if (httpEncryption(http, HTTP_ENCRYPTION_REQUIRED) != 0 || !httpIsEncrypted(http)) {
    // libcups says why only when TLS itself failed; a spooler that did not take the upgrade leaves an
    // older reason behind.
    return asks + "none could be made" + (cupsLastError() == IPP_STATUS_ERROR_CUPS_PKI ? libcupsReason() : "");
  }
  return "";
}

PasswordPrompting::PasswordPrompting(PasswordSource& source, const SpoolerDestination& resolved)
    : source_(source), resolved_(resolved) {
  cupsSetPasswordCB2(answer, this);
}

PasswordPrompting::~PasswordPrompting() { cupsSetPasswordCB2(answerNothing, nullptr); }

const char* PasswordPrompting::answer(const char* prompt, http_t* http, const char* method, const char* resource,
                                      void* data) {
  PasswordPrompting& prompting = *static_cast<PasswordPrompting*>(data);
  if (!http) return nullptr;
  if (std::string problem = secretsProblem(http); !problem.empty()) {
    prompting.withheld_ = "it asks for a password, and " + problem +
                          "; a password goes to a spooler on another machine only encrypted, to trusted credentials";
    return nullptr;
  }
  const std::string request = std::string(method ? method : "") + " " + (resource ? resource : "");
  return prompting.source_.answer(prompt ? prompt : "", spoolerName(prompting.resolved_), request);
}

void HttpClose::operator()(http_t* http) const { httpClose(http); }

void IppDelete::operator()(ipp_t* ipp) const { ippDelete(ipp); }

std::string spoolerText(std::string_view text) { return quoted(text); }

std::string printerResource(const std::string& queue) { return "/printers/" + queue; }

std::string printerURI(const SpoolerDestination& resolved) {
  char uri[HTTP_MAX_URI];
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr,
                  isSocketPath(resolved.host) ? "localhost" : resolved.host.c_str(), resolved.port,
                  printerResource(resolved.queue).c_str());
  return uri;
}

Exchange::Exchange(http_t* http, std::string server, int timeoutSeconds)
    : http_(http), server_(std::move(server)), timeoutSeconds_(timeoutSeconds), lastWake_(Clock::now()) {
  httpSetTimeout(http_, kWaitTickSeconds, keepWaiting, this);
}

void Exchange::limitWhole(int seconds) {
  wholeSeconds_ = seconds;
  wholeDeadline_ = Clock::now() + std::chrono::seconds(seconds);
}

bool Exchange::pastWhole() const { return wholeDeadline_ && Clock::now() >= *wholeDeadline_; }

std::string Exchange::noAnswer(const std::string& what) const {
  if (stopped_) return "the wait for the spooler at " + server_ + " to answer " + what + " was stopped";
  if (wholeTimedOut_ || pastWhole()) {
    return "the spooler at " + server_ + " did not finish its answer to " + what + " within " + seconds(wholeSeconds_);
  }
  if (timedOut_) {
    return "the spooler at " + server_ + " gave no answer to " + what + " within " + seconds(timeoutSeconds_);
  }
  http_status_t status = httpGetStatus(http_);
  if (status >= HTTP_STATUS_MULTIPLE_CHOICES) {
    // libcups's own words for the status, which a message catalogue gives: escaped as any outside text.
    const std::string words = spoolerText(httpStatus(status));
    return "the spooler at " + server_ + " refused " + what + ": HTTP " + std::to_string(status) + " " +
           words.substr(1, words.size() - 2);
  }
  // An answer came, and libcups could not read it as IPP (its status then no longer says OK).
  const char* type = httpGetField(http_, HTTP_FIELD_CONTENT_TYPE);
  if ((status == HTTP_STATUS_OK || status == HTTP_STATUS_ERROR) && type && *type) {
    return unreadableAnswer(http_, server_, what);
  }
  return "the connection to the spooler at " + server_ + " broke off before its answer to " + what + " was complete";
}

std::string Exchange::brokeOff(const std::string& what) const {
  if (stopped_) return "the wait for the spooler at " + server_ + " to take " + what + " was stopped";
  if (wholeTimedOut_) {
    return "the spooler at " + server_ + " did not take all of " + what + " within " + seconds(wholeSeconds_);
  }
  if (timedOut_) {
    return "the spooler at " + server_ + " took no more of " + what + " within " + seconds(timeoutSeconds_);
  }
  return "the connection to the spooler at " + server_ + " broke off while " + what + " was sent";
}

std::string unreadableAnswer(http_t* http, const std::string& server, const std::string& what) {
  const std::string brokeOff =
      "the connection to the spooler at " + server + " broke off before its answer to " + what + " was complete";
  const char* type = httpGetField(http, HTTP_FIELD_CONTENT_TYPE);
  const std::string contentType = type ? type : "";
  if (contentType.rfind("application/ipp", 0) != 0) {
    return "the spooler at " + server + " answered " + what + " with " +
           (contentType.empty() ? std::string("no content type") : spoolerText(contentType)) +
           ", which is no IPP answer";
  }
  // All of the answer came, and libcups could not read it: no cut, but an IPP message it refuses.
  if (httpGetRemaining(http) == 0) {
    return "the spooler at " + server + " answered " + what +
           " with an IPP message that cannot be read (malformed, or a value larger than IPP allows)";
  }
  return brokeOff;
}

// Gives up only when the spooler has been silent for the whole wait, or the whole deadline passed: a
// wake-up that brought nothing to read calls this too, long before.
int Exchange::keepWaiting(http_t*, void* data) {
  Exchange& exchange = *static_cast<Exchange*>(data);
  const Clock::time_point now = Clock::now();
  if (exchange.timedOut_) return 0;  // once given up, every wait after it ends at once
  if (exchange.stop_ && exchange.stop_->load()) {
    exchange.timedOut_ = exchange.stopped_ = true;
    return 0;
  }
  if (exchange.pastWhole()) {
    exchange.timedOut_ = exchange.wholeTimedOut_ = true;
    return 0;
  }
  const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kWaitTickSeconds));
  if (!exchange.quietSince_ || now - exchange.lastWake_ > tick + kWaitTickSlack) exchange.quietSince_ = now;
  exchange.lastWake_ = now;
  if (now - *exchange.quietSince_ >= std::chrono::seconds(exchange.timeoutSeconds_)) {
    exchange.timedOut_ = true;
    return 0;
  }
  return 1;
}

}  // namespace host
