// Recommended-address rows: 1000 rows written by WriteRowSegment against
// pugixml appending the same 1000 elements with the same attribute texts,
// and ReadRowSegment over 100, 1000 and 10000 rows (time per row, which
// should stay flat). Prints the write ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "common/sharemsg.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/presence/prsncast.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/testrecords.h"
#include "corehub/storage/docskeleton.h"
#include "platform/xmldoc.h"
#include "tests/support/benchratio.h"

namespace {

// Both sides of each measurement work on one shared fixture, which holds the process-wide account
// records, a document and a segment writer tied to that document. A benchmark fills the own
// address list, loads a blank document, and then times writing or reading segment kind 9 through
// the same dispatch. The pugixml benchmark first writes one segment with that dispatch and copies
// its attribute texts, so both append the same data. As the list outlives a benchmark, each one
// refills it before measuring.
std::string TempFolder() {
  return zvbench::NewFolder("prsnrows");
}

const std::string kDocument = zv::BlankDocumentHead() + "<qelo:presence-cast/>" + zv::BlankDocumentTail();

struct Fixture {
  Fixture() : records(TempFolder()) { g_pZvActEnvConfig->bSignedOut = 0; }
  // n own addresses with every re-share field set.
  void Addresses(int n) {
    // The list must be empty here, because the loop takes i as the index of the row it has just
    // added.
    Clear();
    for (int i = 0; i < n; ++i) {
      IActEnv_AddMyRecommUrl(i % 2, "推荐的网址标题", "http://www.example.com/path/page.html?id=12345", "标签",
                             1267798029 + i);
      ShareMsgRecord rec{};
      IActEnv_GetMyRecommUrlByIndex(i, &rec);
      std::strcpy(rec.szRecastComment, "转发的说明文字");
      std::strcpy(rec.szRecastName, "原作者");
      std::strcpy(rec.szPtScUrl, "http://src.example.com/a");
      std::strcpy(rec.szHeadPhotoUrlMD5, "0123456789abcdef0123456789abcdef");
      // Gives neighbouring rows different ids; the cast wraps at 256, so b = 15 in row 100 gives
      // 295 and is stored as 39.
      for (int b = 0; b < 16; ++b) rec.abPtScID[b] = static_cast<uint8_t>(b * 13 + i);
      rec.ui64RecastZVID = 10000000ULL + i;
      IActEnv_SetMyRecommUrlByIndex(i, &rec);
    }
  }
  static void Clear() {
    // Deletes from the last index down, so that no deletion moves an item still to be deleted.
    for (int i = IActEnv_GetMyRecommUrlCount() - 1; i >= 0; --i) IActEnv_DeleteMyRecommUrl(i);
  }
  plat::XmlNode Cast() {
    return doc.FindNode("RDF", zv::kRdfNamespace)
        .FindNode("seg_content", zv::kQeloNamespace)
        .FindNode("presence-cast", zv::kQeloNamespace);
  }
  zvtest::ScopedCoreRecords records;
  plat::XmlDocument doc;
  // Keeps a pointer to doc, so it must stay declared after it: doc is then built first and
  // destroyed last.
  IZvPresenceCast cast{"unused", &doc};
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_WriteRowSegment(benchmark::State& state) {
  Fixture& f = Shared();
  f.Addresses(1000);
  f.doc.LoadFromBytes(kDocument);
  for (auto _ : state) {
    // Takes out the segment of the previous pass, so each pass writes into an empty cast; the
    // pugixml loop removes its element too, so both timings include a removal.
    f.Cast().RemoveFirstChild("prsn_recomm_urls", zv::kQeloNamespace);
    f.cast.WritePrsnSegment(-1, f.Cast(), 9);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WriteRowSegment)->Unit(benchmark::kMicrosecond);

// The same rows, attribute texts taken from a written segment.
void BM_PugixmlAppendRows(benchmark::State& state) {
  Fixture& f = Shared();
  f.Addresses(1000);
  f.doc.LoadFromBytes(kDocument);
  f.cast.WritePrsnSegment(-1, f.Cast(), 9);
  struct Row {
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string text;
  };
  std::vector<Row> rows;
  pugi::xml_document written;
  written.load_string(f.doc.SaveToBytes().c_str());
  for (pugi::xml_node url : written.find_node([](pugi::xml_node n) {
         return std::strcmp(n.name(), "qelo:prsn_recomm_urls") == 0;
       }).children()) {
    Row r;
    for (pugi::xml_attribute a : url.attributes()) r.attrs.emplace_back(a.name(), a.value());
    r.text = url.text().get();
    rows.push_back(std::move(r));
  }
  pugi::xml_document doc;
  pugi::xml_node cast = doc.append_child("qelo:presence-cast");
  for (auto _ : state) {
    cast.remove_child("qelo:prsn_recomm_urls");
    pugi::xml_node s = cast.append_child("qelo:prsn_recomm_urls");
    for (const Row& r : rows) {
      pugi::xml_node url = s.append_child("qelo:url");
      for (const auto& [name, value] : r.attrs) url.append_attribute(name.c_str()).set_value(value.c_str());
      url.text().set(r.text.c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PugixmlAppendRows)->Unit(benchmark::kMicrosecond);

void BM_ReadRowSegment(benchmark::State& state) {
  Fixture& f = Shared();
  const int n = static_cast<int>(state.range(0));
  f.Addresses(n);
  f.doc.LoadFromBytes(kDocument);
  f.cast.WritePrsnSegment(-1, f.Cast(), 9);
  // The rows now exist only in the document, so the first timed read starts from an empty list
  // like the later ones.
  Fixture::Clear();
  for (auto _ : state) {
    f.cast.ReadPrsnSegment(-1, f.Cast(), 9);
    // Emptying the list is kept out of the time; without it the list would grow by n rows per
    // pass.
    state.PauseTiming();
    Fixture::Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReadRowSegment)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The pair is matched by benchmark name as text, so renaming either function must be repeated
  // here.
  return zvbench::RunWithRatios(argc, argv, {{"BM_WriteRowSegment", "BM_PugixmlAppendRows"}});
}
