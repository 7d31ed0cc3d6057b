// Conformance: the loader finds a factory through a bundle's Info.plist, loads the executable and calls the
// factory by its function name; instances are counted per factory.
#include "driver/plugins.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using platform::driver::PlugInBundle;

namespace {

constexpr const char* kFactory = "11111111-2222-3333-4444-555555555555";
constexpr const char* kType = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

void writeFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string infoPlist(const std::string& factories, const std::string& types) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>com.example.fixture</string>"
         "<key>CFBundleExecutable</key><string>Fixture</string>"
         "<key>CFPlugInFactories</key><dict>" +
         factories +
         "</dict>"
         "<key>CFPlugInTypes</key><dict>" +
         types +
         "</dict>"
         "</dict></plist>\n";
}

// A real bundle directory: the Info.plist of each test and the fixture executable built for these tests.
class PlugInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle_ = fs::path(::testing::TempDir()) /
              ("platform_plugin_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) /
              "Fixture.plugin";
    fs::remove_all(bundle_.parent_path());
    fs::create_directories(bundle_ / "Contents/MacOS");
    fs::copy_file(PLUGIN_FIXTURE_PATH, bundle_ / "Contents/MacOS/Fixture");
  }
  void TearDown() override { fs::remove_all(bundle_.parent_path()); }

  void writeInfo(const std::string& factories, const std::string& types) {
    writeFile(bundle_ / "Contents/Info.plist", infoPlist(factories, types));
  }
  void writeStandardInfo(const std::string& function = "FixtureFactory") {
    writeInfo(std::string("<key>") + kFactory + "</key><string>" + function + "</string>",
              std::string("<key>") + kType + "</key><array><string>" + kFactory + "</string></array>");
  }

  fs::path bundle_;
};

// Runs body in a child process and gives its exit status, or 128 plus the signal that ended it: a factory
// that exits or crashes must show as a failure, not end the test run with its own status.
int statusInChild(const std::function<int()>& body) {
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST_F(PlugInTest, FactoryFoundAndCalledFromARealBundle) {
  writeStandardInfo();
  std::string error;
  auto plugIn = PlugInBundle::open(bundle_.string(), &error);
  ASSERT_TRUE(plugIn) << error;

  auto factories = plugIn->factoriesForType("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
  ASSERT_EQ(factories.size(), 1u);
  EXPECT_EQ(factories[0], kFactory);

  void* instance = plugIn->createInstance(factories[0], kType, &error);
  ASSERT_NE(instance, nullptr) << error;
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), 1);

  auto* object = static_cast<IUnknownVTbl**>(instance);
  LPVOID unknown = nullptr;
  EXPECT_EQ((*object)->QueryInterface(instance, CFUUIDGetUUIDBytes(IUnknownUUID), &unknown), S_OK);
  EXPECT_EQ(unknown, instance);
  (*object)->Release(instance);
  (*object)->Release(instance);
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), 0);
}

TEST_F(PlugInTest, TheLoadedBundleIsFoundByIdentifier) {
  writeStandardInfo();
  auto plugIn = PlugInBundle::open(bundle_.string(), nullptr);
  ASSERT_TRUE(plugIn);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.fixture")), plugIn->bundle());
}

TEST_F(PlugInTest, FactoryRefusingTheTypeIsReported) {
  writeStandardInfo();
  auto plugIn = PlugInBundle::open(bundle_.string(), nullptr);
  ASSERT_TRUE(plugIn);
  std::string error;
  EXPECT_EQ(plugIn->createInstance(kFactory, "00000000-0000-0000-0000-000000000001", &error), nullptr);
  EXPECT_NE(error.find("no instance"), std::string::npos) << error;
  EXPECT_EQ(PlugInBundle::instanceCount(kFactory), 0);
}

TEST_F(PlugInTest, MissingFunctionIsAnErrorNotACrash) {
  writeStandardInfo("NoSuchFactory");
  auto plugIn = PlugInBundle::open(bundle_.string(), nullptr);
  ASSERT_TRUE(plugIn);
  std::string error;
  EXPECT_EQ(plugIn->createInstance(kFactory, kType, &error), nullptr);
  EXPECT_NE(error.find("NoSuchFactory"), std::string::npos) << error;
  EXPECT_EQ(plugIn->createInstance("99999999-2222-3333-4444-555555555555", kType, &error), nullptr);
}

// A handle's lookup reaches the libraries the executable depends on too; each of these names is found
// there or is no function, and calling it as the factory ends the process (exit), crashes it, or hands
// back memory as if it were an instance (malloc).
TEST_F(PlugInTest, OnlyAFunctionTheExecutableDefinesIsCalledAsTheFactory) {
  struct Case {
    const char* function;
    const char* message;
  } const cases[] = {
      {"exit", "is not the executable's own (the name is found in "},
      {"abort", "is not the executable's own (the name is found in "},
      {"malloc", "is not the executable's own (the name is found in "},
      {"CFRelease", "is not the executable's own (the name is found in "},
      {"FixtureData", "is data of the executable, not a function"},
  };
  constexpr int kRefusedAsExpected = 42;
  for (const Case& c : cases) {
    writeStandardInfo(c.function);
    int status = statusInChild([&] {
      auto plugIn = PlugInBundle::open(bundle_.string(), nullptr);
      std::string error;
      if (!plugIn || plugIn->createInstance(kFactory, kType, &error)) return 1;
      if (error.find(std::string("the factory function ") + c.function + " " + c.message) == std::string::npos) {
        fprintf(stderr, "%s: %s\n", c.function, error.c_str());
        return 2;
      }
      return kRefusedAsExpected;
    });
    EXPECT_EQ(status, kRefusedAsExpected) << c.function;
  }
  writeStandardInfo();
  auto plugIn = PlugInBundle::open(bundle_.string(), nullptr);
  ASSERT_TRUE(plugIn);
  void* instance = plugIn->createInstance(kFactory, kType, nullptr);
  ASSERT_NE(instance, nullptr) << "the executable's own factory is still called";
  (*static_cast<IUnknownVTbl**>(instance))->Release(instance);
}

// The loader maps each segment as the header declares it; a copy that lacks some of them faulted
// (SIGBUS) in the loader. Whatever the damage, the executable is refused before it is loaded.
TEST_F(PlugInTest, AnExecutableCutShortIsRefusedBeforeItIsLoaded) {
  const fs::path executable = bundle_ / "Contents/MacOS/Fixture";
  const auto whole = static_cast<uintmax_t>(fs::file_size(executable));
  for (uintmax_t size : {uintmax_t{4096}, whole / 2, whole - 1}) {
    fs::copy_file(PLUGIN_FIXTURE_PATH, executable, fs::copy_options::overwrite_existing);
    fs::resize_file(executable, size);
    writeStandardInfo();
    auto plugIn = PlugInBundle::open(bundle_.string(), nullptr);
    ASSERT_TRUE(plugIn);
    std::string error;
    EXPECT_EQ(plugIn->createInstance(kFactory, kType, &error), nullptr) << size;
    EXPECT_NE(
        error.find("is cut short: it declares " + std::to_string(whole) + " bytes and holds " + std::to_string(size)),
        std::string::npos)
        << error;
  }
}

TEST_F(PlugInTest, MissingExecutableIsAnError) {
  writeStandardInfo();
  fs::remove(bundle_ / "Contents/MacOS/Fixture");
  auto plugIn = PlugInBundle::open(bundle_.string(), nullptr);
  ASSERT_TRUE(plugIn);
  std::string error;
  EXPECT_EQ(plugIn->createInstance(kFactory, kType, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(PlugInTest, WrongInfoPlistsFailToOpen) {
  struct Case {
    const char* name;
    std::string factories;
    std::string types;
  } const cases[] = {
      {"factory not a UUID", "<key>not-a-uuid</key><string>FixtureFactory</string>", ""},
      {"function not a string", std::string("<key>") + kFactory + "</key><integer>1</integer>", ""},
      {"function named by an empty string", std::string("<key>") + kFactory + "</key><string></string>", ""},
      {"type not an array", "", std::string("<key>") + kType + "</key><string>" + kFactory + "</string>"},
      {"type names a non-UUID", "", std::string("<key>") + kType + "</key><array><string>x</string></array>"},
  };
  for (const Case& c : cases) {
    writeInfo(c.factories, c.types);
    std::string error;
    EXPECT_FALSE(PlugInBundle::open(bundle_.string(), &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  writeFile(bundle_ / "Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>");
  EXPECT_FALSE(PlugInBundle::open(bundle_.string(), nullptr)) << "no plug-in keys";
  fs::remove(bundle_ / "Contents/Info.plist");
  EXPECT_FALSE(PlugInBundle::open(bundle_.string(), nullptr)) << "no Info.plist";
}

TEST(PlugInInstances, AreCountedPerFactoryAndRemovingAnUnknownOneIsHarmless) {
  CFUUIDRef factory = CFUUIDGetConstantUUIDWithBytes(nullptr, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  CFUUIDRef other = CFUUIDGetConstantUUIDWithBytes(nullptr, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2);
  CFPlugInRemoveInstanceForFactory(other);
  CFPlugInRemoveInstanceForFactory(nullptr);
  CFPlugInAddInstanceForFactory(factory);
  CFPlugInAddInstanceForFactory(factory);
  EXPECT_EQ(PlugInBundle::instanceCount("12340000-0000-0000-0000-000000000001"), 2);
  EXPECT_EQ(PlugInBundle::instanceCount("12340000-0000-0000-0000-000000000002"), 0);
  CFPlugInRemoveInstanceForFactory(factory);
  CFPlugInRemoveInstanceForFactory(factory);
  CFPlugInRemoveInstanceForFactory(factory);
  EXPECT_EQ(PlugInBundle::instanceCount("12340000-0000-0000-0000-000000000001"), 0);
}
