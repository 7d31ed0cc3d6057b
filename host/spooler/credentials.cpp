#include "spooler/credentials.h"

#include <cups/cups.h>
#include <gnutls/x509.h>

#include <memory>
#include <string_view>

#include "output.h"

namespace host {
namespace {

struct CertificateFree {
  void operator()(gnutls_x509_crt_int* certificate) const { gnutls_x509_crt_deinit(certificate); }
};
using Certificate = std::unique_ptr<gnutls_x509_crt_int, CertificateFree>;

std::string_view firstCertificate(cups_array_t* credentials) {
  auto* first = static_cast<http_credential_t*>(cupsArrayIndex(credentials, 0));
  if (!first || !first->data) return {};
  return {static_cast<const char*>(first->data), first->datalen};
}

Certificate parsed(std::string_view der) {
  gnutls_x509_crt_t certificate = nullptr;
  if (gnutls_x509_crt_init(&certificate) != 0) return nullptr;
  Certificate owned(certificate);
  gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(der.data())),
                      static_cast<unsigned int>(der.size())};
  if (der.empty() || gnutls_x509_crt_import(certificate, &data, GNUTLS_X509_FMT_DER) != 0) return nullptr;
  return owned;
}

// "2030-01-01", as a message names a day.
std::string day(std::time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d", &parts);
  return text;
}

// The name the certificate is issued to, for a message: its common name, quoted as outside text.
std::string issuedTo(gnutls_x509_crt_t certificate) {
  char name[256] = {};
  size_t size = sizeof(name) - 1;
  if (gnutls_x509_crt_get_dn_by_oid(certificate, GNUTLS_OID_X520_COMMON_NAME, 0, 0, name, &size) != 0) {
    return "no name";
  }
  return quoted(std::string_view(name, size));
}

}  // namespace

std::string credentialsProblem(cups_array_t* presented, cups_array_t* kept, const std::string& name, std::time_t now) {
  const std::string_view der = firstCertificate(presented);
  Certificate certificate = parsed(der);
  if (!certificate) return "it presented no credentials that can be read";
  if (kept && firstCertificate(kept) != der) {
    Certificate trusted = parsed(firstCertificate(kept));
    const std::time_t expired = trusted ? gnutls_x509_crt_get_expiration_time(trusted.get()) : -1;
    const std::string old =
        trusted && expired != -1 && expired < now
            ? " (those expired on " + day(expired) + "; new ones are trusted only once the kept ones are removed)"
            : "";
    return "its credentials changed since they were first trusted" + old;
  }
  if (gnutls_x509_crt_check_hostname(certificate.get(), name.c_str()) == 0) {
    return "its credentials are issued to " + issuedTo(certificate.get()) + ", not to " + quoted(name);
  }
  const std::time_t from = gnutls_x509_crt_get_activation_time(certificate.get());
  const std::time_t until = gnutls_x509_crt_get_expiration_time(certificate.get());
  if (until == -1 || from == -1) return "its credentials give no period in which they are valid";
  if (until < now) return "its credentials expired on " + day(until);
  if (from > now) {
    return "its credentials are valid only from " + day(from) + " (is this machine's clock right?)";
  }
  return "";
}

}  // namespace host
