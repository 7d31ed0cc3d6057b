// cups-jobs SERVER: every job the spooler holds, read back with Get-Jobs (which-jobs=all), one line
// each in the order of their numbers: "ID STATE USER-ID ACCOUNT-ID", with "-" for an identifier the
// job does not carry. Exit status 1 when the spooler cannot be asked.
#include <cups/cups.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

const char* const kRequested[] = {"job-id", "job-state", "job-accounting-user-id", "job-account-id"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cups-jobs SERVER\n");
    return 2;
  }
  std::unique_ptr<http_t, HttpClose> http(
      httpConnect2(argv[1], ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr));
  if (!http) {
    std::fprintf(stderr, "cups-jobs: cannot reach %s: %s\n", argv[1], cupsLastErrorString());
    return 1;
  }
  // The spooler answers with at most 500 jobs at a time: the list is asked for page by page, each
  // from the number after the last one seen, until a page brings none that is new.
  std::map<int, std::string> jobs;
  for (int first = 1, page = 0; page < 1000; ++page) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", first);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(sizeof(kRequested) / sizeof(kRequested[0])), nullptr, kRequested);
    std::unique_ptr<ipp_t, IppDelete> response(cupsDoRequest(http.get(), request, "/"));
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
      std::fprintf(stderr, "cups-jobs: %s\n", cupsLastErrorString());
      return 1;
    }
    // One job's attributes run from its job-id to the next group separator.
    int id = 0, last = 0;
    std::string state = "-", user = "-", account = "-";
    auto finish = [&] {
      if (id > 0) jobs[id] = std::to_string(id) + " " + state + " " + user + " " + account;
      if (id > last) last = id;
      id = 0;
      state = user = account = "-";
    };
    for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute;
         attribute = ippNextAttribute(response.get())) {
      const char* name = ippGetName(attribute);
      if (!name) {
        finish();
        continue;
      }
      std::string key = name;
      if (key == "job-id") id = ippGetInteger(attribute, 0);
      if (key == "job-state") state = ippEnumString("job-state", ippGetInteger(attribute, 0));
      if (key == "job-accounting-user-id") user = ippGetString(attribute, 0, nullptr);
      if (key == "job-account-id") account = ippGetString(attribute, 0, nullptr);
    }
    finish();
    if (last < first) break;
    first = last + 1;
  }
  for (const auto& [number, line] : jobs) std::printf("%s\n", line.c_str());
  return 0;
}
