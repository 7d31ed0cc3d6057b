#include "testing/dialog_fixture.h"

#include <sstream>
#include <stdexcept>

#include "dialog/print_dialog.h"

namespace accounting_testing {

CFBundleRef accountingBundle() {
  static CFBundleRef bundle = [] {
    CFStringRef path = CFStringCreateWithCString(nullptr, ACCOUNTING_BUNDLE_DIR, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef created = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(path);
    if (!created) throw std::runtime_error("cannot open the bundle at " ACCOUNTING_BUNDLE_DIR);
    return created;  // kept for the whole test run, as the printing system keeps a loaded bundle
  }();
  return bundle;
}

std::string writePPD(const TempDir& dir, const std::string& manufacturerLine) {
  std::string ppd =
      "*PPD-Adobe: \"4.3\"\n"
      "*FormatVersion: \"4.3\"\n"
      "*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n"
      "*PCFileName: \"TEST.PPD\"\n"
      "*Product: \"(Test Printer)\"\n"
      "*PSVersion: \"(3010) 0\"\n"
      "*ModelName: \"Test Printer\"\n"
      "*ShortNickName: \"Test Printer\"\n"
      "*NickName: \"Test Printer\"\n";
  if (!manufacturerLine.empty()) ppd += manufacturerLine + "\n";
  ppd +=
      "*OpenUI *PageSize: PickOne\n"
      "*DefaultPageSize: A4\n"
      "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
      "*CloseUI: *PageSize\n";
  return dir.write("printer.ppd", ppd);
}

PrintDialog::PrintDialog(const DialogOptions& options) {
  host::DialogSetup setup;
  setup.ppdPath = writePPD(files_, options.manufacturerLine);
  if (options.withPrintSettings) setup.printSettings = host::OwnedTicket(platform::driver::createTicket());
  if (options.withHelpBundle) {
    files_.write("Help.bundle/Contents/Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<plist version=\"1.0\"><dict>\n"
                 "<key>CFBundleIdentifier</key><string>com.platform.print.TestHelp</string>\n"
                 "<key>CFBundleHelpBookName</key><string>Printer Help</string>\n"
                 "<key>CFBundleHelpBookFolder</key><string>Help</string>\n"
                 "</dict></plist>\n");
    files_.write("Help.bundle/Contents/Resources/Help/Mac_topics/m_Accounting.htm",
                 "<html><body>Accounting</body></html>\n");
    setup.helpBundlePath = files_.path() + "/Help.bundle";
  }
  std::ostringstream warnings;
  dialog_ = std::make_unique<host::PrintDialog>(std::move(setup), warnings);
  if (!warnings.str().empty()) throw std::runtime_error("the test's Print dialog: " + warnings.str());
  // The pane is still empty: its bounds are only where the extension will build the panel.
  SetControlBounds(dialog_->userPane(), &options.userPaneBounds);
  dialog_->showPanel(true);

  window = dialog_->window();
  userPane = dialog_->userPane();
  printButton = dialog_->printButton();
  cancelButton = dialog_->cancelButton();
  settingsTicket = dialog_->printSettings().value_or(0);
  printerInfoTicket = dialog_->printerInfo().value_or(0);
  session = dialog_->session();
  helpBundle = dialog_->helpBundle();
}

PrintDialog::~PrintDialog() = default;

ControlRef accountingControl(WindowRef window, SInt32 id) {
  return platform::driver::findControl(window, kAccountingControlSignature, id);
}

}  // namespace accounting_testing
