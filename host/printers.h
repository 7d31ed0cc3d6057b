// The printers a Print dialog offers: the one the command line names, and the queues of the CUPS
// spooler that libcups finds.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct Printer {
  std::string name;                  // as the printer popup shows it
  std::string ppdPath;               // its PPD, for the printer-info ticket
  std::optional<std::string> queue;  // a spooler's queue: the PPD comes from the spooler, the job goes there
};

// The queues of the spooler (CUPS_SERVER, else the local one), in its order; none when no spooler
// answers.
std::vector<std::string> spoolerQueues();

// The queue's PPD as the spooler gives it, in a temporary file that PPDFile removes; nothing, with
// the reason in *error, when the spooler has none for it.
class PPDFile {
 public:
  static std::optional<PPDFile> fetch(const std::string& queue, std::string* error);
  ~PPDFile();
  PPDFile(PPDFile&& other) noexcept;
  PPDFile& operator=(PPDFile&&) = delete;
  PPDFile(const PPDFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  explicit PPDFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace host
