// One IPP request to the spooler and its answer, as libcups's cupsDoRequest gives them, with the
// rule of the connection kept for each time the request goes out: libcups sends a request again, on
// the same connection or a new one, after a password, encryption or another way of sending was
// asked for, and follows a redirect without end.
#pragma once

#include <string>

#include "spooler/connection.h"

namespace host {

// Readies the connection for a request that carries identifiers or not: "" when it may go out, or why
// not (secretsProblem's words). A request without identifiers may always go, but without the password
// the connection holds where that may not go.
std::string readyToSend(http_t* http, bool carriesIdentifiers);

// Sends `request` (`what` it is, for a message: "the job") to `resource` and reads the answer. Before each sending the
// connection's peer is judged again (secretsProblem): a request that carries identifiers goes only where they may go,
// and any other one goes without the password where that may not go. A redirect (3xx) is followed
// nowhere, and a spooler that asks again more than a few times is left. Nothing when no answer came:
// then *error says why when the spooler's side cannot (a refusal, a redirect), and is left empty for
// the exchange to say it (Exchange::noAnswer).
Message sendRequest(const Exchange& exchange, const SpoolerDestination& resolved, Message request,
                    const std::string& resource, const std::string& what, bool carriesIdentifiers, std::string* error);

// Why the spooler's answer sent the request elsewhere, or "" when it did not: "the spooler at S
// redirects the job to "ipp://..." (HTTP 301); print-dialog follows no redirect".
std::string redirected(http_t* http, const SpoolerDestination& resolved, const std::string& what);

// Cancels the job on the queue, as cupsCancelJob2 does, through sendRequest.
void cancelJob(const Exchange& exchange, const SpoolerDestination& resolved, int jobID);

}  // namespace host
