#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench.h"
#include "driver/memory.h"

namespace bench {

std::string bundleDir() { return ACCOUNTING_BUNDLE_DIR; }
std::string examplesDir() { return std::string(ACCOUNTING_SOURCE_DIR) + "/examples"; }
std::string ppdPath() { return examplesDir() + "/orvan.ppd"; }

namespace {

constexpr size_t kFanOut = 10;
constexpr size_t kFilesPerDirectory = 100;

void touch(const std::string& path) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  ::close(fd);
}

}  // namespace

FileTree::FileTree(const std::string& parent, size_t files) : files_(files) {
  std::string pattern = parent + "/accounting-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory in " + parent);
  path_ = pattern;

  // Directories of the last level: enough to hold every file a hundred a directory.
  size_t leaves = (files + kFilesPerDirectory - 1) / kFilesPerDirectory;
  size_t depth = 1;
  for (size_t reach = kFanOut; reach < leaves; reach *= kFanOut) ++depth;

  names_.reserve(files);
  size_t made = 0;
  for (size_t leaf = 0; made < files; ++leaf) {
    std::string directory = path_;
    size_t rest = leaf;
    std::vector<size_t> digits(depth);
    for (size_t level = depth; level-- > 0;) {
      digits[level] = rest % kFanOut;
      rest /= kFanOut;
    }
    std::string label;
    for (size_t level = 0; level < depth; ++level) {
      label += (level ? "-" : "") + std::to_string(digits[level]);
      directory += "/d" + label;
    }
    std::filesystem::create_directories(directory);
    for (size_t i = 0; i < kFilesPerDirectory && made < files; ++i, ++made) {
      std::string name = made == 0 ? std::string(kImageName) : "image-" + std::to_string(made) + ".gif";
      if (made == 0) {
        std::filesystem::copy_file(bundleDir() + "/Contents/Resources/Accounting-On.gif", directory + "/" + name);
      } else {
        touch(directory + "/" + name);
      }
      names_.push_back(name);
    }
  }
}

FileTree::~FileTree() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> FileTree::sampleNames(size_t count) const {
  std::vector<std::string> sample;
  if (names_.empty()) return sample;
  for (size_t i = 0; i < count; ++i) sample.push_back(names_[i * names_.size() / count]);
  return sample;
}

size_t heapBytesInUse() {
  struct mallinfo2 info = mallinfo2();
  // Large blocks are mapped on their own and are not in the arena's count. The platform's pool of small
  // blocks is in use as far as the heap knows, even where it holds no object; that part is not.
  return info.uordblks + info.hblkhd - platform::driver::pooledBytesIdle();
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace bench
