// Compiled PPDs: the printer's PPD file, parsed by libcups into a table of main keywords.
//
// libcups marks its PPD API deprecated in favour of its destination API, which knows nothing of PPD
// files on their own; the PPD API is the one that parses a given file.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <cups/ppd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal/cf_util.h"
#include "internal/file_bytes.h"
#include "objects/live_registry.h"
#include "platform/PPDLib.h"

namespace {

struct MainKeyword {
  std::string name;
  std::string value;
};

}  // namespace

struct OpaquePPDRef {
  UInt32 id = 0;
  std::vector<MainKeyword> keywords;  // in file order; the index is the position
};

namespace {

// What an open leaves in the caller's record: a mark and the id of the compiled PPD.
constexpr UInt32 kRecordMark = 0x50504452;  // 'PPDR'

constinit platform::objects::LiveRegistry<OpaquePPDRef, PPDRef> gPPDs("PPD");

// The id the next compiled PPD gets for its open record.
UInt32 nextRecordID = 1;

void writeRecord(PPDOpenRecord* record, UInt32 id) {
  std::memset(record->opaque, 0, sizeof(record->opaque));
  std::memcpy(record->opaque, &kRecordMark, sizeof(kRecordMark));
  std::memcpy(record->opaque + sizeof(kRecordMark), &id, sizeof(id));
}

bool recordNames(const PPDOpenRecord* record, UInt32 id) {
  UInt32 mark = 0;
  UInt32 recorded = 0;
  std::memcpy(&mark, record->opaque, sizeof(mark));
  std::memcpy(&recorded, record->opaque + sizeof(mark), sizeof(recorded));
  return mark == kRecordMark && recorded == id;
}

struct PPDCloser {
  void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

// Main keywords are the attributes without an option part. A keyword that appears more than once keeps
// its first value, as the compiled table of the printing system does.
std::vector<MainKeyword> mainKeywords(const ppd_file_t* ppd) {
  std::vector<MainKeyword> keywords;
  std::unordered_set<std::string_view> seen;
  for (int i = 0; i < ppd->num_attrs; ++i) {
    if (!ppd->attrs[i]) continue;
    // libcups's attribute record: keyword, option part, translation text, value.
    const auto& [keyword, option, text, value] = *ppd->attrs[i];
    if (option[0] != '\0' || !seen.insert(keyword).second) continue;
    keywords.push_back({keyword, value ? value : ""});
  }
  return keywords;
}

// Main keywords of PPD files parsed before, by path, with the bytes they were parsed from. A dialog opens
// its printer's PPD every time; comparing the file's bytes is far cheaper than parsing it again, and sees
// every change, however quick. Plain data only: every open still makes its own compiled PPD.
struct ParsedPPD {
  std::string bytes;
  std::vector<MainKeyword> keywords;
};

std::map<std::string, ParsedPPD>& parsedPPDs() {
  // Never destroyed, so that an open during exit still finds it.
  static auto& parsed = *new std::map<std::string, ParsedPPD>;
  return parsed;
}

// libcups finds each group by walking the groups before it and each option by walking the options of its
// group, and keeps its attributes in a sorted table that moves on every insertion, so a file of a few
// megabytes with tens of thousands of groups or options, or a hundred thousand keywords, takes it from a
// second to half a minute. Real PPD files have some dozens of groups, some hundreds of options and some
// thousands of keyword lines; these bounds keep the worst file libcups is given well within a second (see
// the worst_ppd benchmark).
constexpr size_t kMaxGroups = 1000;         // OpenGroup and OpenSubGroup lines
constexpr size_t kMaxOptions = 5000;        // OpenUI and JCLOpenUI lines
constexpr size_t kMaxKeywordLines = 50000;  // lines that begin with "*", comments aside

// Whether the bytes stay within the bounds above, counted from the lines as libcups will see them. A
// quoted value that spans lines and holds such a line at a line's start can only make the count stricter.
bool withinBounds(std::string_view bytes) {
  size_t groups = 0, options = 0, lines = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (at > 0 && bytes[at - 1] != '\n' && bytes[at - 1] != '\r') continue;
    const std::string_view line = bytes.substr(at, 16);
    if (line.empty() || line[0] != '*' || line.starts_with("*%")) continue;
    ++lines;
    if (line.starts_with("*OpenGroup:") || line.starts_with("*OpenSubGroup:")) ++groups;
    if (line.starts_with("*OpenUI") || line.starts_with("*JCLOpenUI")) ++options;
    if (lines > kMaxKeywordLines || groups > kMaxGroups || options > kMaxOptions) return false;
  }
  return true;
}

// The PPD parsed from its bytes: libcups reads a file descriptor, so the bytes are given to it as a file
// in memory, and it parses exactly what was read and checked, whatever happens to the file meanwhile.
std::unique_ptr<ppd_file_t, PPDCloser> parsePPD(const std::string& bytes) {
  const int fd = memfd_create("ppd", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    written += static_cast<size_t>(put);
  }
  cups_file_t* file = written == bytes.size() && ::lseek(fd, 0, SEEK_SET) == 0 ? cupsFileOpenFd(fd, "r") : nullptr;
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<ppd_file_t, PPDCloser> ppd(ppdOpen2(file));
  cupsFileClose(file);  // closes fd
  return ppd;
}

// The main keywords of the PPD at path; a status other than noErr when it cannot be read or parsed.
OSStatus readMainKeywords(const std::string& path, std::vector<MainKeyword>* keywords) {
  std::string bytes;
  if (!platform::internal::readFileBytes(path, platform::internal::kMaxPPDFileBytes, &bytes)) {
    // A file too large to be read is there, and no PPD the platform takes.
    return platform::internal::isRegularFileLargerThan(path, platform::internal::kMaxPPDFileBytes)
               ? kPPDSyntaxErr
               : kPPDFileNotFoundErr;
  }
  auto& parsed = parsedPPDs();
  auto found = parsed.find(path);
  if (found != parsed.end() && found->second.bytes == bytes) {
    *keywords = found->second.keywords;
    return noErr;
  }
  if (found != parsed.end()) parsed.erase(found);
  // libcups would inflate a gzip-compressed file without bound, so the platform reads PPDs as text only.
  constexpr std::string_view kGzipMark = "\x1f\x8b";
  if (std::string_view(bytes).starts_with(kGzipMark) || !withinBounds(bytes)) return kPPDSyntaxErr;
  std::unique_ptr<ppd_file_t, PPDCloser> ppd = parsePPD(bytes);
  if (!ppd) return kPPDSyntaxErr;
  *keywords = mainKeywords(ppd.get());
  constexpr size_t kMaxKept = 16;
  if (parsed.size() >= kMaxKept) parsed.erase(parsed.begin());
  parsed.emplace(path, ParsedPPD{std::move(bytes), *keywords});
  return noErr;
}

}  // namespace

extern "C" {

// Parses the PPD that the printer-info ticket names. Errors: an invalid ticket's status, kPMKeyNotFound
// when the ticket names no PPD, kPPDFileNotFoundErr when the file cannot be read, kPPDSyntaxErr when it
// is not a PPD.
OSStatus ppdOpenCompiledPPDFromTicket(PMTicketRef printerInfoTicket, PPDRef* ppdRef, PPDOpenRecord* openRecord) {
  if (!ppdRef || !openRecord) return paramErr;
  *ppdRef = nullptr;
  char path[4096];
  OSStatus status = PMTicketGetCString(printerInfoTicket, kPMTopLevel, kPMTopLevel, kPMPPDFileNameKey, sizeof(path),
                                       kCFStringEncodingUTF8, path);
  if (status != noErr) return status;

  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return kPPDFileNotFoundErr;
  auto compiled = std::make_unique<OpaquePPDRef>();
  status = readMainKeywords(path, &compiled->keywords);
  if (status != noErr) return status;
  compiled->id = nextRecordID++;
  writeRecord(openRecord, compiled->id);
  *ppdRef = gPPDs.add(compiled.release());
  return noErr;
}

SInt16 ppdGetMainIndex(PPDRef ppdRef, ConstStr255Param keyword) {
  OpaquePPDRef* ppd = gPPDs.find(ppdRef);
  if (!ppd || !keyword) return kPPDKeywordNotFound;
  const std::string name(reinterpret_cast<const char*>(keyword + 1), keyword[0]);
  for (size_t i = 0; i < ppd->keywords.size() && i < 0x7FFF; ++i)
    if (ppd->keywords[i].name == name) return static_cast<SInt16>(i);
  return kPPDKeywordNotFound;
}

// Main keywords have no options, so optionIndex is not looked at. The value keeps its bytes as the file
// has them between the quotes, trailing blanks included.
OSStatus ppdGetInvocationString(PPDRef ppdRef, SInt16 mainIndex, SInt16 optionIndex, StringPtr buffer,
                                SInt16 bufferSize) {
  (void)optionIndex;
  OpaquePPDRef* ppd = gPPDs.find(ppdRef);
  if (!ppd) return kPPDNotOpenErr;
  if (!buffer || bufferSize < 1) return paramErr;
  if (mainIndex < 0 || static_cast<size_t>(mainIndex) >= ppd->keywords.size()) return paramErr;
  const std::string& value = ppd->keywords[mainIndex].value;
  // A Pascal string holds at most 255 bytes, and the buffer its length byte too.
  const size_t length = std::min({value.size(), static_cast<size_t>(bufferSize - 1), static_cast<size_t>(255)});
  buffer[0] = static_cast<unsigned char>(length);
  std::memcpy(buffer + 1, value.data(), length);
  return noErr;
}

OSStatus ppdCloseCompiledPPDFromTicket(PPDRef ppdRef, PPDOpenRecord* openRecord) {
  OpaquePPDRef* ppd = gPPDs.find(ppdRef);
  if (!ppd) return kPPDNotOpenErr;
  if (!openRecord || !recordNames(openRecord, ppd->id)) return paramErr;
  std::memset(openRecord->opaque, 0, sizeof(openRecord->opaque));
  gPPDs.remove(ppdRef);
  delete ppd;
  return noErr;
}

}  // extern "C"
