#include "dialog/texts.h"

#include "dialog/text_encoding.h"

namespace host {

using platform::driver::CFRef;

std::string HostTexts::text(const std::string& english, const std::string& argument) const {
  std::string found;
  if (bundle_) {
    CFRef<CFStringRef> key = cfStringFromUTF8(english);
    CFRef<CFStringRef> localized(CFBundleCopyLocalizedString(bundle_.get(), key.get(), key.get(), nullptr));
    found = utf8FromCFString(localized.get());
  }
  if (found.empty()) found = english;
  // Only the first "%@" is the argument: a printer's name that holds one stays as it is.
  if (size_t at = found.find("%@"); at != std::string::npos) found.replace(at, 2, argument);
  return found;
}

}  // namespace host
