#include "dialog/print_dialog.h"

#include <filesystem>

#include "dialog/text_encoding.h"
#include "output.h"
#include "platform/Platform.h"

namespace host {

using platform::driver::CFRef;

namespace {

constexpr OSType kHelpBundlePropertyCreator = 'OPDE';
constexpr OSType kHelpBundlePropertyTag = 'MBND';

// The bundle at a directory's path; NULL when there is none there.
CFRef<CFBundleRef> bundleAt(const std::string& path) {
  CFRef<CFStringRef> pathString = cfStringFromUTF8(path);
  CFRef<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, pathString.get(), kCFURLPOSIXPathStyle, true));
  return CFRef<CFBundleRef>(CFBundleCreate(nullptr, url.get()));
}

}  // namespace

PrintDialog::PrintDialog(DialogSetup setup, std::ostream& warnings)
    : ppdPath_(setup.ppdPath), printSettings_(std::move(setup.printSettings)) {
  attachTexts(setup.textsBundlePath, warnings);
  window_ = platform::driver::makeWindow(texts_.text("Print"), kWindowBounds);
  CreateUserPaneControl(window_, &kUserPaneBounds, 0, &userPane_);
  CFRef<CFStringRef> print = cfStringFromUTF8(texts_.text("Print"));
  CreatePushButtonControl(window_, &kPrintButtonBounds, print.get(), &printButton_);
  SetWindowDefaultButton(window_, printButton_);
  CFRef<CFStringRef> cancel = cfStringFromUTF8(texts_.text("Cancel"));
  CreatePushButtonControl(window_, &kCancelButtonBounds, cancel.get(), &cancelButton_);
  SetWindowCancelButton(window_, cancelButton_);
  // The panel stays at the back until the printing system brings it to the front.
  HideControl(userPane_);
  ShowWindow(window_);

  attachHelpBundle(setup.helpBundlePath, warnings);

  printerInfo_ = OwnedTicket(platform::driver::createPrinterInfoTicket(setup.ppdPath));
  session_ = platform::driver::createSession(printSettings_.get(), printerInfo_.get());
}

PrintDialog::~PrintDialog() {
  if (session_) platform::driver::disposeSession(session_);
  printSettings_.reset();
  printerInfo_.reset();
  if (window_) {
    // The dialog's port stops being current with it, so nothing draws into a port that is gone.
    GrafPtr current = nullptr;
    GetPort(&current);
    if (current == GetWindowPort(window_)) SetPort(nullptr);
    DisposeWindow(window_);
  }
  helpBundle_.reset();
  if (helpBookRegistered_) platform::driver::unregisterAllHelpBooks();
}

std::optional<std::string> PrintDialog::printerMaker() const {
  if (!printerInfo_.get()) return std::nullopt;
  PPDRef ppd = nullptr;
  PPDOpenRecord record{};
  if (ppdOpenCompiledPPDFromTicket(*printerInfo_.get(), &ppd, &record) != noErr) return std::nullopt;
  static const unsigned char kManufacturerKeyword[] =
      "\x0c"
      "Manufacturer";
  std::string maker;
  Str255 value{};
  SInt16 index = ppdGetMainIndex(ppd, kManufacturerKeyword);
  if (index != kPPDKeywordNotFound && ppdGetInvocationString(ppd, index, 0, value, sizeof(value)) == noErr) {
    maker.assign(reinterpret_cast<const char*>(value + 1), value[0]);
  }
  ppdCloseCompiledPPDFromTicket(ppd, &record);
  return maker;
}

void PrintDialog::showPanel(bool inFront) {
  if (inFront) {
    ShowControl(userPane_);
  } else {
    HideControl(userPane_);
  }
}

void PrintDialog::attachTexts(const std::string& path, std::ostream& warnings) {
  if (path.empty()) return;
  CFRef<CFBundleRef> bundle = bundleAt(path);
  if (!bundle) {
    tellWarning(warnings, "no texts bundle at " + path + "; the dialog's own texts stay English");
    return;
  }
  texts_ = HostTexts(std::move(bundle));
}

void PrintDialog::attachHelpBundle(const std::string& path, std::ostream& warnings) {
  if (path.empty()) return;
  helpBundle_ = bundleAt(path);
  if (!helpBundle_) {
    tellWarning(warnings, "no help bundle at " + path + "; the Print button carries none");
    return;
  }
  std::string book = utf8FromCFString(
      static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(helpBundle_.get(), CFSTR("CFBundleHelpBookName"))));
  std::string folder = utf8FromCFString(static_cast<CFStringRef>(
      CFBundleGetValueForInfoDictionaryKey(helpBundle_.get(), CFSTR("CFBundleHelpBookFolder"))));
  if (book.empty() || folder.empty()) {
    tellWarning(warnings,
                "the help bundle " + path + " names no help book (CFBundleHelpBookName, CFBundleHelpBookFolder)");
  } else {
    // The book's folder in the help bundle's localization, as its other resources are found.
    CFRef<CFStringRef> folderName = cfStringFromUTF8(folder);
    CFRef<CFURLRef> localized(CFBundleCopyResourceURL(helpBundle_.get(), folderName.get(), nullptr, nullptr));
    std::string localizedPath;
    if (localized) {
      CFRef<CFStringRef> localizedString(CFURLCopyFileSystemPath(localized.get(), kCFURLPOSIXPathStyle));
      localizedPath = utf8FromCFString(localizedString.get());
    }
    helpBookFolder_ = localizedPath.empty() ? (std::filesystem::path(path) / "Contents" / "Resources" / folder).string()
                                            : localizedPath;
    platform::driver::registerHelpBook(book, helpBookFolder_);
    helpBookRegistered_ = true;
  }
  // The property holds the bundle reference itself; the bundle is kept alive by helpBundle_.
  CFBundleRef bundle = helpBundle_.get();
  SetControlProperty(printButton_, kHelpBundlePropertyCreator, kHelpBundlePropertyTag, sizeof(bundle), &bundle);
}

}  // namespace host
