/*
 * Turns messages addressed to a widget VCO into window messages for the host, driven by tables. A
 * class row names the target window and a list of pairs, service number to window message.
 * ZvMakeWidgetVco creates the VCO for a class number, its constructor finds the class row, and the
 * shared VcoProc then serves all fifteen classes from that row. A pool block that comes in leaves
 * in one of two ways: to the window that got the message, or back to its pool when nothing was
 * posted.
 */
#include "corehub/signin/widgets.h"

#include <cstring>
#include <iterator>

#include "common/log.h"
#include "common/wirecodes.h"
#include "corehub/runtime/dispatchshare.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "platform/window.h"

namespace {

// The search takes the first pair that matches, so a second pair with the same service number in
// one table would have no effect. Different tables may share a number.
const TZvWidgetRelayRow s_aMainRows[] = {
    {zvmsg::S2C_MainNotice, 2298},
    {zvmsg::S2C_ShareMsgNotice_Result, 2299},
    {zvmsg::S2C_AgreeCreateRela_Result, 2261},
    {zvmsg::ChatSendFailure, 2272},
    {111000, 2234},
    {111001, 2235},
    {zvsrvno::Main_ContactLongMsg, 2236},
    {111003, 2237},
    {zvsrvno::Main_SysMsg, 2282},
    {111005, 2279},
    {zvsrvno::Main_ServiceLongMsg, 2280},
    {zvsrvno::Main_CreateRelationship_VsMsg, 2238},
    {zvsrvno::Main_AgreeCreateRela_VsFailure, 2239},
    {zvsrvno::Main_AgreeCreateRela_VsMsg, 2240},
    {zvsrvno::Main_DenyRelationship_VsMsg, 2241},
    {120300, 2273},
    {120500, 2276},
};
const TZvWidgetRelayRow s_aSysTrayRows[] = {
    {110300, 2228}, {110301, 2229}, {110302, 2224}, {110303, 2230}, {110304, 2225},
    {111200, 2242}, {111201, 2243}, {111202, 2244}, {120100, 2245},
};
// The first four messages here, 2229, 2224, 2230 and 2225, are also in s_aSysTrayRows and go to
// the same main form, so the message number alone doesn't tell which class relayed it.
const TZvWidgetRelayRow s_aAccountPannelRows[] = {
    {110400, 2229}, {110401, 2224}, {110402, 2230}, {110403, 2225}, {110404, 2277},
};
const TZvWidgetRelayRow s_aLinkListTVRows[] = {
    {zvmsg::S2C_DownloadRelationship_Result, 2246},
    {zvmsg::S2C_DownloadRelationship_List, 2247},
    {110500, 2226},
    {110501, 2227},
    {110502, 2231},
    {111300, 2288},
    {120200, 2289},
};
const TZvWidgetRelayRow s_aLoginSplashRows[] = {{110000, 2224}};
const TZvWidgetRelayRow s_aRegisterRows[] = {
    {zvmsg::S2C_RegisterMasterAct_VerifyCode, 2248}, {zvmsg::S2C_RegisterMasterAct_Result, 2249}, {110100, 2225}};
const TZvWidgetRelayRow s_aUpdActPropertyRows[] = {
    {zvmsg::S2C_UpdActProperty_Result, 2250}, {zvmsg::S2C_DownloadActDoc, 2262},
    {zvmsg::S2C_DownloadActDoc_Result, 2265}, {zvmsg::S2C_DownloadRank, 2267},
    {zvmsg::S2C_DownloadRank_Result, 2268},
};
const TZvWidgetRelayRow s_aUpdActPswRows[] = {{zvmsg::S2C_UpdActPsw_Result, 2251}};
const TZvWidgetRelayRow s_aLostPswRows[] = {
    {zvmsg::S2C_UpdActPsw_Result, 2251}, {zvmsg::S2C_LostPsw_VerifyCode, 2252},   {zvmsg::S2C_LostPsw_Result, 2253},
    {zvmsg::S2C_LostPsw_Result2, 2254},  {zvmsg::S2C_DownloadActDoc_Brief, 2264},
};
const TZvWidgetRelayRow s_aCreateRelationshipRows[] = {
    {zvmsg::S2C_CreateRelationship_Result1, 2256}, {zvmsg::S2C_CreateRelationship_Result2, 2257},
    {zvmsg::S2C_CreateRelationship_Result3, 2258}, {zvmsg::S2C_DownloadActDoc_Brief, 2264},
    {zvmsg::S2C_DownloadActDoc_Result, 2265},
};
const TZvWidgetRelayRow s_aUpdateRelationshipRows[] = {{zvmsg::S2C_UpdateRelationship_Result, 2259}};
const TZvWidgetRelayRow s_aDeleteRelationshipRows[] = {{zvmsg::S2C_DeleteRelationship_Result, 2260}};
const TZvWidgetRelayRow s_aDownloadActDocRows[] = {
    {zvmsg::S2C_DownloadActDoc, 2262},        {zvmsg::S2C_DownloadActDoc2, 2263},
    {zvmsg::S2C_DownloadActDoc_Result, 2265}, {zvmsg::S2C_DownloadActDoc_Result2, 2266},
    {zvmsg::S2C_DownloadRank, 2267},          {zvmsg::S2C_DownloadRank_Result, 2268},
};
// Main_SysMsg becomes 2237 here but 2282 in s_aMainRows, where 2237 belongs to 111003: the message
// follows from class and service number together.
const TZvWidgetRelayRow s_aSysMsgRows[] = {
    {zvmsg::S2C_AgreeCreateRela_Result, 2261},      {zvsrvno::Main_SysMsg, 2237},
    {zvsrvno::Main_CreateRelationship_VsMsg, 2238}, {zvsrvno::Main_AgreeCreateRela_VsFailure, 2239},
    {zvsrvno::Main_AgreeCreateRela_VsMsg, 2240},    {zvsrvno::Main_DenyRelationship_VsMsg, 2241},
};
const TZvWidgetRelayRow s_aSeekActRows[] = {{zvmsg::S2C_QueryLinkCondition_Results, 2300},
                                            {zvmsg::S2C_QueryLinkCondition_End, 2301}};

// Fills the last two fields of a class row, the array and its length, so a new pair needs no count
// to be updated. It must be given a real array, as std::size doesn't accept a bare pointer.
#define ZV_ROWS(a) a, std::size(a)
// A class added here also needs its case in ZvMakeWidgetVco, and the other way round, since a VCO
// depends on finding its row.
const TZvWidgetClass s_aClasses[] = {
    {4, "CVcoMain", c_nHandleMainForm, ZV_ROWS(s_aMainRows)},
    {5, "CVcoSysTray", c_nHandleMainForm, ZV_ROWS(s_aSysTrayRows)},
    {6, "CVcoAccountPannel", c_nHandleMainForm, ZV_ROWS(s_aAccountPannelRows)},
    {7, "CVcoLinkListTV", c_nHandleMainForm, ZV_ROWS(s_aLinkListTVRows)},
    {8, "CVcoLoginSplashDialog", c_nHandleLoginSplash, ZV_ROWS(s_aLoginSplashRows)},
    {9, "CVcoRegisterDialog", c_nHandleRegister, ZV_ROWS(s_aRegisterRows)},
    {10, "CVcoUpdActPropertyDialog", c_nHandleUpdateActProperty, ZV_ROWS(s_aUpdActPropertyRows)},
    {11, "CVcoUpdActPswDialog", c_nHandleUpdActPsw, ZV_ROWS(s_aUpdActPswRows)},
    {12, "CVcoLostPswDialog", c_nHandleLostPsw, ZV_ROWS(s_aLostPswRows)},
    {13, "CVcoCreateRelationshipDialog", c_nHandleCreateRelationship, ZV_ROWS(s_aCreateRelationshipRows)},
    {14, "CVcoUpdateRelationshipDialog", c_nHandleUpdateRelationship, ZV_ROWS(s_aUpdateRelationshipRows)},
    {15, "CVcoDeleteRelationshipDialog", c_nHandleDeleteRelationship, ZV_ROWS(s_aDeleteRelationshipRows)},
    // Posts to the main form although the host registers a handle for it.
    {16, "CVcoDownloadActDocDialog", c_nHandleMainForm, ZV_ROWS(s_aDownloadActDocRows)},
    {18, "CVcoSysMsgDialog", c_nHandleSysMsg1, ZV_ROWS(s_aSysMsgRows)},
    {19, "CVcoSeekActDialog", c_nHandleSeekAct, ZV_ROWS(s_aSeekActRows)},
};
#undef ZV_ROWS

}  // namespace

std::span<const TZvWidgetClass> ZvWidgetClasses() { return s_aClasses; }

// Class 7 alone uses the account passed in; 4, 5, 6, 8 and 9 are made for account 0, and the
// others use the signed-in account. A number without a class, such as 17, gives null, so the
// caller must check.
TVekorVcoLogEntry* ZvMakeWidgetVco(uint16_t classNo, uint16_t srvCls, uint64_t zvid) {
  switch (classNo) {
    case 4: return new CVcoMain();
    case 5: return new CVcoSysTray();
    case 6: return new CVcoAccountPannel();
    case 7: return new CVcoLinkListTV(srvCls, zvid);
    case 8: return new CVcoLoginSplashDialog();
    case 9: return new CVcoRegisterDialog();
    case 10: return new CVcoUpdActPropertyDialog();
    case 11: return new CVcoUpdActPswDialog();
    case 12: return new CVcoLostPswDialog();
    case 13: return new CVcoCreateRelationshipDialog();
    case 14: return new CVcoUpdateRelationshipDialog();
    case 15: return new CVcoDeleteRelationshipDialog();
    case 16: return new CVcoDownloadActDocDialog();
    case 18: return new CVcoSysMsgDialog();
    case 19: return new CVcoSeekActDialog();
    default: return nullptr;
  }
}

// The result points into the static table, so a VCO can keep it for its whole life.
const TZvWidgetClass* ZvWidgetClass(uint16_t ui16ClassNo) {
  for (const TZvWidgetClass& c : s_aClasses)
    if (c.ui16ClassNo == ui16ClassNo) return &c;
  return nullptr;
}

// The row is looked up once, here. The class number must be one from s_aClasses, because VcoProc
// reads through m_pClass on each message.
CVcoWidgetRelay::CVcoWidgetRelay(uint16_t ui16ClassNo)
    : TVekorWidgetSrv(ui16ClassNo), m_pClass(ZvWidgetClass(ui16ClassNo)) {}

CVcoWidgetRelay::CVcoWidgetRelay(uint16_t ui16ClassNo, uint16_t ui16SrvCls, uint64_t ui64ZVID)
    : TVekorWidgetSrv(ui16ClassNo, ui16SrvCls, ui64ZVID), m_pClass(ZvWidgetClass(ui16ClassNo)) {}

// For example, class 12 with service number 100700 finds message 2251 and posts it to the window
// in the c_nHandleLostPsw slot; with 110012 it finds no pair, logs the number and returns the
// block.
void CVcoWidgetRelay::VcoProc(TVekorMsgEntry* pMsgEntry) {
  TVekorWidgetSrv::VcoProc(pMsgEntry);
  uint8_t* block = pMsgEntry->m_pPayload;
  uint16_t type = pMsgEntry->m_ui16PackageType;
  // Only a pool block carries a stamped head; any other payload is passed
  // on as it is and never freed here.
  bool pooled = block && type <= c_ui16ZvPackageType8;

  const TZvWidgetRelayRow* row = nullptr;
  // The test of row in the condition ends the loop at the first match.
  for (size_t i = 0; i < m_pClass->nRows && !row; ++i)
    if (m_pClass->pRows[i].ui32ServiceNo == pMsgEntry->m_ui32ServiceNo) row = &m_pClass->pRows[i];
  if (!row) {
    zv::LogAppendF("%s::VcoProc() m_ui32ServiceNo=%d out of range.", m_pClass->pszName,
                   static_cast<int>(pMsgEntry->m_ui32ServiceNo));
    // Nobody else would ever return it.
    if (pooled) VekorFreeMem(type, block);
    return;
  }

  // Fetched for each message and not kept, so a handle that the host replaces counts from the next
  // relay on, without making the VCO anew.
  uint32_t hWnd = m_pClass->nWindow == c_nHandleMainForm ? VekorMainWndHandle() : ZvWidgetHandle(m_pClass->nWindow);
  uint32_t seqNo = 0;
  // Copied out before the post, because afterwards the window may return the block on its own
  // thread at any moment. Without a pool block there is no head to read and wParam stays 0.
  if (pooled) std::memcpy(&seqNo, block + offsetof(VekorMsgPackage, ui32SeqNo), sizeof(seqNo));
  // A block that reaches no window would stay taken for good.
  if (!plat::PostMessage(hWnd, row->ui32WndMsg, seqNo, reinterpret_cast<intptr_t>(block))) {
    // After a failed post the block still belongs to the relay. After a successful one it must not
    // be freed here, or the window would read and return a block that is already back in the pool.
    if (pooled) VekorFreeMem(type, block);
  } else if (pooled && row->ui32ServiceNo == zvsrvno::Main_ContactLongMsg) {
    // Its acknowledgement waits until the host returns the block, having
    // shown the chat (udpdispatch). The host takes it only after this pass.
    ZvChatHandedToMainForm(block, type);
  }
}
