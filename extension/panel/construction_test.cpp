/*
 * Runs Open against a simulated Print dialog and checks where the panel lands, what its controls
 * hold, which handlers are in place and that everything acquired is given back. Nibs are composed
 * as property list text by small helpers and put into throwaway bundles. A fixture test calls
 * start, changes the context or its bundle, and only then calls Open, because Open reads both
 * while it builds. TearDown closes and terminates the extension while the dialog still exists,
 * then compares the ledger with the snapshot from SetUp.
 */
#include "panel/construction.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/feedback.h"
#include "driver/ledger.h"
#include "driver/toolkit.h"
#include "images/image_import_manager.h"
#include "plugin/lifecycle.h"
#include "prompt/key_filter.h"
#include "settings/eligibility.h"
#include "testing/dialog_fixture.h"

namespace {

using accounting_testing::accountingControl;
using accounting_testing::DialogOptions;
using accounting_testing::PrintDialog;
using accounting_testing::TempDir;
using platform::driver::readControl;
using platform::driver::takeFeedback;

// Prints in the order of Rect's own fields, top, left, bottom, right, so an expected string reads
// like the Rect literals in the tests.
std::string describe(const Rect& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

Rect boundsOf(ControlRef control) {
  Rect bounds = {0, 0, 0, 0};
  GetControlBounds(control, &bounds);
  return bounds;
}

// The same order as Rect, written as the integer array that a nib entry's bounds take.
std::string bounds(int top, int left, int bottom, int right) {
  return "<array><integer>" + std::to_string(top) + "</integer><integer>" + std::to_string(left) +
         "</integer><integer>" + std::to_string(bottom) + "</integer><integer>" + std::to_string(right) +
         "</integer></array>";
}

// inner is raw property list text placed inside the control's dictionary after its bounds. It
// carries nested controls or a popup's items, so calls can be nested to build a tree.
std::string control(const char* kind, int id, const std::string& rect, const std::string& inner = "") {
  return std::string("<dict><key>kind</key><string>") + kind +
         "</string><key>signature</key><string>ORVa</string><key>id</key><integer>" + std::to_string(id) +
         "</integer><key>bounds</key>" + rect + inner + "</dict>";
}

// A nib whose window "Window" holds the given controls.
std::string nibWith(const std::string& controls, const char* windowName = "Window") {
  // Another windowName gives a nib that is well formed but has no window under the name Open asks
  // for.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>windows</key><dict>") +
         "<key>" + windowName + "</key><dict><key>bounds</key>" + bounds(0, 0, 400, 600) +
         "<key>controls</key><array>" + controls + "</array></dict></dict></dict></plist>\n";
}

// A content pane of the given size at the window's corner with one static text inside it.
std::string paneNib(int height, int width) {
  // The pane starts at 0,0, so the text's coordinates are also its offsets from the pane's corner.
  // The centring test relies on that when it checks that the text moved along.
  return nibWith(control("userPane", kContentPaneID, bounds(0, 0, height, width),
                         "<key>controls</key><array>" + control("staticText", 102, bounds(5, 5, 20, 40)) + "</array>"));
}

// A bundle of its own in a temporary directory, with the nib given ("" for none).
class TestBundle {
 public:
  explicit TestBundle(const std::string& nib) {
    // Counts up across all tests of the process, so no two of these bundles share an identifier.
    static int serial = 0;
    std::string identifier = "com.test.panel.construction." + std::to_string(++serial);
    files_.write("Test.plugin/Contents/Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CFBundleIdentifier</key><string>" +
                     identifier +
                     "</string>"
                     "<key>CFBundleDevelopmentRegion</key><string>English</string></dict></plist>\n");
    files_.write("Test.plugin/Contents/Resources/English.lproj/Localizable.strings",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict></dict></plist>\n");
    // Without this file the bundle is still valid, and Open fails only when it comes to load the
    // nib.
    if (!nib.empty()) files_.write("Test.plugin/Contents/Resources/English.lproj/Accounting.nib", nib);
    std::string path = files_.path() + "/Test.plugin";
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, true);
    // The bundle reference is owned by this object and released in the destructor; the URL and the
    // path string are needed only for this call.
    bundle_ = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(text);
  }
  ~TestBundle() {
    // CFRelease must not be given NULL, which bundle_ is when the bundle could not be created.
    if (bundle_) CFRelease(bundle_);
  }
  // Lends the reference without retaining it, so it is good only as long as this object lives.
  CFBundleRef bundle() const { return bundle_; }

 private:
  TempDir files_;
  CFBundleRef bundle_ = nullptr;
};

// A Print dialog for the Orvan printer with the extension initialised; the ledger must balance once the
// dialog and the extension's record are gone.
class PanelConstructionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called before the snapshot, so that anything this call leaves held is already in before_ and
    // does not count as a difference at the end.
    accounting_testing::accountingBundle();
    before_ = platform::driver::readLedger();
    // Drops feedback left from earlier, so that tests can count exactly what their own commands
    // produce.
    takeFeedback();
  }
  void TearDown() override {
    // Skipped when a test has terminated the record itself and cleared context_. Otherwise the
    // record goes first, while the dialog with its controls still exists.
    if (context_) {
      Close(context_);
      Terminate(context_, noErr);
      context_ = nullptr;
    }
    dialog_.reset();
    // The bundles go after the record, because context_->bundle may point at one of them and the
    // context holds no reference of its own.
    bundles_.clear();
    takeFeedback();
    // Comes last, when the record, the dialog and the bundles have all been released; anything
    // still held then shows up as a difference.
    EXPECT_EQ(platform::driver::ledgerDifference(before_, platform::driver::readLedger()), std::vector<std::string>{});
  }

  // Goes through the extension's own entry points, Prologue for the record and Initialize for the
  // dialog, but leaves Open to the test. A failed ASSERT in here ends this helper, not the test
  // that called it.
  void start(const DialogOptions& options = DialogOptions()) {
    dialog_ = std::make_unique<PrintDialog>(options);
    OSType creator = 0;
    CFStringRef kind = nullptr, title = nullptr;
    UInt32 maxH = 0, maxV = 0;
    PMPDEContext made = nullptr;
    ASSERT_EQ(Prologue(&made, &creator, &kind, &title, &maxH, &maxV), noErr);
    context_ = static_cast<AccountingContext*>(made);
    PMPDEFlags flags = 0;
    ASSERT_EQ(Initialize(context_, &flags, nullptr, dialog_->userPane, dialog_->session), noErr);
    ASSERT_EQ(context_->userPane, dialog_->userPane);
  }
  CFBundleRef bundleWith(const std::string& nib) {
    // The vector holds pointers, so a bundle handed out earlier stays where it is when the vector
    // grows.
    bundles_.push_back(std::make_unique<TestBundle>(nib));
    return bundles_.back()->bundle();
  }

  std::unique_ptr<PrintDialog> dialog_;
  AccountingContext* context_ = nullptr;
  std::vector<std::unique_ptr<TestBundle>> bundles_;
  platform::driver::LedgerSnapshot before_;
};

// In the first case left is 200 / 2 - 101 / 2 = 100 - 50 = 50 and top is 100 / 2 - 51 / 2 = 50 -
// 25 = 25; adding the pane's size gives bottom 76 and right 151. A pane larger than the user pane
// gets a negative offset: 100 - 150 = -50.
TEST_F(PanelConstructionTest, TheContentPaneIsCentredOnTheUserPaneAndEmbeddedInIt) {
  struct Case {
    const char* what;
    Rect userPane;
    int paneHeight, paneWidth;  // 0: the bundle's own nib
    const char* expected;
  } cases[] = {
      // Each size is halved before the subtraction: 100 - 50 and 50 - 25, not 49 and 24.
      {"200 by 100 around 101 by 51", {0, 0, 100, 200}, 51, 101, "25,50,76,151"},
      {"a pane larger than the user pane", {0, 0, 100, 200}, 151, 301, "-25,-50,126,251"},
      {"an odd user pane away from the corner", {10, 10, 111, 211}, 50, 100, "35,60,85,160"},
      {"the dialog's user pane and the bundle's panel", {40, 20, 418, 520}, 0, 0, "79,30,379,510"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogOptions options;
    options.userPaneBounds = c.userPane;
    start(options);
    // Swapped between start and Open, since Open takes the nib from the bundle in the context at
    // that moment.
    if (c.paneHeight != 0) context_->bundle = bundleWith(paneNib(c.paneHeight, c.paneWidth));
    ASSERT_EQ(Open(context_), noErr);

    ASSERT_NE(context_->contentPane, nullptr);
    EXPECT_EQ(describe(boundsOf(context_->contentPane)), c.expected);
    ControlRef embedder = nullptr;
    EXPECT_EQ(GetSuperControl(context_->contentPane, &embedder), noErr);
    EXPECT_EQ(embedder, dialog_->userPane);
    // The pane was created in the nib window, which Open disposes of; belonging to the dialog's
    // window is what keeps it alive.
    EXPECT_EQ(GetControlOwner(context_->contentPane), dialog_->window);
    EXPECT_TRUE(IsControlVisible(context_->contentPane));
    if (c.paneHeight != 0) {
      // What the pane holds moved with it.
      Rect pane = boundsOf(context_->contentPane);
      ControlRef text = accountingControl(dialog_->window, 102);
      ASSERT_NE(text, nullptr);
      // For the first case the pane's corner is 25,50, so the text is expected at 30,55,45,90.
      EXPECT_EQ(describe(boundsOf(text)), describe(Rect{SInt16(pane.top + 5), SInt16(pane.left + 5),
                                                        SInt16(pane.top + 20), SInt16(pane.left + 40)}));
    }
    // Each case needs a dialog and record of its own, and this also checks the ledger per case.
    // The closing SetUp leaves context_ null, so the framework's own TearDown has no record to
    // end.
    TearDown();
    SetUp();
  }
}

TEST_F(PanelConstructionTest, TheControlsAreFoundAndFilledFromTheContext) {
  start();
  // All of this is set before Open, which copies the values into the controls. With promptAtPrint
  // 0 the stored IDs are put into the fields as well.
  context_->accountingMode = kAccountingExtended;
  context_->accountType = 3;
  context_->promptAtPrint = 0;
  context_->maskUserID = 1;
  context_->maskAccountID = 0;
  strcpy(context_->defaultUserID, "user7");
  strcpy(context_->defaultAccountID, "acct9");
  ASSERT_EQ(Open(context_), noErr);
  EXPECT_TRUE(context_->panelBuilt);

  struct Field {
    SInt32 id;
    // A pointer to member, so one loop can compare each looked-up control with its place in the
    // context.
    ControlRef AccountingContext::*field;
  } fields[] = {
      {kContentPaneID, &AccountingContext::contentPane},
      {kModePopupID, &AccountingContext::modePopup},
      {kStatusImageID, &AccountingContext::statusImage},
      {kPromptRadioID, &AccountingContext::promptRadio},
      {kDefaultsRadioID, &AccountingContext::defaultsRadio},
      {kMaskUserIDCheckboxID, &AccountingContext::maskUserIDCheckbox},
      {kMaskAccountIDCheckboxID, &AccountingContext::maskAccountIDCheckbox},
      {kUserIDFieldID, &AccountingContext::userIDField},
      {kAccountIDLabelID, &AccountingContext::accountIDLabel},
      {kAccountIDFieldID, &AccountingContext::accountIDField},
      {kUserIDLabelID, &AccountingContext::userIDLabel},
      {kOffNoticeID, &AccountingContext::offNotice},
      {kAccountTypePopupID, &AccountingContext::accountTypePopup},
      {kAccountTypeLabelID, &AccountingContext::accountTypeLabel},
  };
  for (const Field& f : fields) {
    ControlRef found = accountingControl(dialog_->window, f.id);
    // Checked first, because a control missing from the window and a null field would otherwise
    // compare equal.
    EXPECT_NE(found, nullptr) << f.id;
    EXPECT_EQ(context_->*f.field, found) << f.id;
  }

  EXPECT_EQ(readControl(context_->modePopup).value, kAccountingExtended);
  EXPECT_EQ(readControl(context_->accountTypePopup).value, 3);
  EXPECT_EQ(readControl(context_->maskUserIDCheckbox).value, 1);
  EXPECT_EQ(readControl(context_->maskAccountIDCheckbox).value, 0);
  EXPECT_EQ(readControl(context_->userIDField).text, "user7");
  EXPECT_EQ(readControl(context_->accountIDField).text, "acct9");
  // The layout of the mode ran: defaults chosen, the off notice hidden.
  EXPECT_EQ(readControl(context_->defaultsRadio).value, 1);
  EXPECT_FALSE(readControl(context_->offNotice).visible);

  for (ControlRef field : {context_->userIDField, context_->accountIDField}) {
    ControlKeyFilterUPP filter = nullptr;
    ASSERT_EQ(
        GetControlData(field, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof(filter), &filter, nullptr),
        noErr);
    // The filter is read back from the control and compared with the function's own address, so
    // both fields must carry this very filter.
    EXPECT_EQ(filter, &accountKeyFilter);
  }

  // Open reads this from a property of the dialog's default button, not from the extension's
  // bundle.
  EXPECT_EQ(context_->helpBundle, dialog_->helpBundle);
  ASSERT_NE(context_->imageManager, nullptr);
  // The key shows that the cache was set up over the bundle's Resources directory, before anything
  // was drawn.
  EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::fsSpecs, CFSTR("Resources/Accounting-On.gif")));
  // The status image is drawn through the cache.
  platform::driver::drawWindow(dialog_->window);
  // The mode is extended, so the draw handler picks the on image, and drawing it leaves an
  // importer under that name.
  EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::components, kOnImageName));
}

// With promptAtPrint set, Open skips filling the ID fields. They stay empty although defaults are
// stored, and the stored defaults are left as they were.
TEST_F(PanelConstructionTest, InPromptModeTheFieldsKeepTheNibsText) {
  start();
  context_->accountingMode = kAccountingTallydex;
  context_->promptAtPrint = 1;
  strcpy(context_->defaultUserID, "user7");
  strcpy(context_->defaultAccountID, "acct9");
  ASSERT_EQ(Open(context_), noErr);
  EXPECT_EQ(readControl(context_->userIDField).text, "");
  EXPECT_EQ(readControl(context_->accountIDField).text, "");
  EXPECT_STREQ(context_->defaultUserID, "user7");
}

// Gives one line per control with its ID, visibility, enabling, value, bounds and text, so
// comparing two strings covers the whole window and a failure shows which control changed.
std::string stateOf(WindowRef window) {
  std::string state;
  for (ControlRef c : platform::driver::allControls(window)) {
    platform::driver::ControlState s = readControl(c);
    state += std::to_string(s.id.id) + " v" + std::to_string(s.visible) + " e" + std::to_string(s.enabled) + " =" +
             std::to_string(s.value) + " @" + describe(s.bounds) + " '" + s.text + "'\n";
  }
  return state;
}

TEST_F(PanelConstructionTest, ASecondOpenInstallsTheCommandHandlerAndTouchesNoControl) {
  start();
  context_->promptAtPrint = 0;
  strcpy(context_->defaultUserID, "user7");
  ASSERT_EQ(Open(context_), noErr);
  ASSERT_EQ(Close(context_), noErr);
  std::string built = stateOf(dialog_->window);
  ImageImportManager* manager = context_->imageManager;
  // Taken after Close, so the command handler is not in it and its return can be counted.
  platform::driver::LedgerSnapshot closed = platform::driver::readLedger();

  // Each of these values would show in a control if the second Open filled the panel again.
  context_->accountingMode = kAccountingExtended;
  context_->maskUserID = 1;
  strcpy(context_->defaultUserID, "changed");
  // Cleared to prove that Open fetches the help bundle again each time, ahead of its early return
  // for a panel already built.
  context_->helpBundle = nullptr;
  ASSERT_EQ(Open(context_), noErr);

  EXPECT_EQ(stateOf(dialog_->window), built);
  EXPECT_EQ(context_->imageManager, manager);
  EXPECT_EQ(context_->helpBundle, dialog_->helpBundle);
  // Only the command handler came back.
  EXPECT_NE(context_->panelHandlerRef, nullptr);
  EXPECT_EQ(platform::driver::sendCommand(dialog_->window, kAccountingHelpCommand), noErr);
  EXPECT_EQ(takeFeedback().size(), 1u);
  // The single difference is the command handler; a second image cache, control or other handler
  // would add to it.
  EXPECT_EQ(platform::driver::ledgerDifference(closed, platform::driver::readLedger()).size(), 1u);
}

// The second Open finds a handler still installed and must remove it and dispose of its UPP before
// installing the new one; otherwise the ledger would show what was left over.
TEST_F(PanelConstructionTest, AnOpenWithoutCloseLeavesOneCommandHandler) {
  start();
  ASSERT_EQ(Open(context_), noErr);
  platform::driver::LedgerSnapshot once = platform::driver::readLedger();
  ASSERT_EQ(Open(context_), noErr);
  EXPECT_EQ(platform::driver::ledgerDifference(once, platform::driver::readLedger()), std::vector<std::string>{});

  // Once the record is gone, no handler of it is left on the dialog window.
  Terminate(context_, noErr);
  // Tells TearDown that the record is gone, so it is not closed and terminated a second time.
  context_ = nullptr;
  EXPECT_EQ(platform::driver::sendCommand(dialog_->window, kAccountingHelpCommand), eventNotHandledErr);
  EXPECT_TRUE(takeFeedback().empty());
}

// A failed load must leave panelBuilt false, for that flag alone decides whether the next Open
// builds the panel or returns at once.
TEST_F(PanelConstructionTest, ANibThatFailsToLoadBuildsNothingAndALaterOpenBuilds) {
  struct Case {
    const char* what;
    std::string nib;
  } cases[] = {
      {"no nib file", ""},
      {"no window of that name", nibWith(control("userPane", kContentPaneID, bounds(0, 0, 10, 10)), "Other")},
      {"a malformed nib", "<plist><dict><key>windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // Kept so that the second Open can load the real nib in the same dialog and record.
    CFBundleRef own = context_->bundle;
    context_->bundle = bundleWith(c.nib);
    size_t controlsBefore = platform::driver::allControls(dialog_->window).size();

    // Open returns before it looks up a control or makes the image cache, which is why the fields
    // checked next are still null.
    EXPECT_NE(Open(context_), noErr);
    EXPECT_FALSE(context_->panelBuilt);
    EXPECT_EQ(context_->contentPane, nullptr);
    EXPECT_EQ(context_->imageManager, nullptr);
    EXPECT_EQ(platform::driver::allControls(dialog_->window).size(), controlsBefore);
    // The command handler of this Open is in place all the same.
    EXPECT_EQ(platform::driver::sendCommand(dialog_->window, kAccountingHelpCommand), noErr);
    EXPECT_EQ(takeFeedback().size(), 1u);
    ASSERT_EQ(Close(context_), noErr);

    context_->bundle = own;
    EXPECT_EQ(Open(context_), noErr);
    EXPECT_TRUE(context_->panelBuilt);
    // Looked up in the dialog's window, so the real panel was embedded there and not just marked
    // as built.
    EXPECT_NE(accountingControl(dialog_->window, kModePopupID), nullptr);
    TearDown();
    SetUp();
  }
}

TEST_F(PanelConstructionTest, ANibWithoutSomeControlsStillBuildsWhatItHas) {
  start();
  // The pane holds only the mode popup and the user ID field. The other lookups give null, and
  // Open, drawing, choosing a mode and printing must all cope with that.
  std::string nib = nibWith(control(
      "userPane", kContentPaneID, bounds(0, 0, 100, 200),
      "<key>controls</key><array>" +
          control(
              "popupButton", kModePopupID, bounds(10, 10, 30, 150),
              "<key>items</key><array><string>Off</string><string>Tallydex</string><string>Extended</string></array>") +
          control("editText", kUserIDFieldID, bounds(40, 10, 60, 150)) + "</array>"));
  context_->bundle = bundleWith(nib);
  context_->accountingMode = kAccountingTallydex;
  context_->promptAtPrint = 0;
  strcpy(context_->defaultUserID, "user7");
  strcpy(context_->defaultAccountID, "acct7");

  EXPECT_EQ(Open(context_), noErr);
  EXPECT_TRUE(context_->panelBuilt);
  EXPECT_EQ(readControl(context_->modePopup).value, kAccountingTallydex);
  EXPECT_EQ(readControl(context_->userIDField).text, "user7");
  EXPECT_EQ(context_->statusImage, nullptr);
  EXPECT_EQ(context_->accountIDField, nullptr);
  EXPECT_EQ(context_->promptRadio, nullptr);
  platform::driver::drawWindow(dialog_->window);
  // The handler takes the new mode into the context and still passes the hit on, so
  // eventNotHandledErr is the expected answer here.
  EXPECT_EQ(platform::driver::chooseItem(context_->modePopup, kAccountingExtended), eventNotHandledErr);
  EXPECT_EQ(context_->accountingMode, kAccountingExtended);
  // Extended accounting needs the account ID too; without its field, the stored one is what counts.
  EXPECT_EQ(platform::driver::click(dialog_->printButton), eventNotHandledErr);
  EXPECT_STREQ(context_->userID, "user7");
  EXPECT_STREQ(context_->accountID, "acct7");
}

// Without an embedded pane the nib's controls go with the nib window, so the dialog must end up
// with as many controls as it had. The first case has no pane to embed, the second has no
// container for it.
TEST_F(PanelConstructionTest, WithoutAContentPaneOrAUserPaneNothingIsLeftBehind) {
  struct Case {
    const char* what;
    bool withoutUserPane;
    std::string nib;
  } cases[] = {
      {"a nib without the content pane", false, nibWith(control("popupButton", kModePopupID, bounds(10, 10, 30, 150)))},
      {"no user pane to embed in", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    if (!c.nib.empty()) context_->bundle = bundleWith(c.nib);
    // Done only after start, which checks that Initialize stored the dialog's user pane.
    if (c.withoutUserPane) context_->userPane = nullptr;
    size_t controlsBefore = platform::driver::allControls(dialog_->window).size();

    // Without a pane there is nowhere to take the panel's hits: that installation's failure is reported.
    EXPECT_NE(Open(context_), noErr);
    // The panel counts as built although the status was an error, which is why the second Open
    // below returns noErr without trying again.
    EXPECT_TRUE(context_->panelBuilt);
    EXPECT_EQ(context_->contentPane, nullptr);
    EXPECT_EQ(context_->modePopup, nullptr);
    EXPECT_EQ(platform::driver::allControls(dialog_->window).size(), controlsBefore);
    EXPECT_EQ(platform::driver::click(dialog_->printButton), eventNotHandledErr);
    EXPECT_EQ(Open(context_), noErr);
    TearDown();
    SetUp();
  }
}

// The null check comes before the user pane is read from the context.
TEST(Open, WithoutAContextIsAnError) { EXPECT_EQ(Open(nullptr), kAccountingNoContextErr); }

TEST(EmbedAndShowControl, ShowsTheControlOnlyOnceItIsEmbedded) {
  // These tests have no fixture, so this one takes its own snapshot before the window is made.
  auto before = platform::driver::readLedger();
  WindowRef window = platform::driver::makeWindow("Print", Rect{0, 0, 200, 200});
  ControlRef container = nullptr, button = nullptr, pane = nullptr;
  Rect r = {10, 10, 100, 100};
  CreateUserPaneControl(window, &r, 0, &container);
  CreatePushButtonControl(window, &r, CFSTR("Not a container"), &button);
  CreateUserPaneControl(window, &r, 0, &pane);
  // Hidden first, so that a visible pane can only be the work of a successful call.
  HideControl(pane);

  // A push button cannot hold other controls. The embedding's own error must come back, with the
  // pane still hidden.
  EXPECT_EQ(EmbedAndShowControl(pane, button), errControlIsNotEmbedder);
  EXPECT_FALSE(readControl(pane).visible);
  EXPECT_NE(EmbedAndShowControl(pane, nullptr), noErr);
  EXPECT_NE(EmbedAndShowControl(nullptr, container), noErr);
  EXPECT_FALSE(readControl(pane).visible);

  EXPECT_EQ(EmbedAndShowControl(pane, container), noErr);
  EXPECT_TRUE(readControl(pane).visible);
  ControlRef embedder = nullptr;
  GetSuperControl(pane, &embedder);
  EXPECT_EQ(embedder, container);
  // Disposing of the window takes its controls with it, so the ledger balances without releasing
  // them one by one.
  DisposeWindow(window);
  EXPECT_EQ(platform::driver::ledgerDifference(before, platform::driver::readLedger()), std::vector<std::string>{});
}

}  // namespace
