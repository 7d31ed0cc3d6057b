#include "spooler/connection.h"

#include <cups/cups.h>

#include <array>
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

// The address the connection reaches now, not the name it was opened with: a local socket counts as
// the loopback does.
bool isLocal(http_t* http) { return httpAddrLocalhost(httpGetAddress(http)); }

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

}  // namespace

SpoolerDestination resolvedDestination(const SpoolerDestination& destination) {
  SpoolerDestination resolved = destination;
  if (resolved.host.empty()) {
    // libcups's choice comes with its port: CUPS_SERVER=host:port sets both.
    resolved.host = cupsServer();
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

std::string unreachable(const SpoolerDestination& resolved, int timeoutSeconds) {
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
  httpAddrFreeList(addresses);
  return where + ": nobody accepted a connection within " + seconds(timeoutSeconds) + " (is cupsd running?)";
}

Connected connectSpooler(const SpoolerDestination& resolved, bool carriesIdentifiers, int timeoutSeconds) {
  Connected result;
  const http_encryption_t configured = cupsEncryption();
  Connection http = connectToOneAddress(resolved, configured, timeoutSeconds);
  if (!http) {
    result.error = unreachable(resolved, timeoutSeconds);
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
    : http_(http), server_(std::move(server)), timeoutSeconds_(timeoutSeconds) {
  httpSetTimeout(http_, timeoutSeconds_, giveUp, this);
}

std::string Exchange::noAnswer(const std::string& what) const {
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
  return "the connection to the spooler at " + server_ + " broke off before its answer to " + what + " was complete";
}

std::string Exchange::brokeOff(const std::string& what) const {
  if (timedOut_) {
    return "the spooler at " + server_ + " took no more of " + what + " within " + seconds(timeoutSeconds_);
  }
  return "the connection to the spooler at " + server_ + " broke off while " + what + " was sent";
}

int Exchange::giveUp(http_t*, void* exchange) {
  static_cast<Exchange*>(exchange)->timedOut_ = true;
  return 0;
}

}  // namespace host
