// The image cache in a process where ImageIO's library is absent: the extension refers to it weakly,
// so its functions are NULL here.
#include "images/image_import_manager.h"

#include <gtest/gtest.h>

#include "driver/ledger.h"
#include "testing/dialog_fixture.h"
#include "testing/test_images.h"

namespace {

TEST(ImageCacheWithoutImageIO, KnownNamesGiveNoImageAndTheNoneIsRecorded) {
  ASSERT_TRUE(CGImageSourceCreateWithURL == NULL) << "this test must run without ImageIO's library";
  auto before = platform::driver::readLedger();
  {
    accounting_testing::TempDir files;
    files.write("Resources/Accounting-On.gif", image_testing::solidGIF(3, 3, image_testing::kGreen));
    ImageImportManager manager(image_testing::refForPath(files.path() + "/Resources"));

    EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("Accounting-On.gif")), nullptr);
    EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::images, CFSTR("Accounting-On.gif")));
    EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("Resources/Accounting-On.gif")), nullptr);
    EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::images), 2);
    // A name the scan never saw is still not recorded.
    EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("missing.gif")), nullptr);
    EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::images), 2);
    // The status image does not depend on ImageIO: its importer still opens.
    EXPECT_NE(ImageImportManager::componentForFilename(CFSTR("Accounting-On.gif")), nullptr);
  }
  EXPECT_EQ(ImageImportManager::images, nullptr);
  EXPECT_EQ(platform::driver::ledgerDifference(before, platform::driver::readLedger()), std::vector<std::string>{});
}

}  // namespace
