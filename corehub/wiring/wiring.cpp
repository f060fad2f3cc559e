#include "corehub/wiring/wiring.h"

#include <new>

#include "corehub/linker/localinker.h"
#include "corehub/portalcast/ptcast.h"
#include "corehub/presence/prsncast.h"
#include "corehub/presence/prsnvco.h"
#include "corehub/protocol/acks.h"
#include "corehub/protocol/families.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/keepalivewatch.h"
#include "corehub/protocol/linklistsave.h"
#include "corehub/protocol/redowatch.h"
#include "corehub/protocol/relaypkgs.h"
#include "corehub/protocol/udpdispatch.h"
#include "corehub/protocol/udptables.h"
#include "corehub/protocol/udpthreads.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/signin/envrecords.h"
#include "corehub/signin/tempmsgbox.h"
#include "corehub/signin/widgets.h"
#include "corehub/stores/dbresults.h"
#include "corehub/stores/storefamilies.h"
#include "corehub/stores/storefamily_exports.h"
#include "corehub/wiring/lifecycle.h"

namespace {

plat::Thread* MakeReceiveThread() { return new (std::nothrow) CUdpReceiveThread(g_pVekorCriticalSection); }
plat::Thread* MakeSendThread() { return new (std::nothrow) CUdpSendThread(g_pVekorCriticalSection); }

}  // namespace

namespace zv {

bool WireCore() {
  // The runtime reads the folders, the local address and the signed-in
  // account from the records.
  SetCoreEnvAccess(&c_ZvRecordEnvAccess);

  // The VCO classes with makers of their own; the others get stand-ins.
  VekorSetClassVcoFactory(1, &ZvMakeHelloVco);
  VekorSetClassVcoFactory(2, &ZvMakeLocalLinkerVco);
  VekorSetClassVcoFactory(3, &ZvMakeTempMsgBoxVco);
  for (const TZvWidgetClass& c : ZvWidgetClasses()) VekorSetClassVcoFactory(c.ui16ClassNo, &ZvMakeWidgetVco);
  for (uint16_t c : zv::prsn::PresenceVcoClasses()) VekorSetClassVcoFactory(c, &zv::prsn::MakePresenceVco);

  // The package families in the encoder and decoder tables.
  bool ok = true;
  for (const TZvFamilyRows* family : {&c_ZvAccountRows, &c_ZvImServerRows, &c_ZvShareRows, &c_ZvSnsRows,
                                      &c_ZvAckRows, &c_ZvPeerRows, &c_ZvServerRelayRows, &c_ZvRelayPeerRows})
    ok = ZvInstallFamily(*family) && ok;
  for (const TZvReplyFamily* replies : {&c_ZvAccountReplies, &c_ZvShareReplies, &c_ZvSnsReplies})
    ok = ZvInstallReplies(*replies) && ok;

  // The two roads an acknowledgement and a contact's package can take
  // besides the direct one.
  ZvSetServerRelayAck(&ZvServerRelayAck);
  ok = ZvInstallRelayPeerRoad(c_ZvRelayPeerRoad) && ok;
  // A contact that a package adds goes to disk with the link list store.
  SetLinkListSaver(&ILinkList_Update2DiskCache);
  // The database statements hand their results to the stores' decoders.
  SetDbCallbacks(StoreDbCallbacks());
  // The store classes of the layers above the stores, by family.
  SetStoreOps(EZvStoreFamily::ActPrsn, StoreOps<IZvPresenceCast, &IZvPresenceCast::UpdateActPrsnContainer>());
  SetStoreOps(EZvStoreFamily::PrsnCast, StoreOps<IZvPresenceCast, &IZvPresenceCast::UpdatePrsnCastContainer>());
  SetStoreOps(EZvStoreFamily::PtCastRankList, StoreOps<IZvPtCastRankList>());
  SetStoreOps(EZvStoreFamily::PtCastMicroBlog, StoreOps<IZvPtCastMicroBlog>());
  SetStoreOps(EZvStoreFamily::PtCastMovie, StoreOps<IZvPtCastMovie>());
  SetStoreOps(EZvStoreFamily::PtCastVideo, StoreOps<IZvPtCastVideo>());
  SetStoreOps(EZvStoreFamily::PtCastGroupBuy, StoreOps<IZvPtCastGroupBuy>());
  SetStoreOps(EZvStoreFamily::PtCastRSS, StoreOps<IZvPtCastRSS>());

  // The engine's threads, started after the socket is bound.
  SetUdpThreadFactory(UdpThread::Receive, &MakeReceiveThread);
  SetUdpThreadFactory(UdpThread::Send, &MakeSendThread);
  // The pass, in the order it runs: the two watches on the ticks that ask
  // for them, then twice the message dispatch, the receive dispatch and the
  // send dispatch; then the shortest of their sleep values.
  SetPassStep(PassStep::KeepAliveWatch, &VekorWatchTimeOut4KeepAlive);
  SetPassStep(PassStep::RedoWatch, &VekorWatchTimeOut4Redo);
  SetPassStep(PassStep::MsgDispatch, &VekorMsgDispatch);
  SetPassStep(PassStep::UdpReceiveDispatch, &VekorUdpReceiveDispatch);
  SetPassStep(PassStep::UdpSendDispatch, &VekorUdpSendDispatch);
  SetPassSleep(PassSleep::UdpRecvDispatch, &VekorGetSleepMillisec4UdpRecvDispatch);
  SetPassSleep(PassSleep::MsgDispatch, &VekorGetSleepMillisec4VekorMsgDispatch);
  SetPassSleep(PassSleep::UdpSendDispatch, &VekorGetSleepMillisec4UdpSendDispatch);
  // What the UDP steps left wakes the ticker.
  SetPassWorkLeft(&ZvUdpWorkWaiting);
  // The start-up reset of the duplicate tables' eviction lists.
  SetDuplicateTablesReset(&VekorResetDupEvictLists);
  return ok;
}

}  // namespace zv

namespace {
const bool s_bWired = zv::WireCore();
}  // namespace
