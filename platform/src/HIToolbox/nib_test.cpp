// Conformance of nib files: finding them in a bundle, building windows, and refusing bad ones.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "HIToolbox/toolkit_test_support.h"
#include "driver/ledger.h"
#include "test_support/test_files.h"

using namespace toolkit_testing;

namespace {

// Rects are [top, left, bottom, right], so this window is 160 high and 320 wide. The pane is a
// userPane because describeControl refuses a "controls" list in any other kind. Some keys are left
// out on purpose of the defaults: the help button has no command and the popup has no minimum or
// maximum. Control numbers 1000 and 1001 must stay in the list, since buildWindow fails when a
// default or cancel button number matches no control.
const char* const kPanelNib = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>windows</key>
  <dict>
    <key>Prompt</key>
    <dict>
      <key>title</key><string>Identifiers</string>
      <key>bounds</key><array><integer>0</integer><integer>0</integer><integer>160</integer><integer>320</integer></array>
      <key>defaultButton</key><integer>1000</integer>
      <key>cancelButton</key><integer>1001</integer>
      <key>controls</key>
      <array>
        <dict>
          <key>kind</key><string>userPane</string><key>signature</key><string>ORVa</string><key>id</key><integer>50</integer>
          <key>bounds</key><array><integer>0</integer><integer>0</integer><integer>120</integer><integer>320</integer></array>
          <key>controls</key>
          <array>
            <dict>
              <key>kind</key><string>editText</string><key>signature</key><string>ORVa</string><key>id</key><integer>501</integer>
              <key>bounds</key><array><integer>20</integer><integer>100</integer><integer>42</integer><integer>300</integer></array>
              <key>text</key><string>start</string>
            </dict>
            <dict>
              <key>kind</key><string>popupButton</string><key>signature</key><string>ORVa</string><key>id</key><integer>505</integer>
              <key>bounds</key><array><integer>50</integer><integer>100</integer><integer>70</integer><integer>300</integer></array>
              <key>items</key><array><string>Type 1</string><string>Type 2</string><string>Type 3</string></array>
              <key>value</key><integer>2</integer>
            </dict>
            <dict>
              <key>kind</key><string>editText</string><key>signature</key><string>ORVa</string><key>id</key><integer>503</integer>
              <key>bounds</key><array><integer>80</integer><integer>100</integer><integer>102</integer><integer>300</integer></array>
              <key>password</key><true/>
              <key>enabled</key><false/>
            </dict>
          </array>
        </dict>
        <dict>
          <key>kind</key><string>pushButton</string><key>signature</key><string>ORVa</string><key>id</key><integer>1000</integer>
          <key>bounds</key><array><integer>130</integer><integer>230</integer><integer>150</integer><integer>310</integer></array>
          <key>title</key><string>OK</string>
        </dict>
        <dict>
          <key>kind</key><string>pushButton</string><key>signature</key><string>ORVa</string><key>id</key><integer>1001</integer>
          <key>bounds</key><array><integer>130</integer><integer>140</integer><integer>150</integer><integer>220</integer></array>
          <key>title</key><string>Cancel</string>
          <key>visible</key><false/>
        </dict>
        <dict>
          <key>kind</key><string>helpButton</string><key>signature</key><string>ORVa</string><key>id</key><integer>9</integer>
          <key>bounds</key><array><integer>130</integer><integer>10</integer><integer>150</integer><integer>30</integer></array>
        </dict>
        <dict>
          <key>kind</key><string>checkBox</string><key>signature</key><string>ORVa</string><key>id</key><integer>202</integer>
          <key>bounds</key><array><integer>130</integer><integer>40</integer><integer>150</integer><integer>130</integer></array>
          <key>title</key><string>Mask</string><key>value</key><integer>1</integer>
          <key>command</key><string>mask</string>
        </dict>
      </array>
    </dict>
  </dict>
</dict></plist>
)";

// windowBody becomes the value of key "W", the name the tests then ask build() for. It must be one
// complete property-list value, such as a <dict>, and it is pasted in unescaped.
std::string nibWithWindow(const std::string& windowBody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>windows</key><dict>"
         "<key>W</key>" +
         windowBody + "</dict></dict></plist>\n";
}

// A bundle directory with a development region, removed after the test.
class NibBundle : public ::testing::Test {
 protected:
  // Runs before each test body, so Info.plist is in place by the time bundle() first opens the
  // directory. The development region named here is what leads the resource search to
  // English.lproj.
  void SetUp() override {
    write("Test.bundle/Contents/Info.plist",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
          "<key>CFBundleIdentifier</key><string>com.platform.test.nibs</string>"
          "<key>CFBundleDevelopmentRegion</key><string>English</string></dict></plist>\n");
  }
  const std::string& root() const { return root_.path(); }
  void TearDown() override {
    // CFRelease must not be given NULL, and a test that never calls bundle() leaves bundle_ null.
    // TearDown runs before the members are destroyed, so the bundle is let go while root_ still
    // exists.
    if (bundle_) CFRelease(bundle_);
  }
  // Paths are relative to the temporary directory, not to the bundle, so bundle files start with
  // "Test.bundle/".
  void write(const std::string& relative, const std::string& contents) { root_.write(relative, contents); }
  // Opened on first use and kept for the rest of the test. The fixture owns the reference; callers
  // do not release it.
  CFBundleRef bundle() {
    if (!bundle_) {
      std::string path = root() + "/Test.bundle";
      // The last argument marks the path as a directory.
      CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                             static_cast<CFIndex>(path.size()), true);
      bundle_ = CFBundleCreate(nullptr, url);
      CFRelease(url);
    }
    return bundle_;
  }
  // Opens Name.nib and builds window W (or the given name); the status of whichever call failed.
  OSStatus build(CFStringRef nibName, CFStringRef windowName, WindowRef* window) {
    IBNibRef nib = nullptr;
    OSStatus status = CreateNibReferenceWithCFBundle(bundle(), nibName, &nib);
    // No reference was made, so there is nothing to dispose of, and *window keeps what the caller
    // put there.
    if (status != noErr) return status;
    status = CreateWindowFromNib(nib, windowName, window);
    // Disposed of on success and failure alike. The built window outlives it because buildControl
    // copies titles, items and text out of the plan into the control.
    DisposeNibReference(nib);
    return status;
  }

 private:
  platform::testing::TempDir root_;
  CFBundleRef bundle_ = nullptr;
};

// Walks one full nib from file to window: values the nib gives, defaults for those it omits,
// embedding, and the two special buttons.
TEST_F(NibBundle, WindowIsBuiltAsTheNibDescribesIt) {
  write("Test.bundle/Contents/Resources/English.lproj/Panel.nib", kPanelNib);
  WindowRef window = nullptr;
  ASSERT_EQ(build(CFSTR("Panel"), CFSTR("Prompt"), &window), noErr);
  // buildWindow records the name the window was asked for under in nibName, apart from the title.
  EXPECT_EQ(platform::driver::windowName(window), "Prompt");
  // What a desktop window is titled: the nib's title, not the name the window is built under.
  EXPECT_EQ(platform::driver::windowTitle(window), "Identifiers");
  // A window from a nib starts hidden; showing it is left to the caller.
  EXPECT_FALSE(IsWindowVisible(window));
  Rect portBounds;
  GetWindowPortBounds(window, &portBounds);
  EXPECT_TRUE(sameRect(portBounds, Rect{0, 0, 160, 320}));

  using platform::driver::findControl;
  using platform::driver::readControl;
  // Looked up by signature and number together, unlike the nib's button entries, which go by
  // number alone.
  ControlRef pane = findControl(window, 'ORVa', 50);
  ControlRef field = findControl(window, 'ORVa', 501);
  ControlRef popup = findControl(window, 'ORVa', 505);
  ControlRef masked = findControl(window, 'ORVa', 503);
  // Stops the test here if a lookup failed, because the lines below use these references.
  ASSERT_TRUE(pane && field && popup && masked);
  ControlRef embedder = nullptr;
  GetSuperControl(field, &embedder);
  // newControl first places each control under the window's root; buildControl then moves it into
  // the pane with EmbedControl. This checks that the move took place.
  EXPECT_EQ(embedder, pane);
  EXPECT_EQ(readControl(field).text, "start");
  // "start" has five characters, so the caret is expected at offset 5, after the text the nib put
  // in.
  EXPECT_EQ(selectionOf(field).selStart, 5);
  EXPECT_TRUE(sameRect(readControl(field).bounds, Rect{20, 100, 42, 300}));
  EXPECT_EQ(readControl(popup).items, (std::vector<std::string>{"Type 1", "Type 2", "Type 3"}));
  // A popup begins at value 1; the nib's "value" of 2 replaces that and lies within the range 1 to
  // 3.
  EXPECT_EQ(GetControlValue(popup), 2);
  // The nib gives no maximum, so it comes from the number of items: three titles make 3.
  EXPECT_EQ(GetControl32BitMaximum(popup), 3);
  EXPECT_TRUE(readControl(masked).password);
  EXPECT_FALSE(IsControlEnabled(masked));
  EXPECT_FALSE(IsControlVisible(findControl(window, 'ORVa', 1001)));
  // The nib sets no range here, so the value 1 has to survive clampValue within the range a check
  // box starts with.
  EXPECT_EQ(readControl(findControl(window, 'ORVa', 202)).value, 1);
  UInt32 command = 0;
  GetControlCommandID(findControl(window, 'ORVa', 202), &command);
  EXPECT_EQ(command, static_cast<UInt32>('mask'));
  GetControlCommandID(findControl(window, 'ORVa', 9), &command);
  // This control has no "command" key, so describeControl falls back to kHelpButtonCommand; for
  // other kinds the fallback is 0.
  EXPECT_EQ(command, static_cast<UInt32>('help'));

  ControlRef button = nullptr;
  GetWindowDefaultButton(window, &button);
  // The numbers are resolved after all controls are built, so the nib may name a button ahead of
  // its description.
  EXPECT_EQ(button, findControl(window, 'ORVa', 1000));
  GetWindowCancelButton(window, &button);
  // This button is hidden, yet it is still the cancel button: controlNumbered compares numbers and
  // does not look at visibility.
  EXPECT_EQ(button, findControl(window, 'ORVa', 1001));
  DisposeWindow(window);
}

// Panel exists in both folders and must come from English.lproj; Other exists in Resources alone
// and must still be found there. The titles tell which file was read.
TEST_F(NibBundle, RegionFolderComesBeforeTheResourcesFolder) {
  write("Test.bundle/Contents/Resources/Panel.nib",
        nibWithWindow("<dict><key>title</key><string>plain</string><key>bounds</key><array><integer>0</integer>"
                      "<integer>0</integer><integer>10</integer><integer>10</integer></array></dict>"));
  write("Test.bundle/Contents/Resources/Other.nib",
        nibWithWindow("<dict><key>title</key><string>other</string><key>bounds</key><array><integer>0</integer>"
                      "<integer>0</integer><integer>10</integer><integer>10</integer></array></dict>"));
  write("Test.bundle/Contents/Resources/English.lproj/Panel.nib",
        nibWithWindow("<dict><key>title</key><string>localized</string><key>bounds</key><array><integer>0</integer>"
                      "<integer>0</integer><integer>10</integer><integer>10</integer></array></dict>"));
  for (auto [nib, title] : {std::pair{CFSTR("Panel"), "localized"}, std::pair{CFSTR("Other"), "other"}}) {
    WindowRef window = nullptr;
    ASSERT_EQ(build(nib, CFSTR("W"), &window), noErr) << title;
    CFStringRef read = nullptr;
    CopyWindowTitleAsCFString(window, &read);
    // Zero-filled, so a failed conversion shows up as a wrong title. The size must hold the
    // longest title plus its terminator.
    char bytes[32] = {};
    CFStringGetCString(read, bytes, sizeof bytes, kCFStringEncodingUTF8);
    EXPECT_STREQ(bytes, title);
    CFRelease(read);
    DisposeWindow(window);
  }
}

// Each case breaks one thing and expects the matching status, no window, and no objects left over
// at the end.
TEST_F(NibBundle, BadNibsAreErrorsAndLeaveNothingBehind) {
  const std::string bounds =
      "<key>bounds</key><array><integer>0</integer><integer>0</integer><integer>10</integer><integer>10</integer></"
      "array>";
  // Puts one control into an otherwise valid window, so a refusal can come from that control
  // alone.
  auto withControl = [&](const std::string& control) {
    return nibWithWindow("<dict>" + bounds + "<key>controls</key><array><dict>" + control + "</dict></array></dict>");
  };
  // Everything a control must have except "kind", which each case adds itself.
  const std::string goodControl = "<key>signature</key><string>ORVa</string><key>id</key><integer>1</integer>" + bounds;
  struct Case {
    const char* what;
    std::string contents;  // empty: no file at all
    OSStatus expected;
  };
  // A missing file, an unreadable one and one without windows fail when the nib is opened. The
  // rest open and fail when the window is asked for: the missing name is not found, and a
  // malformed description is kept as a plan with wellFormed false. The missing default button goes
  // furthest: its plan is well formed, so a window is created, no control 1000 is found, and the
  // window has to be disposed of again.
  const Case cases[] = {
      {"a missing nib", "", kIBCarbonRuntimeCantFindNibFile},
      {"a file that is not a property list", "<plist><dict><key>windows", kIBCarbonRuntimeObjectNotOfRequestedType},
      {"a property list without windows", "<plist version=\"1.0\"><array/></plist>",
       kIBCarbonRuntimeObjectNotOfRequestedType},
      {"no window of that name",
       "<plist version=\"1.0\"><dict><key>windows</key><dict><key>Other</key><dict/></dict></dict></plist>",
       kIBCarbonRuntimeCantFindObject},
      {"a window without bounds", nibWithWindow("<dict/>"), kIBCarbonRuntimeObjectNotOfRequestedType},
      {"bounds of three numbers",
       nibWithWindow("<dict><key>bounds</key><array><integer>0</integer><integer>0</integer><integer>1</integer>"
                     "</array></dict>"),
       kIBCarbonRuntimeObjectNotOfRequestedType},
      {"an unknown control kind", withControl("<key>kind</key><string>slider</string>" + goodControl),
       kIBCarbonRuntimeObjectNotOfRequestedType},
      {"a control without an ID",
       withControl("<key>kind</key><string>pushButton</string><key>signature</key><string>ORVa</string>" + bounds),
       kIBCarbonRuntimeObjectNotOfRequestedType},
      {"a five-character signature",
       withControl("<key>kind</key><string>pushButton</string><key>signature</key><string>ORVaX</string>"
                   "<key>id</key><integer>1</integer>" +
                   bounds),
       kIBCarbonRuntimeObjectNotOfRequestedType},
      {"a title that is a number",
       withControl("<key>kind</key><string>pushButton</string><key>title</key><integer>3</integer>" + goodControl),
       kIBCarbonRuntimeObjectNotOfRequestedType},
      {"controls embedded in a button",
       withControl("<key>kind</key><string>pushButton</string>" + goodControl +
                   "<key>controls</key><array><dict><key>kind</key><string>checkBox</string>" + goodControl +
                   "</dict></array>"),
       kIBCarbonRuntimeObjectNotOfRequestedType},
      {"a default button that is not there",
       nibWithWindow("<dict>" + bounds + "<key>defaultButton</key><integer>1000</integer></dict>"),
       kIBCarbonRuntimeObjectNotOfRequestedType},
  };
  bundle();  // opened before the count: the bundle lives for the whole test
  // What the loop creates must be gone by the second reading. Parsed nibs that stay cached hold
  // plain data, as parseNib releases its property list.
  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  int index = 0;
  for (const Case& c : cases) {
    // A name of its own for each case (Bad0, Bad1 and so on) keeps one case's file from answering
    // for another.
    std::string name = "Bad" + std::to_string(index++);
    if (!c.contents.empty()) write("Test.bundle/Contents/Resources/" + name + ".nib", c.contents);
    CFStringRef nibName = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    WindowRef window = nullptr;
    EXPECT_EQ(build(nibName, CFSTR("W"), &window), c.expected) << c.what;
    // CreateWindowFromNib stores the window on noErr alone, so the null set above must still be
    // there.
    EXPECT_EQ(window, nullptr) << c.what;
    CFRelease(nibName);
  }
  std::vector<std::string> difference = platform::driver::ledgerDifference(before, platform::driver::readLedger());
  EXPECT_TRUE(difference.empty()) << ::testing::PrintToString(difference);
}

// A nib read before is read again as it now is: rewritten at once with the same size, broken, restored.
TEST_F(NibBundle, ARewrittenNibIsReadAsItNowIs) {
  // "first" and "other" have the same length, so the files have the same size and a size check
  // cannot tell them apart.
  auto titled = [](const char* title) {
    return nibWithWindow(std::string("<dict><key>title</key><string>") + title +
                         "</string><key>bounds</key><array><integer>0</integer><integer>0</integer>"
                         "<integer>10</integer><integer>10</integer></array></dict>");
  };
  struct Step {
    std::string contents;
    OSStatus expected;
    const char* title;
  };
  // Cutting at 60 characters keeps the XML line with its newline (39) and the opening plist tag
  // (21), with nothing inside. The last step repeats the first, so neither the failure nor an
  // older reading may stick.
  const Step steps[] = {
      {titled("first"), noErr, "first"},
      {titled("other"), noErr, "other"},
      {titled("other").substr(0, 60), kIBCarbonRuntimeObjectNotOfRequestedType, nullptr},
      {titled("first"), noErr, "first"},
  };
  for (const Step& step : steps) {
    write("Test.bundle/Contents/Resources/English.lproj/Changing.nib", step.contents);
    WindowRef window = nullptr;
    // build() opens a new reference each time, which sends each step through the file cache again.
    ASSERT_EQ(build(CFSTR("Changing"), CFSTR("W"), &window), step.expected) << step.contents;
    // The broken step yields no window, so there is no title to read and nothing to dispose of.
    if (!step.title) continue;
    CFStringRef title = nullptr;
    CopyWindowTitleAsCFString(window, &title);
    char bytes[32] = {};
    CFStringGetCString(title, bytes, sizeof bytes, kCFStringEncodingUTF8);
    EXPECT_STREQ(bytes, step.title);
    CFRelease(title);
    DisposeWindow(window);
  }
}

// A nib reference keeps the windows it was opened with, whatever happens to the file afterwards.
TEST_F(NibBundle, AnOpenReferenceKeepsWhatItRead) {
  write("Test.bundle/Contents/Resources/English.lproj/Panel.nib", kPanelNib);
  IBNibRef nib = nullptr;
  ASSERT_EQ(CreateNibReferenceWithCFBundle(bundle(), CFSTR("Panel"), &nib), noErr);
  // The reference shares ownership of the parsed contents, and CreateWindowFromNib looks there
  // without going back to the file.
  write("Test.bundle/Contents/Resources/English.lproj/Panel.nib", "broken");
  // The second pass shows that building and disposing of a window leaves the shared plan usable.
  for (int twice = 0; twice < 2; ++twice) {
    WindowRef window = nullptr;
    ASSERT_EQ(CreateWindowFromNib(nib, CFSTR("Prompt"), &window), noErr);
    EXPECT_TRUE(platform::driver::findControl(window, 'ORVa', 501));
    DisposeWindow(window);
  }
  DisposeNibReference(nib);
}

// Something named like a nib that is no file is refused without being read; reading a pipe would hang.
TEST_F(NibBundle, ItemsThatAreNotFilesAreNoNibs) {
  // The file inside is there to make Folder.nib a directory.
  write("Test.bundle/Contents/Resources/Folder.nib/inside", "");
  ASSERT_EQ(mkfifo((root() + "/Test.bundle/Contents/Resources/Pipe.nib").c_str(), 0600), 0);
  for (CFStringRef name : {CFSTR("Folder"), CFSTR("Pipe")}) {
    WindowRef window = nullptr;
    // The bundle does find an item of that name, so the status is the one for a malformed nib, not
    // for a missing file.
    EXPECT_EQ(build(name, CFSTR("W"), &window), kIBCarbonRuntimeObjectNotOfRequestedType);
    EXPECT_EQ(window, nullptr);
  }
}

TEST_F(NibBundle, NullArgumentsAreErrors) {
  IBNibRef nib = nullptr;
  EXPECT_EQ(CreateNibReferenceWithCFBundle(nullptr, CFSTR("Panel"), &nib), paramErr);
  EXPECT_EQ(CreateNibReferenceWithCFBundle(bundle(), nullptr, &nib), paramErr);
  WindowRef window = nullptr;
  EXPECT_EQ(CreateWindowFromNib(nullptr, CFSTR("W"), &window), paramErr);
  // A null reference is not registered in gNibs, so this returns without deleting anything.
  DisposeNibReference(nullptr);
  // The failed calls above must not have written to their output.
  EXPECT_EQ(nib, nullptr);
}

}  // namespace
