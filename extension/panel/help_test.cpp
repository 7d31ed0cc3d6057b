// Opening the accounting page of a help bundle's book.
#include "panel/help.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/feedback.h"
#include "driver/ledger.h"
#include "driver/printing.h"
#include "testing/dialog_fixture.h"

namespace {

using platform::driver::UserFeedback;
using ::testing::IsEmpty;

// A bundle whose Info.plist carries helpBookEntry (a <key>/<value> pair, or nothing), and a registered
// book "Test Help" holding the accounting page with the anchor "accounting".
class HelpTest : public ::testing::Test {
 protected:
  // Taking the feedback here empties it, so the tests count only what they cause themselves.
  void SetUp() override {
    dir_.write("Book/Mac_topics/m_Accounting.htm", "<html><body><a name=\"accounting\">Accounting</a></body></html>\n");
    platform::driver::registerHelpBook("Test Help", dir_.path() + "/Book");
    platform::driver::takeFeedback();
  }
  void TearDown() override {
    for (CFBundleRef bundle : bundles_) CFRelease(bundle);
    platform::driver::unregisterAllHelpBooks();
    platform::driver::takeFeedback();
  }

  // Writes a minimal Info.plist with the given entry and creates a bundle from its directory. The
  // fixture owns the result and releases it in TearDown, so tests must not. A bundle that could
  // not be created is reported here, because DisplayHelp gives a null bundle the same error as one
  // without a book name.
  CFBundleRef bundleWith(const std::string& name, const std::string& helpBookEntry) {
    dir_.write(name + ".bundle/Contents/Info.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
               "<key>CFBundleIdentifier</key><string>com.platform.test." +
                   name + "</string>\n" + helpBookEntry + "\n</dict></plist>\n");
    CFStringRef path =
        CFStringCreateWithCString(NULL, (dir_.path() + "/" + name + ".bundle").c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(NULL, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate(NULL, url);
    CFRelease(url);
    CFRelease(path);
    EXPECT_NE(bundle, nullptr);
    if (bundle) bundles_.push_back(bundle);
    return bundle;
  }

  accounting_testing::TempDir dir_;
  std::vector<CFBundleRef> bundles_;
};

// name also becomes the bundle's directory and the suffix of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct NoBookCase {
  const char* name;
  const char* entry;
};
// GoogleTest finds this overload by argument lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const NoBookCase& c, std::ostream* os) { *os << c.name; }

// HelpTest is already a Test, so the parameter comes from WithParamInterface; TestWithParam would
// add a second Test base.
class HelpNoBookTest : public HelpTest, public ::testing::WithParamInterface<NoBookCase> {};

// The name is checked before DisplayHelp chooses between page and anchor, so both calls give the
// same error and the viewer is not reached.
TEST_P(HelpNoBookTest, BundleWithoutBookNameGivesParamErrAndOpensNothing) {
  CFBundleRef bundle = bundleWith(GetParam().name, GetParam().entry);
  EXPECT_EQ(DisplayHelp(bundle, kAccountingHelpPage, NULL), kAccountingNoHelpBookErr);
  EXPECT_EQ(DisplayHelp(bundle, kAccountingHelpPage, CFSTR("accounting")), kAccountingNoHelpBookErr);
  EXPECT_THAT(platform::driver::takeFeedback(), IsEmpty());
}

// NoKey and OtherCase find no value, since the key lookup is case-sensitive. Number and Array find
// one, but its type ID is not that of a string; the array is refused even though it holds the
// registered name.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpNoBookTest,
    ::testing::Values(NoBookCase{"NoKey", ""},
                      NoBookCase{"Number", "<key>CFBundleHelpBookName</key><integer>7</integer>"},
                      NoBookCase{"Array", "<key>CFBundleHelpBookName</key><array><string>Test Help</string></array>"},
                      NoBookCase{"OtherCase", "<key>cfbundlehelpbookname</key><string>Test Help</string>"}),
    [](const ::testing::TestParamInfo<NoBookCase>& info) { return std::string(info.param.name); });

TEST_F(HelpTest, NoBundleGivesParamErr) {
  EXPECT_EQ(DisplayHelp(NULL, kAccountingHelpPage, NULL), kAccountingNoHelpBookErr);
  EXPECT_THAT(platform::driver::takeFeedback(), IsEmpty());
}

// The snapshot is taken after the bundle exists, so the bundle's own references stay out of the
// difference. DisplayHelp has nothing to release, because a value from a Get function is not owned
// by the caller.
TEST_F(HelpTest, OpensThePageOfTheNamedBook) {
  CFBundleRef bundle = bundleWith("Named", "<key>CFBundleHelpBookName</key><string>Test Help</string>");
  auto before = platform::driver::readLedger();
  EXPECT_EQ(DisplayHelp(bundle, kAccountingHelpPage, NULL), noErr);
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Help);
  EXPECT_EQ(shown[0].header, "Test Help");
  EXPECT_EQ(shown[0].message, "Mac_topics/m_Accounting.htm");
  EXPECT_THAT(platform::driver::ledgerDifference(before, platform::driver::readLedger()), IsEmpty());
}

// The page is ignored when an anchor is given: a page that does not exist cannot make it fail.
TEST_F(HelpTest, WithAnAnchorOnlyTheAnchorLookupRuns) {
  CFBundleRef bundle = bundleWith("Anchor", "<key>CFBundleHelpBookName</key><string>Test Help</string>");
  EXPECT_EQ(DisplayHelp(bundle, CFSTR("no/such/page.htm"), CFSTR("accounting")), noErr);
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "#accounting");

  // The page exists here, but the missing anchor still decides the status; there is no falling
  // back to the page.
  EXPECT_EQ(DisplayHelp(bundle, kAccountingHelpPage, CFSTR("missing")), kAHAnchorNotFoundErr);
  EXPECT_THAT(platform::driver::takeFeedback(), IsEmpty());
}

// Both names are strings, so they pass DisplayHelp's checks and the viewer fails instead: first
// for a book nobody registered, then for a page absent from the registered book.
TEST_F(HelpTest, HelpViewerStatusPassesThrough) {
  CFBundleRef unregistered = bundleWith("Unregistered", "<key>CFBundleHelpBookName</key><string>Gone</string>");
  EXPECT_EQ(DisplayHelp(unregistered, kAccountingHelpPage, NULL), kAHBookNotFoundErr);
  CFBundleRef named = bundleWith("Pages", "<key>CFBundleHelpBookName</key><string>Test Help</string>");
  EXPECT_EQ(DisplayHelp(named, CFSTR("Mac_topics/other.htm"), NULL), kAHPageNotFoundErr);
  EXPECT_THAT(platform::driver::takeFeedback(), IsEmpty());
}

// The Print dialog's help bundle, as the Print button carries it, names the book with the accounting page.
TEST_F(HelpTest, PrintDialogHelpBundleOpensTheAccountingPage) {
  accounting_testing::PrintDialog dialog;
  EXPECT_EQ(DisplayHelp(dialog.helpBundle, kAccountingHelpPage, NULL), noErr);
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].header, accounting_testing::PrintDialog::kHelpBookName);
}

}  // namespace
