#include "spooler/destination.h"

#include "output.h"

namespace host {
namespace {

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

}  // namespace

bool isSocketPath(const std::string& host) { return !host.empty() && host.front() == '/'; }

// The characters cupsd refuses in a queue name, which would also break the printer URI: blanks,
// control characters, / \ ? ' " and #; and at most 127 bytes.
std::string queueNameProblem(std::string_view name) {
  constexpr size_t kMaxQueueName = 127;
  if (name.empty()) return "it is empty";
  if (name.size() > kMaxQueueName) {
    return "it is " + std::to_string(name.size()) + " bytes long, and a queue name has at most " +
           std::to_string(kMaxQueueName);
  }
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte == '\t') return "it holds a blank";
    if (isControlCharacter(byte)) return "it holds a control character";
    if (c == '/' || c == '\\' || c == '?' || c == '\'' || c == '"' || c == '#') {
      return std::string("it holds ") + (c == '"' ? "'\"'" : "\"" + std::string(1, c) + "\"");
    }
  }
  return "";
}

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

}  // namespace host
