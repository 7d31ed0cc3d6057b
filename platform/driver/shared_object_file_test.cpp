// Conformance: a plug-in's executable is read before the loader maps it, and anything but a whole shared
// object of this process's kind is refused with what is wrong with it, without waiting on a pipe.
#include "driver/shared_object_file.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using platform::driver::checkSharedObjectFile;

namespace {

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SharedObjectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = fs::path(::testing::TempDir()) / (std::string("platform_shared_object_") + test);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    whole_ = readAll(PLUGIN_FIXTURE_PATH);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The fixture's bytes, changed by edit, written to a file of their own.
  fs::path writeEdited(const std::function<void(std::string&)>& edit) {
    std::string bytes = whole_;
    edit(bytes);
    fs::path path = folder_ / "Executable";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
  ElfW(Ehdr) & header(std::string& bytes) { return *reinterpret_cast<ElfW(Ehdr)*>(bytes.data()); }

  fs::path folder_;
  std::string whole_;
};

}  // namespace

TEST_F(SharedObjectFileTest, TheWholeFixtureIsLoadable) {
  std::string error;
  EXPECT_TRUE(checkSharedObjectFile(PLUGIN_FIXTURE_PATH, &error)) << error;
}

TEST_F(SharedObjectFileTest, DamagedOrForeignExecutablesAreRefusedWithWhatIsWrong) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> edit;
    const char* message;
  };
  const Case cases[] = {
      {"empty", [](std::string& b) { b.clear(); }, "is empty"},
      {"text", [](std::string& b) { b = "#!/bin/sh\nexit 0\n"; }, "is not an executable of this system"},
      {"the header cut", [](std::string& b) { b.resize(40); }, "is cut short: it declares 64 bytes and holds 40"},
      {"32-bit", [&](std::string& b) { header(b).e_ident[EI_CLASS] = ELFCLASS32; }, "is 32-bit code; this process is"},
      {"other byte order", [&](std::string& b) { header(b).e_ident[EI_DATA] ^= 3; }, "-endian; this process is"},
      {"other machine", [&](std::string& b) { header(b).e_machine ^= 0x40; }, "is built for another machine"},
      {"an object file", [&](std::string& b) { header(b).e_type = ET_REL; }, "is not a shared object"},
      {"no program headers", [&](std::string& b) { header(b).e_phnum = 0; }, "has no program headers"},
      {"program headers past the end", [&](std::string& b) { header(b).e_phoff = b.size(); }, "is cut short"},
      {"program headers at the largest offset", [&](std::string& b) { header(b).e_phoff = UINT64_MAX; },
       "is cut short: it declares 18446744073709551615 bytes"},
      {"a segment past the end",
       [&](std::string& b) {
         auto* segments = reinterpret_cast<ElfW(Phdr)*>(b.data() + header(b).e_phoff);
         for (int i = 0; i < header(b).e_phnum; ++i) {
           if (segments[i].p_type == PT_LOAD) segments[i].p_offset = b.size();
         }
         header(b).e_shoff = 0;
       },
       "is cut short"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(checkSharedObjectFile(writeEdited(c.edit).string(), &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST_F(SharedObjectFileTest, AFolderAPipeOrNothingIsNoExecutable) {
  fs::create_directories(folder_ / "Folder");
  ASSERT_EQ(mkfifo((folder_ / "Pipe").c_str(), 0600), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"Folder", "is a folder, a pipe or a device, not a file"},
      {"Pipe", "is a folder, a pipe or a device, not a file"},
      {"Absent", "cannot be read: No such file or directory"},
  };
  for (const auto& [name, message] : cases) {
    std::string error;
    EXPECT_FALSE(checkSharedObjectFile((folder_ / name).string(), &error)) << name;
    EXPECT_NE(error.find(message), std::string::npos) << name << ": " << error;
  }
}
