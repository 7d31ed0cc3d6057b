// Compiled PPDs: the printer's PPD file, parsed by libcups into a table of main keywords.
//
// libcups marks its PPD API deprecated in favour of its destination API, which knows nothing of PPD
// files on their own; the PPD API is the one that parses a given file.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <cups/ppd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreFoundation/property_list.h"
#include "internal/cf_util.h"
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
  for (int i = 0; i < ppd->num_attrs; ++i) {
    if (!ppd->attrs[i]) continue;
    // libcups's attribute record: keyword, option part, translation text, value.
    const auto& [keyword, option, text, value] = *ppd->attrs[i];
    if (option[0] != '\0') continue;
    const std::string name = keyword;
    if (std::any_of(keywords.begin(), keywords.end(), [&](const MainKeyword& k) { return k.name == name; }))
      continue;
    keywords.push_back({name, value ? value : ""});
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

// A PPD that includes other files depends on more than its own bytes, so it is never kept.
bool includesOtherFiles(const std::string& bytes) { return bytes.find("*Include") != std::string::npos; }

// The main keywords of the PPD at path; a status other than noErr when it cannot be read or parsed.
OSStatus readMainKeywords(const std::string& path, std::vector<MainKeyword>* keywords) {
  std::string before;
  bool read = platform::cf::readFileBytes(path, &before);
  auto& parsed = parsedPPDs();
  auto found = parsed.find(path);
  if (read && found != parsed.end() && found->second.bytes == before) {
    *keywords = found->second.keywords;
    return noErr;
  }
  std::unique_ptr<ppd_file_t, PPDCloser> ppd(ppdOpenFile(path.c_str()));
  if (!ppd) return ppdLastError(nullptr) == PPD_FILE_OPEN_ERROR ? kPPDFileNotFoundErr : kPPDSyntaxErr;
  *keywords = mainKeywords(ppd.get());
  // Kept only when the file held the same bytes before and after the parse: they are what was parsed.
  std::string after;
  if (found != parsed.end()) parsed.erase(found);
  constexpr size_t kMaxKept = 16;
  if (read && !includesOtherFiles(before) && platform::cf::readFileBytes(path, &after) && after == before) {
    if (parsed.size() >= kMaxKept) parsed.erase(parsed.begin());
    parsed.emplace(path, ParsedPPD{std::move(before), *keywords});
  }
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
