// The Print dialog's own texts (its buttons, its window's name, the desktop window's bar and title) in
// the language the user prefers: looked up in the strings tables of the dialog's texts bundle, so that the
// localization is chosen as it is for the extension's bundle, from --language or the environment.
#pragma once

#include <string>

#include "driver/cf_ref.h"

namespace host {

class HostTexts {
 public:
  // Without a bundle every text is its English key.
  HostTexts() = default;
  explicit HostTexts(platform::driver::CFRef<CFBundleRef> bundle) : bundle_(std::move(bundle)) {}

  // The text whose English is `english`, in the bundle's localization; the English itself when no table
  // has it. A key may hold "%@", which stands for `argument`.
  std::string text(const std::string& english, const std::string& argument = "") const;
  // The same for a key with two arguments, "%1$@" and "%2$@", so that a language may put them in its
  // own order.
  std::string text(const std::string& english, const std::string& first, const std::string& second) const;

 private:
  platform::driver::CFRef<CFBundleRef> bundle_;
};

}  // namespace host
