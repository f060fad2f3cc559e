// The portal-cast documents with 30 casts on each of 20, 50 and 200
// portals: LoadFile + LoadXML + Update2DiskCache of the rank-list store (38
// attributes a row) and of the microblog store (element text a row)
// against pugixml's load_file + save_file of the same document, also with
// the disk flush that the store's safe save makes. Items per
// second are casts per second, so a flat rate over the portal counts means
// a per-item time that does not grow with them. Prints the ratios at the
// end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "common/sharemsg.h"
#include "corehub/api/ptcast_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/portalcast/ptcast.h"
#include "corehub/signin/testrecords.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/xmldoc.h"
#include "tests/support/benchratio.h"

namespace {

// Casts builds the document with it and both cycles count their items with it, so the two stay in
// step: 200 portals are 6000 casts a pass.
constexpr int kCastsPerPortal = 30;

std::string TempFolder() {
  return zvbench::NewFolder("ptcast");
}

// The least that PortalCast accepts: an empty portal-cast at the end of the full path, with the
// qelo prefix declared so that the containers need no declaration of their own.
const std::string kBlank =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:qelo=\"urn:zarvowheel:qelo:1.0\"><qelo:seg_content><qelo:portal-cast/></qelo:seg_content></rdf:RDF>";

// No length is checked and no closing zero written; the caller zeroes the record first and cuts
// the text to the field.
void Put(ShareMsgRecord& r, size_t off, const std::string& s) {
  std::memcpy(reinterpret_cast<char*>(&r) + off, s.data(), s.size());
}

// base stands first among the members because records is constructed from it. The destructor
// deletes the files by name for cast types 1 and 2, so a benchmark of another kind has to add its
// type there.
struct Fixture {
  Fixture() : base(TempFolder()), records(base) {}
  ~Fixture() {
    for (uint32_t t : {1u, 2u})
      for (const std::string& p : {Path(t), Path(t) + ".bak", Path(t) + ".pugi"}) plat::DeleteFile(p);
    plat::RemoveFolder(base);
  }
  std::string Path(uint32_t t) const { return base + ZvFindPtCastKind(t)->pFile; }

  // n portals of the kind with 30 casts each, every text field set, saved
  // by the store; a copy for pugixml.
  void Casts(uint32_t t, int n) {
    IPtResEnv_ClearPortalCastAll();
    IPtResEnv_ClearAllPortalRes();
    const TZvPtCastKind& k = *ZvFindPtCastKind(t);
    const std::string text = plat::Utf8ToGbk("今天天气很好，我们去公园散步吧。明天见！");
    auto r = std::make_unique<ShareMsgRecord>();
    for (int p = 0; p < n; ++p) {
      // The portal number fills the first four bytes. The last byte is 1 because portal 0 would
      // otherwise have an all-zero digest, which NamedPortal refuses, and its casts would not load
      // back.
      uint8_t md5[16] = {};
      std::memcpy(md5, &p, sizeof p);
      md5[15] = 1;
      IPtResEnv_AddPortalRes(k.nPortalType, md5, "", "weibo.com", "owner", "http://x/", 0);
      for (int i = 0; i < kCastsPerPortal; ++i) {
        std::memset(r.get(), 0, sizeof(ShareMsgRecord));
        std::memcpy(r->abPtScID, md5, 16);
        Put(*r, 36, "cast-" + std::to_string(p) + "-" + std::to_string(i));
        for (size_t f = 0; f < k.nFields; ++f) {
          const TZvRowField& row = k.pFields[f].row;
          // The cut keeps whole GBK characters within the width less the closing zero. The text is
          // 20 characters or 40 bytes, so it goes whole into the text fields of the two kinds used
          // here.
          if (row.eForm == EZvRowForm::Base64) Put(*r, row.nOffset, text.substr(0, plat::GbkCutLength(text, row.nWidth - 1u)));
        }
        if (k.nTextWidth) Put(*r, k.nTextOffset, text + text);
        IPtResEnv_AddPortalCast(t, md5, r.get(), 0);
      }
    }
    // Written before the store is built, so that its constructor finds a file and leaves the
    // template alone. LoadXML is not called: the list is already filled, and the save needs only
    // the loaded document.
    plat::WriteFile(Path(t), kBlank);
    IZvPtCastStore store(k, Path(t), &doc);
    store.Initial();
    store.LoadFile();
    store.Update2DiskCache();
    plat::DeleteFile(Path(t) + ".pugi");
    plat::CopyFile(Path(t), Path(t) + ".pugi");
  }
  std::string base;
  zvtest::ScopedCoreRecords records;
  plat::XmlDocument doc;
};

// Built on first use and shared by the benchmarks, so the files are deleted only when the program
// ends.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void StoreCycle(benchmark::State& state, uint32_t t) {
  Fixture& f = Shared();
  f.Casts(t, static_cast<int>(state.range(0)));
  IZvPtCastStore store(*ZvFindPtCastKind(t), f.Path(t), &f.doc);
  for (auto _ : state) {
    store.Initial();
    // LoadXML adds to the list without emptying it, so the casts of the pass before must go first.
    // The portals stay, as loading walks them.
    IPtResEnv_ClearPortalCast(t);
    bool ok = store.LoadFile() && store.LoadXML() && store.Update2DiskCache();
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kCastsPerPortal);
}

void PugiCycle(benchmark::State& state, uint32_t t, bool flush = false) {
  Fixture& f = Shared();
  f.Casts(t, static_cast<int>(state.range(0)));
  const std::string copy = f.Path(t) + ".pugi";
  for (auto _ : state) {
    pugi::xml_document doc;
    bool ok = doc.load_file(copy.c_str()) && doc.save_file(copy.c_str(), "", pugi::format_raw);
    if (flush) {
      // save_file has already closed its file, so the flush opens it again; fsync acts on the
      // file, whichever descriptor wrote it.
      int fd = ::open(copy.c_str(), O_RDONLY);
      ok = ok && fd >= 0 && ::fsync(fd) == 0;
      if (fd >= 0) ::close(fd);
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kCastsPerPortal);
}

void BM_RankListLoadSave(benchmark::State& state) { StoreCycle(state, 1); }
void BM_MicroBlogLoadSave(benchmark::State& state) { StoreCycle(state, 2); }
void BM_PugixmlRankList(benchmark::State& state) { PugiCycle(state, 1); }
void BM_PugixmlMicroBlog(benchmark::State& state) { PugiCycle(state, 2); }
void BM_PugixmlRankListFlushed(benchmark::State& state) { PugiCycle(state, 1, true); }
void BM_PugixmlMicroBlogFlushed(benchmark::State& state) { PugiCycle(state, 2, true); }
BENCHMARK(BM_RankListLoadSave)->Arg(20)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlRankList)->Arg(20)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MicroBlogLoadSave)->Arg(20)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlMicroBlog)->Arg(20)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlRankListFlushed)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlMicroBlogFlushed)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // The names must match the registered functions and their Arg values, which the library appends
  // after a slash. The flushed runs exist only for 20 and 200, hence the shorter second loop.
  for (const char* n : {"20", "50", "200"}) {
    pairs.push_back({std::string("BM_RankListLoadSave/") + n, std::string("BM_PugixmlRankList/") + n});
    pairs.push_back({std::string("BM_MicroBlogLoadSave/") + n, std::string("BM_PugixmlMicroBlog/") + n});
  }
  for (const char* n : {"20", "200"}) {
    pairs.push_back({std::string("BM_RankListLoadSave/") + n, std::string("BM_PugixmlRankListFlushed/") + n});
    pairs.push_back({std::string("BM_MicroBlogLoadSave/") + n, std::string("BM_PugixmlMicroBlogFlushed/") + n});
  }
  return zvbench::RunWithRatios(argc, argv, pairs);
}
