// Whether a spooler's credentials are to be trusted for the name the user gave it: the trust rule
// of the spooler's client, which follows no client configuration (libcups's own rules let
// AllowExpiredCerts, renewed credentials and credentials issued to another name through).
#pragma once

#include <ctime>
#include <string>

typedef struct _cups_array_s cups_array_t;

namespace host {

// Why the credentials a spooler presented (libcups's array of DER certificates, the spooler's own
// first) are not to be trusted for `name` at `now`, or "" when they are. `kept` is what was trusted
// on first use (nullptr: nothing yet): presented credentials must be the same, even where the kept
// ones have expired. They must be issued for `name`, in force (not expired, and not valid only from
// a later date, which is told apart).
std::string credentialsProblem(cups_array_t* presented, cups_array_t* kept, const std::string& name, std::time_t now);

}  // namespace host
