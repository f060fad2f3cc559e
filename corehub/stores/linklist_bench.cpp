// The sign-in load of a 2000-contact link list (the file into the document
// object, then groups, contacts and profiles into the lists) against
// pugixml's own parse of the same bytes, and against a reader on pugixml
// that does the load's own work too; and its save against pugixml saving
// the same document into memory. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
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

// What a reader straight on pugixml does for the same contacts: the file
// read and parsed (the store's load reads it too), then per contact its
// attributes and its profile's taken by name in one pass each, the Base64
// texts decoded, the numbers and the date read, and the contact made in a
// list with a key index. Neither the XML layer's checks nor the core's
// records and storage reuse.
struct PlainContact {
  uint16_t srvCls = 1;
  uint64_t zvid = 0;
  uint32_t channels = 0;
  std::string remark;
  std::string texts[zv::kLinkProfileFieldCount];
  uint32_t numbers[zv::kLinkProfileFieldCount] = {};
  double birthday = 0;
};

std::string_view Named(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

template <typename N>
N Number(std::string_view text) {
  N n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

std::string Decoded(std::string_view text) {
  zv::TextBase64Buffer decoded;
  return std::string(decoded, zv::DecodeTextByBase64(text, decoded));
}

// The profile's attributes into their fields, the writer's order tried
// first.
void ReadPlainProfile(const pugi::xml_node& doc, PlainContact& c) {
  const zv::TZvLinkProfileField* fields = zv::LinkProfileFields();
  size_t next = 0;
  for (pugi::xml_attribute a = doc.first_attribute(); a; a = a.next_attribute()) {
    size_t i = next;
    if (i >= zv::kLinkProfileFieldCount || std::strcmp(a.name(), fields[i].pName) != 0)
      for (i = 0; i < zv::kLinkProfileFieldCount && std::strcmp(a.name(), fields[i].pName) != 0; ++i) {
      }
    if (i == zv::kLinkProfileFieldCount) continue;
    next = i + 1;
    std::string_view v = a.value();
    switch (fields[i].eForm) {
      case zv::LinkFieldForm::Base64: c.texts[i] = Decoded(v); break;
      case zv::LinkFieldForm::Plain: c.texts[i].assign(v); break;
      case zv::LinkFieldForm::Date: c.birthday = VekorEncdecText2CBDt(v); break;
      case zv::LinkFieldForm::Flag: c.numbers[i] = v == "true"; break;
      default: c.numbers[i] = Number<uint32_t>(v); break;
    }
  }
}

void BM_PugixmlLinkListRead(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<PlainContact> contacts;
  std::unordered_map<std::string, size_t> index;
  std::vector<std::pair<uint32_t, std::string>> groups;
  for (auto _ : state) {
    contacts.clear();
    index.clear();
    groups.clear();
    pugi::xml_document doc;
    if (!doc.load_file(f.path.c_str(), pugi::parse_default, pugi::encoding_utf8)) {
      state.SkipWithError("pugixml could not load the file");
      break;
    }
    pugi::xml_node society = doc.child("rdf:RDF").child("qelo:seg_content").child("qelo:society");
    for (pugi::xml_node g = society.child("qelo:sn_group"); g; g = g.next_sibling("qelo:sn_group")) {
      groups.emplace_back(Number<uint32_t>(Named(g, "no")), Decoded(Named(g, "name")));
      for (pugi::xml_node m = g.child("qelo:sn_linkman"); m; m = m.next_sibling("qelo:sn_linkman")) {
        PlainContact c;
        c.srvCls = Number<uint16_t>(Named(m, "srvcls"));
        c.zvid = Number<uint64_t>(Named(m, "zvid"));
        c.channels = Number<uint32_t>(Named(m, "channels"));
        c.remark = Decoded(Named(m, "remark"));
        if (!index.try_emplace(ZvAccountKey(c.srvCls, c.zvid), contacts.size()).second) continue;
        ReadPlainProfile(m.child("qelo:user_doc"), c);
        contacts.push_back(std::move(c));
      }
    }
    benchmark::DoNotOptimize(contacts.data());
  }
  state.counters["contacts"] = static_cast<double>(contacts.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_PugixmlLinkListRead)->Unit(benchmark::kMillisecond);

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
                                {{"BM_LinkListLoad", "BM_PugixmlParse"},
                                 {"BM_LinkListLoad", "BM_PugixmlLinkListRead"},
                                 {"BM_LinkListSave", "BM_PugixmlSave"}});
}
