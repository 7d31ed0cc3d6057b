// Conformance: file URLs name absolute paths and give them back exactly.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/cf_ref.h"
#include "internal/cf_util.h"

using platform::cf::toUTF8;
using platform::driver::adopt;

// Creates file URLs from strings and bytes and checks the path, last part and directory flag they
// give back. Paths are expected in normal form, absolute and without a trailing slash, so the text
// returned can differ from the text given. The other tests cover joining, equality, buffer sizes
// and refused input.
TEST(URLs, PathRoundTrips) {
  auto url =
      adopt(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp/Accounting.plugin/"), kCFURLPOSIXPathStyle, true));
  auto path = adopt(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  EXPECT_EQ(toUTF8(path), "/tmp/Accounting.plugin");
  EXPECT_TRUE(CFURLHasDirectoryPath(url));
  auto last = adopt(CFURLCopyLastPathComponent(url));
  EXPECT_EQ(toUTF8(last), "Accounting.plugin");
}

TEST(URLs, AppendingAComponent) {
  auto base = adopt(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp/dir"), kCFURLPOSIXPathStyle, true));
  auto file = adopt(CFURLCreateCopyAppendingPathComponent(nullptr, base, CFSTR("image.gif"), false));
  EXPECT_EQ(platform::cf::pathOf(file), "/tmp/dir/image.gif");
  // The new URL takes its flag from the call and not from its base, which is a directory.
  EXPECT_FALSE(CFURLHasDirectoryPath(file));
}

TEST(URLs, RelativePathsAreMadeAbsolute) {
  auto url = adopt(CFURLCreateWithFileSystemPath(nullptr, CFSTR("some/file"), kCFURLPOSIXPathStyle, false));
  std::string path = platform::cf::pathOf(url);
  EXPECT_EQ(path.front(), '/');
  // The start depends on the working directory, so only the last 10 characters are compared, the
  // length of "/some/file".
  EXPECT_EQ(path.substr(path.size() - 10), "/some/file");
}

TEST(URLs, FileSystemRepresentationFitsOrFails) {
  auto url = adopt(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>("/a/b"), 4, false));
  UInt8 buffer[8];
  std::memset(buffer, '#', sizeof(buffer));
  // Four bytes hold "/a/b" but not its zero, so the call fails and writes nothing; five are
  // enough.
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, buffer, 4));
  EXPECT_EQ(buffer[0], '#');
  EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, buffer, 5));
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/a/b");
}

TEST(URLs, EqualPlacesAreEqualURLs) {
  // Both spellings reduce to "/tmp/y": one by dropping "x/..", the other by joining the double
  // slash.
  auto a = adopt(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp/x/../y"), kCFURLPOSIXPathStyle, false));
  auto b = adopt(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp//y"), kCFURLPOSIXPathStyle, false));
  EXPECT_TRUE(CFEqual(a, b));
}

TEST(URLs, NullAndEmptyPathsGiveNoURL) {
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, nullptr, kCFURLPOSIXPathStyle, false), nullptr);
  // An empty path is refused and not taken as the working directory.
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR(""), kCFURLPOSIXPathStyle, false), nullptr);
  EXPECT_EQ(CFURLCopyFileSystemPath(nullptr, kCFURLPOSIXPathStyle), nullptr);
  EXPECT_EQ(CFURLCreateCopyAppendingPathComponent(nullptr, nullptr, CFSTR("x"), false), nullptr);
  EXPECT_FALSE(CFURLHasDirectoryPath(nullptr));
}
