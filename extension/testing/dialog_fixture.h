// The host's Print dialog, for the extension's tests: the window with the user pane, a Print
// (default) button carrying a help bundle, a Cancel button, and a session with its tickets and the
// printer's PPD, made by the host's dialog model from files of the test's own.
//
// The tests call the entry points of the extension's objects linked into them, whose gContext and
// records they read; the copy of the bundle that the plug-in service loads has a gContext of its
// own. So the dialog comes from the host and the extension from the test, and the fixture loads none.
#pragma once

#include <memory>
#include <string>

#include "driver/printing.h"
#include "driver/toolkit.h"
#include "plugin/context.h"
#include "test_support/test_files.h"

namespace host {
class PrintDialog;
}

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
  Rect userPaneBounds = {40, 20, 418, 520};  // where the printing system puts the pane
  bool withHelpBundle = true;
};

// The host's dialog for the printer of the options, with the panel in front from the start. A dialog
// that comes out otherwise than the options ask (a help bundle it cannot use) throws.
class PrintDialog {
 public:
  explicit PrintDialog(const DialogOptions& options = DialogOptions());
  ~PrintDialog();
  PrintDialog(const PrintDialog&) = delete;
  PrintDialog& operator=(const PrintDialog&) = delete;

  // Each of these belongs to the host's dialog and goes with it.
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
  TempDir files_;  // the PPD and the help bundle, removed after the dialog is gone
  std::unique_ptr<host::PrintDialog> dialog_;
};

// The control of window with signature 'ORVa' and number id, or nullptr.
ControlRef accountingControl(WindowRef window, SInt32 id);

}  // namespace accounting_testing
