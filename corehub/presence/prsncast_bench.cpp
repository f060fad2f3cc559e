// The contacts' presence document that every received presence item
// saves: LoadFile + LoadXML + UpdatePrsnCastContainer with 50, 500 and
// 2000 contacts against pugixml's load_file + save_file of the same
// document, also with the disk flush that the safe save makes, and with the
// safe save itself (written beside, flushed, renamed over). Items per
// second are contacts per second. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/presence/prsncast.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/testrecords.h"
#include "platform/files.h"
#include "platform/xmldoc.h"
#include "tests/support/benchratio.h"

namespace {

std::string TempFolder() {
  return zvbench::NewFolder("prsncast");
}

// A document of type presence with an empty cast. Contacts() writes it to disk before each fill,
// so a run with 50 contacts does not start from the 2000 of an earlier one.
const std::string kBlank =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:qelo=\"urn:zarvowheel:qelo:1.0\"><qelo:seg_identity><qelo:doc_type>presence</qelo:doc_type>"
    "</qelo:seg_identity><qelo:seg_content><qelo:presence-cast/></qelo:seg_content></rdf:RDF>";

// One folder, one set of core records and one document object serve all the benchmarks here. base
// is declared first because records, path and copy are initialised from it; keep that order.
struct Fixture {
  Fixture() : base(TempFolder()), records(base), path(base + "LinkList.prsn.zv!"), copy(base + "pugi.zv!") {
    g_pZvActEnvConfig->bSignedOut = 0;
  }
  ~Fixture() {
    for (const std::string& p : {path, path + ".bak", copy}) plat::DeleteFile(p);
    plat::RemoveFolder(base);
  }
  // kContacts contacts with a note, a mini-space configuration and a user
  // document each, saved by the store.
  void Contacts(int n) {
    while (ILink_GetLinkActResCount() > 0) ILink_DeleteLinkActRes(0);
    // The step of 7919 gives each contact its own id: contact 2 gets 10000000 + 2 * 7919 =
    // 10015838.
    for (int i = 0; i < n; ++i) {
      ILink_AddLinkActRes(1, 10000000ULL + static_cast<uint64_t>(i) * 7919, 3, "小明朋友", "", 1, 1, "");
      ILink_SetLinkNote(i, "今天天气很好，我们去公园散步吧。明天见！");
      ILink_SetLinkNoteUpdDt(i, 1267798029 + i);
      // The configuration is read first, so that setting it back changes apptype alone and keeps
      // the other fields as the record has them.
      MiniSpaceCfgRecord c{};
      ILink_GetLinkMiniSpaceCfg(i, &c);
      c.apptype = 1002;
      ILink_SetLinkMiniSpaceCfg(i, &c);
      UserDocRecord d{};
      d.ui16RankOnline = 12;
      d.ui32ExpertOnline = 3456;
      ILink_SetLinkUserDoc(i, &d);
    }
    // Starts from the blank document and fills it from the records just set, so no LoadXML is
    // needed here. The saved file is then copied, which gives the pugixml benchmarks the same
    // bytes to work on.
    plat::WriteFile(path, kBlank);
    IZvPresenceCast store(path, &doc);
    store.Initial();
    store.LoadFile();
    store.UpdatePrsnCastContainer();
    plat::DeleteFile(copy);
    plat::CopyFile(path, copy);
  }
  std::string base;
  zvtest::ScopedCoreRecords records;
  std::string path, copy;
  plat::XmlDocument doc;
};

// Built when the first benchmark asks for it and destroyed at exit. The number of contacts is
// whatever the last caller left, so a benchmark must call Contacts() with its own size first.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_PrsnCastLoadSave(benchmark::State& state) {
  Fixture& f = Shared();
  // Filling the records and the file happens outside the loop, so it is not part of the measured
  // time.
  f.Contacts(static_cast<int>(state.range(0)));
  IZvPresenceCast store(f.path, &f.doc);
  for (auto _ : state) {
    store.Initial();
    // Chained with &&, so a step runs only if the one before it succeeded. DoNotOptimize keeps the
    // compiler from dropping the result.
    bool ok = store.LoadFile() && store.LoadXML() && store.UpdatePrsnCastContainer();
    benchmark::DoNotOptimize(ok);
  }
  // Counts contacts, not cycles: 10 iterations with 500 contacts make 5000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrsnCastLoadSave)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The two halves alone: where the time goes.
void BM_PrsnCastLoad(benchmark::State& state) {
  Fixture& f = Shared();
  f.Contacts(static_cast<int>(state.range(0)));
  IZvPresenceCast store(f.path, &f.doc);
  for (auto _ : state) {
    store.Initial();
    benchmark::DoNotOptimize(store.LoadFile() && store.LoadXML());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrsnCastLoad)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PrsnCastSave(benchmark::State& state) {
  Fixture& f = Shared();
  f.Contacts(static_cast<int>(state.range(0)));
  IZvPresenceCast store(f.path, &f.doc);
  // Loaded once, outside the timing. Each pass then saves the same records into the document that
  // the previous pass left.
  store.Initial();
  store.LoadFile();
  for (auto _ : state) benchmark::DoNotOptimize(store.UpdatePrsnCastContainer());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrsnCastSave)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void PugiCycle(benchmark::State& state, bool flush) {
  Fixture& f = Shared();
  f.Contacts(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new document for each pass, so that building and freeing the tree is part of the measured
    // cycle.
    pugi::xml_document doc;
    bool ok = doc.load_file(f.copy.c_str()) && doc.save_file(f.copy.c_str(), "", pugi::format_raw);
    if (flush) {
      // fsync flushes the file, not just what this descriptor wrote, so a read-only descriptor
      // opened after the save is enough.
      int fd = ::open(f.copy.c_str(), O_RDONLY);
      ok = ok && fd >= 0 && ::fsync(fd) == 0;
      if (fd >= 0) ::close(fd);
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// pugixml's load and the same safe save the store makes: the bytes written
// beside the file, flushed and renamed over it.
void BM_PugixmlLoadSafeSave(benchmark::State& state) {
  Fixture& f = Shared();
  f.Contacts(static_cast<int>(state.range(0)));
  // Lies beside the target, so the rename stays within one file system, where it replaces the file
  // in a single step.
  const std::string temp = f.copy + ".saving~";
  for (auto _ : state) {
    pugi::xml_document doc;
    bool ok = doc.load_file(f.copy.c_str()) && doc.save_file(temp.c_str(), "", pugi::format_raw);
    int fd = ::open(temp.c_str(), O_RDONLY);
    // The flush comes before the rename. The other way round, a crash could leave the final name
    // on bytes that had not reached the disk.
    ok = ok && fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(temp.c_str(), f.copy.c_str()) == 0;
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PugixmlLoadSafeSave)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoadSave(benchmark::State& state) { PugiCycle(state, false); }
void BM_PugixmlLoadSaveFlushed(benchmark::State& state) { PugiCycle(state, true); }
BENCHMARK(BM_PugixmlLoadSave)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlLoadSaveFlushed)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // The names must match what the BENCHMARK lines register: function, slash, argument, as in
  // BM_PugixmlLoadSave/50. Three rivals at three sizes give nine pairs, each with the store's full
  // cycle first.
  for (const char* n : {"50", "500", "2000"}) {
    pairs.push_back({std::string("BM_PrsnCastLoadSave/") + n, std::string("BM_PugixmlLoadSave/") + n});
    pairs.push_back({std::string("BM_PrsnCastLoadSave/") + n, std::string("BM_PugixmlLoadSaveFlushed/") + n});
    pairs.push_back({std::string("BM_PrsnCastLoadSave/") + n, std::string("BM_PugixmlLoadSafeSave/") + n});
  }
  return zvbench::RunWithRatios(argc, argv, pairs);
}
