// The names the host shares with the extension without linking it: the ticket keys the spooler reads
// the identifiers under, the signature of the controls that actions name by number, and which bytes
// count as control characters, which neither lets into an identifier. A copy that drifts from the
// extension's would send jobs without their identifiers, or leave every control unnamed, while both
// sides still pass their own tests; here both copies are linked into one program.
#include <gtest/gtest.h>

#include <string>

#include "agent/agent.h"
#include "output.h"
#include "plugin/constants.h"
#include "prompt/gather.h"
#include "scenario/actions.h"
#include "spooler/job.h"

namespace {

std::string utf8(CFStringRef text) {
  char buffer[256];
  if (!CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8)) return "(no UTF-8 text)";
  return buffer;
}

TEST(SharedNames, TheSpoolersTicketKeysAreTheExtensions) {
  struct KeyCase {
    const char* hostKey;
    CFStringRef extensionKey;
  };
  const KeyCase cases[] = {
      {host::kAccountingModeKey, kTicketKeyAccountingMode},
      {host::kAccountTypeKey, kTicketKeyAccountType},
      {host::kUserIDKey, kTicketKeyUserID},
      {host::kAccountIDKey, kTicketKeyAccountID},
  };
  for (const KeyCase& keys : cases) EXPECT_EQ(keys.hostKey, utf8(keys.extensionKey));
}

TEST(SharedNames, TheAgentServesTheExtensionsPrinters) {
  EXPECT_STREQ(host::kServedMaker, kAccountingServedManufacturer);
}

TEST(SharedNames, ActionsNameTheExtensionsControls) {
  EXPECT_EQ(host::kActionControlSignature, static_cast<OSType>(kAccountingControlSignature));
}

TEST(SharedNames, HostAndExtensionAgreeOnEveryControlCharacter) {
  for (unsigned code = 0; code <= 0xFF; code++) {
    unsigned char byte = static_cast<unsigned char>(code);
    EXPECT_EQ(host::isControlCharacter(byte), isControlCharacter(byte)) << "byte " << code;
  }
}

}  // namespace
