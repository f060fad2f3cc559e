// Benchmark main that prints, after the usual table, the time of each
// benchmark against its baseline as a ratio.
#pragma once

#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sys/stat.h>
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

// The machine's load averages (1, 5 and 15 minutes) as /proc/loadavg gives
// them, to print beside a figure: a busy machine changes what it means.
inline std::string LoadText() {
  char buf[64] = {};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%15s %15s %15s", buf, buf + 16, buf + 32) != 3) buf[0] = 0;
    std::fclose(f);
  }
  if (!buf[0]) return "load ?";
  return std::string("load ") + buf + " " + (buf + 16) + " " + (buf + 32);
}

// This run's folder under the temporary folder ($TMPDIR, else /tmp), with
// its slash: made at the first call, removed with all in it when the run
// ends, so that two runs at once never meet.
inline const std::string& RunFolder() {
  struct Holder {
    std::string path;
    Holder() {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvbench-XXXXXX";
      if (!mkdtemp(pattern.data())) {
        std::perror("zvbench: no folder of its own under the temporary folder");
        std::exit(1);
      }
      path = pattern + "/";
    }
    ~Holder() {
      nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
           FTW_DEPTH | FTW_PHYS);
    }
  };
  static Holder h;
  return h.path;
}

// A new folder in the run's folder, named after what it is for.
inline std::string NewFolder(const std::string& name) {
  static int made = 0;
  std::string folder = RunFolder() + name + "-" + std::to_string(++made) + "/";
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

// Prints, after the usual table, each pair's ratio of the median times of
// the repetitions (the one run's time without repetitions), to three digits.
// With cpuTime the times are the process's CPU time instead of the real
// time: a busy machine's waits for a CPU then count on neither side.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool cpuTime = false) : m_cpuTime(cpuTime) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const double t = m_cpuTime ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
      double ns = t / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        m_medianNs[r.run_name.str()] = ns;
      else if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        m_ns[r.benchmark_name()] = ns;
    }
  }
  // Time per iteration in ns of each benchmark run so far, by full name:
  // the median of its repetitions when it had some.
  std::map<std::string, double> Times() const {
    std::map<std::string, double> t = m_ns;
    for (const auto& [name, ns] : m_medianNs) t[name] = ns;
    return t;
  }
  // Pairs of (benchmark, baseline) by full name, such as "BM_Ours/1024".
  void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
    const std::map<std::string, double> t = Times();
    std::printf("\nratios (median %s time of the first over median %s time of the second):\n",
                m_cpuTime ? "CPU" : "real", m_cpuTime ? "CPU" : "real");
    const std::string load = LoadText();
    for (const auto& [ours, base] : pairs) {
      auto a = t.find(ours), b = t.find(base);
      if (a == t.end() || b == t.end() || b->second <= 0) continue;
      std::printf("  %-40s / %-40s = %.3g  (%s)\n", ours.c_str(), base.c_str(), a->second / b->second, load.c_str());
    }
  }

 private:
  bool m_cpuTime;
  std::map<std::string, double> m_ns;        // the last run of each
  std::map<std::string, double> m_medianNs;  // by run name
};

// How many repetitions of how long each (in seconds) a benchmark program
// runs unless its command line asks otherwise.
struct Turns {
  int repetitions = 5;
  double seconds = 0.25;
};

// Five repetitions of a quarter of a second unless the program or the
// command line asks otherwise, the table showing their aggregates: every
// benchmark of the tree runs in half an hour. The repetitions of all the
// benchmarks take turns in a shuffled order, so that the load of a busy
// machine, which drifts, meets both sides of a ratio alike; a flag on the
// command line comes later and wins.
inline int RunWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs,
                         bool cpuTime = false, Turns turns = {}) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char minTime[48], reps[48];
  std::snprintf(minTime, sizeof(minTime), "--benchmark_min_time=%g", turns.seconds);
  std::snprintf(reps, sizeof(reps), "--benchmark_repetitions=%d", turns.repetitions);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), {interleave, minTime});
  bool repetitions = false;
  for (int i = 1; i < argc; ++i) repetitions = repetitions || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  static char only[] = "--benchmark_display_aggregates_only=true";
  if (!repetitions) {
    args.push_back(reps);
    args.push_back(only);
  }
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  RatioReporter reporter(cpuTime);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace zvbench
