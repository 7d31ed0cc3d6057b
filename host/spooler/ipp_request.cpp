#include "spooler/ipp_request.h"

#include <cups/cups.h>

namespace host {
namespace {

// A password, encryption and a way of sending without Expect may each be asked for, and a password
// again after a wrong one: more rounds than that is a spooler that asks without end.
constexpr int kMaxRounds = 8;

bool isRedirect(http_status_t status) {
  return status >= HTTP_STATUS_MULTIPLE_CHOICES && status < HTTP_STATUS_BAD_REQUEST;
}

}  // namespace

std::string redirected(http_t* http, const SpoolerDestination& resolved, const std::string& what) {
  const http_status_t status = httpGetStatus(http);
  if (!isRedirect(status)) return "";
  const char* location = httpGetField(http, HTTP_FIELD_LOCATION);
  const std::string to = location && *location ? " to " + spoolerText(location) : " elsewhere";
  return "the spooler at " + spoolerName(resolved) + " redirects " + what + to + " (HTTP " + std::to_string(status) +
         "); print-dialog follows no redirect";
}

std::string readyToSend(http_t* http, bool carriesIdentifiers) {
  std::string problem = secretsProblem(http);
  if (problem.empty() || carriesIdentifiers) return problem;
  // The password the connection holds would go with the request: it goes without, and a question for
  // one is withheld by the password callback.
  httpSetAuthString(http, nullptr, nullptr);
  return "";
}

Message sendRequest(const Exchange& exchange, const SpoolerDestination& resolved, Message request,
                    const std::string& resource, const std::string& what, bool carriesIdentifiers, std::string* error) {
  http_t* http = exchange.http();
  for (int round = 0; round < kMaxRounds; ++round) {
    if (std::string problem = readyToSend(http, carriesIdentifiers); !problem.empty()) {
      *error = refusal(resolved, problem);
      return nullptr;
    }
    http_status_t status = cupsSendRequest(http, request.get(), resource.c_str(), ippLength(request.get()));
    Message answer;
    if (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_OK) {
      answer.reset(cupsGetResponse(http, resource.c_str()));
      status = httpGetStatus(http);
    }
    if (answer) return answer;
    if (isRedirect(status)) {
      *error = redirected(http, resolved, what);
      return nullptr;
    }
    // libcups answered these on the connection (a password, encryption): the request goes again.
    if (status != HTTP_STATUS_UNAUTHORIZED && status != HTTP_STATUS_UPGRADE_REQUIRED) return nullptr;
    if (status == HTTP_STATUS_UNAUTHORIZED && cupsLastError() == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED) {
      return nullptr;
    }
  }
  *error = "the spooler at " + spoolerName(resolved) + " asked again more than " + std::to_string(kMaxRounds) +
           " times before it answered";
  return nullptr;
}

void cancelJob(const Exchange& exchange, const SpoolerDestination& resolved, int jobID) {
  Message request(ippNewRequest(IPP_OP_CANCEL_JOB));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI(resolved).c_str());
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobID);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  std::string ignored;
  sendRequest(exchange, resolved, std::move(request), printerResource(resolved.queue), "the cancel", false, &ignored);
}

}  // namespace host
