// The worst files the platform still reads: a PPD and a settings ticket at their limits, shaped for the
// parsers' slowest paths. Each must be read in well under a second; that is what the limits are for.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "driver/printing.h"
#include "platform/PPDLib.h"

namespace bench {
namespace {

// The limits of the platform's readers, as they are documented.
constexpr size_t kFileLimit = 4 << 20;
constexpr size_t kKeywordLines = 50000;
constexpr size_t kGroups = 1000;
constexpr size_t kOptions = 5000;
constexpr size_t kDictionaryItems = 32767;  // with the dictionary, the 65,536 objects of a property list

// A directory for the files, removed with them when the run ends.
class Scratch {
 public:
  Scratch() {
    std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/accounting-worst-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory for the worst files");
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string write(const std::string& name, const std::string& contents) const {
    const std::string path = path_ + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

 private:
  std::string path_;
};

const Scratch& scratch() {
  static const Scratch made;
  return made;
}

// Comment lines, which libcups passes over and the bounds do not count, fill the file to the limit.
std::string filledPPD(std::string text) {
  const std::string comment = "*%" + std::string(61, '-') + "\n";
  while (text.size() + comment.size() <= kFileLimit) text += comment;
  return text;
}

std::string ppdHead() {
  return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n*PCFileName: \"WORST.PPD\"\n*Manufacturer: \"Orvan\"\n"
         "*ModelName: \"Worst\"\n*ShortNickName: \"Worst\"\n*NickName: \"Worst\"\n";
}

// Keywords that libcups's sorted table takes at its front, one after another: each one moves all the rest.
std::string reversedKeywords(size_t count) {
  std::string lines;
  char line[32];
  for (size_t i = count; i > 0; --i) {
    std::snprintf(line, sizeof line, "*K%07zu: \"\"\n", i);
    lines += line;
  }
  return lines;
}

// As many keyword lines as are taken, in the order libcups handles worst.
std::string keywordsPPD() { return filledPPD(ppdHead() + reversedKeywords(kKeywordLines - 20)); }

// Every group and option there may be, each option with its default, and reversed keywords to the limit.
std::string optionsPPD() {
  std::string text = ppdHead();
  size_t lines = 10;
  for (size_t option = 0; option < kOptions; ++option) {
    if (option % (kOptions / kGroups) == 0) {
      text += "*OpenGroup: G" + std::to_string(option) + "\n";
      lines += 1;
    }
    const std::string name = "O" + std::to_string(option);
    text += "*OpenUI *" + name + ": PickOne\n*Default" + name + ": A\n*" + name + " A: \"\"\n*CloseUI: *" + name + "\n";
    lines += 4;
    if (option % (kOptions / kGroups) == kOptions / kGroups - 1) {
      text += "*CloseGroup: G" + std::to_string(option - kOptions / kGroups + 1) + "\n";
      lines += 1;
    }
  }
  return filledPPD(text + reversedKeywords(kKeywordLines - lines - 10));
}

// Opens and closes the compiled PPD of the file at path; each time one byte of the file changes, so the
// platform cannot answer from what it parsed before.
void BM_WorstPPD(benchmark::State& state, std::string (*make)()) {
  const std::string contents = make();
  const std::string path = scratch().write("worst.ppd", contents);
  PMTicketRef printerInfo = platform::driver::createPrinterInfoTicket(path);
  const int fd = ::open(path.c_str(), O_WRONLY);
  char mark = 'a';
  for (auto _ : state) {
    state.PauseTiming();
    mark = mark == 'a' ? 'b' : 'a';
    if (::pwrite(fd, &mark, 1, static_cast<off_t>(contents.size() - 2)) != 1) state.SkipWithError("cannot change");
    state.ResumeTiming();
    PPDRef ppd = nullptr;
    PPDOpenRecord record;
    if (ppdOpenCompiledPPDFromTicket(printerInfo, &ppd, &record) != noErr) {
      state.SkipWithError("the worst PPD within the bounds did not open");
      break;
    }
    ppdCloseCompiledPPDFromTicket(ppd, &record);
  }
  ::close(fd);
  platform::driver::disposeTicket(printerInfo);
}

// A settings ticket of as many items as a property list may hold, their keys long enough to fill the
// limit, all sharing a long beginning so that every comparison of two keys reads far.
std::string keysTicket() {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
  const size_t keyLength =
      (kFileLimit - 200) / kDictionaryItems - std::string("<key></key><integer>1</integer>").size();
  for (size_t i = 0; i < kDictionaryItems; ++i) {
    std::string key = std::to_string(i);
    key.insert(0, keyLength - key.size(), 'k');
    text += "<key>" + key + "</key><integer>1</integer>";
  }
  return text + "</dict></plist>\n";
}

// A settings ticket of one text that fills the limit, holding as many character references as are taken:
// libplist moves the rest of the text for each one.
std::string referencesTicket() {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key><string>";
  const size_t references = 2040;
  const std::string piece = "&amp;" + std::string((kFileLimit - 200) / references - 5, 'x');
  for (size_t i = 0; i < references; ++i) text += piece;
  return text + "</string></dict></plist>\n";
}

void BM_WorstTicket(benchmark::State& state, std::string (*make)()) {
  const std::string path = scratch().write("worst.plist", make());
  for (auto _ : state) {
    std::string error;
    std::optional<PMTicketRef> ticket = platform::driver::loadTicket(path, &error);
    if (!ticket) {
      state.SkipWithError(("the worst ticket within the limits was refused: " + error).c_str());
      break;
    }
    platform::driver::disposeTicket(*ticket);
  }
}

}  // namespace

void registerWorstInputBenchmarks() {
  benchmark::RegisterBenchmark("worst_ppd_keywords", BM_WorstPPD, keywordsPPD)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("worst_ppd_options", BM_WorstPPD, optionsPPD)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("worst_ticket_keys", BM_WorstTicket, keysTicket)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("worst_ticket_refs", BM_WorstTicket, referencesTicket)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

}  // namespace bench
