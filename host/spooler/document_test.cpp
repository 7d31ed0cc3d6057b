#include "spooler/document.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "test_support/test_files.h"

namespace host {
namespace {

using platform::testing::FileSizeLimit;
using platform::testing::TempDir;

// TMPDIR as a case sets it, and as it was once the case is done.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& path) {
    if (const char* was = getenv("TMPDIR")) saved_ = was;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~TemporaryFolder() {
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> saved_;
};

// Everything the document gives from here to its end.
std::string readToTheEnd(JobDocument& document) {
  std::string whole;
  std::vector<char> part(64 * 1024);
  std::string error;
  for (ssize_t count; (count = document.read(part.data(), part.size(), 5, &error)) != 0;) {
    if (count < 0) {
      ADD_FAILURE() << error;
      break;
    }
    whole.append(part.data(), static_cast<size_t>(count));
  }
  return whole;
}

}  // namespace

// A pipe gives its document once. A job that failed after the pipe gave (a part of) it is sent again
// whole: what the pipe gave, from a copy that has no name in the temporary folder, then the rest the
// pipe still has, as often as the job is sent again. When no copy was kept, none could be made, or a
// full disk cut it short, the pipe's document cannot be given again, and that is said, with why, in
// place of a job that would lack what the pipe gave.
TEST(JobDocument, APipeGivesWhatItGaveAgainFromItsCopyOrSaysWhyItCannot) {
  struct Case {
    const char* name;
    bool kept;
    const char* folder;    // TMPDIR, under the case's directory
    rlim_t fileSizeLimit;  // 0: none
    size_t size;           // written to the pipe, once
    std::string why;       // empty: given again
  };
  const Case cases[] = {
      {"larger than the pipe holds, kept", true, "tmp", 0, 300000, ""},
      {"not kept", false, "tmp", 0, 4000, "it was not kept"},
      {"no temporary folder", true, "missing", 0, 4000,
       "the folder for temporary files (TMPDIR, or /tmp) cannot be used (No such file or directory)"},
      {"a full disk", true, "tmp", 1000, 4000, "its copy could not be written (File too large)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.makeDirectory("tmp");
    TemporaryFolder folder(dir.file(c.folder));
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string error;
    std::unique_ptr<JobDocument> document = JobDocument::open(pipe, &error);
    ASSERT_TRUE(document) << error;
    if (c.kept) document->keepWhatThePipeGives();
    std::string text;
    for (size_t i = 0; text.size() < c.size; ++i) text += "line " + std::to_string(i) + " of the page\n";
    text.resize(c.size);
    std::thread writer([&pipe, &text] { std::ofstream(pipe, std::ios::binary) << text; });

    // The failed job read the first part, as a job does before the spooler hears of it.
    std::vector<char> part(64 * 1024);
    ssize_t first;
    {
      std::optional<FileSizeLimit> limit;
      if (c.fileSizeLimit) limit.emplace(c.fileSizeLimit);
      first = document->read(part.data(), part.size(), 5, &error);
    }
    ASSERT_GT(first, 0) << error;
    EXPECT_EQ(std::string(part.data(), static_cast<size_t>(first)), text.substr(0, static_cast<size_t>(first)));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));

    if (c.why.empty()) {
      for (int again = 1; again <= 2; ++again) {
        SCOPED_TRACE("sent again " + std::to_string(again));
        ASSERT_TRUE(document->giveAgain(&error)) << error;
        EXPECT_TRUE(document->ready());
        EXPECT_EQ(readToTheEnd(*document), text);
      }
    } else {
      const std::string usedUp = "the document came through the pipe " + pipe +
                                 ", which gives it once, and the part it gave cannot be sent again: " + c.why;
      EXPECT_FALSE(document->giveAgain(&error));
      EXPECT_EQ(error, usedUp);
      error.clear();
      EXPECT_EQ(document->read(part.data(), part.size(), 5, &error), -1);
      EXPECT_EQ(error, usedUp);
    }
    writer.join();
  }
}

}  // namespace host
