// What the benchmark files share: where the sample files are, the trees the image cache scans, and the
// figures that the run collects for its report.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Sample files of the project and the built bundle.
std::string bundleDir();
std::string examplesDir();
std::string ppdPath();

// A tree of files in nested directories: ten directories a level, a hundred files in each directory of
// the last level, every file named uniquely. Removed with everything in it when the object goes.
class FileTree {
 public:
  FileTree(const std::string& parent, size_t files);
  ~FileTree();
  FileTree(const FileTree&) = delete;
  FileTree& operator=(const FileTree&) = delete;

  const std::string& path() const { return path_; }
  size_t files() const { return files_; }
  // Names of files spread evenly over the tree, for lookups that hit.
  std::vector<std::string> sampleNames(size_t count) const;
  // Every file's name, in no particular order.
  const std::vector<std::string>& names() const { return names_; }
  // The one file that holds a real image.
  static constexpr const char* kImageName = "status-On.gif";

 private:
  std::string path_;
  size_t files_;
  std::vector<std::string> names_;
};

// Heap bytes in use by the process, from the allocator's own count.
size_t heapBytesInUse();
// Resident memory of the process in KiB.
long residentKiB();

// Registration of each group's benchmarks; the trees outlive the run.
void registerLifecycleBenchmarks();
void registerKeyFilterBenchmarks();
void registerImageCacheBenchmarks(const std::vector<const FileTree*>& trees);
void registerWorstInputBenchmarks();

// Measurements that are not timings, taken outside Google Benchmark's loop.
double cacheBytesPerFile(const FileTree& tree);
double residentGrowthKiB(int firstDialog, int lastDialog);

}  // namespace bench
