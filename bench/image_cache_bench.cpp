// The image cache over trees of many files: its construction against `find` over the same tree, its
// lookups as the cache grows, and the heap it holds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>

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

void BM_Scan(benchmark::State& state, const FileTree* tree) {
  FSRef directory = refFor(tree->path());
  delete new ImageImportManager(directory);  // warm: the File Manager and the disk cache know the tree
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    auto* manager = new ImageImportManager(directory);
    state.SetIterationTime(seconds(start));
    if (CFDictionaryGetCount(ImageImportManager::fsSpecs) != static_cast<CFIndex>(2 * tree->files()))
      state.SkipWithError("the scan did not find every file under both its keys");
    delete manager;
  }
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

void BM_Find(benchmark::State& state, const FileTree* tree) {
  runFind(tree->path());  // warm
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    runFind(tree->path());
    state.SetIterationTime(seconds(start));
  }
}

// The class-wide cache over one tree, with an entry in components for every file, kept from one call
// of the lookup benchmark to the next because filling it costs far more than the lookups measured.
struct FilledCache {
  const FileTree* tree = nullptr;
  std::unique_ptr<ImageImportManager> manager;
  std::vector<CFStringRef> sample;

  void fill(const FileTree* wanted) {
    if (tree == wanted) return;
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
  cache.fill(tree);
  if (CFDictionaryGetCount(ImageImportManager::components) != static_cast<CFIndex>(tree->files())) {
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

}  // namespace

void registerImageCacheBenchmarks(const std::vector<const FileTree*>& trees) {
  for (const FileTree* tree : trees) {
    const std::string files = std::to_string(tree->files());
    benchmark::RegisterBenchmark(("scan/" + files).c_str(), BM_Scan, tree)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(tree->files() >= 100000 ? 2 : 10)
        ->Repetitions(3)
      ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("find/" + files).c_str(), BM_Find, tree)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(tree->files() >= 100000 ? 2 : 10)
        ->Repetitions(3)
      ->ReportAggregatesOnly(true);
  }
  for (const FileTree* tree : trees) {
    benchmark::RegisterBenchmark(("lookup/" + std::to_string(tree->files())).c_str(), BM_Lookup, tree)
        ->Unit(benchmark::kNanosecond)
        ->MinTime(0.1)
        ->Repetitions(5)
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
