#include "spooler/credentials.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <memory>

#include "spooler/test_credentials.h"

namespace host {
namespace {

using testing::MadeCredentials;
using testing::makeCredentials;

constexpr std::time_t kDay = 24 * 60 * 60;
// 2027-01-04, the day the tests judge credentials on.
constexpr std::time_t kNow = 1799020800;

struct CredentialsFree {
  void operator()(cups_array_t* credentials) const { httpFreeCredentials(credentials); }
};
using Credentials = std::unique_ptr<cups_array_t, CredentialsFree>;

// As libcups gives a connection's credentials: its DER certificates in an array.
Credentials asPresented(const MadeCredentials& made) {
  Credentials credentials(cupsArrayNew(nullptr, nullptr));
  httpAddCredential(credentials.get(), made.certificateDER.data(), made.certificateDER.size());
  return credentials;
}

// Each case presents credentials, with or without ones kept from the first use; only those issued to
// the name, in force on the day and the same as kept are trusted. libcups's own rules took renewed
// credentials once the kept ones expired, expired ones where client.conf allows them, and on first
// use any name; and they call credentials valid only from a later date expired.
TEST(SpoolerCredentials, TrustedOnlyForTheNameInForceAndAsFirstTrusted) {
  const MadeCredentials good = makeCredentials({"print.example.com"}, kNow - 30 * kDay, kNow + 300 * kDay);
  const MadeCredentials renewed = makeCredentials({"print.example.com"}, kNow - kDay, kNow + 700 * kDay);
  const MadeCredentials expired = makeCredentials({"print.example.com"}, kNow - 400 * kDay, kNow - 35 * kDay);
  const MadeCredentials later = makeCredentials({"print.example.com"}, 1893456000, 1893456000 + 365 * kDay);
  const MadeCredentials other = makeCredentials({"other.example.net"}, kNow - 30 * kDay, kNow + 300 * kDay);
  const MadeCredentials address = makeCredentials({"print.example.com", "10.200.21.1"}, kNow - kDay, kNow + kDay);
  ASSERT_FALSE(good.certificateDER.empty());
  struct Case {
    const char* name;
    const MadeCredentials& presented;
    const MadeCredentials* kept;
    std::string host;
    std::string problem;
  };
  const Case cases[] = {
      {"first use", good, nullptr, "print.example.com", ""},
      {"as first trusted", good, &good, "print.example.com", ""},
      {"an address the credentials name", address, nullptr, "10.200.21.1", ""},
      {"another name on first use", other, nullptr, "print.example.com",
       "its credentials are issued to \"other.example.net\", not to \"print.example.com\""},
      {"an address the credentials do not name", good, nullptr, "10.200.21.1",
       "its credentials are issued to \"print.example.com\", not to \"10.200.21.1\""},
      {"expired", expired, &expired, "print.example.com", "its credentials expired on 2026-11-30"},
      {"expired on first use", expired, nullptr, "print.example.com", "its credentials expired on 2026-11-30"},
      {"valid only from a later date", later, nullptr, "print.example.com",
       "its credentials are valid only from 2030-01-01 (is this machine's clock right?)"},
      {"changed", renewed, &good, "print.example.com", "its credentials changed since they were first trusted"},
      {"changed after the kept ones expired", renewed, &expired, "print.example.com",
       "its credentials changed since they were first trusted (those expired on 2026-11-30; new ones are trusted "
       "only once the kept ones are removed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Credentials presented = asPresented(c.presented);
    Credentials kept = c.kept ? asPresented(*c.kept) : nullptr;
    EXPECT_EQ(credentialsProblem(presented.get(), kept.get(), c.host, kNow), c.problem);
  }
  Credentials none(cupsArrayNew(nullptr, nullptr));
  EXPECT_EQ(credentialsProblem(none.get(), nullptr, "print.example.com", kNow),
            "it presented no credentials that can be read");
}

}  // namespace
}  // namespace host
