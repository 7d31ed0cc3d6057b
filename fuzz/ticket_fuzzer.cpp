// The print-settings ticket that Sync restores from: whatever an earlier job, another client or a
// damaged saved ticket left there, with any keys, types, lengths and values.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "harness.h"
#include "platform/Platform.h"

namespace {

// The keys the extension reads, so that most items land where they matter.
const char* const kKeys[] = {"com.orvan.Act.On", "com.orvan.Act.Prm", "com.orvan.Act.CU", "com.orvan.Act.CA",
                             "com.orvan.Act.AT", "com.orvan.Act.UID", "com.orvan.Act.AID"};
const char* const kClients[] = {"com.pmvendor.printingmanager", "com.example.other"};

// A string the caller releases, or NULL when the bytes are not text (the platform must take NULL too).
CFStringRef makeString(const std::string& bytes) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                 static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8, false);
}

std::string pick(FuzzedDataProvider& data, const char* const* names, size_t count) {
  if (data.ConsumeBool()) return data.ConsumeRandomLengthString(64);
  return names[data.ConsumeIntegralInRange<size_t>(0, count - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const host::LoadedExtension& extension = fuzzing::builtExtension();
  fuzzing::LedgerCheck ledger;
  FuzzedDataProvider data(bytes, size);
  PMTicketRef ticket = platform::driver::createTicket();
  int items = data.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < items && data.remaining_bytes() > 0; ++i) {
    CFStringRef key = makeString(pick(data, kKeys, sizeof(kKeys) / sizeof(kKeys[0])));
    CFStringRef client = makeString(pick(data, kClients, sizeof(kClients) / sizeof(kClients[0])));
    bool locked = data.ConsumeBool();
    if (data.ConsumeBool()) {
      PMTicketSetSInt32(ticket, client, key, data.ConsumeIntegral<SInt32>(), locked);
    } else {
      // Up to 16 KB, well past what any identifier field holds.
      std::string value = data.ConsumeRandomLengthString(16384);
      PMTicketSetCString(ticket, client, key, value.c_str(), locked);
    }
    if (key) CFRelease(key);
    if (client) CFRelease(client);
  }

  host::DialogSetup setup;
  setup.ppdPath = fuzzing::examplePPD();
  setup.helpBundlePath = fuzzing::helpBundle();
  setup.printSettings = host::OwnedTicket(ticket);
  // The printing system restores before the panel first shows, and again whenever it likes; what was
  // restored is then shown, summarised, saved back and printed with (the prompt, if restored, is
  // cancelled by the end of the input).
  fuzzing::DialogRun run =
      fuzzing::runDialog(extension, std::move(setup),
                         {fuzzing::syncRestore(), fuzzing::open(), fuzzing::show(302), fuzzing::show(304),
                          fuzzing::summary(), fuzzing::syncSave(), fuzzing::syncRestore(), fuzzing::close(),
                          fuzzing::summary(), fuzzing::open(), fuzzing::clickPrint()});
  ledger.check(run.output);
  return 0;
}
