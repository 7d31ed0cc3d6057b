// Conformance of Apple Help over registered books.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/feedback.h"
#include "driver/printing.h"
#include "platform/AppleHelp.h"
#include "test_support/test_files.h"

namespace {

using platform::driver::UserFeedback;

// A book "Printer Help" with two pages, registered for the test.
class HelpBook : public ::testing::Test {
 protected:
  // The two pages differ on purpose: one has a name in double quotes, the other an id in single
  // quotes. The file secret.htm really exists beside the book, so a path that climbs out is
  // refused for where it leads and not because nothing is there.
  void SetUp() override {
    dir.write("book/Mac_topics/m_Accounting.htm", "<html><body><a name=\"codes\">Codes</a></body></html>\n");
    dir.write("book/index.html", "<html><body><h1 id='top'>Help</h1></body></html>\n");
    dir.write("secret.htm", "<html>outside the book</html>\n");
    platform::driver::registerHelpBook("Printer Help", dir.file("book"));
    // Drops whatever was recorded earlier, so the counts in each test start from zero.
    platform::driver::takeFeedback();
  }
  void TearDown() override {
    platform::driver::unregisterAllHelpBooks();
    platform::driver::takeFeedback();
  }

  // Googletest builds a new fixture for each test, and the member is still alive while TearDown
  // runs.
  platform::testing::TempDir dir;
};

TEST_F(HelpBook, GotoPageOpensAnExistingPageAndShowsIt) {
  EXPECT_EQ(AHGotoPage(CFSTR("Printer Help"), CFSTR("Mac_topics/m_Accounting.htm"), nullptr), noErr);
  const auto shown = platform::driver::takeFeedback();
  // ASSERT and not EXPECT, because indexing shown[0] in an empty list would be undefined.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Help);
  EXPECT_EQ(shown[0].header, "Printer Help");
  EXPECT_EQ(shown[0].message, "Mac_topics/m_Accounting.htm");
}

TEST_F(HelpBook, GotoPageErrorsOpenNothing) {
  // Each row breaks one thing. Book names are matched exactly, so the lower-case "printer help" is
  // an unknown book.
  struct Case {
    CFStringRef book;
    CFStringRef page;
    OSStatus expected;
  } cases[] = {
      {CFSTR("Other Help"), CFSTR("Mac_topics/m_Accounting.htm"), kAHBookNotFoundErr},
      {CFSTR("printer help"), CFSTR("Mac_topics/m_Accounting.htm"), kAHBookNotFoundErr},
      {CFSTR("Printer Help"), CFSTR("Mac_topics/missing.htm"), kAHPageNotFoundErr},
      {CFSTR("Printer Help"), CFSTR("Mac_topics"), kAHPageNotFoundErr},  // a folder is no page
      {CFSTR("Printer Help"), CFSTR("../secret.htm"), kAHPageNotFoundErr},
      {CFSTR("Printer Help"), CFSTR("Mac_topics/../../secret.htm"), kAHPageNotFoundErr},
      {CFSTR("Printer Help"), CFSTR(""), kAHPageNotFoundErr},
      {nullptr, CFSTR("index.html"), paramErr},
      {CFSTR("Printer Help"), nullptr, paramErr},
  };
  for (const Case& c : cases) EXPECT_EQ(AHGotoPage(c.book, c.page, nullptr), c.expected);
  // An absolute path that happens to name the page is still outside what a book path may say.
  CFStringRef absolute = CFStringCreateWithCString(nullptr, dir.file("book/index.html").c_str(), kCFStringEncodingUTF8);
  // The page exists and lies inside the book, so only the refusal of absolute paths can give this
  // error.
  EXPECT_EQ(AHGotoPage(CFSTR("Printer Help"), absolute, nullptr), kAHPageNotFoundErr);
  CFRelease(absolute);
  // Checked once at the end, this covers the rows of the table and the absolute path together.
  EXPECT_TRUE(platform::driver::takeFeedback().empty());
}

TEST_F(HelpBook, SymbolicLinkOutOfTheBookIsNoPage) {
  // The name link.htm has nothing suspicious in it. The refusal depends on resolving the link
  // first and then comparing the real path with the book's folder.
  std::filesystem::create_symlink(dir.file("secret.htm"), dir.file("book/link.htm"));
  EXPECT_EQ(AHGotoPage(CFSTR("Printer Help"), CFSTR("link.htm"), nullptr), kAHPageNotFoundErr);
}

TEST_F(HelpBook, GotoPageWithAnAnchorNeedsItOnThatPage) {
  EXPECT_EQ(AHGotoPage(CFSTR("Printer Help"), CFSTR("Mac_topics/m_Accounting.htm"), CFSTR("codes")), noErr);
  // The page is found here, so the error comes from the anchor search: "codes" stands only on the
  // other page.
  EXPECT_EQ(AHGotoPage(CFSTR("Printer Help"), CFSTR("index.html"), CFSTR("codes")), kAHAnchorNotFoundErr);
  const auto shown = platform::driver::takeFeedback();
  // Two calls but one record, which shows that the failed call left none.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "Mac_topics/m_Accounting.htm#codes");
}

TEST_F(HelpBook, LookupAnchorFindsANameOrIdOnAnyPage) {
  EXPECT_EQ(AHLookupAnchor(CFSTR("Printer Help"), CFSTR("codes")), noErr);
  EXPECT_EQ(AHLookupAnchor(CFSTR("Printer Help"), CFSTR("top")), noErr);
  const auto shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Help);
  EXPECT_EQ(shown[0].header, "Printer Help");
  // A lookup reports only "#" and the anchor, without the page it was found on, unlike AHGotoPage.
  EXPECT_EQ(shown[0].message, "#codes");
  EXPECT_EQ(shown[1].message, "#top");
}

TEST_F(HelpBook, LookupAnchorErrorsOpenNothing) {
  EXPECT_EQ(AHLookupAnchor(CFSTR("Printer Help"), CFSTR("nowhere")), kAHAnchorNotFoundErr);
  EXPECT_EQ(AHLookupAnchor(CFSTR("Printer Help"), CFSTR("Codes")), kAHAnchorNotFoundErr);  // case matters
  // An empty name is turned away before the search, where it would otherwise match an empty
  // attribute such as id="".
  EXPECT_EQ(AHLookupAnchor(CFSTR("Printer Help"), CFSTR("")), kAHAnchorNotFoundErr);
  EXPECT_EQ(AHLookupAnchor(CFSTR("Other Help"), CFSTR("codes")), kAHBookNotFoundErr);
  EXPECT_EQ(AHLookupAnchor(CFSTR("Printer Help"), nullptr), paramErr);
  EXPECT_EQ(AHLookupAnchor(nullptr, CFSTR("codes")), paramErr);
  EXPECT_TRUE(platform::driver::takeFeedback().empty());
}

TEST_F(HelpBook, LookupSurvivesALinkLoopInTheBook) {
  // The link points back at a folder that contains it, so following it would give
  // Mac_topics/loop/Mac_topics/loop and so on.
  std::filesystem::create_directory_symlink(dir.file("book"), dir.file("book/Mac_topics/loop"));
  // The failing lookup matters most: it has to walk the whole tree, while a successful one may
  // return before it meets the link.
  EXPECT_EQ(AHLookupAnchor(CFSTR("Printer Help"), CFSTR("nowhere")), kAHAnchorNotFoundErr);
  EXPECT_EQ(AHLookupAnchor(CFSTR("Printer Help"), CFSTR("codes")), noErr);
}

TEST_F(HelpBook, UnregisteredBooksAreGone) {
  platform::driver::unregisterAllHelpBooks();
  // index.html is still on disk, so the error can only come from the missing registration.
  EXPECT_EQ(AHGotoPage(CFSTR("Printer Help"), CFSTR("index.html"), nullptr), kAHBookNotFoundErr);
}

// A page larger than any help page (4 MB) is not read for its anchors, wherever the anchor stands.
TEST_F(HelpBook, AnchorsOfAPageLargerThanAnyHelpPageAreNotSearched) {
  // The 25 bytes of the anchor plus 4,194,304 spaces put the page just over 4 MB. With the anchor
  // at the very start, reading only the first part of the file would find it and fail the test.
  dir.write("book/huge.html", "<a name=\"early\">Early</a>" + std::string(4 << 20, ' '));
  EXPECT_EQ(AHGotoPage(CFSTR("Printer Help"), CFSTR("huge.html"), CFSTR("early")), kAHAnchorNotFoundErr);
  EXPECT_EQ(AHLookupAnchor(CFSTR("Printer Help"), CFSTR("early")), kAHAnchorNotFoundErr);
  EXPECT_TRUE(platform::driver::takeFeedback().empty());
}

}  // namespace
