#include "dialog/printers.h"

#include "command_line.h"
#include "driver/cf_ref.h"
#include "driver/languages.h"
#include "platform/CoreFoundation.h"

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
    std::vector<SpoolerQueue> queues;
    for (const std::string& queue : c.queues) queues.push_back({queue, ""});
    std::vector<std::string> printers;
    for (const Printer& printer : dialogPrinters(commandLinePrinter(*line.options), queues))
      printers.push_back(described(printer));
    EXPECT_EQ(printers, c.expected);
  }
}

// The dialog's own texts from the bundle beside the program, in `language`.
HostTexts textsIn(const std::string& language) {
  platform::driver::preferLanguages({language});
  platform::driver::CFRef<CFStringRef> path(
      CFStringCreateWithCString(nullptr, HOST_RESOURCES_DIR "/PrintDialog.bundle", kCFStringEncodingUTF8));
  platform::driver::CFRef<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, path.get(), kCFURLPOSIXPathStyle, true));
  return HostTexts(platform::driver::CFRef<CFBundleRef>(CFBundleCreate(nullptr, url.get())));
}

// The popup tells the sample printer of a PPD file from a queue of the same name, and queues of the
// same name on two spoolers from each other, in the user's language; what the spooler says of a
// queue's place reaches the popup as one short line.
TEST(DialogPrinters, LabelsTellPrintersOfOneNameApart) {
  struct Case {
    const char* language;
    Printer printer;
    std::string expected;
  };
  const SpoolerDestination remote{"orvan", "print.example.com", 631};
  const SpoolerDestination local{"orvan", "/run/cups/cups.sock", 0};
  const SpoolerDestination loopback{"orvan", "127.0.0.1", 8631};
  const std::string longPlace(200, 'x');
  const Case cases[] = {
      {"en", {"orvan", "/examples/orvan.ppd", std::nullopt, ""}, "orvan (PPD file)"},
      {"de", {"orvan", "/examples/orvan.ppd", std::nullopt, ""}, "orvan (PPD-Datei)"},
      {"fr", {"orvan", "/examples/orvan.ppd", std::nullopt, ""}, "orvan (fichier PPD)"},
      {"en", {"orvan", std::nullopt, remote, "Room 2"}, "orvan \u2014 Room 2 (print.example.com:631)"},
      {"en", {"orvan", std::nullopt, remote, ""}, "orvan (print.example.com:631)"},
      {"en", {"orvan", std::nullopt, local, "Room 2"}, "orvan \u2014 Room 2 (this computer)"},
      {"de", {"orvan", std::nullopt, local, ""}, "orvan (dieser Computer)"},
      {"fr", {"orvan", std::nullopt, loopback, ""}, "orvan (cet ordinateur)"},
      // A PPD of a file printing to a queue is that queue's printer.
      {"en", {"orvan", "/examples/orvan.ppd", remote, ""}, "orvan (print.example.com:631)"},
      {"en",
       {"orvan", std::nullopt, remote, "  Room\t2\n\x1b[31m  east "},
       "orvan \u2014 Room 2 [31m east (print.example.com:631)"},
      {"en",
       {"orvan", std::nullopt, remote, "Raum \xff\xc3"},
       "orvan \u2014 Raum \uFFFD\uFFFD (print.example.com:631)"},
      {"en",
       {"orvan", std::nullopt, remote, "B\u00fcro \u00e9tage"},
       "orvan \u2014 B\u00fcro \u00e9tage (print.example.com:631)"},
      {"en",
       {"orvan", std::nullopt, remote, longPlace},
       "orvan \u2014 " + longPlace.substr(0, 48) + "\u2026 (print.example.com:631)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + c.expected);
    EXPECT_EQ(printerLabel(c.printer, textsIn(c.language)), c.expected);
  }
  platform::driver::preferEnvironmentLanguages();
}

}  // namespace
}  // namespace host
