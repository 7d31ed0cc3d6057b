// Makes the credentials a print server of the spooler's tests presents: a key and a self-signed
// certificate issued to the names given, valid in the period given (seconds since 1970).
//
//   cups-make-credentials KEY_FILE CERTIFICATE_FILE FROM UNTIL NAME...
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "spooler/test_credentials.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: cups-make-credentials KEY_FILE CERTIFICATE_FILE FROM UNTIL NAME...\n";
    return 2;
  }
  const std::vector<std::string> names(argv + 5, argv + argc);
  host::testing::MadeCredentials made = host::testing::makeCredentials(names, std::atoll(argv[3]), std::atoll(argv[4]));
  if (made.certificatePEM.empty()) {
    std::cerr << "cups-make-credentials: GnuTLS made no certificate\n";
    return 1;
  }
  std::ofstream(argv[1]) << made.keyPEM;
  std::ofstream(argv[2]) << made.certificatePEM;
  return 0;
}
