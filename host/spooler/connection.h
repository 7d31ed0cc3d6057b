// The way to a CUPS spooler: where a destination's spooler is, the connection to it, and the rule
// that keeps what the user entrusts to it safe on the way: to a spooler that is neither on a local
// socket nor on the loopback, the accounting identifiers and passwords go only encrypted, to
// credentials that are trusted (credentials.h). libcups stays behind this header: its types are
// named here, never defined.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "spooler/destination.h"
#include "spooler/password_source.h"

typedef struct _http_s http_t;
typedef struct _ipp_s ipp_t;

namespace host {

// How long the spooler is given to accept the connection, and then for each answer and each part of
// the document it takes.
inline constexpr int kSpoolerTimeoutSeconds = 30;

// The host and port libcups's own choice fills in, for a destination that leaves them out.
SpoolerDestination resolvedDestination(const SpoolerDestination& destination);

// "print.example.com:631", or the socket's path: the spooler as messages name it.
std::string spoolerName(const SpoolerDestination& resolved);

// The queue's printer-uri, "ipp://print.example.com:631/printers/office"; a queue on a local socket
// is named on localhost, as cupsd names it there.
std::string printerURI(const SpoolerDestination& resolved);

// The queue's resource on its spooler, "/printers/office", where its requests go.
std::string printerResource(const std::string& queue);

// A text the spooler or its client library wrote (a status message, a reason), as a message may hold
// it: quoted, so that it is one line and never reaches the terminal as a command.
std::string spoolerText(std::string_view text);

struct HttpClose {
  void operator()(http_t* http) const;
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct Connected {
  Connection http;
  std::string error;  // set when http is not: why nothing was sent, naming the spooler
};

struct IppDelete {
  void operator()(ipp_t* ipp) const;
};
using Message = std::unique_ptr<ipp_t, IppDelete>;

// The spooler's side of the talk: where it is, and whether the last wait for it ran out. Every wait,
// to write or to read, is bounded: the spooler is given timeoutSeconds of silence, and a wake-up that
// brings no answer (a TLS session ticket, a record without data) is no answer but no silence's end
// either. A whole deadline, when given, bounds the exchange however the spooler trickles.
class Exchange {
 public:
  Exchange(http_t* http, std::string server, int timeoutSeconds);
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  http_t* http() const { return http_; }
  int timeoutSeconds() const { return timeoutSeconds_; }

  // From now, the whole exchange ends after `seconds`, however often the spooler says something.
  void limitWhole(int seconds);
  // Whether the whole deadline has passed.
  bool pastWhole() const;
  // From now, the exchange also ends at the first wait after *stop turns true, which another thread
  // may set: the user stopped waiting for the spooler. *stop must outlive the exchange.
  void stopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
  int wholeSeconds() const { return wholeSeconds_; }

  // Why the spooler gave no answer (or none that could be read) to what: "the job", "the document".
  std::string noAnswer(const std::string& what) const;
  // Why the spooler took no more of what while it was sent.
  std::string brokeOff(const std::string& what) const;

 private:
  using Clock = std::chrono::steady_clock;
  static int keepWaiting(http_t*, void* exchange);

  http_t* http_;
  std::string server_;
  int timeoutSeconds_;
  int wholeSeconds_ = 0;
  std::optional<Clock::time_point> wholeDeadline_;
  std::optional<Clock::time_point> quietSince_;  // the silence the spooler keeps now, from when it began
  Clock::time_point lastWake_;
  bool timedOut_ = false;
  bool wholeTimedOut_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  bool stopped_ = false;
};

// Why an answer to what that libcups could not read as IPP was unreadable: cut short, no IPP at all
// (its content type named), or an IPP message libcups refuses (too large, malformed).
std::string unreadableAnswer(http_t* http, const std::string& server, const std::string& what);

// Connects to the resolved destination, to one of its addresses for the connection's whole life, so
// that libcups's reconnections stay with the peer judged here. When `carriesIdentifiers` and that
// peer is neither a local socket nor the loopback, the connection is encrypted whatever the client
// configuration says (a configuration that turns encryption off refuses it instead), and the
// spooler's credentials must pass credentialsProblem's rule (issued for the host named, in force, the
// same as when first trusted). Otherwise the connection is refused before anything is sent.
Connected connectSpooler(const SpoolerDestination& resolved, bool carriesIdentifiers, int timeoutSeconds);

// Why neither identifiers nor a password may go on this connection as it stands, or "" when they
// may: its peer now (not the name it was opened with) is a local socket or the loopback, or the
// connection is encrypted to credentials that are trusted for the name. Asked before each request.
std::string secretsProblem(http_t* http);

// The message for identifiers that were not sent, since `why` (secretsProblem's words).
std::string refusal(const SpoolerDestination& resolved, const std::string& why);

// For a spooler that answered 426 Upgrade Required: the connection goes over to TLS, as libcups does
// for its own requests. "" when it did; otherwise why not (the client configuration turns encryption
// off, or no encrypted connection could be made), naming the spooler.
std::string encryptAsAsked(http_t* http, const SpoolerDestination& resolved);

// Why no connection could be made: no socket there, no such host, a connection refused, no route, or
// nobody accepting in time. `failedAtOnce`: the connection failed before the time-out, so it was not
// the time-out that ended it.
std::string unreachable(const SpoolerDestination& resolved, int timeoutSeconds, bool failedAtOnce = false);

// Why the resolved destination cannot be used before anything is tried: a port outside 1..65535, as
// CUPS_SERVER or client.conf may name one (libcups would wrap it round to another port). "" when it can.
std::string destinationProblem(const SpoolerDestination& resolved);

// Whether an address is the loopback's: 127.0.0.0/8, ::1, or an IPv4 loopback mapped into IPv6.
bool isLoopbackAddress(const std::string& address);

std::string seconds(int count);

// While it lives, the authentication libcups's requests meet on this thread is answered from
// `source`: never from the command line or the environment. A password goes only where the
// identifiers would: to a local socket or the loopback, or encrypted to trusted credentials; to any
// other spooler it is withheld, and withheld() says why. Afterwards requests get no answer.
class PasswordPrompting {
 public:
  PasswordPrompting(PasswordSource& source, const SpoolerDestination& resolved);
  ~PasswordPrompting();
  PasswordPrompting(const PasswordPrompting&) = delete;
  PasswordPrompting& operator=(const PasswordPrompting&) = delete;

  // Why a password the spooler asked for was not given to it, or "".
  const std::string& withheld() const { return withheld_; }
  // Where the source asks, for a message: "at the terminal".
  std::string where() const { return source_.where(); }
  // Why the source gave no password when one was asked for (PasswordSource::unanswered), or "".
  std::string unanswered() const { return source_.unanswered(); }
  // Why the spooler's question for a password went without one: withheld(), or unanswered(); "".
  std::string passwordProblem() const { return withheld_.empty() ? source_.unanswered() : withheld_; }

 private:
  static const char* answer(const char* prompt, http_t* http, const char* method, const char* resource,
                            void* prompting);

  PasswordSource& source_;
  SpoolerDestination resolved_;
  std::string withheld_;
};

}  // namespace host
