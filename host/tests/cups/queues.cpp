// cups-queues [SERVER [SECONDS]]: the queues the dialog offers, one a line, as spoolerQueues lists them
// from SERVER (a host or a socket's path; libcups's own choice when not given), each wait bounded by
// SECONDS.
#include <cstdio>
#include <string>

#include "spooler/queue_list.h"

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: cups-queues [SERVER [SECONDS]]\n");
    return 2;
  }
  const std::string server = argc > 1 ? argv[1] : "";
  const int seconds = argc > 2 ? std::stoi(argv[2]) : host::kSpoolerTimeoutSeconds;
  for (const host::SpoolerQueue& queue : host::spoolerQueues(server, seconds)) std::printf("%s\n", queue.name.c_str());
  return 0;
}
