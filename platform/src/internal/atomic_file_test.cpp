// Writing a file at once: a write that fails, wherever it fails, leaves what was there as it was and
// nothing new beside it; one that succeeds keeps the replaced file's mode and a link's target.
#include "internal/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "test_support/test_files.h"

namespace {

namespace fs = std::filesystem;
using platform::internal::writeFileAtomically;
using platform::testing::FileSizeLimit;
using platform::testing::TempDir;

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

unsigned modeOf(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Everything under the folder: each name with its kind, its mode and a digest of a file's bytes, or a
// link's target.
std::map<std::string, std::string> treeOf(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    std::string& described = tree[path.substr(folder.size())];
    if (entry.is_symlink()) {
      described = "link to " + fs::read_symlink(entry.path()).string();
    } else {
      described = (entry.is_directory() ? "folder " : "file ") + std::to_string(modeOf(path));
      if (entry.is_regular_file()) {
        const std::string bytes = contentsOf(path);
        described += " " + std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>()(bytes));
      }
    }
  }
  return tree;
}

// While it lives, a process running as root acts as the user nobody, so that permissions bind it as
// they bind any user; any other process is left as it is.
class Unprivileged {
 public:
  Unprivileged() : dropped_(::geteuid() == 0) {
    if (dropped_) {
      EXPECT_TRUE(::setegid(65534) == 0 && ::seteuid(65534) == 0);
    }
  }
  ~Unprivileged() {
    if (dropped_) {
      EXPECT_TRUE(::seteuid(0) == 0 && ::setegid(0) == 0);
    }
  }

 private:
  bool dropped_;
};

// A umask for the life of the object.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST(AtomicFile, FailedWritesLeaveWhatWasThereAndNothingBeside) {
  TempDir dir;
  // The unprivileged cases must reach into the scratch folder.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  const std::string old = "<plist>the ticket saved before</plist>";
  const std::string bytes(64 * 1024, 'x');
  struct Case {
    const char* name;
    std::function<std::string()> target;
    std::optional<rlim_t> sizeLimit;
    bool unprivileged;
    const char* reason;
  } cases[] = {
      {"no folder", [&] { return dir.file("no/such/t.plist"); }, {}, false, "no such directory"},
      {"through a file",
       [&] { return dir.write("plain", old) + "/t.plist"; },
       {},
       false,
       "a part of the path is not a directory"},
      {"a folder", [&] { return dir.makeDirectory("folder"); }, {}, false, "it is a directory"},
      {"size limit 0", [&] { return dir.write("zero/t.plist", old); }, 0, false,
       "the file would pass the file-size limit"},
      {"size limit midway", [&] { return dir.write("midway/t.plist", old); }, 4096, false,
       "the file would pass the file-size limit"},
      {"folder not writable",
       [&] {
         // The file itself is open to all: only the folder stands in the way.
         const std::string path = dir.write("locked/t.plist", old);
         fs::permissions(path, fs::perms(0666));
         fs::permissions(dir.file("locked"), fs::perms(0755));
         if (::geteuid() != 0) fs::permissions(dir.file("locked"), fs::perms(0555));
         return path;
       },
       {},
       true,
       "permission denied"},
      {"file not writable",
       [&] {
         const std::string path = dir.write("open/t.plist", old);
         fs::permissions(dir.file("open"), fs::perms(0777));
         fs::permissions(path, fs::perms(0444));
         return path;
       },
       {},
       true,
       "permission denied"},
      {"link loop",
       [&] {
         fs::create_symlink("b", dir.file("a"));
         fs::create_symlink("a", dir.file("b"));
         return dir.file("a");
       },
       {},
       false,
       "too many symbolic links"},
  };
  for (const Case& c : cases) {
    const std::string path = c.target();
    const auto before = treeOf(dir.path());
    std::string error;
    bool written;
    {
      std::optional<FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(*c.sizeLimit);
      std::optional<Unprivileged> user;
      if (c.unprivileged) user.emplace();
      written = writeFileAtomically(path, bytes, &error);
    }
    EXPECT_FALSE(written) << c.name;
    EXPECT_EQ(error, c.reason) << c.name;
    EXPECT_EQ(treeOf(dir.path()), before) << c.name;
  }
}

TEST(AtomicFile, AReplacedFileKeepsItsModeAndANewOneHasTheUmasks) {
  TempDir dir;
  const Umask mask(022);
  const std::string kept = dir.write("kept.plist", "old");
  fs::permissions(kept, fs::perms(0604));
  std::string error;
  ASSERT_TRUE(writeFileAtomically(kept, "new", &error)) << error;
  EXPECT_EQ(contentsOf(kept), "new");
  EXPECT_EQ(modeOf(kept), 0604u);

  for (const auto& [umask, mode] : {std::pair<mode_t, unsigned>{022, 0644}, {077, 0600}, {027, 0640}}) {
    const Umask newMask(umask);
    const std::string made = dir.file("made-" + std::to_string(umask));
    ASSERT_TRUE(writeFileAtomically(made, "made", &error)) << error;
    EXPECT_EQ(modeOf(made), mode) << "umask " << umask;
  }
  // Nothing but the files themselves is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST(AtomicFile, ALinkStaysALinkAndItsTargetIsWritten) {
  TempDir dir;
  const std::string target = dir.write("saved/ticket.plist", "old");
  fs::create_symlink("saved/ticket.plist", dir.file("link"));
  fs::create_symlink("saved/new.plist", dir.file("dangling"));
  std::string error;
  ASSERT_TRUE(writeFileAtomically(dir.file("link"), "new", &error)) << error;
  ASSERT_TRUE(writeFileAtomically(dir.file("dangling"), "made", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.file("link")));
  EXPECT_TRUE(fs::is_symlink(dir.file("dangling")));
  EXPECT_EQ(contentsOf(target), "new");
  EXPECT_EQ(contentsOf(dir.file("saved/new.plist")), "made");
  // The new file was made beside the target, not beside the link, and only the two files are there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("saved")), fs::directory_iterator()), 2);
}

TEST(AtomicFile, APipeIsWrittenInPlaceAndStaysAPipe) {
  TempDir dir;
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Held open for reading and writing, the pipe takes the bytes without waiting for a reader.
  const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  EXPECT_TRUE(writeFileAtomically(pipe, "through the pipe", &error)) << error;
  char bytes[64] = {};
  EXPECT_EQ(::read(reader, bytes, sizeof bytes), 16);
  EXPECT_STREQ(bytes, "through the pipe");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
