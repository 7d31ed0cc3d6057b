// The toolkit driver: reading a control's whole state and finding controls as the host does.
#include "toolkit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CoreGraphics/test_gif.h"
#include "test_support/test_files.h"

namespace {

using platform::driver::readControl;

class DriverWindow : public ::testing::Test {
 protected:
  void TearDown() override { DisposeWindow(window); }
  WindowRef window = platform::driver::makeWindow("Print", Rect{20, 30, 220, 430});
};

TEST_F(DriverWindow, MadeWindowIsShownInFrontUnderItsTitle) {
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(platform::driver::frontWindow(), window);
  EXPECT_EQ(platform::driver::windowName(window), "Print");
  EXPECT_EQ(platform::driver::windowName(nullptr), "");
}

TEST_F(DriverWindow, ReadControlGivesTheWholeState) {
  Rect bounds = {10, 20, 32, 220};
  ControlRef field = nullptr;
  CreateEditTextControl(window, &bounds, CFSTR("abc"), false, false, nullptr, &field);
  ControlID id = {'ORVa', 302};
  SetControlID(field, &id);
  platform::driver::setSelection(field, 1, 2);
  SetKeyboardFocus(window, field, kControlFocusNextPart);
  DisableControl(field);

  platform::driver::ControlState state = readControl(field);
  EXPECT_EQ(state.id.signature, static_cast<OSType>('ORVa'));
  EXPECT_EQ(state.id.id, 302);
  EXPECT_EQ(state.kind, static_cast<OSType>(kControlKindEditText));
  EXPECT_TRUE(state.visible);
  EXPECT_FALSE(state.enabled);
  EXPECT_EQ(state.bounds.right, 220);
  EXPECT_TRUE(state.isEditText);
  EXPECT_FALSE(state.password);
  EXPECT_EQ(state.text, "abc");
  EXPECT_EQ(state.selectionStart, 1);
  EXPECT_EQ(state.selectionEnd, 2);
  EXPECT_TRUE(state.focused);

  EXPECT_EQ(readControl(nullptr).kind, 0u);
}

TEST_F(DriverWindow, ControlsAreListedDepthFirstAndFoundByNumber) {
  Rect bounds = {0, 0, 10, 10};
  ControlRef pane = nullptr, inner = nullptr, after = nullptr;
  CreateUserPaneControl(window, &bounds, 0, &pane);
  CreateUserPaneControl(window, &bounds, 0, &after);
  CreateCheckBoxControl(window, &bounds, CFSTR("Box"), 0, true, &inner);
  EmbedControl(inner, pane);
  ControlID id = {'ORVa', 203};
  SetControlID(inner, &id);

  EXPECT_EQ(platform::driver::allControls(window), (std::vector<ControlRef>{pane, inner, after}));
  EXPECT_EQ(platform::driver::findControl(window, 'ORVa', 203), inner);
  EXPECT_EQ(platform::driver::findControl(window, 'ORVa', 204), nullptr);
  EXPECT_EQ(platform::driver::findControl(window, 'XXXX', 203), nullptr);
  EXPECT_TRUE(platform::driver::allControls(nullptr).empty());
  EXPECT_EQ(readControl(inner).title, "Box");
}

std::string bytesOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A screenshot that cannot be written says why, and one cut short leaves the earlier picture whole.
TEST_F(DriverWindow, AScreenshotThatFailsSaysWhyAndLeavesTheEarlierOneWhole) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("dialog.png");
  std::string error;
  ASSERT_TRUE(platform::driver::writeWindowPNG(window, path, &error)) << error;
  const std::string earlier = bytesOf(path);
  ASSERT_EQ(earlier.substr(1, 3), "PNG");

  EXPECT_FALSE(platform::driver::writeWindowPNG(window, dir.path(), &error));
  EXPECT_EQ(error, "it is a directory");
  {
    const platform::testing::FileSizeLimit full(earlier.size() / 2);
    EXPECT_FALSE(platform::driver::writeWindowPNG(window, path, &error));
    EXPECT_EQ(error, "the file would pass the file-size limit");
  }
  EXPECT_EQ(bytesOf(path), earlier);
}

}  // namespace

namespace {

// A picture is read as the importers decode it, transparency kept; what is no picture gives nothing.
TEST(DriverPicture, IsReadAsTheImportersDecodeIt) {
  platform::testing::TempDir dir;
  const platform::testing::GifColor red{255, 0, 0};
  platform::testing::GifPicture gif = platform::testing::fullFrameGif(2, 1, {red, {0, 0, 255}}, {0, 1});
  gif.transparentIndex = 1;
  ASSERT_TRUE(platform::testing::writeGif(dir.file("two.gif"), gif));
  std::optional<platform::driver::Picture> picture = platform::driver::readPicture(dir.file("two.gif"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 2);
  EXPECT_EQ(picture->height, 1);
  EXPECT_EQ(picture->pixels, (std::vector<uint32_t>{platform::testing::opaque(red), 0u}));
  EXPECT_FALSE(platform::driver::readPicture(dir.write("text.gif", "not a picture")));
  EXPECT_FALSE(platform::driver::readPicture(dir.file("missing.gif")));
}

}  // namespace
