// One keystroke through the identifier fields' key filter, on a field as the panel makes it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench.h"
#include "driver/toolkit.h"
#include "prompt/key_filter.h"

namespace bench {
namespace {

void BM_KeyFilter(benchmark::State& state) {
  WindowRef window = platform::driver::makeWindow("Print", Rect{0, 0, 480, 560});
  ControlRef field = nullptr;
  Rect bounds = {100, 100, 122, 300};
  CreateEditTextControl(window, &bounds, CFSTR("jsmith"), false, false, nullptr, &field);
  ControlID id = {kAccountingControlSignature, kUserIDFieldID};
  SetControlID(field, &id);

  // The filter reads the mode of the newest dialog's record.
  AccountingContext record;
  std::memset(&record, 0, sizeof record);
  record.accountingMode = kAccountingTallydex;
  AccountingContext* saved = gContext;
  gContext = &record;

  SInt16 keyCode = 0;
  SInt16 charCode = 'a';
  EventModifiers modifiers = 0;
  for (auto _ : state) {
    ControlKeyFilterResult result = accountKeyFilter(field, &keyCode, &charCode, &modifiers);
    benchmark::DoNotOptimize(result);
  }
  if (accountKeyFilter(field, &keyCode, &charCode, &modifiers) != kControlKeyFilterPassKey)
    state.SkipWithError("the filter turned an accepted key away");

  gContext = saved;
  DisposeWindow(window);
}

}  // namespace

void registerKeyFilterBenchmarks() {
  benchmark::RegisterBenchmark("keyfilter", BM_KeyFilter)
      ->Unit(benchmark::kNanosecond)
      ->MinTime(0.1)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true);
}

}  // namespace bench
