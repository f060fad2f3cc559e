// The sign-in load of a 2000-contact link list (the file into the document
// object, then groups, contacts and profiles into the lists) against
// pugixml's own parse of the same bytes; and its save against pugixml
// saving the same document into memory. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/testrecords.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/stores/linklist.h"
#include "platform/files.h"
#include "platform/xmldoc.h"
#include "tests/support/benchratio.h"

namespace {

constexpr int kContacts = 2000;

std::string TempFolder() {
  return zvbench::NewFolder("linklist");
}

// An install with an open account whose link list holds kContacts contacts
// in ten groups, each with a filled profile, saved by the store.
struct Fixture {
  Fixture() : base(TempFolder()), records(base), path(base + "Account.lnk.zv!") {
    g_pZvActEnvConfig->bSignedOut = 0;
    plat::WriteFile(path, zv::BlankDocumentHead() + "<qelo:society/>" + zv::BlankDocumentTail());
    IZvLinkList store(path, &doc);
    store.Initial();
    store.LoadFile();
    for (int g = 0; g < 10; ++g) ILink_AddLinkGroup(g == 9 ? 255 : g, "我的好友同学");
    for (int i = 0; i < kContacts; ++i) {
      uint8_t group = static_cast<uint8_t>(i % 10 == 9 ? 255 : i % 10);
      ILink_AddLinkActRes(1, 10000000ULL + static_cast<uint64_t>(i) * 7919, 3, "小明朋友", "张三丰", 1, group, "老同学");
      LinkChunkRecord r;
      ILink_GetChunk(i, &r);
      std::strcpy(r.Signature, "今天天气很好，我们去公园散步吧。");
      std::strcpy(r.CustomFaceMD5, "0123456789abcdef0123456789abcdef");
      std::strcpy(r.City, "广州");
      std::strcpy(r.Province, "广东");
      std::strcpy(r.PersonalNote, "一段不长的个人说明文字");
      std::strcpy(r.email, "someone@example.org");
      ILink_SetChunk(i, &r);
    }
    store.Update2DiskCache();
    plat::ReadFile(path, bytes);
  }
  ~Fixture() {
    plat::DeleteFile(path);
    plat::DeleteFile(path + ".bak");
    plat::RemoveFolder(base);
  }
  std::string base;
  zvtest::ScopedCoreRecords records;
  std::string path;
  plat::XmlDocument doc;
  std::string bytes;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_LinkListLoad(benchmark::State& state) {
  Fixture& f = Shared();
  IZvLinkList store(f.path, &f.doc);
  for (auto _ : state) {
    store.Initial();
    bool ok = store.LoadFile() && store.LoadXML();
    benchmark::DoNotOptimize(ok);
  }
  state.counters["contacts"] = ILink_GetLinkActResCount();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_LinkListLoad)->Unit(benchmark::kMillisecond);

void BM_PugixmlParse(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    pugi::xml_document doc;
    bool ok = doc.load_buffer(f.bytes.data(), f.bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

void BM_LinkListSave(benchmark::State& state) {
  Fixture& f = Shared();
  IZvLinkList store(f.path, &f.doc);
  store.Initial();
  store.LoadFile();
  store.LoadXML();
  for (auto _ : state) benchmark::DoNotOptimize(store.Update2DiskCache());
}
BENCHMARK(BM_LinkListSave)->Unit(benchmark::kMillisecond);

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void BM_PugixmlSave(benchmark::State& state) {
  Fixture& f = Shared();
  pugi::xml_document doc;
  doc.load_buffer(f.bytes.data(), f.bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  for (auto _ : state) {
    StringWriter w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    benchmark::DoNotOptimize(w.out);
  }
}
BENCHMARK(BM_PugixmlSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_LinkListLoad", "BM_PugixmlParse"}, {"BM_LinkListSave", "BM_PugixmlSave"}});
}
