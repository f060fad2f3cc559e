// A download through the agent (part file, sync, rename) of 1 MiB and
// 32 MiB from the loopback server, against a bare libcurl transfer of the
// same address into a file that is then synced. Prints the ratios.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "agents/httpagent/httpagent_api.h"
#include "platform/files.h"
#include "platform/module.h"
#include "tests/support/benchratio.h"
#include "tests/support/httpserver.h"

namespace {

// Times the agent's download against a plain libcurl transfer of the same bytes, both ending in a
// synced file, so that the ratio shows what the agent's checks, part file and rename cost. Env
// prepares the folders, the loaded agent and the server routes once, and both benchmarks reach it
// through TheEnv. Their argument is the size in MiB, which Path turns into the route, such as
// "/32". main pairs the results by name.
std::string Path(int64_t mib) {
  std::string path(1, '/');
  path += std::to_string(mib);
  return path;
}

struct Env {
  Env() {
    char name[] = "/tmp/zvbench-http-XXXXXX";
    install = mkdtemp(name) ? std::string(name) + "/" : std::string("/tmp/");
    plat::CreateFolders(install + "program/");
    // The agent accepts a destination only below an existing folder whose name is all digits.
    plat::CreateFolders(install + "12345/");
    plat::SetProgramFolder(install + "program/");
    module = plat::LoadModule(zvbench::BuiltBinDir() + "libhttpagent.so");
    if (!module) {
      std::fprintf(stderr, "cannot load the agent: %s\n", plat::LastModuleError().c_str());
      std::exit(1);
    }
    reinterpret_cast<ZvPfInitHttpDownLoad>(plat::FindEntry(module, "InitHttpDownLoad"))(3, 30, nullptr);
    download = reinterpret_cast<ZvPfAddHttpDownload>(plat::FindEntry(module, "AddHttpDownload"));
    // 32 MiB is 33554432 bytes, exactly the agent's default cap, and passes because only a larger
    // total is refused.
    for (int mib : {1, 32}) {
      zvtest::HttpRoute route;
      route.body.resize(static_cast<size_t>(mib) << 20);
      // The i / 4093 term shifts the pattern slowly, so the body is not one short repeating block.
      for (size_t i = 0; i < route.body.size(); ++i) route.body[i] = static_cast<char>(i * 31 + i / 4093);
      route.etag = "\"b\"";
      server.Route(Path(mib), route);
    }
  }
  std::string install;
  zvtest::HttpServer server;
  plat::ModuleHandle module = nullptr;
  ZvPfAddHttpDownload download = nullptr;
};

// Built on first use and then shared, which keeps the setup out of the timed loops.
Env& TheEnv() {
  static Env env;
  return env;
}

int Done(void*) { return 1; }

void BM_AgentDownload(benchmark::State& state) {
  Env& env = TheEnv();
  const std::string url = env.server.Url(Path(state.range(0)));
  for (auto _ : state) {
    // A fresh task for each round, since the agent writes its results into it.
    TZvDownloadTask task{};
    task.ui32Layout = kZvDownloadLayout;
    std::snprintf(task.strTaskKey, sizeof(task.strTaskKey), "bench");
    std::snprintf(task.strUrl, sizeof(task.strUrl), "%s", url.c_str());
    std::snprintf(task.strDest, sizeof(task.strDest), "12345/agent.bin");
    env.download(&task, Done);
    if (task.i32Result != ZV_HTTP_OK) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_AgentDownload)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t ToFile(char* data, size_t size, size_t count, void* user) {
  int fd = *static_cast<int*>(user);
  // A short write returns 0, which libcurl treats as an error, so an incomplete file ends as a
  // failed benchmark.
  return ::write(fd, data, size * count) == static_cast<ssize_t>(size * count) ? size * count : 0;
}

void BM_BareCurl(benchmark::State& state) {
  Env& env = TheEnv();
  const std::string url = env.server.Url(Path(state.range(0)));
  const std::string path = env.install + "12345/bare.bin";
  for (auto _ : state) {
    // Truncating makes each round write the whole file again.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
    if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("transfer failed");
    curl_easy_cleanup(curl);
    ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_BareCurl)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // These names must match the registrations: the function, its Arg, and the suffix that
  // UseRealTime adds. A renamed benchmark or a changed size has to be changed here too.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_AgentDownload/1/real_time", "BM_BareCurl/1/real_time"},
                                 {"BM_AgentDownload/32/real_time", "BM_BareCurl/32/real_time"}});
}
