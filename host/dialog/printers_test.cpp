#include "dialog/printers.h"

#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// A printer as one line: its name, its PPD ("queue's" when it is fetched) and where its job goes.
std::string described(const Printer& printer) {
  std::string line = printer.name + " | " + printer.ppdPath.value_or("queue's") + " | ";
  if (!printer.destination) return line + "no queue";
  const SpoolerDestination& to = *printer.destination;
  return line + to.queue + (to.host.empty() ? "" : "@" + to.host) + (to.port ? ":" + std::to_string(to.port) : "");
}

// The printer popup for a command line and the spooler's queues: the command line's printer comes
// first, and its queue is never offered a second time under the spooler's name for it.
TEST(DialogPrinters, TheCommandLinesPrinterFirstAndEachQueueOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> queues;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"--ppd's printer, then every queue",
       {"--ppd", "/ppds/orvan.ppd"},
       {"kestrel", "office"},
       {"orvan | /ppds/orvan.ppd | no queue", "kestrel | queue's | kestrel", "office | queue's | office"}},
      {"the default PPD without a spooler", {}, {}, {"orvan | /examples/orvan.ppd | no queue"}},
      {"--cups-queue: the queue with its own PPD, not listed again",
       {"--cups-queue", "kestrel"},
       {"office", "kestrel", "lab"},
       {"kestrel | queue's | kestrel", "office | queue's | office", "lab | queue's | lab"}},
      {"--cups-queue spelled in another case is the same queue",
       {"--cups-queue", "Kestrel"},
       {"kestrel"},
       {"Kestrel | queue's | Kestrel"}},
      {"--cups-queue with --ppd: the PPD's printer, printing to the queue, which is not listed again",
       {"--cups-queue", "kestrel", "--ppd", "/ppds/orvan.ppd"},
       {"kestrel", "office"},
       {"orvan | /ppds/orvan.ppd | kestrel", "office | queue's | office"}},
      {"a queue of the same name on another spooler is another queue",
       {"--cups-queue", "kestrel@print.example.invalid:8631"},
       {"kestrel"},
       {"kestrel | queue's | kestrel@print.example.invalid:8631", "kestrel | queue's | kestrel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandLine line = parseCommandLine(c.args, "/build/Accounting.plugin", "/examples/orvan.ppd");
    ASSERT_TRUE(line.options) << line.error;
    std::vector<std::string> printers;
    for (const Printer& printer : dialogPrinters(commandLinePrinter(*line.options), c.queues))
      printers.push_back(described(printer));
    EXPECT_EQ(printers, c.expected);
  }
}

}  // namespace
}  // namespace host
