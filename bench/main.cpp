// Runs the benchmarks, turns their medians into the figures that hold on a noisy machine (ratios
// against baselines taken in the same run, the scans' against baselines timed right beside them),
// prints them as a table and writes them as JSON.
//
//   accounting_bench [--out FILE]... [--tree-parent DIR] [--sizes 1000,10000,100000]
//                    [--dialogs FIRST,LAST] [--spooler-figures FILE]... [Google Benchmark options]
//
// The spooler's figures are measured by bench/spooler.sh against a private cupsd, whole processes
// against lp, the agent's by bench/agent.sh, and the window's against GTK's own print dialog by
// bench/window/first_frame.py, and read here from their lines (each file given with
// --spooler-figures), so that they are reported with the rest.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"

namespace {

// Keeps the median of every benchmark that ran with repetitions, in seconds, and the medians of its
// counters, as it prints them.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
        const std::string& name = run.run_name.function_name;
        medians[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [counter, value] : run.counters) counters[name][counter] = value.value;
      }
      if (run.error_occurred) errors.push_back(run.run_name.str() + ": " + run.error_message);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::optional<double> median(const std::string& name) const {
    auto found = medians.find(name);
    if (found == medians.end()) return std::nullopt;
    return found->second;
  }
  std::optional<double> counter(const std::string& name, const std::string& counter) const {
    auto found = counters.find(name);
    if (found == counters.end()) return std::nullopt;
    auto value = found->second.find(counter);
    if (value == found->second.end()) return std::nullopt;
    return value->second;
  }
  std::map<std::string, double> medians;
  std::map<std::string, std::map<std::string, double>> counters;
  std::vector<std::string> errors;
};

struct Figure {
  std::string name;
  std::optional<double> value;
  std::string goal;  // "<= 1.5", or empty when the figure has none
  double limit = 0;
  // For a ratio taken pair by pair: the least and the greatest of the pairs' ratios.
  std::optional<std::pair<double, double>> spread = std::nullopt;
};

std::optional<double> ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

std::optional<double> scaled(std::optional<double> a, double factor) {
  if (!a) return std::nullopt;
  return *a * factor;
}

std::vector<size_t> parseList(const std::string& text) {
  std::vector<size_t> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::stoul(item));
  return values;
}

// What bench/spooler.sh measured: a figure, and for a ratio taken pair by pair the least and the
// greatest of the pairs' ratios.
struct Measured {
  double value = 0;
  std::optional<std::pair<double, double>> spread;
};

// The "NAME VALUE" and "NAME MEDIAN MIN MAX" lines of a script's figures, added to `figures`; none when
// it measured nothing.
void readFigures(const std::string& path, std::map<std::string, Measured>& figures) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    Measured measured;
    if (!(fields >> name >> measured.value)) continue;
    double least = 0;
    double greatest = 0;
    if (fields >> least >> greatest) measured.spread = std::make_pair(least, greatest);
    figures[name] = measured;
  }
}

std::optional<double> found(const std::map<std::string, Measured>& figures, const std::string& name) {
  auto figure = figures.find(name);
  if (figure == figures.end()) return std::nullopt;
  return figure->second.value;
}

std::optional<std::pair<double, double>> spreadOf(const std::map<std::string, Measured>& figures,
                                                  const std::string& name) {
  auto figure = figures.find(name);
  if (figure == figures.end()) return std::nullopt;
  return figure->second.spread;
}

std::string format(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), std::fabs(value) >= 100 ? "%.0f" : "%.3g", value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> outputs;
  std::string treeParent = "/tmp";
  std::vector<size_t> sizes = {1000, 10000, 100000};
  std::vector<size_t> dialogs = {1000, 10000};
  std::map<std::string, Measured> spooler;
  std::vector<char*> passed = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    bool hasValue = i + 1 < argc;
    if (argument == "--out" && hasValue) {
      outputs.push_back(argv[++i]);
    } else if (argument == "--tree-parent" && hasValue) {
      treeParent = argv[++i];
    } else if (argument == "--sizes" && hasValue) {
      sizes = parseList(argv[++i]);
    } else if (argument == "--dialogs" && hasValue) {
      dialogs = parseList(argv[++i]);
    } else if (argument == "--spooler-figures" && hasValue) {
      readFigures(argv[++i], spooler);
    } else {
      passed.push_back(argv[i]);
    }
  }
  if (dialogs.size() != 2 || dialogs[0] >= dialogs[1]) {
    std::fprintf(stderr, "accounting_bench: --dialogs takes FIRST,LAST with FIRST below LAST\n");
    return 2;
  }
  int passedCount = static_cast<int>(passed.size());
  benchmark::Initialize(&passedCount, passed.data());

  std::fprintf(stderr, "accounting_bench: building the file trees in %s\n", treeParent.c_str());
  std::vector<std::unique_ptr<bench::FileTree>> trees;
  std::vector<const bench::FileTree*> treeList;
  for (size_t files : sizes) {
    trees.push_back(std::make_unique<bench::FileTree>(treeParent, files));
    treeList.push_back(trees.back().get());
  }
  // Written out before anything is timed: otherwise the system writes the new files back, and the
  // journal records the last run's trees going, while the scans and finds are being timed.
  sync();

  bench::registerLifecycleBenchmarks();
  bench::registerKeyFilterBenchmarks();
  bench::registerImageCacheBenchmarks(treeList);
  bench::registerWorstInputBenchmarks();

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const bench::FileTree* largest = treeList.empty() ? nullptr : treeList.back();
  std::optional<double> bytesPerFile;
  if (largest) bytesPerFile = bench::cacheBytesPerFile(*largest);
  trees.clear();  // the trees go before the long dialog run, so their pages are not in its way
  std::optional<double> residentGrowth =
      bench::residentGrowthKiB(static_cast<int>(dialogs[0]), static_cast<int>(dialogs[1]));

  // Scans and finds were timed in pairs; each pair's ratio, not the ratio of the two medians, makes
  // the figure, and the same holds for the growth of the scan and for the hits at two sizes.
  auto pair = [&](size_t files) { return "scan_vs_find/" + std::to_string(files); };
  auto find = [&](size_t files) { return reporter.counter(pair(files), "find_s"); };
  auto lookup = [&](size_t files) { return reporter.median("lookup/" + std::to_string(files)); };
  std::optional<double> lifecycle = reporter.median("lifecycle");
  std::optional<double> parse = reporter.median("parse_baseline");

  std::vector<Figure> figures = {
      {"lifecycle_us", scaled(lifecycle, 1e6), "", 0},
      {"lifecycle_vs_parse", ratio(lifecycle, parse), "<=", 1.5},
      {"keyfilter_ns", scaled(reporter.median("keyfilter"), 1e9), "<=", 200},
  };
  for (size_t files : {1000, 10000, 100000})
    figures.push_back({"scan_vs_find_" + std::to_string(files), reporter.counter(pair(files), "ratio"),
                       files == 100000 ? "<=" : "", 1.2});
  figures.push_back({"scan_growth", reporter.counter("scan_growth", "ratio"), "<=", 12});
  figures.push_back({"lookup_flat", reporter.counter("lookup_flat", "ratio"), "<=", 2});
  figures.push_back({"bytes_per_file", bytesPerFile, "<=", 512});
  figures.push_back({"rss_growth_kib", residentGrowth, "<=", 64});
  // The worst files the limits let through, each read in well under a second.
  for (const char* worst : {"worst_ppd_keywords", "worst_ppd_options", "worst_ticket_keys", "worst_ticket_refs"})
    figures.push_back({std::string(worst) + "_ms", scaled(reporter.median(worst), 1e3), "<=", 500});
  // The spooler's, whole processes against lp's, paired run by run.
  figures.push_back({"send_vs_lp", found(spooler, "send_vs_lp"), "<=", 1.1, spreadOf(spooler, "send_vs_lp")});
  figures.push_back({"send_ms", found(spooler, "send_ms"), "", 0});
  figures.push_back({"lp_ms", found(spooler, "lp_ms"), "", 0});
  figures.push_back(
      {"help_vs_lp_help", found(spooler, "help_vs_lp_help"), "<=", 1.5, spreadOf(spooler, "help_vs_lp_help")});
  figures.push_back({"help_ms", found(spooler, "help_ms"), "", 0});
  figures.push_back({"lp_help_ms", found(spooler, "lp_help_ms"), "", 0});
  figures.push_back({"send_rss_growth_kib", found(spooler, "send_rss_growth_kib"), "<=", 1024});
  // The agent's: a held job's dialog on screen, and what the agent costs while it waits. The wake's
  // spread is its runs' least and greatest.
  figures.push_back({"agent_wake_ms", found(spooler, "agent_wake_ms"), "<=", 300, spreadOf(spooler, "agent_wake_ms")});
  figures.push_back({"agent_idle_cpu_ms", found(spooler, "agent_idle_cpu_ms"), "<=", 5});
  figures.push_back({"agent_idle_rss_mib", found(spooler, "agent_idle_rss_mib"), "<=", 30});
  // The window's first frame against GTK's own print dialog's on the same display, paired run by run.
  figures.push_back({"window_vs_gtk_print_dialog", found(spooler, "window_vs_gtk_print_dialog"), "<=", 1.0,
                     spreadOf(spooler, "window_vs_gtk_print_dialog")});
  figures.push_back({"window_beside_gtk_ms", found(spooler, "window_beside_gtk_ms"), "", 0});
  figures.push_back({"gtk_print_first_frame_ms", found(spooler, "gtk_print_first_frame_ms"), "", 0});

  std::printf("\n%-26s %12s %10s  %-7s %s\n", "figure", "value", "goal", "", "spread (pairs', or runs')");
  for (const Figure& figure : figures) {
    std::string value = figure.value ? format(*figure.value) : "n/a";
    std::string goal = figure.goal.empty() ? "" : figure.goal + " " + format(figure.limit);
    std::string verdict;
    if (!figure.goal.empty()) {
      bool met = figure.value && *figure.value <= figure.limit;
      verdict = met ? "met" : "MISSED";
    }
    std::string spread = figure.spread ? format(figure.spread->first) + " to " + format(figure.spread->second) : "";
    std::printf("%-26s %12s %10s  %-7s %s\n", figure.name.c_str(), value.c_str(), goal.c_str(), verdict.c_str(),
                spread.c_str());
  }
  std::printf("\nbaselines: parse %s us, find", parse ? format(*parse * 1e6).c_str() : "n/a");
  for (size_t files : sizes)
    std::printf(" %zu: %s ms", files, find(files) ? format(*find(files) * 1e3).c_str() : "n/a");
  std::printf("; hits");
  for (size_t files : sizes)
    std::printf(" %zu: %s ns", files, lookup(files) ? format(*lookup(files) * 1e9).c_str() : "n/a");
  std::printf("; cores: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
  for (const std::string& error : reporter.errors) std::printf("error: %s\n", error.c_str());

  // Each figure by its name; a paired ratio's spread beside it, as NAME_spread: [least, greatest].
  auto number = [](double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", value);
    return std::string(text);
  };
  std::vector<std::string> members;
  for (const Figure& figure : figures) {
    members.push_back("\"" + figure.name + "\": " + (figure.value ? number(*figure.value) : "null"));
    if (figure.spread)
      members.push_back("\"" + figure.name + "_spread\": [" + number(figure.spread->first) + ", " +
                        number(figure.spread->second) + "]");
  }
  std::ostringstream json;
  json << "{\n";
  for (size_t i = 0; i < members.size(); ++i) json << "  " << members[i] << (i + 1 < members.size() ? ",\n" : "\n");
  json << "}\n";
  int status = 0;
  for (const std::string& path : outputs) {
    std::ofstream out(path);
    out << json.str();
    if (!out) {
      std::fprintf(stderr, "accounting_bench: cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  benchmark::Shutdown();
  // Goals are reported, never enforced: a timing on a busy machine is no reason for a run to fail.
  return reporter.errors.empty() ? status : 1;
}
