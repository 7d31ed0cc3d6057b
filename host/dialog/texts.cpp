#include "dialog/texts.h"

#include <utility>

#include "dialog/text_encoding.h"

namespace host {

using platform::driver::CFRef;

namespace {

// The bundle's text for the key, or the English itself.
std::string localized(const CFRef<CFBundleRef>& bundle, const std::string& english) {
  std::string found;
  if (bundle) {
    CFRef<CFStringRef> key = cfStringFromUTF8(english);
    CFRef<CFStringRef> text(CFBundleCopyLocalizedString(bundle.get(), key.get(), key.get(), nullptr));
    found = utf8FromCFString(text.get());
  }
  return found.empty() ? english : found;
}

}  // namespace

std::string HostTexts::text(const std::string& english, const std::string& argument) const {
  std::string found = localized(bundle_, english);
  // Only the first "%@" is the argument: a printer's name that holds one stays as it is.
  if (size_t at = found.find("%@"); at != std::string::npos) found.replace(at, 2, argument);
  return found;
}

std::string HostTexts::text(const std::string& english, const std::string& first, const std::string& second) const {
  std::string found = localized(bundle_, english);
  // Each placeholder once, found before either argument is put in, the later one replaced first: an
  // argument that holds a placeholder stays as it is.
  struct Placeholder {
    size_t at;
    const std::string* argument;
  };
  Placeholder one{found.find("%1$@"), &first};
  Placeholder two{found.find("%2$@"), &second};
  // npos is the largest: a missing placeholder sorts last and is passed over.
  if (one.at > two.at) std::swap(one, two);
  for (const Placeholder& placeholder : {two, one}) {
    if (placeholder.at != std::string::npos) found.replace(placeholder.at, 4, *placeholder.argument);
  }
  return found;
}

}  // namespace host
