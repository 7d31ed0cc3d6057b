#include "dialog/texts.h"

#include <gtest/gtest.h>

#include "dialog/text_encoding.h"
#include "driver/languages.h"

namespace host {
namespace {

using platform::driver::CFRef;

HostTexts dialogTexts() {
  CFRef<CFStringRef> path = cfStringFromUTF8(HOST_RESOURCES_DIR "/PrintDialog.bundle");
  CFRef<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, path.get(), kCFURLPOSIXPathStyle, true));
  return HostTexts(CFRef<CFBundleRef>(CFBundleCreate(nullptr, url.get())));
}

// The agent's texts with two arguments, the job and the printer, each where its language puts it.
TEST(HostTexts, TwoArgumentsGoWhereEachLanguagePutsThem) {
  const struct {
    const char* language;
    std::string title;
    std::string body;
  } cases[] = {
      {"en", "Print \u201Creport.pdf\u201D on office", "\u201Creport.pdf\u201D is printing on office."},
      {"de", "\u201Ereport.pdf\u201C auf office drucken", "\u201Ereport.pdf\u201C wird auf office gedruckt."},
      {"fr", "Imprimer \u00AB\u00A0report.pdf\u00A0\u00BB sur office",
       "\u00AB\u00A0report.pdf\u00A0\u00BB s\u2019imprime sur office."},
  };
  for (const auto& c : cases) {
    platform::driver::preferLanguages(platform::driver::languagesNamedBy(c.language));
    HostTexts texts = dialogTexts();
    EXPECT_EQ(texts.text("Print \u201C%1$@\u201D on %2$@", "report.pdf", "office"), c.title) << c.language;
    EXPECT_EQ(texts.text("\u201C%1$@\u201D is printing on %2$@.", "report.pdf", "office"), c.body) << c.language;
  }
  platform::driver::preferEnvironmentLanguages();
  // An argument that holds a placeholder stays as it is.
  EXPECT_EQ(HostTexts().text("Print \u201C%1$@\u201D on %2$@", "%2$@", "office"), "Print \u201C%2$@\u201D on office");
}

}  // namespace
}  // namespace host
