// The presence exchange's own side and contact side:
// - one request answered with 180 mini-page items (6 pages of 30), from the
//   request's dispatch to the last block posted, against building the same
//   180 mark texts alone;
// - the largest burst one request answers before a block is missing,
//   against the block count of the large items' pool (counters);
// - storing one received recommended address (parse and list rules)
//   against the contacts' document save that follows it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/sharemsg.h"
#include "common/wirecodes.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/presence/prsncast.h"
#include "corehub/presence/prsntexts.h"
#include "corehub/presence/prsnvco.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/testrecords.h"
#include "platform/files.h"
#include "platform/xmldoc.h"
#include "tests/support/benchratio.h"

namespace {

constexpr uint16_t kCls = 1;
constexpr uint64_t kMe = 100001;
constexpr uint64_t kPeer = 500;

std::string TempFolder() {
  return zvbench::NewFolder("prsnvco");
}

const std::string kBlank =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:qelo=\"urn:zarvowheel:qelo:1.0\"><qelo:seg_identity><qelo:doc_type>presence</qelo:doc_type>"
    "</qelo:seg_identity><qelo:seg_content><qelo:presence-cast/></qelo:seg_content></rdf:RDF>";

// Blocks posted to the hello VCO are counted and returned.
uint32_t g_posted = 0;
class CountingHello : public TVekorVcoLogEntry {
 public:
  CountingHello() : TVekorVcoLogEntry(1, 0, 0) {}
  void VcoProc(TVekorMsgEntry* e) override {
    ++g_posted;
    if (e->m_pPayload && e->m_ui16PackageType <= 7) VekorFreeMem(e->m_ui16PackageType, e->m_pPayload);
  }
};

struct Fixture {
  Fixture() : base(TempFolder()), records(base), path(base + "LinkList.prsn.zv!") {
    g_pZvActEnvConfig->bSignedOut = 0;
    VekorCreatePools();
    VekorCreateServices();
    VekorSetVcoFactory(1, [](uint16_t, uint16_t, uint64_t) -> TVekorVcoLogEntry* { return new CountingHello; });
    for (uint16_t c : zv::prsn::PresenceVcoClasses()) VekorSetVcoFactory(c, &zv::prsn::MakePresenceVco);
    VekorSysInitialEnvVCOs();
    VekorActInitialMyPrsnVcoClass();
    VekorActInitialLinkPrsnVcoClass();
    zv::SetCoreUserIdentity(kCls, kMe);
    zv::SetCoreAccountFolder(base);
    VekorActInitialMyPrsnVCOs();
    ILink_AddLinkActRes(kCls, kPeer, 0, "小明朋友", "", 0, 255, "");
    contact = ILink_GetLinkActResIndexBySrvClsZVID(kCls, kPeer);
    VekorAddLinkPrsnVCOs(kCls, kPeer);
    ILink_SetLinkNote(contact, "今天天气很好，我们去公园散步吧。明天见！");
    plat::WriteFile(path, kBlank);
    store = new IZvPresenceCast(path, &doc);
    store->Initial();
    store->LoadFile();
  }
  ~Fixture() {
    delete store;
    VekorFreeServices();
    VekorFreePools();
    for (const std::string& p : {path, path + ".bak"}) plat::DeleteFile(p);
  }
  // 6 pages of 30 mini-page items with every text filled.
  void MiniPages() {
    if (IActEnv_GetMyMiniPageCount(0) > 0) return;
    for (int32_t p = 0; p < 6; ++p)
      for (int32_t i = 0; i < 30; ++i)
        IActEnv_AddMyMiniPage(p, i, "今天的页面标题 & <说明>", "http://example.com/page?a=1&b=2", "标签",
                              1000 + p * 30 + i);
  }
  void Post(uint16_t classNo, uint32_t serviceNo, int32_t time) {
    auto* in = static_cast<TZvPrsnInBlock*>(VekorAllocMem(1));
    in->ui16SrvCls = kCls;
    in->ui64ZVID = kPeer;
    in->dtDate = VekorEncdecAnsiCppDt2CBDt(time);
    VekorPostMessage2(c_ui16SrvMyPresence, classNo, kCls, kMe, serviceNo, in, 4, 1);
  }

  std::string base;
  zvtest::ScopedCoreRecords records;
  std::string path;
  plat::XmlDocument doc;
  IZvPresenceCast* store = nullptr;
  int32_t contact = -1;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_AnswerMiniPages180(benchmark::State& state) {
  Fixture& f = Shared();
  f.MiniPages();
  for (auto _ : state) {
    f.Post(24, zvmsg::RecvC2C_PrsnRequest_Data_FromHelVco, 0);
    VekorMsgDispatch();  // the own VCO answers: 180 blocks posted
    state.PauseTiming();
    VekorMsgDispatch();  // the hello VCO takes them
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 180);
}
BENCHMARK(BM_AnswerMiniPages180)->Unit(benchmark::kMicrosecond);

void BM_MiniPageTexts180(benchmark::State& state) {
  Fixture& f = Shared();
  f.MiniPages();
  std::vector<ShareMsgRecord> items(180);
  for (int32_t p = 0; p < 6; ++p)
    for (int32_t i = 0; i < 30; ++i) IActEnv_GetMyMiniPageByIndex(p, i, &items[p * 30 + i]);
  for (auto _ : state)
    for (const ShareMsgRecord& r : items) benchmark::DoNotOptimize(zv::prsn::EncodeMiniPageText(r));
  state.SetItemsProcessed(state.iterations() * 180);
}
BENCHMARK(BM_MiniPageTexts180)->Unit(benchmark::kMicrosecond);

// One request for more large items than the pool has blocks: how many go
// out before the first block is missing.
void BM_LargestBurst(benchmark::State& state) {
  Fixture& f = Shared();
  uint32_t blocks = g_pPools[7]->m_ui32BlockCount;
  if (IActEnv_GetMyRecommUrlCount() == 0) {
    std::string text(400, 'u');
    for (uint32_t i = 0; i < blocks + 100; ++i)
      IActEnv_AddMyRecommUrl(0, text.c_str(), "http://example.com/", "", 5000 + int32_t(i));
  }
  uint32_t sent = 0;
  for (auto _ : state) {
    f.Post(34, zvmsg::RecvC2C_PrsnRequest_Data_FromHelVco, 0);
    VekorMsgDispatch();
    state.PauseTiming();
    g_posted = 0;
    VekorMsgDispatch();
    sent = g_posted;
    state.ResumeTiming();
  }
  state.counters["burst"] = sent;
  state.counters["pool_blocks"] = blocks;
}
BENCHMARK(BM_LargestBurst)->Unit(benchmark::kMillisecond)->Iterations(3);

// A received address into a full list of 30: parse, duplicate test, the
// oldest giving way, add and copy; the save is not part of it (the
// contacts' document is not the family's here).
void BM_StoreRecommUrl(benchmark::State& state) {
  Fixture& f = Shared();
  ShareMsgRecord r{};
  std::strcpy(r.Body.Text.szTitle, "推荐的网址 & 说明");
  std::strcpy(r.Body.Text.szUrl, "http://example.com/a?b=1");
  std::strcpy(r.szProvider, "provider");
  std::string text = zv::prsn::EncodeRecommUrlText(r);
  int32_t t = 100;
  for (auto _ : state) {
    auto* in = static_cast<TZvPrsnInBlock*>(VekorAllocMem(7));
    in->ui16SrvCls = kCls;
    in->ui64ZVID = kPeer;
    in->ui16Kind = 9;
    in->dtDate = VekorEncdecAnsiCppDt2CBDt(++t);
    zv::prsn::PutDataRecord(in->Record, text, kPeer);
    VekorPostMessage2(c_ui16SrvLinkPresence, 35, kCls, kPeer, zvmsg::RecvC2C_PrsnUpdated_Data_FromHelVco, in, 4, 7);
    VekorMsgDispatch();
  }
  state.counters["items"] = ILink_GetLinkRecommUrlCount(f.contact);
}
BENCHMARK(BM_StoreRecommUrl)->Unit(benchmark::kMicrosecond);

void BM_SaveAfterStore(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(f.store->UpdatePrsnCastContainer());
}
BENCHMARK(BM_SaveAfterStore)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(
      argc, argv, {{"BM_AnswerMiniPages180", "BM_MiniPageTexts180"}, {"BM_SaveAfterStore", "BM_StoreRecommUrl"}});
}
