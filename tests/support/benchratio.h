// Benchmark main that prints, after the usual table, the time of each
// benchmark against its baseline as a ratio.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zvbench {

// The folder of the built programs and libraries, with its slash: ZV_BIN_DIR
// when set, else the bin folder beside the benchmark's own folder.
inline std::string BuiltBinDir() {
  if (const char* d = std::getenv("ZV_BIN_DIR")) return std::string(d) + "/";
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, n > 0 ? size_t(n) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/bin/";
}

// Names that folder in ZV_BIN_DIR for the test helpers that copy from it.
inline void UseBuiltBinDir() {
  std::string dir = BuiltBinDir();
  setenv("ZV_BIN_DIR", dir.substr(0, dir.size() - 1).c_str(), 1);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        m_ns[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
  }
  // Time per iteration in ns of each benchmark run so far, by full name.
  const std::map<std::string, double>& Times() const { return m_ns; }
  // Pairs of (benchmark, baseline) by full name, such as "BM_Ours/1024".
  void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
    std::printf("\nratios (time of the first over time of the second):\n");
    for (const auto& [ours, base] : pairs) {
      auto a = m_ns.find(ours), b = m_ns.find(base);
      if (a == m_ns.end() || b == m_ns.end() || b->second <= 0) continue;
      std::printf("  %-40s / %-40s = %.2f\n", ours.c_str(), base.c_str(), a->second / b->second);
    }
  }

 private:
  std::map<std::string, double> m_ns;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace zvbench
