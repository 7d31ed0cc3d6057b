// For the spooler's tests: credentials a print server may present, made as each test needs them:
// issued to names of the test's choosing, valid in a period of its choosing, self-signed.
#pragma once

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <ctime>
#include <string>
#include <vector>

namespace host::testing {

struct MadeCredentials {
  std::string keyPEM;
  std::string certificatePEM;
  std::string certificateDER;
};

// A certificate for `names`, the first its common name, each also an alternative name (an IPv4
// address as an address), valid from `from` until `until`. Empty texts when GnuTLS could not make one.
inline MadeCredentials makeCredentials(const std::vector<std::string>& names, std::time_t from, std::time_t until) {
  MadeCredentials made;
  gnutls_x509_privkey_t key = nullptr;
  gnutls_x509_crt_t certificate = nullptr;
  auto exported = [](auto exporter, auto object, gnutls_x509_crt_fmt_t format) {
    gnutls_datum_t data{};
    std::string text;
    if (exporter(object, format, &data) == 0) text.assign(reinterpret_cast<char*>(data.data), data.size);
    gnutls_free(data.data);
    return text;
  };
  bool madeOK = gnutls_x509_privkey_init(&key) == 0 && gnutls_x509_crt_init(&certificate) == 0 &&
                gnutls_x509_privkey_generate(key, GNUTLS_PK_RSA, 2048, 0) == 0 &&
                gnutls_x509_crt_set_version(certificate, 3) == 0;
  const unsigned char serial[] = {1, static_cast<unsigned char>(from & 0x7F), static_cast<unsigned char>(until & 0xFF)};
  madeOK = madeOK && gnutls_x509_crt_set_serial(certificate, serial, sizeof(serial)) == 0 &&
           gnutls_x509_crt_set_activation_time(certificate, from) == 0 &&
           gnutls_x509_crt_set_expiration_time(certificate, until) == 0 &&
           gnutls_x509_crt_set_dn_by_oid(certificate, GNUTLS_OID_X520_COMMON_NAME, 0, names.at(0).data(),
                                         static_cast<unsigned>(names.at(0).size())) == 0;
  for (const std::string& name : names) {
    in_addr address{};
    if (inet_pton(AF_INET, name.c_str(), &address) == 1) {
      madeOK = madeOK && gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_IPADDRESS, &address,
                                                              sizeof(address), GNUTLS_FSAN_APPEND) == 0;
    } else {
      madeOK =
          madeOK && gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_DNSNAME, name.data(),
                                                         static_cast<unsigned>(name.size()), GNUTLS_FSAN_APPEND) == 0;
    }
  }
  madeOK =
      madeOK && gnutls_x509_crt_set_key(certificate, key) == 0 &&
      gnutls_x509_crt_set_key_usage(certificate, GNUTLS_KEY_DIGITAL_SIGNATURE | GNUTLS_KEY_KEY_ENCIPHERMENT) == 0 &&
      gnutls_x509_crt_set_key_purpose_oid(certificate, GNUTLS_KP_TLS_WWW_SERVER, 0) == 0 &&
      gnutls_x509_crt_sign2(certificate, certificate, key, GNUTLS_DIG_SHA256, 0) == 0;
  if (madeOK) {
    made.keyPEM = exported(gnutls_x509_privkey_export2, key, GNUTLS_X509_FMT_PEM);
    made.certificatePEM = exported(gnutls_x509_crt_export2, certificate, GNUTLS_X509_FMT_PEM);
    made.certificateDER = exported(gnutls_x509_crt_export2, certificate, GNUTLS_X509_FMT_DER);
  }
  gnutls_x509_crt_deinit(certificate);
  gnutls_x509_privkey_deinit(key);
  return made;
}

}  // namespace host::testing
