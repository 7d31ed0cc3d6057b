// For the spooler's tests: a spooler on a unix socket that answers as the test tells it, and the IPP
// answers it gives. A real cupsd cannot be made to fall silent, break off, or send what no spooler
// should; this one can.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host::testing {

// The first request of each connection gets `first`, any later one `later`, and a GET, when `toGet`
// is given, gets that on whichever connection it comes (libcups may open a new one to answer a
// question for a password). An empty answer is silence; an answer is sent, and then the connection is
// closed when `close` says so. `hangUp` closes it as soon as the request's header is in, while the
// client is still sending its body. `trickle` sends the answer a few bytes at a time, each after a
// pause, as a spooler that holds the client back with answers each in time. Every request's header is
// kept, for the test to read. On a socket's path, or on the loopback at a port of its own (port()).
class FakeSpooler {
 public:
  struct Answer {
    std::string bytes;  // empty: say nothing
    bool close = false;
    bool hangUp = false;
    std::chrono::milliseconds trickle{0};  // 0: all at once; else kTrickleBytes after each such pause
  };
  static constexpr size_t kTrickleBytes = 2;

  FakeSpooler(const std::string& path, Answer first, Answer later, std::optional<Answer> toGet = {})
      : first_(first), later_(later), toGet_(toGet) {
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    bool listening =
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(listener_, 4) == 0;
    EXPECT_TRUE(listening) << path;
    thread_ = std::thread([this] { serve(); });
  }
  // On 127.0.0.1, at a port the system gives.
  FakeSpooler(Answer first, Answer later, std::optional<Answer> toGet = {})
      : first_(first), later_(later), toGet_(toGet) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bool listening = bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                     listen(listener_, 4) == 0 &&
                     getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    EXPECT_TRUE(listening) << "127.0.0.1";
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  int port() const { return port_; }
  ~FakeSpooler() {
    stop_ = true;
    thread_.join();
    for (int connection : connections_) close(connection);
    close(listener_);
  }

  // How many connections the spooler has taken so far.
  int accepted() const { return accepted_; }

  // The headers of the requests so far, in the order they came.
  std::vector<std::string> headers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return headers_;
  }

 private:
  // Reads one request: its header, then a body of Content-Length bytes or chunks up to the last one; a
  // request with neither (a GET, an OPTIONS) ends with its header. False when the client went away.
  // With `headerOnly`, the body is left unread.
  bool readRequest(int connection, bool headerOnly) {
    std::string data;
    char buffer[4096];
    auto complete = [&data, headerOnly] {
      size_t header = data.find("\r\n\r\n");
      if (header == std::string::npos) return false;
      if (headerOnly) return true;
      if (size_t length = data.find("Content-Length: "); length != std::string::npos && length < header) {
        return data.size() >= header + 4 + std::stoul(data.substr(length + 16));
      }
      if (size_t chunked = data.find("chunked"); chunked == std::string::npos || chunked > header) return true;
      return data.find("\r\n0\r\n\r\n", header) != std::string::npos;
    };
    while (!complete()) {
      pollfd wait{connection, POLLIN, 0};
      if (poll(&wait, 1, 5000) <= 0) return false;
      ssize_t count = read(connection, buffer, sizeof(buffer));
      if (count <= 0) return false;
      data.append(buffer, static_cast<size_t>(count));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    headers_.push_back(data.substr(0, data.find("\r\n\r\n")));
    return true;
  }

  // A client that stops reading and goes (as at a PPD too large) must not end the test's process.
  bool sendAnswer(int connection, const Answer& answer) {
    const size_t step = answer.trickle.count() > 0 ? kTrickleBytes : answer.bytes.size();
    for (size_t at = 0; at < answer.bytes.size() && !stop_; at += step) {
      if (at > 0) std::this_thread::sleep_for(answer.trickle);
      const size_t size = std::min(step, answer.bytes.size() - at);
      if (send(connection, answer.bytes.data() + at, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return false;
    }
    return !stop_;
  }

  void serve() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 50) <= 0) continue;
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      ++accepted_;
      bool open = true;
      for (bool first = true; open && !stop_; first = false) {
        const Answer* answer = first ? &first_ : &later_;
        if (!readRequest(connection, answer->hangUp)) break;
        if (toGet_ && headers().back().rfind("GET ", 0) == 0) answer = &*toGet_;
        if (answer->hangUp) {
          open = false;
          break;
        }
        if (!answer->bytes.empty() && !sendAnswer(connection, *answer)) break;
        open = !answer->close;
        if (answer->bytes.empty()) break;  // silent: the connection stays open, unanswered
      }
      if (open) {
        connections_.push_back(connection);
      } else {
        close(connection);
      }
    }
  }

  Answer first_;
  Answer later_;
  std::optional<Answer> toGet_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> connections_;
  mutable std::mutex mutex_;
  std::vector<std::string> headers_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// An IPP answer over HTTP: its status code, the charset and language every answer has, the
// status-message when given, and a job-id in a job group when given.
inline std::string ippAnswer(int status, const std::string& statusMessage = "", std::optional<int> jobID = {}) {
  std::string body = {2, 0, static_cast<char>(status >> 8), static_cast<char>(status & 0xFF), 0, 0, 0, 1, 1};
  auto attribute = [&body](char tag, const std::string& name, const std::string& value) {
    body += tag;
    body += static_cast<char>(name.size() >> 8);
    body += static_cast<char>(name.size() & 0xFF);
    body += name;
    body += static_cast<char>(value.size() >> 8);
    body += static_cast<char>(value.size() & 0xFF);
    body += value;
  };
  attribute(0x47, "attributes-charset", "utf-8");
  attribute(0x48, "attributes-natural-language", "en");
  if (!statusMessage.empty()) attribute(0x41, "status-message", statusMessage);
  if (jobID) {
    body += '\x02';
    const std::string id = {static_cast<char>(*jobID >> 24), static_cast<char>(*jobID >> 16),
                            static_cast<char>(*jobID >> 8), static_cast<char>(*jobID)};
    attribute(0x21, "job-id", id);
  }
  body += '\x03';
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// An IPP answer to Create-Job that took it as job 7.
inline std::string jobCreated() { return ippAnswer(0, "", 7); }

}  // namespace host::testing
