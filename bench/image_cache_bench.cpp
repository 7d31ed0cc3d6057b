// The image cache over trees of many files: its construction against `find` over the same tree, its
// lookups as the cache grows, and the heap it holds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench.h"
#include "images/image_import_manager.h"

extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

FSRef refFor(const std::string& path) {
  FSRef ref;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr)
    throw std::runtime_error("the File Manager cannot find " + path);
  return ref;
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One construction of the cache over tree, in seconds; false when the scan missed a file.
bool timeScan(const FSRef& directory, const FileTree* tree, double* elapsed) {
  Clock::time_point start = Clock::now();
  auto* manager = new ImageImportManager(directory);
  *elapsed = seconds(start);
  const bool complete = CFDictionaryGetCount(ImageImportManager::fsSpecs) == static_cast<CFIndex>(2 * tree->files());
  delete manager;
  return complete;
}

// `find DIR` with its output thrown away, as a separate process the way a user would run it.
void runFind(const std::string& directory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "find";
  std::string path = directory;
  char* arguments[] = {program, path.data(), nullptr};
  pid_t child = 0;
  int failed = posix_spawnp(&child, "find", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot run find");
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("find failed on " + directory);
}

double timeFind(const std::string& directory) {
  Clock::time_point start = Clock::now();
  runFind(directory);
  return seconds(start);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each iteration times a scan and a `find` over the same tree close together, so that both see the
// machine as it is at that moment: on a busy machine the load changes from one second to the next,
// and a scan and a find timed far apart compare different loads. Each is timed warm, right after an
// untimed run of its own, since the other one has just pushed its data out of the processor's caches.
// The iteration's time is the scan's; the counters carry find's time and the median of the
// iterations' own scan-to-find ratios.
void BM_ScanVsFind(benchmark::State& state, const FileTree* tree) {
  FSRef directory = refFor(tree->path());
  std::vector<double> ratios;
  double findTotal = 0;
  double ignored = 0;
  for (auto _ : state) {
    double scanTime = 0;
    bool complete = timeScan(directory, tree, &ignored) && timeScan(directory, tree, &scanTime);
    if (!complete) state.SkipWithError("the scan did not find every file under both its keys");
    runFind(tree->path());
    const double findTime = timeFind(tree->path());
    state.SetIterationTime(scanTime);
    ratios.push_back(scanTime / findTime);
    findTotal += findTime;
  }
  state.counters["find_s"] = findTotal / static_cast<double>(ratios.size());
  state.counters["ratio"] = median(ratios);
}

// Scans of a small and a large tree in turns, for how the scan's time grows with the tree, each timed
// warm as above; the counter is the median of the large-to-small ratios.
void BM_ScanGrowth(benchmark::State& state, const FileTree* small, const FileTree* large) {
  FSRef smallDirectory = refFor(small->path());
  FSRef largeDirectory = refFor(large->path());
  std::vector<double> ratios;
  double ignored = 0;
  for (auto _ : state) {
    double smallTime = 0;
    double largeTime = 0;
    bool complete = timeScan(smallDirectory, small, &ignored) && timeScan(smallDirectory, small, &smallTime) &&
                    timeScan(largeDirectory, large, &ignored) && timeScan(largeDirectory, large, &largeTime);
    if (!complete) state.SkipWithError("the scan did not find every file under both its keys");
    state.SetIterationTime(largeTime);
    ratios.push_back(largeTime / smallTime);
  }
  state.counters["ratio"] = median(ratios);
}

// The class-wide cache over one tree, with an entry in components for every file, kept from one call
// of the lookup benchmark to the next because filling it costs far more than the lookups measured.
struct FilledCache {
  const FileTree* tree = nullptr;
  std::unique_ptr<ImageImportManager> manager;
  std::vector<CFStringRef> sample;

  // False when the cache did not remember every name asked for.
  bool fill(const FileTree* wanted) {
    if (tree != wanted) refill(wanted);
    return CFDictionaryGetCount(ImageImportManager::components) == static_cast<CFIndex>(wanted->files());
  }
  void refill(const FileTree* wanted) {
    clear();
    manager = std::make_unique<ImageImportManager>(refFor(wanted->path()));
    tree = wanted;
    for (const std::string& name : wanted->names()) {
      CFStringRef key = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
      ImageImportManager::componentForFilename(key);
      CFRelease(key);
    }
    for (const std::string& name : wanted->sampleNames(256))
      sample.push_back(CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
  }
  void clear() {
    for (CFStringRef name : sample) CFRelease(name);
    sample.clear();
    manager.reset();
    tree = nullptr;
  }
};

FilledCache& filledCache() {
  static FilledCache cache;
  return cache;
}

void BM_Lookup(benchmark::State& state, const FileTree* tree) {
  FilledCache& cache = filledCache();
  if (!cache.fill(tree)) {
    state.SkipWithError("the cache did not remember every name asked for");
    return;
  }
  if (ImageImportManager::componentForFilename(cache.sample.front()) == nullptr) {
    state.SkipWithError("the status image found no importer");
    return;
  }
  size_t next = 0;
  const size_t count = cache.sample.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ImageImportManager::componentForFilename(cache.sample[next]));
    next = next + 1 == count ? 0 : next + 1;
  }
}

// Seconds per hit over the filled cache's sample, taken after one untimed pass over it.
double timeHits(const FilledCache& cache, size_t rounds) {
  for (CFStringRef name : cache.sample) benchmark::DoNotOptimize(ImageImportManager::componentForFilename(name));
  Clock::time_point start = Clock::now();
  for (size_t round = 0; round < rounds; ++round) {
    for (CFStringRef name : cache.sample) benchmark::DoNotOptimize(ImageImportManager::componentForFilename(name));
  }
  return seconds(start) / static_cast<double>(rounds * cache.sample.size());
}

// Hits at the large tree's size against hits at the small one's, close together in time as the scans
// and finds are: the cache is class-wide, so the two cannot be filled at once, and each iteration fills
// the small one, the large one and the small one again, and compares the large tree's hits with the
// mean of the small tree's on either side. A spell of load that begins or ends between them moves
// both small timings' mean halfway, not the ratio all the way. The iteration's time is the large
// tree's hit; the counter is the median of the iterations' ratios.
void BM_LookupFlat(benchmark::State& state, const FileTree* small, const FileTree* large) {
  FilledCache& cache = filledCache();
  constexpr size_t kRounds = 2000;  // some tens of milliseconds of hits at either size
  std::vector<double> ratios;
  const FileTree* const turns[] = {small, large, small};
  for (auto _ : state) {
    double hits[3] = {};
    for (size_t turn = 0; turn < 3; ++turn) {
      if (!cache.fill(turns[turn])) {
        state.SkipWithError("the cache did not remember every name asked for");
        return;
      }
      hits[turn] = timeHits(cache, kRounds);
    }
    state.SetIterationTime(hits[1]);
    ratios.push_back(hits[1] / ((hits[0] + hits[2]) / 2));
  }
  state.counters["ratio"] = median(ratios);
}

}  // namespace

void registerImageCacheBenchmarks(const std::vector<const FileTree*>& trees) {
  const FileTree* small = nullptr;
  const FileTree* large = nullptr;
  for (const FileTree* tree : trees) {
    const std::string files = std::to_string(tree->files());
    // The large tree's pairs are spread over half a minute: on a shared machine the load holds for some
    // seconds at a time, and a figure taken in one such spell says more about the spell than the scan.
    const bool spread = tree->files() >= 100000;
    benchmark::RegisterBenchmark(("scan_vs_find/" + files).c_str(), BM_ScanVsFind, tree)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(spread ? 8 : 10)
        ->Repetitions(spread ? 5 : 3)
        ->ReportAggregatesOnly(true);
    if (tree->files() == 10000) small = tree;
    if (tree->files() == 100000) large = tree;
  }
  if (small && large) {
    benchmark::RegisterBenchmark("scan_growth", BM_ScanGrowth, small, large)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  }
  const FileTree* smallest = nullptr;
  for (const FileTree* tree : trees) {
    if (tree->files() == 1000) smallest = tree;
    benchmark::RegisterBenchmark(("lookup/" + std::to_string(tree->files())).c_str(), BM_Lookup, tree)
        ->Unit(benchmark::kNanosecond)
        ->MinTime(0.1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  if (smallest && large) {
    benchmark::RegisterBenchmark("lookup_flat", BM_LookupFlat, smallest, large)
        ->UseManualTime()
        ->Unit(benchmark::kNanosecond)
        ->Iterations(3)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  }
}

double cacheBytesPerFile(const FileTree& tree) {
  filledCache().clear();
  FSRef directory = refFor(tree.path());
  delete new ImageImportManager(directory);  // the File Manager's own table already knows the tree
  size_t before = heapBytesInUse();
  auto* manager = new ImageImportManager(directory);
  size_t after = heapBytesInUse();
  delete manager;
  return after > before ? static_cast<double>(after - before) / static_cast<double>(tree.files()) : 0.0;
}

}  // namespace bench
