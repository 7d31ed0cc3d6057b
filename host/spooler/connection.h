// The way to a CUPS spooler: which one a queue lives on (--cups-server, NAME@HOST, or libcups's own
// choice: CUPS_SERVER, client.conf, the local socket), the connection to it, and the rule that keeps
// the accounting identifiers safe on the way: to a spooler that is neither on a local socket nor on
// the loopback they go only encrypted, to credentials that libcups's trust rules accept.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Where a queue lives. An empty host is libcups's own choice: CUPS_SERVER, client.conf's ServerName,
// then the local socket; port 0 is libcups's port for that choice.
struct SpoolerDestination {
  std::string queue;
  std::string host;  // a host name, an address, or the path of a local socket
  int port = 0;
};

// The queue and its server from --cups-queue and --cups-server: "office", "office@print.example.com",
// "office@print.example.com:8631" or "office@[2001:db8::1]:631", as lp -d takes them; `server` is
// --cups-server's HOST[:PORT] or a socket's path, "" when not given. Nothing, with *error, when the
// name is no queue's, the server is malformed, or both name a server.
std::optional<SpoolerDestination> parseDestination(std::string_view name, std::string_view server, std::string* error);

// The host and port libcups's own choice fills in, for a destination that leaves them out.
SpoolerDestination resolvedDestination(const SpoolerDestination& destination);

// "print.example.com:631", or the socket's path: the spooler as messages name it.
std::string spoolerName(const SpoolerDestination& resolved);

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct Connected {
  Connection http;
  std::string error;  // set when http is not: why nothing was sent, naming the spooler
};

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Message = std::unique_ptr<ipp_t, IppDelete>;

// The spooler's side of the talk: where it is, and whether the last wait for it ran out. Every wait,
// to write or to read, is bounded: the time-out callback gives up at once and says that it did.
class Exchange {
 public:
  Exchange(http_t* http, std::string server, int timeoutSeconds);
  http_t* http() const { return http_; }

  // Why the spooler gave no answer (or none that could be read) to what: "the job", "the document".
  std::string noAnswer(const std::string& what) const;
  // Why the spooler took no more of what while it was sent.
  std::string brokeOff(const std::string& what) const;

 private:
  static int giveUp(http_t*, void* exchange);

  http_t* http_;
  std::string server_;
  int timeoutSeconds_;
  bool timedOut_ = false;
};

// Connects to the resolved destination. When `carriesIdentifiers` and the spooler is neither on a
// local socket nor on the loopback, the connection is encrypted whatever the client configuration
// says (a configuration that turns encryption off refuses it instead), and the spooler's credentials
// must be those libcups trusts: valid, not expired, and the same as when first used (trusted then and
// kept in libcups's store). Otherwise the connection is refused before anything is sent.
Connected connectSpooler(const SpoolerDestination& resolved, bool carriesIdentifiers, int timeoutSeconds);

// Why no connection could be made: no socket there, no such host, or nobody accepting in time.
std::string unreachable(const SpoolerDestination& resolved, int timeoutSeconds);

std::string seconds(int count);

// Authentication the spooler asks for is answered at the terminal, through libcups's password
// callback: never from the command line or the environment, never echoed. Without a terminal the
// request goes unanswered and the spooler's refusal is reported.
void askPasswordsAtTheTerminal();

}  // namespace host
