#include "spooler/connection.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "output.h"
#include "spooler/job.h"

namespace host {
namespace {

// The port of IPP, for a server named without one.
constexpr int kIppPort = 631;

struct CredentialsFree {
  void operator()(cups_array_t* credentials) const { httpFreeCredentials(credentials); }
};
using Credentials = std::unique_ptr<cups_array_t, CredentialsFree>;

bool isSocket(const std::string& host) { return !host.empty() && host.front() == '/'; }

// HOST, HOST:PORT, [ADDRESS] or [ADDRESS]:PORT, or a socket's path. An address of IPv6 without
// brackets is a host without a port.
bool parseServer(std::string_view text, SpoolerDestination* destination, std::string* problem) {
  if (text.empty()) {
    *problem = "it is empty";
    return false;
  }
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte == '\t' || isControlCharacter(byte)) {
      *problem = "it holds a blank or a control character";
      return false;
    }
  }
  if (text.front() == '/') {
    destination->host = std::string(text);
    return true;
  }
  std::string_view host = text;
  std::string_view port;
  if (text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) {
      *problem = "its address has no closing \"]\"";
      return false;
    }
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        *problem = "only \":PORT\" may follow the address in brackets";
        return false;
      }
      port = rest.substr(1);
      if (port.empty()) {
        *problem = "it names no port after \":\"";
        return false;
      }
    }
  } else if (size_t colon = text.find(':');
             colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) {
      *problem = "it names no port after \":\"";
      return false;
    }
  }
  if (host.empty()) {
    *problem = "it names no host";
    return false;
  }
  if (host.find_first_of("/@") != std::string_view::npos) {
    *problem = "a host name holds no \"/\" or \"@\"";
    return false;
  }
  if (!port.empty()) {
    int number = 0;
    for (char c : port) {
      if (c < '0' || c > '9' || number > 65535) {
        number = 0;
        break;
      }
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) {
      *problem = "its port " + quotedExcerpt(std::string(port)) + " is no number from 1 to 65535";
      return false;
    }
    destination->port = number;
  }
  destination->host = std::string(host);
  return true;
}

std::string describeConfiguredEncryption() {
  return "encryption is turned off for it (CUPS_ENCRYPTION, or Encryption in client.conf, says Never)";
}

bool sameCredentials(cups_array_t* a, cups_array_t* b) {
  std::array<char, 1024> first{};
  std::array<char, 1024> second{};
  httpCredentialsString(a, first.data(), first.size());
  httpCredentialsString(b, second.data(), second.size());
  return first[0] != '\0' && std::strcmp(first.data(), second.data()) == 0;
}

std::string libcupsReason() {
  const char* message = cupsLastErrorString();
  return message && *message ? std::string(" (") + message + ")" : "";
}

// Why the credentials of an encrypted connection are not to be trusted, or "" when they are: what
// libcups's trust rules say, and on first use they are kept, so that credentials that change
// afterwards are told apart. libcups lets newer credentials valid for the name replace the kept ones;
// here a change is refused all the same, until the kept ones are removed.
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
  const http_trust_t trust = httpCredentialsGetTrust(credentials.get(), name.c_str());
  const std::string reason = libcupsReason();
  const bool changed = trusted && !sameCredentials(trusted.get(), credentials.get());
  switch (trust) {
    case HTTP_TRUST_OK:
      if (changed) return "its credentials changed since they were first trusted";
      if (!trusted && httpSaveCredentials(nullptr, credentials.get(), name.c_str()) != 0) {
        return "its credentials cannot be kept for trust on first use" + reason;
      }
      return "";
    case HTTP_TRUST_RENEWED:
      return "";  // the kept credentials had expired, and libcups keeps the renewed ones
    case HTTP_TRUST_EXPIRED:
      return "its credentials have expired" + reason;
    case HTTP_TRUST_CHANGED:
      return "its credentials changed since they were first trusted" + reason;
    case HTTP_TRUST_INVALID:
      if (changed) return "its credentials changed since they were first trusted" + reason;
      return "its credentials are not valid" + reason;
    default:
      return "its credentials cannot be checked" + reason;
  }
}

std::string refusal(const SpoolerDestination& resolved, const std::string& why) {
  return "refusing the spooler at " + spoolerName(resolved) + ": " + why +
         "; accounting identifiers go to a spooler on another machine only encrypted, to trusted credentials, "
         "so nothing was sent";
}

// The most passwords one run asks for: three tries, as a login gives.
constexpr int kMaxPasswordAsks = 3;

// The password given at the terminal, and the request that asked for it. The queue's PPD and its job
// go on connections of their own, and each is asked once: the job takes the answer given for the PPD.
// libcups asks again for the same request only when the spooler refused the answer, and then the
// terminal is asked again.
struct TerminalPassword {
  std::array<char, 256> answer{};
  std::string askedFor;  // method, resource and server of the request it was given for
  bool given = false;
  int asks = 0;
};

// Reads a line at the controlling terminal, without echo, into `answer`. False without a terminal.
bool readAtTheTerminal(const char* prompt, std::array<char, 256>& answer) {
  answer.fill('\0');
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  termios saved{};
  if (tcgetattr(tty, &saved) != 0) {
    close(tty);
    return false;
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  const std::string line = std::string(prompt ? prompt : "Password?") + " ";
  bool asked = write(tty, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
               tcsetattr(tty, TCSAFLUSH, &quiet) == 0;
  size_t length = 0;
  while (asked && length + 1 < answer.size()) {
    char c = 0;
    if (read(tty, &c, 1) != 1 || c == '\n' || c == '\r') break;
    answer[length++] = c;
  }
  tcsetattr(tty, TCSAFLUSH, &saved);
  if (write(tty, "\n", 1) != 1) asked = false;
  close(tty);
  return asked;
}

// libcups's password callback: the prompt (which names the user and the server) and the answer at the
// controlling terminal. No terminal, or no tries left: no answer, and libcups gives up the request.
const char* askAtTheTerminal(const char* prompt, http_t* http, const char* method, const char* resource, void*) {
  static TerminalPassword password;
  char host[256] = "";
  if (http) httpGetHostname(http, host, sizeof(host));
  std::string request = std::string(method ? method : "") + " " + (resource ? resource : "") + " " + host;
  if (password.given && request != password.askedFor) {
    password.askedFor = request;
    return password.answer.data();
  }
  if (password.asks >= kMaxPasswordAsks) return nullptr;
  ++password.asks;
  password.given = readAtTheTerminal(prompt, password.answer);
  password.askedFor = request;
  return password.given ? password.answer.data() : nullptr;
}

}  // namespace

std::optional<SpoolerDestination> parseDestination(std::string_view name, std::string_view server, std::string* error) {
  SpoolerDestination destination;
  std::string_view queue = name;
  std::string_view host;
  if (size_t at = name.rfind('@'); at != std::string_view::npos) {
    queue = name.substr(0, at);
    host = name.substr(at + 1);
    if (host.empty()) {
      *error = "--cups-queue " + quotedExcerpt(std::string(name)) + " names no server after \"@\"";
      return std::nullopt;
    }
    if (!server.empty()) {
      *error = "--cups-server and --cups-queue " + quotedExcerpt(std::string(name)) +
               " each name a server: give one of them";
      return std::nullopt;
    }
  }
  if (std::string problem = queueNameProblem(queue); !problem.empty()) {
    *error = "--cups-queue " + quotedExcerpt(std::string(queue)) + " cannot be a queue name: " + problem;
    return std::nullopt;
  }
  destination.queue = std::string(queue);
  std::string problem;
  if (!host.empty() && !parseServer(host, &destination, &problem)) {
    *error = "--cups-queue " + quotedExcerpt(std::string(name)) + " names no server one can reach: " + problem;
    return std::nullopt;
  }
  if (!server.empty() && !parseServer(server, &destination, &problem)) {
    *error = "--cups-server " + quotedExcerpt(std::string(server)) + " names no server one can reach: " + problem;
    return std::nullopt;
  }
  return destination;
}

SpoolerDestination resolvedDestination(const SpoolerDestination& destination) {
  SpoolerDestination resolved = destination;
  if (resolved.host.empty()) {
    // libcups's choice comes with its port: CUPS_SERVER=host:port sets both.
    resolved.host = cupsServer();
    if (resolved.port == 0) resolved.port = ippPort();
  }
  if (resolved.port == 0) resolved.port = isSocket(resolved.host) ? ippPort() : kIppPort;
  return resolved;
}

std::string spoolerName(const SpoolerDestination& resolved) {
  if (isSocket(resolved.host)) return resolved.host;
  const bool bracketed = resolved.host.find(':') != std::string::npos;
  return (bracketed ? "[" + resolved.host + "]" : resolved.host) + ":" + std::to_string(resolved.port);
}

std::string seconds(int count) { return std::to_string(count) + (count == 1 ? " second" : " seconds"); }

std::string unreachable(const SpoolerDestination& resolved, int timeoutSeconds) {
  const std::string where = "cannot reach the spooler at " + spoolerName(resolved);
  if (cupsLastError() == IPP_STATUS_ERROR_CUPS_PKI) {
    return "cannot make an encrypted connection to the spooler at " + spoolerName(resolved) + libcupsReason();
  }
  if (isSocket(resolved.host)) {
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
  Connection http(httpConnect2(resolved.host.c_str(), resolved.port, nullptr, AF_UNSPEC, configured, 1,
                               timeoutSeconds * 1000, nullptr));
  if (!http) {
    result.error = unreachable(resolved, timeoutSeconds);
    return result;
  }
  const bool local = isSocket(resolved.host) || httpAddrLocalhost(httpGetAddress(http.get()));
  if (carriesIdentifiers && !local) {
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
    if (std::string problem = trustProblem(http.get(), resolved.host); !problem.empty()) {
      result.error = refusal(resolved, problem);
      return result;
    }
  }
  result.http = std::move(http);
  return result;
}

void askPasswordsAtTheTerminal() { cupsSetPasswordCB2(askAtTheTerminal, nullptr); }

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
    return "the spooler at " + server_ + " refused " + what + ": HTTP " + std::to_string(status) + " " +
           httpStatus(status);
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
