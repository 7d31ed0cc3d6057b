#include "spooler/queue_list.h"

#include <cups/cups.h>
#include <strings.h>

#include <algorithm>
#include <string_view>

#include "spooler/ipp_request.h"

namespace host {

std::vector<SpoolerQueue> spoolerQueues(const std::string& server, int timeoutSeconds, std::string* error) {
  std::vector<SpoolerQueue> queues;
  std::string ignored;
  if (!error) error = &ignored;
  const SpoolerDestination spooler = resolvedDestination({"", server, 0});
  // The list asks for no password: it is no reason to interrupt the user.
  NoPasswordSource nobody;
  PasswordPrompting prompting(nobody, spooler);
  Connected connected = connectSpooler(spooler, false, timeoutSeconds);
  if (!connected.http) {
    *error = connected.error;
    return queues;
  }
  // libcups's enumeration (cupsEnumDests, cupsGetDests2) waits for the spooler on a connection of its
  // own without bound, and repeats a redirected request without end: the list is asked for here, on
  // a connection whose every wait is bounded, through sendRequest, as cupsGetDests2 asks for it.
  Exchange exchange(connected.http.get(), spoolerName(spooler), timeoutSeconds);
  exchange.limitWhole(timeoutSeconds);
  Message request(ippNewRequest(IPP_OP_CUPS_GET_PRINTERS));
  // Where each queue is, so that queues of the same name on two spoolers, or a queue named as a
  // printer of a PPD file, are told apart in the popup.
  static const char* const kWanted[] = {"printer-name", "printer-type", "printer-location", "printer-info"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kWanted);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  std::string refused;
  Message answer(sendRequest(exchange, spooler, std::move(request), "/", "the list of queues", false, &refused));
  // No printers at all is an answer; anything else that left the list empty is not.
  if (!answer || (cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)) {
    *error = refused.empty() ? exchange.noAnswer("the question for its queues") : refused;
    return queues;
  }
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) return queues;
  // Each queue is a group of its own: its name, where it is, and its type, which tells a printer only
  // the network announces.
  const char* name = nullptr;
  const char* location = nullptr;
  const char* info = nullptr;
  bool discovered = false;
  auto add = [&] {
    if (name && !discovered) {
      std::string where = location && *location ? location : "";
      if (where.empty() && info && *info && strcasecmp(info, name) != 0) where = info;
      queues.push_back({name, std::move(where)});
    }
    name = location = info = nullptr;
    discovered = false;
  };
  // printer-location and printer-info are text, with or without a language of their own.
  auto isText = [](ipp_attribute_t* attribute) {
    ipp_tag_t tag = ippGetValueTag(attribute);
    return tag == IPP_TAG_TEXT || tag == IPP_TAG_TEXTLANG;
  };
  for (ipp_attribute_t* attribute = ippFirstAttribute(answer.get()); attribute;
       attribute = ippNextAttribute(answer.get())) {
    const char* attributeName = ippGetName(attribute);
    if (!attributeName) {
      add();  // the end of a group
    } else if (ippGetGroupTag(attribute) == IPP_TAG_PRINTER && std::string_view(attributeName) == "printer-name" &&
               ippGetValueTag(attribute) == IPP_TAG_NAME) {
      name = ippGetString(attribute, 0, nullptr);
    } else if (ippGetGroupTag(attribute) == IPP_TAG_PRINTER && std::string_view(attributeName) == "printer-location" &&
               isText(attribute)) {
      location = ippGetString(attribute, 0, nullptr);
    } else if (ippGetGroupTag(attribute) == IPP_TAG_PRINTER && std::string_view(attributeName) == "printer-info" &&
               isText(attribute)) {
      info = ippGetString(attribute, 0, nullptr);
    } else if (ippGetGroupTag(attribute) == IPP_TAG_PRINTER && std::string_view(attributeName) == "printer-type" &&
               ippGetValueTag(attribute) == IPP_TAG_ENUM) {
      discovered = (ippGetInteger(attribute, 0) & CUPS_PRINTER_DISCOVERED) != 0;
    }
  }
  add();
  // In the order libcups's list has them.
  std::sort(queues.begin(), queues.end(), [](const SpoolerQueue& a, const SpoolerQueue& b) {
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return queues;
}

}  // namespace host
