/*
 * Carries the hall's messages over its link to the host in both directions. Going out, the senders
 * fill the hall's one slot, write it to the queue and then post a data-waiting message. Coming in,
 * DispatchHallMsg splits a slot into header and payload and picks the handler: messages about the
 * hall itself, or that may open a chat, go straight on, while those about one contact first need
 * that contact's open window. Handlers copy the payload out, change the hall's fields or the
 * window's model, and then have the windows repaint. A newly created chat window sends a batch of
 * data requests back.
 */
#include "socialhall/hallmsgs.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "common/log.h"
#include "platform/files.h"
#include "platform/paint/canvas.h"
#include "platform/window.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatregistry.h"
#include "socialhall/hall.h"
#include "socialhall/halltools.h"

namespace hall {

// A size of 0 marks a message that carries no payload, such as SNSMSG_PEER_INFO, whose handler
// reads the header alone. A new code needs a row here before FindSnsCode can find it.
const SnsCode kSnsCodes[] = {
    {SNSMSG_OPEN_CHAT, "SNSMSG_OPEN_CHAT", 0},
    {SNSMSG_CHAT_MSG, "SNSMSG_CHAT_MSG", sizeof(TZvChatMsgChunk)},
    {SNSMSG_MY_PROFILE, "SNSMSG_MY_PROFILE", sizeof(SnsMyProfile)},
    {SNSMSG_PEER_INFO, "SNSMSG_PEER_INFO", 0},
    {SNSMSG_PEER_NOTE, "SNSMSG_PEER_NOTE", sizeof(SnsPeerNote)},
    {SNSMSG_PEER_LATEST_SHARE, "SNSMSG_PEER_LATEST_SHARE", sizeof(SnsPageItem)},
    {SNSMSG_MY_MINI_SPACE, "SNSMSG_MY_MINI_SPACE", sizeof(SnsMiniSpace)},
    {SNSMSG_MY_MINI_PAGE_ITEM, "SNSMSG_MY_MINI_PAGE_ITEM", sizeof(SnsPageItem)},
    {SNSMSG_PEER_MINI_SPACE, "SNSMSG_PEER_MINI_SPACE", sizeof(SnsMiniSpace)},
    {SNSMSG_PEER_MINI_PAGE_ITEM, "SNSMSG_PEER_MINI_PAGE_ITEM", sizeof(SnsPageItem)},
    {SNSMSG_CHAT_HISTORY, "SNSMSG_CHAT_HISTORY", sizeof(SnsHistoryRow)},
    {SNSMSG_RECENT_URLS, "SNSMSG_RECENT_URLS", sizeof(SnsListItem)},
    {SNSMSG_SHARE_MSGS, "SNSMSG_SHARE_MSGS", sizeof(SnsListItem)},
    {SNSMSG_USABLE_PORTALS, "SNSMSG_USABLE_PORTALS", sizeof(SnsListItem)},
    {SNSMSG_RICH_MEDIA_FILE, "SNSMSG_RICH_MEDIA_FILE", sizeof(SnsRichMediaFile)},
    {SNSMSG_FONT_SETTINGS, "SNSMSG_FONT_SETTINGS", sizeof(TSnsFontSettings)},
    {SNSMSG_CHAT_WINDOW_STATE, "SNSMSG_CHAT_WINDOW_STATE", 1},
    {SNSMSG_SEND_CHAT, "SNSMSG_SEND_CHAT", sizeof(TZvChatMsgChunk)},
    {SNSMSG_GET_PEER_NOTE, "SNSMSG_GET_PEER_NOTE", 0},
    {SNSMSG_GET_PEER_LATEST_SHARE, "SNSMSG_GET_PEER_LATEST_SHARE", 0},
    {SNSMSG_GET_MY_MINI_SPACE, "SNSMSG_GET_MY_MINI_SPACE", 0},
    {SNSMSG_GET_MY_MINI_PAGE, "SNSMSG_GET_MY_MINI_PAGE", 0},
    {SNSMSG_GET_PEER_MINI_SPACE, "SNSMSG_GET_PEER_MINI_SPACE", 0},
    {SNSMSG_GET_PEER_MINI_PAGE, "SNSMSG_GET_PEER_MINI_PAGE", 0},
    {SNSMSG_GET_CHAT_HISTORY_PAGE, "SNSMSG_GET_CHAT_HISTORY_PAGE", sizeof(SnsHistoryPageRequest)},
    {SNSMSG_GET_RECENT_URLS, "SNSMSG_GET_RECENT_URLS", 0},
    {SNSMSG_GET_SHARE_MSGS, "SNSMSG_GET_SHARE_MSGS", 0},
    {SNSMSG_GET_USABLE_PORTALS, "SNSMSG_GET_USABLE_PORTALS", 0},
    {SNSMSG_LINK_NAME_CLICK, "SNSMSG_LINK_NAME_CLICK", 0},
    {SNSMSG_REPLY_MSG, "SNSMSG_REPLY_MSG", sizeof(ShareMsgRecord)},
    {SNSMSG_FORWARD_MSG, "SNSMSG_FORWARD_MSG", sizeof(ShareMsgRecord)},
    {SNSMSG_RECAST_MSG, "SNSMSG_RECAST_MSG", sizeof(ShareMsgRecord)},
    {SNSMSG_OPEN_URL, "SNSMSG_OPEN_URL", sizeof(SnsOpenUrl)},
    {SNSMSG_SET_FONT, "SNSMSG_SET_FONT", sizeof(TSnsFontSettings)},
    {SNSMSG_MY_SHOW_CLICK, "SNSMSG_MY_SHOW_CLICK", 0},
};
// Counted here because the header declares the array without its length, so sizeof does not work
// for other files.
const size_t kSnsCodeCount = sizeof kSnsCodes / sizeof kSnsCodes[0];

const SnsCode* FindSnsCode(int32_t code) {
  for (const SnsCode& c : kSnsCodes)
    if (c.code == code) return &c;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Senders.

bool TFormVozUduzerHall::WriteSnsMsg(int32_t code, uint16_t srvCls, uint64_t zvid, const void* payload,
                                     size_t bytes) {
  // Offsets follow TSnsPlatformMsg: code at 0, srvCls at 4, the two id halves at 8 and 12. An id
  // of 0x100000002 is stored as low 2 and high 1. The ids stay in the slot after the call, and
  // SendKeepingIds reads them back from there.
  std::memcpy(m_OutSlot + 4, &srvCls, 2);
  const int32_t low = int32_t(uint32_t(zvid)), high = int32_t(uint32_t(zvid >> 32));
  std::memcpy(m_OutSlot + 8, &low, 4);
  std::memcpy(m_OutSlot + 12, &high, 4);
  std::memcpy(m_OutSlot, &code, 4);
  // A longer payload is cut to 5635 bytes, which ends the copy at the slot's last byte; the caller
  // is not told.
  if (bytes > kSnsPayloadMax) bytes = kSnsPayloadMax;
  // The test lets callers pass a null payload with a length of 0.
  if (bytes) std::memcpy(m_OutSlot + kSnsPayloadAt, payload, bytes);
  // The slot is filled by now, so its ids have changed even when there is no link and the call
  // returns false.
  if (!m_link || !m_link->Queue()) return false;
  return zv::WritePlatformMsg(m_link->Queue(), m_link->Values(), zv::LinkSide::Program, m_OutSlot);
}

// The message itself carries no data, so one post can stand for several slots written before it,
// as in AfterNewWindow.
void TFormVozUduzerHall::PostDataWaiting() {
  if (m_link && m_link->Queue()) plat::PostMessage(m_link->PlatformWindow(), m_link->Values().msgToPlatform, 0, 0);
}

bool TFormVozUduzerHall::SendSnsMsg(int32_t code, uint16_t srvCls, uint64_t zvid, const void* payload, size_t bytes) {
  // The write comes first, so that the data is in the queue by the time the message is posted; a
  // failed write posts nothing.
  if (!WriteSnsMsg(code, srvCls, zvid, payload, bytes)) return false;
  PostDataWaiting();
  return true;
}

namespace {

// The ids in the outgoing slot stay those of the message before.
bool SendKeepingIds(TFormVozUduzerHall& hall, int32_t code, const void* payload, size_t bytes) {
  uint16_t srvCls;
  int32_t low, high;
  std::memcpy(&srvCls, hall.m_OutSlot + 4, 2);
  std::memcpy(&low, hall.m_OutSlot + 8, 4);
  std::memcpy(&high, hall.m_OutSlot + 12, 4);
  // Each half goes through uint32_t before it is widened. Without that, a low half of -1 would be
  // sign-extended and overwrite the high half with ones; with it, low -1 and high 1 give
  // 0x1FFFFFFFF.
  return hall.SendSnsMsg(code, srvCls, uint64_t(uint32_t(low)) | uint64_t(uint32_t(high)) << 32, payload, bytes);
}

}  // namespace

bool TFormVozUduzerHall::SendCodeOnly(int32_t code) { return SendKeepingIds(*this, code, nullptr, 0); }

bool TFormVozUduzerHall::SendFontSettings() {
  TSnsFontSettings f;
  // m_MyFont holds index, colour, size, while the message has size before colour, so the fields
  // are matched by name and cannot be copied as a block.
  f.nFontIndex = zv::ChatFontFaceIndex(m_MyFont[0]);
  f.clFont = m_MyFont[1];
  // A size outside 8 to 22 is sent as 9: 7 and 23 both become 9, while 22 stays.
  f.nFontSize = m_MyFont[2] < 8 || m_MyFont[2] > 22 ? 9 : m_MyFont[2];
  f.bBold = m_MyFont[3];
  f.bItalic = m_MyFont[4];
  f.bUnderline = m_MyFont[5];
  return SendKeepingIds(*this, SNSMSG_SET_FONT, &f, sizeof f);
}

bool TFormVozUduzerHall::SendReplyMsg(const ShareMsgRecord& record) {
  // The header ids come from the record and not from a window, and they remain in the slot for a
  // later SendKeepingIds.
  return SendSnsMsg(SNSMSG_REPLY_MSG, record.ui16SrvCls, record.ui64ZVID, &record, sizeof record);
}

bool TFormVozUduzerHall::SendForwardMsg(const ShareMsgRecord& record) {
  return SendSnsMsg(SNSMSG_FORWARD_MSG, record.ui16SrvCls, record.ui64ZVID, &record, sizeof record);
}

bool TFormVozUduzerHall::SendRecastMsg(const ShareMsgRecord& record) {
  return SendSnsMsg(SNSMSG_RECAST_MSG, record.ui16SrvCls, record.ui64ZVID, &record, sizeof record);
}

bool OpenableUrl(const std::string& text) {
  const std::string t = zv::TrimText(text);
  auto starts = [&](const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (t.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
      char c = t[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://") || starts("www.");
}

bool TFormVozUduzerHall::SendOpenUrl(uint16_t srvCls, const std::string& text, int32_t zvidLow, int32_t zvidHigh) {
  const std::string url = zv::TrimText(text);
  // The check runs on the trimmed text, the same string that is sent. A refusal logs the length
  // and leaves the text out.
  if (!OpenableUrl(url)) {
    zv::LogBoundedF("TFormVozUduzerHall::SendOpenUrl() refused a link that is not a web address (%zu bytes)",
                    url.size());
    return false;
  }
  SnsOpenUrl payload;
  zv::PutText(payload.szUrl, url);
  return SendSnsMsg(SNSMSG_OPEN_URL, srvCls, uint64_t(uint32_t(zvidLow)) | uint64_t(uint32_t(zvidHigh)) << 32,
                    &payload, sizeof payload);
}

int WriteDataRequests(TFormVozUduzerHall& hall, uint16_t srvCls, uint64_t zvid) {
  int n = 0;
  for (int32_t code : kDataRequests) {
    // Nothing is posted here; the caller posts once for the whole batch. The result runs from 0 to
    // 9.
    if (!hall.WriteSnsMsg(code, srvCls, zvid, nullptr, 0)) break;
    ++n;
  }
  return n;
}

// ---------------------------------------------------------------------------
// Handlers.

namespace {

// A view of one incoming slot. The header is a copy, but payload points into the caller's buffer,
// so a Slot must not be kept after the dispatch call returns. Path and digest come out trimmed,
// the nickname as it was sent.
struct Slot {
  TSnsPlatformMsgHead head;
  const uint8_t* payload;
  uint16_t srvCls() const { return head.ui16SrvCls; }
  uint64_t zvid() const { return HeadZVID(head); }
  std::string nickname() const { return zv::GetText(head.szNickname); }
  std::string headPath() const { return zv::TrimText(zv::GetText(head.szHeadPath)); }
  std::string digest() const { return zv::TrimText(zv::GetText(head.szDigest)); }
  // The code's payload, copied out by its exact size.
  template <typename T>
  void Read(T& out) const {
    // The payload starts at byte 197, which is not aligned for the structs' integers, so it is
    // copied and not cast. T must be a plain struct with the message's exact layout.
    std::memcpy(&out, payload, sizeof out);
  }
};

// A text fitted with ".." to a width in the window's title font.
std::string Fitted(IChatWindow& w, const std::string& text, int width) {
  // One pixel is enough, as the canvas serves only to measure text. Callers compare the result
  // with the full text to learn whether it was cut.
  plat::Bitmap scratch(1, 1);
  plat::Canvas canvas(scratch);
  canvas.font = w.TitleFont();
  return hall::FitTextWithDots(canvas, text, width);
}

// The node of the list whose item number (body byte 4) is itemNo.
int FindItem(const TZvShareMsgList& list, int32_t itemNo) {
  // The number compared is the one inside the stored record's body, not the nItemNo of the message
  // around it. An item is found again only if both held the same number when it was stored.
  for (int i = 0; i < list.Count(); ++i)
    if (const TZvShareMsgNode* n = list.Objects(i); n && n->Body.Text.nItemNo == itemNo) return i;
  return -1;
}

void PutItem(TZvShareMsgList& list, int32_t itemNo, const std::string& key, const ShareMsgRecord& record) {
  int i = FindItem(list, itemNo);
  if (i >= 0) {
    // A known item gets its new key and is overwritten in its existing node, so pointers to that
    // node stay valid.
    list.SetString(i, key);
    ShareMsgRecord2Node(&record, list.Objects(i));
  } else {
    list.AddObject(key, new TZvShareMsgNode(record));
  }
}

// The text of the latest-share line by the record's kind.
std::string LatestShareText(const ShareMsgRecord& r) {
  const ShareMsgBody& b = r.Body;
  switch (r.nBodyKind) {
    case kShareBodyText: return zv::GetText(b.Text.szTitle);
    case kShareBodyRankList: return zv::GetText(b.RankList.szName);
    case kShareBodyMicroBlog: return zv::GetText(b.MicroBlog.szContent);
    case kShareBodyRss: return zv::GetText(b.Rss.szTitle);
    case kShareBodyFilm: return zv::GetText(b.Film.szName);
    case kShareBodyPortalDoc: return zv::GetText(b.PortalDoc.szName);
    case kShareBodyShortcutDoc: return zv::GetText(b.ShortcutDoc.szTitle);
    case kShareBodyGroupBuy: return zv::GetText(b.GroupBuy.szTitle);
    // An unknown kind gives an empty text, which makes PeerLatestShare hide its line.
    default: return {};
  }
}

TZvChatMsgChunk FreshChunk(const std::string& markup) {
  TZvChatMsgChunk c;
  // Cleared before parsing, so what the parser does not set is zero. The row kind is set after it,
  // so it ends as 0 whatever the parser wrote.
  std::memset(&c, 0, sizeof c);
  zv::ParseChatMarkup(markup, c);
  c.ui32RowKind = 0;
  return c;
}

void AfterNewWindow(TFormVozUduzerHall& hall, const Slot& s, bool postAlways) {
  const int written = WriteDataRequests(hall, s.srvCls(), s.zvid());
  // With postAlways false, the host is woken only if at least one request went in; ChatMsg passes
  // true and posts even when none did.
  if (postAlways || written > 0) hall.PostDataWaiting();
}

void OpenChat(TFormVozUduzerHall& hall, const Slot& s) {
  bool created = false;
  if (!OpenIMPChat(hall, s.srvCls(), s.zvid(), s.headPath(), s.nickname(), s.head.i32Status, s.digest(), &created))
    return;
  // A window that was already open sends no requests again.
  if (created) AfterNewWindow(hall, s, false);
}

void ChatMsg(TFormVozUduzerHall& hall, const Slot& s) {
  // A message from a contact without a window opens one. Only the text and the send time are taken
  // from the received chunk; who sent it comes from the slot's header.
  TZvChatMsgChunk in;
  s.Read(in);
  bool created = false;
  IChatWindow* w =
      OpenIMPChat(hall, s.srvCls(), s.zvid(), s.headPath(), s.nickname(), s.head.i32Status, s.digest(), &created);
  if (!w) return;
  // Only a new window takes the input focus, so a message for an open one does not move it.
  if (created) w->FocusInput();
  const std::string text = zv::GetText(in.szText);
  // The action is parsed from a copy, which leaves the original markup in text for FreshChunk.
  std::string action = text;
  int32_t kind = 0;
  if (zv::ParseChatAction(action, kind)) {
    // Kind 1 is the shake, shown as a notice and a shaking window. Other kinds add neither a
    // notice nor a row.
    if (kind == 1) {
      AppendWithTailGap(*w, ChatNotice{false, s.nickname(), kShakeReceivedNotice, in.tmSend});
      w->StartShake();
    }
  } else {
    TZvChatMsgChunk row = FreshChunk(text);
    row.bMine = 0;
    row.ui16SrvCls = s.srvCls();
    row.ui64ZVID = s.zvid();
    zv::PutText(row.szSenderName, s.nickname());
    row.tmSend = in.tmSend;
    // The gap is taken off before the row goes in and put back afterwards, so it stays below the
    // newest row.
    w->RemoveTailGap();
    w->AppendChatRow(row);
    // Drops the oldest messages until at most 100 lines remain. A false from RemoveFirstMessage
    // also ends the loop, which would otherwise not stop if nothing more could be removed.
    while (w->MessageLineCount() > 100 && w->RemoveFirstMessage()) {
    }
    w->AddTailGap();
  }
  if (created) AfterNewWindow(hall, s, true);
}

void MyProfile(TFormVozUduzerHall& hall, const Slot& s) {
  SnsMyProfile p;
  s.Read(p);
  zv::PutText(hall.m_szMyChatName, zv::GetText(p.szChatName));
  // The host tells the hall whose account it runs for.
  if (s.zvid() != 0) {
    hall.m_wMySrvCls = s.srvCls();
    hall.m_MyZVID[0] = s.head.i32ZVIDLow;
    hall.m_MyZVID[1] = s.head.i32ZVIDHigh;
  }
  bool headChanged = false;
  const std::string path = zv::TrimText(zv::GetText(p.szHeadPath));
  // The path is compared and stored as sent, not in its accepted form, so the same path in the
  // next profile counts as unchanged. A refused path is not stored: the old head stays, and the
  // path is checked again next time.
  if (path != hall.m_strMyHeadPath) {
    const std::string accepted = AcceptedHeadPath(path);
    if (!accepted.empty()) {
      hall.m_strMyHeadPath = path;
      hall.LoadMyHead(accepted);
      headChanged = true;
    }
  }
  // A new status counts as a head change, so the head is repainted even with the same picture.
  if (p.nStatus != hall.m_nMyStatus) {
    hall.m_nMyStatus = p.nStatus;
    headChanged = true;
  }
  const std::string nickname = zv::TrimText(zv::GetText(p.szNickname));
  const bool nickChanged = nickname != hall.m_strMyNickname;
  hall.m_strMyNickname = nickname;
  bool skinChanged = false;
  // The range test comes before the index is used on kSkinFileNames. m_nSkinIndex changes only
  // after the engine has loaded the skin, so one that failed is tried again with the next profile.
  if (p.nSkinIndex >= 0 && p.nSkinIndex <= 24 && p.nSkinIndex != hall.m_nSkinIndex) {
    const std::string skin = plat::ProgramFolder() + "../GlobalSkin/" + kSkinFileNames[p.nSkinIndex];
    if (plat::FileExists(skin) && ISkinEngine_ReinitialMain(skin.c_str())) {
      hall.m_nSkinIndex = p.nSkinIndex;
      skinChanged = true;
    }
  }
  if (nickChanged || headChanged) ForEachIMPChat([](IChatWindow& w) { w.RepaintMyHead(); });
  if (skinChanged)
    ForEachIMPChat([](IChatWindow& w) {
      // Runs after the engine holds the new skin. A window may have no background form, hence the
      // null test.
      w.SkinRefresh();
      if (IChatBackgroundForm* b = w.Background()) b->Repaint();
    });
}

void PeerInfo(TFormVozUduzerHall& hall, IChatWindow& w, const Slot& s) {
  ChatWindowModel& m = w.Model();
  m.peerNickname = s.nickname();
  w.SetNameLabels(m.peerNickname, "(" + std::to_string(s.zvid()) + ")");
  bool changed = false;
  const std::string path = s.headPath();
  if (path != m.peerHeadPath) {
    const std::string accepted = AcceptedHeadPath(path);
    if (!accepted.empty()) {
      plat::Bitmap head(60, 60);
      // A file that cannot be loaded gives the brand mark instead. The path is stored even so, and
      // the file is not tried again until the path changes; a path that AcceptedHeadPath refuses
      // is not stored.
      if (head.LoadFile(accepted) && head.Width() > 0)
        m.peerHead = head;
      else
        m.peerHead = hall.ImageBrandMarkRaw->Picture;
      // Made anew with each new picture, so that the grey head and the coloured one stay in step.
      m.peerHeadGrey = m.peerHead;
      hall::GreyInPlace(m.peerHeadGrey);
      m.peerHeadPath = path;
      changed = true;
    }
  }
  if (s.head.i32Status != m.peerStatus) {
    m.peerStatus = s.head.i32Status;
    changed = true;
  }
  if (s.digest() != m.peerDigest) {
    m.peerDigest = s.digest();
    changed = true;
  }
  // One repaint covers picture, status and digest together. The nickname does not count, as its
  // label was set above.
  if (changed) w.RepaintPeerHead();
}

void PeerNote(IChatWindow& w, const Slot& s) {
  SnsPeerNote n;
  s.Read(n);
  const std::string text = zv::GetText(n.szNote);
  const std::string caption = Fitted(w, text, w.NoteLabelWidth());
  // The label gets the shortened caption and the full text; the flag is true only when the two
  // differ, that is, when the note was cut.
  w.SetNoteLabel(caption, text, caption != text);
}

void PeerLatestShare(IChatWindow& w, const Slot& s) {
  auto item = std::make_unique<SnsPageItem>();
  s.Read(*item);
  // Stored before the test for empty text, so the kind is up to date even when the line is hidden.
  w.Model().latestShareKind = item->Record.nBodyKind;
  const std::string text = zv::TrimText(LatestShareText(item->Record));
  if (text.empty()) {
    w.SetLatestShareLabel(false, "", "", false);
    return;
  }
  const std::string caption = Fitted(w, text, w.LatestShareLabelWidth());
  w.SetLatestShareLabel(true, caption, text, caption != text);
}

void MyMiniSpace(TFormVozUduzerHall& hall, const Slot& s) {
  std::memcpy(hall.m_MyMiniSpace, s.payload, sizeof hall.m_MyMiniSpace);
  // The data is the user's own, shared by the open chats, so it is stored once in the hall and
  // then shown again in each window.
  ForEachIMPChat([](IChatWindow& w) {
    w.PaintMyShow();
    w.LoadOwnMiniPage(0);
  });
}

void MyMiniPageItem(TFormVozUduzerHall& hall, const Slot& s) {
  auto item = std::make_unique<SnsPageItem>();
  s.Read(*item);
  // The test for a negative page comes before the cast, which would turn -1 into a huge number. An
  // item for a page outside 0 to 5 is not stored, though the windows still reload.
  if (item->nPage >= 0 && item->nPage <= 5 && size_t(item->nPage) < hall.m_MyMiniPages.size())
    PutItem(*hall.m_MyMiniPages[item->nPage], item->nItemNo, std::to_string(item->nItemNo), item->Record);
  ForEachIMPChat([](IChatWindow& w) { w.ReloadOwnItems(); });
}

void PeerMiniSpace(IChatWindow& w, const Slot& s) {
  std::memcpy(&w.Model().peerMiniSpace, s.payload, sizeof w.Model().peerMiniSpace);
  w.PaintLinkShow(s.srvCls(), s.zvid());
  w.LoadLinkMiniPage(s.srvCls(), 0, s.zvid());
}

void PeerMiniPageItem(IChatWindow& w, const Slot& s) {
  // Works like MyMiniPageItem, but these pages belong to the contact's window, so only that window
  // reloads.
  auto item = std::make_unique<SnsPageItem>();
  s.Read(*item);
  if (item->nPage >= 0 && item->nPage <= 5)
    PutItem(w.Model().peerMiniPages[item->nPage], item->nItemNo, std::to_string(item->nItemNo), item->Record);
  w.ReloadLinkItems(s.srvCls(), s.zvid());
}

void ChatHistory(TFormVozUduzerHall& hall, IChatWindow& w, const Slot& s) {
  auto r = std::make_unique<SnsHistoryRow>();
  s.Read(*r);
  const std::string text = zv::GetText(r->szText);
  TZvChatMsgChunk row = FreshChunk(text);
  // A kept shake has no body: the history view shows its notice.
  std::string action = text;
  int32_t kind = 0;
  if (zv::ParseChatAction(action, kind) && kind == 1) zv::PutText(row.szText, text);
  row.bMine = r->bMine;
  // The user's own rows take the account ids that MyProfile saved, because the slot's header names
  // the contact.
  if (r->bMine) {
    row.ui16SrvCls = hall.m_wMySrvCls;
    row.ui64ZVID = uint64_t(uint32_t(hall.m_MyZVID[0])) | uint64_t(uint32_t(hall.m_MyZVID[1])) << 32;
  } else {
    row.ui16SrvCls = s.srvCls();
    row.ui64ZVID = s.zvid();
  }
  zv::PutText(row.szSenderName, zv::GetText(r->szSenderName));
  // A row kept without a name (older histories) takes the name the chat
  // view shows for its side.
  if (!row.szSenderName[0])
    zv::PutText(row.szSenderName, r->bMine ? zv::GetText(hall.m_szMyChatName) : w.Model().peerNickname);
  row.tmSend = r->tmSend;
  ChatWindowModel& m = w.Model();
  m.historyPage = r->nPage;
  m.historyPageCount = r->nPageCount;
  // Page 3 of 12 gives the labels "3" and "页/12页". The model takes the page numbers even when the
  // labels are left alone.
  if (r->bNoPageLabel == 0)
    w.SetHistoryPageLabels(std::to_string(r->nPage), "页/" + std::to_string(r->nPageCount) + "页");
  // The node is built from the finished row, after the name fallback, so the kept history and the
  // view show the same sender.
  m.historyRows.AddObject(std::to_string(r->nPage),
                          new TZvChatMsgNode(row.bMine, row.ui16SrvCls, row.ui64ZVID, zv::GetText(row.szSenderName),
                                             row.tmSend, zv::GetText(row.szText)));
  if (w.AppendHistoryRow(row)) w.ScrollHistoryToBottom();
  // The scroll position is read after the possible jump to the bottom, so the resize works from
  // the new position.
  w.ResizeHistory(w.HistoryScrollPos());
}

void ListItem(IChatWindow& w, ChatList which, const Slot& s) {
  auto item = std::make_unique<SnsListItem>();
  s.Read(*item);
  PutListItem(w, which, *item);
}

void RichMediaFile(TFormVozUduzerHall& hall, const Slot& s) {
  SnsRichMediaFile f;
  s.Read(f);
  std::string md5 = zv::GetText(f.szMD5);
  // Cut to 32 characters, which leaves room for the closing zero in szMD5[33].
  if (md5.size() > 32) md5.resize(32);
  const std::string path = zv::GetText(f.szPath);
  // A negative id means the file is known by its MD5: id -1 is keyed by the hash, id 42 by "42".
  const std::string key = f.nId < 0 ? md5 : std::to_string(f.nId);
  auto& names = *hall.m_RichMediaNames;
  int i = names.IndexOf(key);
  if (i >= 0) {
    // For a key already in the table only the path changes; the entry keeps its id and MD5.
    zv::PutText(names.Objects(i)->szPath, path);
    return;
  }
  auto* entry = new TVekorRichMediaFileName;
  entry->nId = f.nId;
  zv::PutText(entry->szMD5, md5);
  zv::PutText(entry->szPath, path);
  names.AddObject(key, entry);
}

void FontSettings(TFormVozUduzerHall& hall, const Slot& s) {
  TSnsFontSettings f;
  s.Read(f);
  // The reverse of SendFontSettings: size comes before colour in the message and after it in
  // m_MyFont. Index and size pass through the shared font helpers before they are stored.
  hall.m_MyFont[0] = zv::ChatFontFaceIndex(f.nFontIndex);
  hall.m_MyFont[1] = f.clFont;
  hall.m_MyFont[2] = zv::ChatFontSize(f.nFontSize);
  hall.m_MyFont[3] = f.bBold;
  hall.m_MyFont[4] = f.bItalic;
  hall.m_MyFont[5] = f.bUnderline;
}

}  // namespace

void PutListItem(IChatWindow& w, int which, const SnsListItem& item) {
  if (which < 0 || which > 2) return;
  TZvShareMsgList& list = w.Model().lists[which];
  PutItem(list, item.nItemNo, std::to_string(item.nKey), item.Record);
  // The layout is redone from the top, because an overwritten item may have changed its height.
  // ui32Reserved[3] holds an item's top and ui32HeadVer its height: heights 70, 140, 70 give tops
  // 0, 70, 210. Null nodes take no room.
  uint32_t top = 0;
  for (int i = 0; i < list.Count(); ++i) {
    TZvShareMsgNode* n = list.Objects(i);
    if (!n) continue;
    n->ui32Reserved[3] = top;
    n->ui32HeadVer = n->nRecastType ? 140 : 70;
    top += n->ui32HeadVer;
  }
  const ChatList frame = static_cast<ChatList>(which);
  w.ListFrameResized(frame);
  // Widened to 64 bits so that adding to an item number from the message cannot overflow.
  const int64_t total = item.nTotal, itemNo = item.nItemNo;
  // Item numbers count from 0, so the frame is repainted at the last item and at the fifth before
  // it: with 20 items, at 19 and at 14. Other arrivals only report the new size.
  if (total == itemNo + 1 || total == itemNo + 6) w.RepaintListFrame(frame);
}

void DispatchHallMsg(TFormVozUduzerHall& hall, const uint8_t* slot) {
  int32_t code;
  // The slot must hold the full 5832 bytes, as the handlers copy fixed sizes out of it without a
  // length. Code and header are copied because the buffer need not be aligned.
  std::memcpy(&code, slot, 4);
  Slot s;
  std::memcpy(&s.head, slot + 4, sizeof s.head);
  s.payload = slot + kSnsPayloadAt;
  // These codes need no open window: they concern the hall itself, or, like the first two, open
  // the window themselves.
  switch (code) {
    case SNSMSG_OPEN_CHAT: return OpenChat(hall, s);
    case SNSMSG_CHAT_MSG: return ChatMsg(hall, s);
    case SNSMSG_MY_PROFILE: return MyProfile(hall, s);
    case SNSMSG_MY_MINI_SPACE: return MyMiniSpace(hall, s);
    case SNSMSG_MY_MINI_PAGE_ITEM: return MyMiniPageItem(hall, s);
    case SNSMSG_RICH_MEDIA_FILE: return RichMediaFile(hall, s);
    case SNSMSG_FONT_SETTINGS: return FontSettings(hall, s);
    default: break;
  }
  // The range 100003 to 100013 also spans the two own mini-space codes, but those have already
  // returned above.
  if (code < SNSMSG_PEER_INFO || code > SNSMSG_USABLE_PORTALS) return;  // no handler
  IChatWindow* w = FindIMPChat(s.srvCls(), s.zvid());
  // Contact data that arrives after its window was closed is dropped; a window opened later asks
  // for its data afresh.
  if (!w) return;  // that window is not open
  switch (code) {
    case SNSMSG_PEER_INFO: return PeerInfo(hall, *w, s);
    case SNSMSG_PEER_NOTE: return PeerNote(*w, s);
    case SNSMSG_PEER_LATEST_SHARE: return PeerLatestShare(*w, s);
    case SNSMSG_PEER_MINI_SPACE: return PeerMiniSpace(*w, s);
    case SNSMSG_PEER_MINI_PAGE_ITEM: return PeerMiniPageItem(*w, s);
    case SNSMSG_CHAT_HISTORY: return ChatHistory(hall, *w, s);
    case SNSMSG_RECENT_URLS: return ListItem(*w, kListRecentUrls, s);
    case SNSMSG_SHARE_MSGS: return ListItem(*w, kListShareMsgs, s);
    case SNSMSG_USABLE_PORTALS: return ListItem(*w, kListUsablePortals, s);
    default: return;
  }
}

}  // namespace hall
