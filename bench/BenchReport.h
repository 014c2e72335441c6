// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the benchmark programs share to print their tables: the runs kept by
// name, and the figures that bench/run.sh passes in through the environment.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace detcalc::bench {

// A benchmark's name without the parts its options add:
// "BM_Flint/500/iterations:1/real_time" is "BM_Flint/500".
inline std::string ShortName(const std::string& full) {
  std::string name;
  for (size_t start = 0; start <= full.size();) {
    size_t slash = full.find('/', start);
    if (slash == std::string::npos) slash = full.size();
    const std::string part = full.substr(start, slash - start);
    if (part.find(':') == std::string::npos && part != "real_time") name += (name.empty() ? "" : "/") + part;
    start = slash + 1;
  }
  return name;
}

struct Result {
  double seconds = 0;  // real time per iteration
  std::map<std::string, double> counters;

  // A counter's value (rates already per second); 0 when not reported.
  double Counter(const std::string& counter) const {
    auto it = counters.find(counter);
    return it == counters.end() ? 0.0 : it->second;
  }
};

// Keeps every run that did not fail, by its short name, and shows each on
// stderr as it finishes; the table is printed from `results` at the end.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = ShortName(r.benchmark_name());
      Result& out = results[name];
      out.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      for (const auto& [counter, value] : r.counters) out.counters[counter] = value;
      std::fprintf(stderr, "  %-60s %10.4f s\n", name.c_str(), out.seconds);
    }
  }
  std::map<std::string, Result> results;
};

// A figure that bench/run.sh measured and passed in; 0 when it did not.
inline double Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atof(v) : 0.0;
}

}  // namespace detcalc::bench
