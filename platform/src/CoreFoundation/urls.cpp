// File URLs: an absolute path and whether it names a directory.
#include <cstring>
#include <filesystem>

#include "internal/cf_util.h"
#include "objects/object.h"

namespace {

using platform::objects::Object;

// Holds file URLs as a normalised path and a directory flag, and serves the CFURL calls from these
// two values. The creating functions check their input and pass through create, which normalises
// the path before it builds a URLObject. The readers go through urlFrom and give null, false or an
// empty string when it finds no URL. Paths are handled as text: the disk is not asked whether a
// place exists or is a directory.
class URLObject : public Object {
 public:
  URLObject(std::string path, bool isDirectory)
      : Object(CFURLGetTypeID()), path_(std::move(path)), directory_(isDirectory) {}

  bool equals(const Object& other) const override {
    // The cast relies on other already being a URLObject.
    const auto& url = static_cast<const URLObject&>(other);
    return path_ == url.path_ && directory_ == url.directory_;
  }
  // The flag is left out, which keeps the rule that equal URLs have equal hashes. A file and a
  // directory at the same path share a hash but are not equal.
  CFHashCode hash() const override { return std::hash<std::string>{}(path_); }
  // The stored path has no trailing slash, so a directory gets one here, except the root, which
  // would end up with two.
  std::string describe() const override { return "file://" + path_ + (directory_ && path_ != "/" ? "/" : ""); }

  std::string path_;
  bool directory_;
};

URLObject* urlFrom(CFTypeRef cf) { return platform::objects::objectAs<URLObject>(cf, CFURLGetTypeID()); }

// Absolute and without "." or ".." parts or a trailing slash, so that equal places give equal URLs.
std::string normalPath(const std::string& path) {
  std::filesystem::path full(path);
  if (full.is_relative()) {
    std::error_code error;
    full = std::filesystem::current_path(error) / full;
  }
  // Works on the text alone: "/tmp/x/../y" becomes "/tmp/y" whether or not x exists, and symbolic
  // links are not followed.
  std::string text = full.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

CFURLRef create(const std::string& path, bool isDirectory) {
  // A zero byte inside would cut the path short wherever it is used as a C string.
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  return platform::objects::refFrom<CFURLRef>(new URLObject(normalPath(path), isDirectory));
}

}  // namespace

namespace platform::cf {

std::string pathOf(CFURLRef url) {
  URLObject* object = urlFrom(url);
  // The empty string can only mean that there was no URL, since create refuses an empty path.
  return object ? object->path_ : std::string();
}

CFURLRef createFileURL(const std::string& path, bool isDirectory) { return create(path, isDirectory); }

}  // namespace platform::cf

extern "C" {

CFTypeID CFURLGetTypeID(void) {
  static CFTypeID type = platform::objects::registerType("CFURL");
  return type;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  if (!filePath || CFGetTypeID(filePath) != CFStringGetTypeID() || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
  return create(platform::cf::toUTF8(filePath), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (!buffer || bufLen <= 0) return nullptr;
  // The length bounds the read, so the bytes need no terminating zero.
  return create(std::string(reinterpret_cast<const char*>(buffer), bufLen), isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
  URLObject* object = urlFrom(url);
  if (!object || !pathComponent || CFGetTypeID(pathComponent) != CFStringGetTypeID()) return nullptr;
  std::string component = platform::cf::toUTF8(pathComponent);
  // The joined text is normalised again, so an empty component gives the base path back:
  // "/tmp/dir/" loses its slash.
  return create(object->path_ + "/" + component, isDirectory);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  URLObject* object = urlFrom(url);
  if (!object || !buffer || maxBufLen <= 0) return false;
  // The extra byte is for the zero: "/a/b" needs 5. Testing before the copy leaves a buffer that
  // is too small untouched.
  if (object->path_.size() + 1 > static_cast<size_t>(maxBufLen)) return false;
  std::memcpy(buffer, object->path_.c_str(), object->path_.size() + 1);
  return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
  URLObject* object = urlFrom(anURL);
  if (!object || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
  return platform::cf::createCFString(object->path_);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  URLObject* object = urlFrom(url);
  if (!object) return nullptr;
  size_t slash = object->path_.rfind('/');
  // The root is its own last part; cutting after its slash would leave nothing. For
  // "/tmp/image.gif" the last slash is at 4 and the name starts at 5.
  std::string last = object->path_ == "/" ? "/" : object->path_.substr(slash + 1);
  return platform::cf::createCFString(last);
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL) {
  URLObject* object = urlFrom(anURL);
  // Reports what the creator said, not what is on disk.
  return object && object->directory_;
}

}  // extern "C"
