// The PPD of a CUPS queue, fetched from its spooler: the printer that the dialog and the extension
// see when the job goes to that queue. The dialog's printer choices use the same fetch.
#pragma once

#include <string>
#include <vector>

#include "spooler/connection.h"

namespace host {

// A queue's PPD in a file of its own, removed when this goes. A raw queue has none: path empty, raw
// set. Failed: error says why (the spooler cannot be reached, has no such queue, or sends no PPD).
class QueuePPD {
 public:
  QueuePPD() = default;
  ~QueuePPD();
  QueuePPD(QueuePPD&& other) noexcept;
  QueuePPD& operator=(QueuePPD&& other) noexcept;
  QueuePPD(const QueuePPD&) = delete;
  QueuePPD& operator=(const QueuePPD&) = delete;

  const std::string& path() const { return path_; }
  bool raw() const { return raw_; }
  const std::string& error() const { return error_; }
  // Whether this is the queue's answer (its PPD, or that it is raw), not a failure or nothing asked yet.
  bool answered() const { return !path_.empty() || raw_; }
  // The job attributes the queue refuses every job without (printer-mandatory-job-attributes), as it
  // told them with its PPD.
  const std::vector<std::string>& mandatoryAttributes() const { return mandatory_; }
  void setMandatoryAttributes(std::vector<std::string> names) { mandatory_ = std::move(names); }
  // The connection the PPD came on, idle once the whole PPD was read, so that the job that follows can
  // go on it instead of opening one of its own; nullptr when there is none (taken, or a failed fetch).
  http_t* connection() const { return connection_.get(); }
  void keepConnection(Connection connection) { connection_ = std::move(connection); }

  static QueuePPD fetched(std::string path);
  static QueuePPD rawQueue();
  static QueuePPD failed(std::string error);

 private:
  std::string path_;
  bool raw_ = false;
  std::string error_;
  std::vector<std::string> mandatory_;
  Connection connection_;
};

// Asks the spooler for the queue (with the job attributes it makes mandatory) and its PPD, each wait
// bounded by timeoutSeconds. The fetch carries no
// identifiers, so any connection libcups's configuration allows will do; a spooler that asks for
// encryption (426) gets it, and one that asks who is printing gets the password `passwords` gives,
// where the rule of connection.h lets it go. A PPD larger than the platform takes is refused here.
// `stop`, when given, ends the fetch at its next wait for the spooler once it turns true (a window's
// fetch on a thread of its own, which the user stopped); it must outlive the fetch.
QueuePPD fetchQueuePPD(const SpoolerDestination& destination, int timeoutSeconds, PasswordSource& passwords,
                       const std::atomic<bool>* stop = nullptr);

}  // namespace host
