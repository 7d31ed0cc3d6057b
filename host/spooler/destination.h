// Where a CUPS queue lives, as the command line names it: the queue, and the spooler it is on
// (--cups-server, NAME@HOST, or libcups's own choice: CUPS_SERVER, client.conf, the local socket).
// Plain data, so that what names a queue needs nothing of the spooler's client library.
#pragma once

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

// Why a name cannot be a CUPS queue's ("it holds \"/\""), or "" when it can be one. Whether the queue
// exists only the spooler knows.
std::string queueNameProblem(std::string_view name);

// Whether the host names a local socket (a path) rather than a machine.
bool isSocketPath(const std::string& host);

}  // namespace host
