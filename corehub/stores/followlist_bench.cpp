// The save of a follow list of 2000 microblog portals in 10 and in 50
// groups against pugixml building the same element tree from the same
// portal records and writing it to a file. The ratio should be the same at
// 50 groups as at 10: each portal is copied once per save, not once per
// group. Files go to /dev/shm when there is one, so that the disk does not
// hide the work. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/records.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/testrecords.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/stores/followlist.h"
#include "platform/files.h"
#include "platform/xmldoc.h"
#include "tests/support/benchratio.h"

namespace {

constexpr int kPortals = 2000;

std::string TempFolder() {
  char name[] = "/dev/shm/zvbench-followlist-XXXXXX";
  if (mkdtemp(name)) return std::string(name) + "/";
  return zvbench::NewFolder("followlist");
}

// An install whose follow list holds kPortals microblog portals spread over
// the given number of groups, each with its texts filled.
struct Fixture {
  explicit Fixture(int groups) : base(TempFolder()), records(base), path(base + "Account.flw.zv!") {
    plat::WriteFile(path, zv::BlankDocumentHead() + "<qelo:follow-microblog/>" + zv::BlankDocumentTail());
    store = std::make_unique<IZvFollowList>(path, &doc);
    store->Initial();
    store->LoadFile();
    for (int g = 0; g < groups; ++g) IPtResEnv_AddGroup(0, g, "我的关注同学");
    for (int i = 0; i < kPortals; ++i) {
      uint8_t id[16] = {};
      std::memcpy(id, &i, sizeof i);
      IPtResEnv_AddPortalRes(0, id, "face.jpg", "sina", "一个微博的名字", "http://t.example.com/some/where", i % groups);
      PortalDocRecord r;
      IPtResEnv_GetChunk(i, &r);
      std::strcpy(r.Remark, "老同学");
      std::strcpy(r.CustomFaceMD5, "0123456789abcdef0123456789abcdef");
      std::strcpy(r.MicroBlog.Account, "xiaoming2011");
      std::strcpy(r.MicroBlog.Location, "广东 广州");
      std::strcpy(r.MicroBlog.Descript, "今天天气很好，我们去公园散步吧。");
      r.MicroBlog.FansCount = 1000 + i;
      IPtResEnv_SetChunk(i, &r);
    }
    store->Update2DiskCache();
  }
  ~Fixture() {
    store.reset();
    for (const char* f : {"Account.flw.zv!", "Account.flw.zv!.bak", "direct.xml"}) plat::DeleteFile(base + f);
    plat::RemoveFolder(base);
  }
  std::string base;
  zvtest::ScopedCoreRecords records;
  std::string path;
  plat::XmlDocument doc;
  std::unique_ptr<IZvFollowList> store;
};

void BM_FollowListSave(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.store->Update2DiskCache());
  state.counters["portals"] = IPtResEnv_GetAllPortalResCount();
}
BENCHMARK(BM_FollowListSave)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void Attr(pugi::xml_node n, const char* name, const std::string& value) {
  n.append_attribute(name).set_value(value.c_str());
}

// The same tree straight from the records: one copy per portal, groups in
// list order, the same value texts.
void BM_PugixmlWrite(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  const std::string direct = f.base + "direct.xml";
  // Its containers made once: the loop times the records' reads, not their allocation.
  std::vector<PortalDocRecord> portals(static_cast<size_t>(IPtResEnv_GetAllPortalResCount()));
  std::map<uint16_t, std::vector<size_t>> byGroup;
  for (auto _ : state) {
    for (auto& [no, members] : byGroup) members.clear();
    for (size_t i = 0; i < portals.size(); ++i) {
      IPtResEnv_GetChunk(static_cast<int32_t>(i), &portals[i]);
      byGroup[portals[i].GroupNo].push_back(i);
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("rdf:RDF");
    Attr(root, "xmlns:rdf", std::string(zv::kRdfNamespace));
    Attr(root, "xmlns:rdfs", std::string(zv::kRdfsNamespace));
    Attr(root, "xmlns:dc", std::string(zv::kDcNamespace));
    Attr(root, "xmlns:qelo", std::string(zv::kQeloNamespace));
    pugi::xml_node content = root.append_child("qelo:seg_content");
    pugi::xml_node blogs = content.append_child("qelo:follow-microblog");
    for (int32_t g = 0; g < IPtResEnv_GetGroupCount(0); ++g) {
      uint16_t no = 0;
      char name[64];
      IPtResEnv_GetGroupByIndex(0, g, &no, name);
      pugi::xml_node group = blogs.append_child("qelo:pt_group");
      Attr(group, "no", std::to_string(no));
      Attr(group, "name", VekorEncodeTextByBase64(name));
      Attr(group, "expanded", IPtResEnv_GetGroupExpandByGroupNo(0, no) ? "true" : "false");
      for (size_t i : byGroup[no]) {
        const PortalDocRecord& r = portals[i];
        pugi::xml_node item = group.append_child("qelo:microblog");
        Attr(item, "id", zv::HexText(r.PtID, 16));
        Attr(item, "provider", r.Provider);
        Attr(item, "title", VekorEncodeTextByBase64(r.Title));
        Attr(item, "remark", VekorEncodeTextByBase64(r.Remark));
        Attr(item, "url", VekorEncodeTextByBase64(r.Url));
        Attr(item, "photo", r.Photo);
        Attr(item, "photo-url-hash", r.CustomFaceMD5);
        Attr(item, "interval", std::to_string(r.IntervalMinutes));
        Attr(item, "sys-pt-id", std::to_string(r.SysPtID));
        Attr(item, "auto", r.bAutoRecv ? "true" : "false");
        Attr(item, "recomm", r.bRecomm ? "true" : "false");
        Attr(item, "open", r.bOpen ? "true" : "false");
        Attr(item, "account", VekorEncodeTextByBase64(r.MicroBlog.Account));
        Attr(item, "location", VekorEncodeTextByBase64(r.MicroBlog.Location));
        Attr(item, "desc", VekorEncodeTextByBase64(r.MicroBlog.Descript));
        Attr(item, "issue-count", std::to_string(r.MicroBlog.IssueCount));
        Attr(item, "reissue-count", std::to_string(r.MicroBlog.ReissueCount));
        Attr(item, "follow-count", std::to_string(r.MicroBlog.FollowCount));
        Attr(item, "fans-count", std::to_string(r.MicroBlog.FansCount));
      }
    }
    for (const char* c : {"qelo:follow-movie", "qelo:follow-video", "qelo:follow-groupbuy", "qelo:follow-rss"})
      content.append_child(c);
    StringWriter w;
    w.out = std::string(zv::kXmlDeclaration) + "\n";
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    benchmark::DoNotOptimize(plat::WriteFile(direct, w.out));
  }
}
BENCHMARK(BM_PugixmlWrite)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_FollowListSave/10", "BM_PugixmlWrite/10"},
                                 {"BM_FollowListSave/50", "BM_PugixmlWrite/50"}});
}
