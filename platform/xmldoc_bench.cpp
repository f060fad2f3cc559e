// Load and save of a 10 MB store-shaped document through the XML document
// object, against pugixml's own parse and save of the same bytes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <ctime>
#include <string>

#include <pugixml.hpp>

#include "platform/xmldoc.h"

namespace {

// A document like the stores write: the RDF root with its four namespaces,
// containers of qelo:item elements with attributes and GBK texts (some
// with 0x5C and 0x7C trail bytes and escapes), indented as a person would.
const std::string& TenMegabyteDocument() {
  static const std::string doc = [] {
    const char* names[] = {"张三", "李四\x95\x5C", "王五\x81\x7C", "赵六|\\", "周七 &amp; 吴八"};
    const char* texts[] = {"今天天气很好，我们去公园散步吧。", "中文\x95\x5C\x81\x7C测试 &lt;b&gt;", "RSS 订阅 &amp; 收藏",
                           "快捷方式", "聊天记录第一行"};
    std::string s =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<rdf:RDF\n"
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
        "xmlns:rdfs=\"http://www.w3.org/2000/01/rdf-schema#\"\n"
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        "xmlns:qelo=\"http://zarvowheel.test/qelo#\">\n<qelo:seg_content>\n";
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 214013u + 2531011u; };
    for (int group = 0; s.size() < 10u * 1024 * 1024; ++group) {
      s += "  <qelo:pt_group no=\"" + std::to_string(group) + "\" name=\"5oiR55qE5aW95Y+L\" expanded=\"true\">\n";
      for (int i = 0; i < 200; ++i) {
        uint32_t r = next();
        s += "    <qelo:item srvcls=\"1\" zvid=\"" + std::to_string(100000 + r % 900000) + "\" nickname=\"";
        s += names[r % 5];
        s += "\" photo=\"3f2a9c0d5e6b7a8190aabbccddeeff" + std::to_string(r % 90 + 10) +
             "\" date=\"2009/03/28\" time=\"12:30:45\" flag=\"" + (r & 1 ? "true" : "false") +
             "\" count=\"" + std::to_string(r % 1000) + "\">\n      <qelo:title>";
        s += texts[(r >> 8) % 5];
        s += "</qelo:title>\n      <qelo:note>U29tZSBCYXNlNjQgdGV4dCBvZiBhIG5vdGU=</qelo:note>\n    </qelo:item>\n";
      }
      s += "  </qelo:pt_group>\n";
    }
    s += "</qelo:seg_content>\n</rdf:RDF>\n";
    return s;
  }();
  return doc;
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};


double NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

size_t LayerLoadSave(const std::string& bytes, double* loadNs, double* saveNs) {
  plat::XmlDocument doc;
  double t0 = NowNs();
  if (!doc.LoadFromBytes(bytes)) return 0;
  double t1 = NowNs();
  std::string out = doc.SaveToBytes();
  double t2 = NowNs();
  if (loadNs) *loadNs += t1 - t0;
  if (saveNs) *saveNs += t2 - t1;
  return out.size();
}

size_t PugiLoadSave(const std::string& bytes, double* loadNs, double* saveNs) {
  pugi::xml_document doc;
  double t0 = NowNs();
  if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8)) return 0;
  double t1 = NowNs();
  StringWriter w;
  w.out.reserve(bytes.size());
  doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  double t2 = NowNs();
  if (loadNs) *loadNs += t1 - t0;
  if (saveNs) *saveNs += t2 - t1;
  return w.out.size();
}

void BM_LayerLoadSave(benchmark::State& state) {
  const std::string& bytes = TenMegabyteDocument();
  for (auto _ : state) benchmark::DoNotOptimize(LayerLoadSave(bytes, nullptr, nullptr));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LayerLoadSave)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoadSave(benchmark::State& state) {
  const std::string& bytes = TenMegabyteDocument();
  for (auto _ : state) benchmark::DoNotOptimize(PugiLoadSave(bytes, nullptr, nullptr));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PugixmlLoadSave)->Unit(benchmark::kMillisecond);

// Both in turns within one run, so that the ratio sees the same machine
// load; the goal is a ratio within 1.5.
void BM_LayerOverPugixmlRatio(benchmark::State& state) {
  const std::string& bytes = TenMegabyteDocument();
  if (LayerLoadSave(bytes, nullptr, nullptr) == 0 || PugiLoadSave(bytes, nullptr, nullptr) == 0) {
    state.SkipWithError("the generated document does not load");
    return;
  }
  double layerLoad = 0, layerSave = 0, pugiLoad = 0, pugiSave = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LayerLoadSave(bytes, &layerLoad, &layerSave));
    benchmark::DoNotOptimize(PugiLoadSave(bytes, &pugiLoad, &pugiSave));
  }
  state.counters["load_ratio"] = layerLoad / pugiLoad;
  state.counters["save_ratio"] = layerSave / pugiSave;
  state.counters["ratio"] = (layerLoad + layerSave) / (pugiLoad + pugiSave);
  const double runs = static_cast<double>(state.iterations()) * 1e6;
  state.counters["layer_load_ms"] = layerLoad / runs;
  state.counters["layer_save_ms"] = layerSave / runs;
  state.counters["pugixml_load_ms"] = pugiLoad / runs;
  state.counters["pugixml_save_ms"] = pugiSave / runs;
  state.counters["doc_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LayerOverPugixmlRatio)->Unit(benchmark::kMillisecond);

}  // namespace

// The allocator keeps freed memory: otherwise every run pays for fresh
// pages of the 10 MB buffers and the page faults hide the work measured.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
