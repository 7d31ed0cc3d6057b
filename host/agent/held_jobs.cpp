#include "agent/held_jobs.h"

#include <cups/cups.h>

#include <cstring>

namespace host {
namespace {

constexpr const char* kEvents[] = {"job-created", "job-state-changed"};
// Asked of a spooler that names no interval of its own.
constexpr int kDefaultWaitSeconds = 60;
// How long a spooler that holds its answer until an event (notify-wait) is given: well past the
// intervals spoolers name (cupsd's is a minute), so that a quiet spooler is not taken for one gone away.
constexpr int kHeldAnswerSeconds = 120;

bool failed() { return cupsLastError() > IPP_STATUS_OK_CONFLICTING; }

Message spoolerRequest(ipp_op_t operation, const SpoolerDestination& resolved) {
  Message ipp(ippNewRequest(operation));
  ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, spoolerURI(resolved).c_str());
  ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return ipp;
}

// A subscription to this user's jobs' events on every queue, told as the attribute named decides (the
// pull method, or a recipient), with the spooler's answer; nothing when none came.
Message subscribed(const Exchange& exchange, const SpoolerDestination& resolved, ipp_tag_t valueTag, const char* name,
                   const char* value) {
  Message request = spoolerRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, resolved);
  ippAddString(request.get(), IPP_TAG_SUBSCRIPTION, valueTag, name, nullptr, value);
  ippAddStrings(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                static_cast<int>(sizeof kEvents / sizeof kEvents[0]), nullptr, kEvents);
  return Message(cupsDoRequest(exchange.http(), request.release(), "/"));
}

bool hasKeyword(ipp_attribute_t* attribute, const char* keyword) {
  for (int i = 0; attribute && i < ippGetCount(attribute); ++i) {
    const char* value = ippGetString(attribute, i, nullptr);
    if (value && std::strcmp(value, keyword) == 0) return true;
  }
  return false;
}

}  // namespace

std::string spoolerURI(const SpoolerDestination& resolved) {
  const std::string printer = printerURI(resolved);
  const size_t printers = printer.find("/printers/");
  return printer.substr(0, printers) + "/";
}

std::string queueOfPrinterURI(const std::string& uri) {
  const size_t printers = uri.rfind("/printers/");
  if (printers == std::string::npos) return "";
  std::string queue = uri.substr(printers + std::strlen("/printers/"));
  return queueNameProblem(queue).empty() ? queue : "";
}

HeldJobWatch::HeldJobWatch(Connection http, SpoolerDestination resolved, int timeoutSeconds)
    : http_(std::move(http)), resolved_(std::move(resolved)), timeoutSeconds_(timeoutSeconds) {}

std::optional<HeldJobWatch> HeldJobWatch::open(const SpoolerDestination& destination, int timeoutSeconds,
                                               std::string* error) {
  SpoolerDestination resolved = resolvedDestination(destination);
  // Nothing of the user's goes over this connection but the questions: no identifier, no password.
  Connected connected = connectSpooler(resolved, false, timeoutSeconds);
  if (!connected.http) {
    *error = connected.error;
    return std::nullopt;
  }
  return HeldJobWatch(std::move(connected.http), std::move(resolved), timeoutSeconds);
}

std::string HeldJobWatch::failure(const std::string& what) const {
  const char* message = cupsLastErrorString();
  return "the spooler at " + spoolerName(resolved_) + " refused " + what + ": " +
         spoolerText(message && *message ? message : ippErrorString(cupsLastError()));
}

std::optional<std::vector<HeldJob>> HeldJobWatch::heldJobs(std::string* error) {
  Message request = spoolerRequest(IPP_OP_GET_JOBS, resolved_);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  ippAddBoolean(request.get(), IPP_TAG_OPERATION, "my-jobs", 1);
  const char* wanted[] = {"job-id",  "job-printer-uri", "job-state", "job-state-reasons", "job-originating-user-name",
                          "job-name"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(sizeof wanted / sizeof wanted[0]), nullptr, wanted);
  Exchange exchange(http_.get(), spoolerName(resolved_), timeoutSeconds_);
  Message response(cupsDoRequest(http_.get(), request.release(), "/"));
  if (!response || failed()) {
    *error = response ? failure("the list of held jobs") : exchange.noAnswer("the list of held jobs");
    return std::nullopt;
  }
  std::vector<HeldJob> jobs;
  const std::string user = cupsUser();
  HeldJob job;
  int state = 0;
  bool holdSpecified = false;
  std::string owner;
  auto finishJob = [&] {
    if (job.id > 0 && !job.queue.empty() && state == IPP_JSTATE_HELD && holdSpecified && owner == user)
      jobs.push_back(job);
    job = HeldJob();
    state = 0;
    holdSpecified = false;
    owner.clear();
  };
  for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute;
       attribute = ippNextAttribute(response.get())) {
    const char* name = ippGetName(attribute);
    if (!name) {  // the separator between two jobs
      finishJob();
      continue;
    }
    if (ippGetGroupTag(attribute) != IPP_TAG_JOB) continue;
    if (std::strcmp(name, "job-id") == 0) job.id = ippGetInteger(attribute, 0);
    if (std::strcmp(name, "job-printer-uri") == 0) {
      const char* uri = ippGetString(attribute, 0, nullptr);
      job.queue = uri ? queueOfPrinterURI(uri) : "";
    }
    if (std::strcmp(name, "job-state") == 0) state = ippGetInteger(attribute, 0);
    if (std::strcmp(name, "job-name") == 0) {
      const char* title = ippGetString(attribute, 0, nullptr);
      job.name = title ? title : "";
    }
    if (std::strcmp(name, "job-state-reasons") == 0) holdSpecified = hasKeyword(attribute, "job-hold-until-specified");
    if (std::strcmp(name, "job-originating-user-name") == 0) {
      const char* value = ippGetString(attribute, 0, nullptr);
      owner = value ? value : "";
    }
  }
  finishJob();
  return jobs;
}

bool HeldJobWatch::subscribe(std::string* error) {
  Exchange exchange(http_.get(), spoolerName(resolved_), timeoutSeconds_);
  Message response = subscribed(exchange, resolved_, IPP_TAG_KEYWORD, "notify-pull-method", "ippget");
  if (!response || failed()) {
    *error = response ? failure("the subscription") : exchange.noAnswer("the subscription");
    return false;
  }
  ipp_attribute_t* id = ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER);
  if (!id) {
    *error = "the spooler at " + spoolerName(resolved_) + " took the subscription but gave it no number";
    return false;
  }
  subscription_ = ippGetInteger(id, 0);
  nextSequence_ = 1;
  return true;
}

bool HeldJobWatch::subscribeOnBus() {
  const std::string& host = resolved_.host;
  if (host.empty() || (host[0] != '/' && host != "localhost" && !isLoopbackAddress(host))) return false;
  Exchange exchange(http_.get(), spoolerName(resolved_), timeoutSeconds_);
  Message response = subscribed(exchange, resolved_, IPP_TAG_URI, "notify-recipient-uri", "dbus://");
  ipp_attribute_t* id =
      response ? ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER) : nullptr;
  if (!response || failed() || !id) return false;
  busSubscription_ = ippGetInteger(id, 0);
  return true;
}

std::vector<int> HeldJobWatch::subscriptions() const {
  std::vector<int> made;
  for (int subscription : {subscription_, busSubscription_})
    if (subscription != 0) made.push_back(subscription);
  return made;
}

bool HeldJobWatch::waitForEvents(int* waitSeconds, std::string* error) {
  error->clear();
  *waitSeconds = kDefaultWaitSeconds;
  Message request = spoolerRequest(IPP_OP_GET_NOTIFICATIONS, resolved_);
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", subscription_);
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", nextSequence_);
  ippAddBoolean(request.get(), IPP_TAG_OPERATION, "notify-wait", 1);
  Exchange exchange(http_.get(), spoolerName(resolved_), std::max(timeoutSeconds_, kHeldAnswerSeconds));
  Message response(cupsDoRequest(http_.get(), request.release(), "/"));
  // The subscription's events are over (its lease ran out, or the spooler forgot it): an error too,
  // so that a new one is made.
  if (!response || failed() || cupsLastError() == IPP_STATUS_OK_EVENTS_COMPLETE) {
    *error = response ? failure("the question for events") : exchange.noAnswer("the question for events");
    return false;
  }
  if (ipp_attribute_t* interval = ippFindAttribute(response.get(), "notify-get-interval", IPP_TAG_INTEGER))
    *waitSeconds = ippGetInteger(interval, 0);
  bool events = false;
  for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute;
       attribute = ippNextAttribute(response.get())) {
    const char* name = ippGetName(attribute);
    if (ippGetGroupTag(attribute) != IPP_TAG_EVENT_NOTIFICATION || !name ||
        std::strcmp(name, "notify-sequence-number") != 0)
      continue;
    events = true;
    nextSequence_ = std::max(nextSequence_, ippGetInteger(attribute, 0) + 1);
  }
  return events;
}

void HeldJobWatch::unsubscribe() {
  for (int subscription : subscriptions()) unsubscribe(subscription);
  subscription_ = 0;
  busSubscription_ = 0;
}

void HeldJobWatch::unsubscribe(int subscription) {
  Message request = spoolerRequest(IPP_OP_CANCEL_SUBSCRIPTION, resolved_);
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", subscription);
  Exchange exchange(http_.get(), spoolerName(resolved_), timeoutSeconds_);
  Message(cupsDoRequest(http_.get(), request.release(), "/"));
}

}  // namespace host
