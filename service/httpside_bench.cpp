// One request of 300301 through the agent's AddRequest to the HTTP side
// against a bare libcurl POST of the same bytes to the same server, each a
// fresh connection as the agent makes it. Prints the ratio.
#include <curl/curl.h>

#include <cstring>
#include <string>

#include "agents/httpagent/httpagent_api.h"
#include "platform/module.h"
#include "service/httpside.h"
#include "tests/support/benchratio.h"

namespace {

// Times one request through the agent library against a plain libcurl POST of the same bytes, both
// sent to a server that runs in this process on a free port. The fixture is built once, by the
// benchmark that first asks for it: it starts the server, completes the request head and then
// loads the agent. A setup step that fails leaves url empty or add null, and the benchmarks test
// these before they run.
struct Fixture {
  zv::svc::HttpSide side{zv::svc::AccountTable(), "", [](const std::string&) {}};
  std::string url;
  std::string body;
  TMorvexRequest head{};
  ZvPfAddRequest add = nullptr;
  Fixture() {
    std::string error;
    if (!side.Start(0, error)) return;
    url = "http://127.0.0.1:" + std::to_string(side.Port()) + "/compress_sns/";
    head.ui32ServiceNo = 300301;
    head.ui32Ref = 1;
    head.ui16ServiceClass = 1;
    head.ui64ZVID = 10001;
    zv::svc::SnsRequest r;
    std::string raw(reinterpret_cast<const char*>(&head), sizeof head);
    // The check value is computed from a parsed request, so the head goes out as bytes with the
    // value still zero and is read back. body is copied only after the value is stored.
    zv::svc::ReadSnsRequest(raw, r);
    head.i32CheckValue = zv::svc::SnsCheckValue(r);
    body.assign(reinterpret_cast<const char*>(&head), sizeof head);
    plat::ModuleHandle m = plat::LoadModule(zvbench::BuiltBinDir() + "libhttpagent.so");
    if (!m) return;
    reinterpret_cast<ZvPfInitHttpDownLoad>(plat::FindEntry(m, "InitHttpDownLoad"))(3, 30, nullptr);
    reinterpret_cast<ZvPfInitUrl>(plat::FindEntry(m, "InitUrl"))(url.c_str());
    add = reinterpret_cast<ZvPfAddRequest>(plat::FindEntry(m, "AddRequest"));
  }
};
Fixture& F() {
  // Never deleted, so the server and the loaded agent last until the process ends.
  static Fixture* f = new Fixture;
  return *f;
}

int g_answered = 0;
int OnAnswer(void*, TMorvexAnswerHead* head, const void*, int length) {
  if (head->i32AnswerNo == 800301 && length > 0) ++g_answered;
  return 1;
}

void BM_AgentRequest(benchmark::State& state) {
  Fixture& f = F();
  if (!f.add) return state.SkipWithError("no agent");
  // The harness may run this function several times with other iteration counts, so each run
  // counts from zero.
  g_answered = 0;
  for (auto _ : state) f.add(&f.head, nullptr, OnAnswer);
  if (g_answered != static_cast<int>(state.iterations())) state.SkipWithError("unanswered");
}
BENCHMARK(BM_AgentRequest)->Unit(benchmark::kMicrosecond);

size_t Keep(char* p, size_t size, size_t n, void* out) {
  // The answer may come in pieces, hence the append; returning less than size * n would make
  // libcurl abort the transfer.
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

void BM_BareCurlPost(benchmark::State& state) {
  Fixture& f = F();
  if (f.url.empty()) return state.SkipWithError("no server");
  for (auto _ : state) {
    std::string answer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, f.url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, f.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(f.body.size()));
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    // A header without a value takes Expect out of the request, so libcurl cannot wait for a 100
    // Continue before it sends the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (answer.size() < 24) state.SkipWithError("no answer");
  }
}
BENCHMARK(BM_BareCurlPost)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv, {{"BM_AgentRequest", "BM_BareCurlPost"}});
}
