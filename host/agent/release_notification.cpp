#include "agent/release_notification.h"

#include "dialog/text_encoding.h"
#include "module_loading.h"

namespace host {
namespace {

using platform::driver::CFRef;

// The dialog's own texts, English where the bundle cannot be had: a notification is no reason to stop.
HostTexts textsAt(const std::string& path) {
  if (path.empty()) return HostTexts();
  CFRef<CFStringRef> pathString = cfStringFromUTF8(path);
  CFRef<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, pathString.get(), kCFURLPOSIXPathStyle, true));
  CFRef<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
  return bundle ? HostTexts(std::move(bundle)) : HostTexts();
}

}  // namespace

ReleaseNotifications::ReleaseNotifications(std::string modulePath, const std::string& textsBundlePath)
    : modulePath_(std::move(modulePath)), texts_(textsAt(textsBundlePath)) {}

ReleaseNotifications::~ReleaseNotifications() = default;

bool ReleaseNotifications::released(const std::string& shownJobName, const std::string& queue, std::string* error) {
  if (!open_ && unloadable_.empty()) {
    open_ = reinterpret_cast<NotifierModuleEntry>(
        loadModuleEntry(modulePath_, "the notification module", kNotifierModuleEntryName, &unloadable_));
  }
  if (!open_) {
    *error = unloadable_;
    return false;
  }
  if (!notifier_) notifier_.reset(open_(error));
  if (!notifier_) return false;
  return notifier_->show(texts_.text("Print job released"),
                         texts_.text("\u201C%1$@\u201D is printing on %2$@.", shownJobName, queue), error);
}

}  // namespace host
