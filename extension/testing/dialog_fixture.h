// A Print dialog as the printing system sets it up, for the extension's tests: a window with the
// user pane, a Print (default) button carrying a help bundle, a Cancel button, and a session with
// its tickets and the printer's PPD.
#pragma once

#include <string>

#include "driver/printing.h"
#include "driver/toolkit.h"
#include "plugin/context.h"
#include "test_support/test_files.h"

namespace accounting_testing {

// The built Accounting.plugin, created in this process so that lookups by identifier find it.
CFBundleRef accountingBundle();

using platform::testing::TempDir;

// A small PPD whose *Manufacturer line is manufacturerLine (written as it stands, such as
// "*Manufacturer: \"Orvan\""); an empty line leaves the keyword out.
std::string writePPD(const TempDir& dir, const std::string& manufacturerLine);

struct DialogOptions {
  bool withPrintSettings = true;
  std::string manufacturerLine = "*Manufacturer: \"Orvan\"";
  Rect userPaneBounds = {40, 20, 418, 520};
  bool withHelpBundle = true;
};

class PrintDialog {
 public:
  explicit PrintDialog(const DialogOptions& options = DialogOptions());
  ~PrintDialog();
  PrintDialog(const PrintDialog&) = delete;
  PrintDialog& operator=(const PrintDialog&) = delete;

  WindowRef window = nullptr;
  ControlRef userPane = nullptr;
  ControlRef printButton = nullptr;
  ControlRef cancelButton = nullptr;
  PMTicketRef settingsTicket = 0;  // 0 when made without one
  PMTicketRef printerInfoTicket = 0;
  PMPrintSession session = nullptr;
  CFBundleRef helpBundle = nullptr;  // the bundle whose help book the panel opens
  static constexpr const char* kHelpBookName = "Printer Help";

 private:
  TempDir files_;
};

// The control of window with signature 'ORVa' and number id, or nullptr.
ControlRef accountingControl(WindowRef window, SInt32 id);

}  // namespace accounting_testing
