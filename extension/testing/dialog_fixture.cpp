#include "testing/dialog_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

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
  window = platform::driver::makeWindow("Print", Rect{0, 0, 480, 560});
  CreateUserPaneControl(window, &options.userPaneBounds, 0, &userPane);
  Rect printBounds = {440, 460, 460, 540};
  CFStringRef printTitle = CFSTR("Print");
  CreatePushButtonControl(window, &printBounds, printTitle, &printButton);
  SetWindowDefaultButton(window, printButton);
  Rect cancelBounds = {440, 370, 460, 450};
  CreatePushButtonControl(window, &cancelBounds, CFSTR("Cancel"), &cancelButton);
  SetWindowCancelButton(window, cancelButton);

  if (options.withHelpBundle) {
    files_.write("Help.bundle/Contents/Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<plist version=\"1.0\"><dict>\n"
                 "<key>CFBundleIdentifier</key><string>com.platform.print.TestHelp</string>\n"
                 "<key>CFBundleHelpBookName</key><string>Printer Help</string>\n"
                 "</dict></plist>\n");
    files_.write("Help.bundle/Contents/Resources/Help/Mac_topics/m_Accounting.htm",
                 "<html><body>Accounting</body></html>\n");
    platform::driver::registerHelpBook(kHelpBookName, files_.path() + "/Help.bundle/Contents/Resources/Help");
    CFStringRef path =
        CFStringCreateWithCString(nullptr, (files_.path() + "/Help.bundle").c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    helpBundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(path);
    SetControlProperty(printButton, kHelpBundlePropertyCreator, kHelpBundlePropertyTag, sizeof(helpBundle),
                       &helpBundle);
  }

  if (options.withPrintSettings) settingsTicket = platform::driver::createTicket();
  printerInfoTicket = platform::driver::createPrinterInfoTicket(writePPD(files_, options.manufacturerLine));
  session = platform::driver::createSession(
      options.withPrintSettings ? std::optional<PMTicketRef>(settingsTicket) : std::nullopt, printerInfoTicket);
}

PrintDialog::~PrintDialog() {
  platform::driver::disposeSession(session);
  if (settingsTicket) platform::driver::disposeTicket(settingsTicket);
  platform::driver::disposeTicket(printerInfoTicket);
  DisposeWindow(window);
  if (helpBundle) CFRelease(helpBundle);
  platform::driver::unregisterAllHelpBooks();
}

ControlRef accountingControl(WindowRef window, SInt32 id) {
  return platform::driver::findControl(window, kAccountingControlSignature, id);
}

}  // namespace accounting_testing
