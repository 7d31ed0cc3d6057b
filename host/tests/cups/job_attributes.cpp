// cups-job-attributes SERVER JOB-ID: what the spooler recorded for a job, read back with
// Get-Job-Attributes once the job has finished. One line per attribute that the test checks,
// "NAME (TYPE) = VALUE" or "NAME: none"; exit status 1 when the spooler cannot be asked or the job
// does not finish.
#include <cups/cups.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

const char* const kReported[] = {"job-state", "job-accounting-user-id", "job-account-id", "job-name"};

std::unique_ptr<ipp_t, IppDelete> getJobAttributes(http_t* http, int jobID) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", jobID);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(sizeof(kReported) / sizeof(kReported[0])), nullptr, kReported);
  return std::unique_ptr<ipp_t, IppDelete>(cupsDoRequest(http, request, "/"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: cups-job-attributes SERVER JOB-ID\n");
    return 2;
  }
  const int jobID = std::atoi(argv[2]);
  std::unique_ptr<http_t, HttpClose> http(
      httpConnect2(argv[1], ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr));
  if (!http) {
    std::fprintf(stderr, "cups-job-attributes: cannot reach %s: %s\n", argv[1], cupsLastErrorString());
    return 1;
  }

  // The job goes on to the printer on its own; its record is read once it has stopped moving.
  std::unique_ptr<ipp_t, IppDelete> response;
  for (int attempt = 0; attempt < 200; ++attempt) {
    response = getJobAttributes(http.get(), jobID);
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
      std::fprintf(stderr, "cups-job-attributes: job %d: %s\n", jobID, cupsLastErrorString());
      return 1;
    }
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    if (state && ippGetInteger(state, 0) >= IPP_JSTATE_STOPPED) break;
    response.reset();
    usleep(50 * 1000);
  }
  if (!response) {
    std::fprintf(stderr, "cups-job-attributes: job %d did not finish\n", jobID);
    return 1;
  }

  for (const char* name : kReported) {
    ipp_attribute_t* attribute = ippFindAttribute(response.get(), name, IPP_TAG_ZERO);
    if (!attribute) {
      std::printf("%s: none\n", name);
      continue;
    }
    char value[1024];
    ippAttributeString(attribute, value, sizeof(value));
    std::printf("%s (%s) = %s\n", name, ippTagString(ippGetValueTag(attribute)), value);
  }
  return 0;
}
