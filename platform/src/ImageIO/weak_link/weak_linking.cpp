// Built twice: once without the ImageIO library and once with it. A caller that declares ImageIO weakly
// must find its functions NULL in the first build and present in the second.
#include <gtest/gtest.h>

#include "platform/ImageIO.h"

TEST(ImageIOWeakLinking, CreateWithURLResolvesOnlyWhereTheLibraryIsLinked) {
#if PLATFORM_EXPECT_IMAGEIO
  ASSERT_NE(&CGImageSourceCreateWithURL, nullptr);
  EXPECT_EQ(CGImageSourceCreateWithURL(nullptr, nullptr), nullptr);
#else
  EXPECT_EQ(&CGImageSourceCreateWithURL, nullptr);
  EXPECT_EQ(&CGImageSourceCreateImageAtIndex, nullptr);
#endif
}
