/*
 * Carries traffic between the socialhall companion and the host's core and driver. Install hooks
 * the object up; from then on OnSlot sorts the hall's slots into chats to send, addresses to open,
 * fonts to keep and data requests, while received chats and sign-in changes flow the other way as
 * slots and window messages. Outgoing slots about a contact get their header from FillContactHead,
 * and those about the account are built in SendOwn. The signed-in flag decides what a newly linked
 * hall is told, and the current font is held here so that it can be sent again at any time.
 */
#include "host/hallhandler.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "host/hallanswers.h"
#include "host/hallchat.h"
#include "host/hallcmd.h"
#include "host/output.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kernel/process.h"
#include "platform/module.h"
#include "socialhall/chatregistry.h"

namespace zvhost {
namespace {

constexpr char kProgram[] = "socialhall";

// A face of "GlobalActFace" beside the program folder, as the hall reads a
// head picture path; the stock face when the photo's own is not there.
std::string FacePath(uint16_t photo) {
  // The returned path stays relative, while the existence check puts this program's own folder in
  // front. Photo 12 gives "../GlobalActFace/L12-C.bmp" if that file exists; photo 0 goes straight
  // to the stock face.
  const std::string folder = "../GlobalActFace/";
  const std::string own = "L" + std::to_string(photo) + "-C.bmp";
  if (photo != 0 && plat::FileExists(plat::ProgramFolder() + folder + own)) return folder + own;
  return folder + "L0-C.bmp";
}

// The header holds the 64-bit id as two signed halves: 8589934597, which is 2 * 4294967296 + 5,
// becomes low 5 and high 2. The unsigned step keeps the bits when a half is above the signed
// range.
void PutIds(hall::TSnsPlatformMsgHead& head, uint16_t cls, uint64_t zvid) {
  head.ui16SrvCls = cls;
  head.i32ZVIDLow = static_cast<int32_t>(static_cast<uint32_t>(zvid));
  head.i32ZVIDHigh = static_cast<int32_t>(static_cast<uint32_t>(zvid >> 32));
}

// The chat font as the hall would send it: a face index outside the table
// is 8, a size outside 8..22 is 9.
hall::TSnsFontSettings SaneFont(hall::TSnsFontSettings f) {
  f.nFontIndex = zv::ChatFontFaceIndex(f.nFontIndex);
  if (f.nFontSize < 8 || f.nFontSize > 22) f.nFontSize = 9;
  // The flags become exactly 0 or 1, so a 255 from the hall is stored, sent and printed as 1.
  f.bBold = f.bBold ? 1 : 0;
  f.bItalic = f.bItalic ? 1 : 0;
  f.bUnderline = f.bUnderline ? 1 : 0;
  return f;
}

std::string FontText(const hall::TSnsFontSettings& f) {
  return "face " + std::to_string(f.nFontIndex) + ", size " + std::to_string(f.nFontSize) + ", colour " +
         std::to_string(f.clFont) + ", bold " + std::to_string(f.bBold) + ", italic " + std::to_string(f.bItalic) +
         ", underline " + std::to_string(f.bUnderline);
}

// The system history keeps the chat font in its UI state (the chat font's
// face by name): the core's exports to read and save it.
struct FontStore {
  void (*GetUI)(SysUIChunkRecord*) = nullptr;
  void (*SetUI)(const SysUIChunkRecord*) = nullptr;
  bool (*SetDirty)(int32_t) = nullptr;
  bool (*Rebuild)() = nullptr;
  bool (*Save)() = nullptr;
  // The entries are looked up by name and cast without a check of their signatures, so the
  // declarations above must match the core's exports. A missing entry stays null.
  explicit FontStore(plat::ModuleHandle m) {
    GetUI = reinterpret_cast<decltype(GetUI)>(plat::FindEntry(m, "ISysEnv_GetUIChunk"));
    SetUI = reinterpret_cast<decltype(SetUI)>(plat::FindEntry(m, "ISysEnv_SetUIChunk"));
    SetDirty = reinterpret_cast<decltype(SetDirty)>(plat::FindEntry(m, "ISysHistory_SetDirty"));
    Rebuild = reinterpret_cast<decltype(Rebuild)>(plat::FindEntry(m, "ISysHistory_RebuildXML"));
    Save = reinterpret_cast<decltype(Save)>(plat::FindEntry(m, "ISysHistory_Update2DiskCache"));
  }
  // Ask this before calling through the store, because the calls themselves test no pointer. All
  // five entries must be there, even for a caller that only reads.
  bool Usable() const { return GetUI && SetUI && SetDirty && Rebuild && Save; }
};
// The order is the storage layout: each name is an index into anUiWords2, from bold at 0 to colour
// at 4. Moving one would make fonts already saved in the history read back wrongly.
enum { kBold, kItalic, kUnderline, kSize, kColour };  // the UI state's chat font words

}  // namespace

// The ids and a face are written in every case. The nickname and status are written only when the
// core finds the contact, and otherwise keep what the caller put there, so callers start from a
// zeroed header. An unknown contact has photo 0 and so the stock face; a live link has status 2,
// any other 0.
void FillContactHead(const Core& core, uint16_t cls, uint64_t zvid, hall::TSnsPlatformMsgHead& head) {
  PutIds(head, cls, zvid);
  uint16_t photo = 0;
  const int32_t index = core.LinkIndex(cls, zvid);
  auto c = std::make_unique<LinkChunkRecord>();
  if (index >= 0 && core.GetLink(index, c.get())) {
    zv::PutText(head.szNickname, zv::GetText(c->Nickname));
    head.i32Status = c->bLinkAlive ? 2 : 0;
    photo = c->MyPhotoID;
  }
  zv::PutText(head.szHeadPath, FacePath(photo));
}

std::string HallUrlToOpen(const std::string& text) {
  const std::string t = zv::TrimText(text);
  // The opener takes http and https itself; a bare "www." one is http.
  if (t.size() > 4 && zv::GbkLower(t.substr(0, 4)) == "www.") return "http://" + t;
  return t;
}

HallHandler::HallHandler(const Core& core, Driver& driver, Companions& companions)
    : m_core(core), m_driver(driver), m_companions(companions) {}

HallHandler::~HallHandler() {
  SetCompanionHandler(kProgram, nullptr);
  SetDataWaitingHandler(kProgram, nullptr);
  m_driver.onChatReceived = nullptr;
  InstallHallAnswers(nullptr, nullptr);  // no module: nothing answered
}

void HallHandler::Install() {
  // Shorter slots are dropped here, which lets OnSlot read at fixed offsets without checking the
  // length again.
  SetCompanionHandler(kProgram, [this](const std::string&, const uint8_t* slot, size_t size) {
    if (size >= hall::kSnsSlotSize) OnSlot(slot);
  });
  SetDataWaitingHandler(kProgram, [](const std::string&) { Say("socialhall data waiting"); });
  m_driver.onChatReceived = [this](uint16_t cls, uint64_t zvid, const std::string& text) {
    OnChatReceived(cls, zvid, text);
  };
  // The handler set earlier is kept and runs first, for every program; replacing it outright would
  // silence whoever set it.
  auto before = m_companions.onHandshake;
  m_companions.onHandshake = [this, before](const std::string& program) {
    if (before) before(program);
    if (program == kProgram) OnHandshake();
  };
  // The answers carry the header of the contact they are about.
  if (!InstallHallAnswers(m_core.module, [this](const uint8_t* slot) {
        // The slot is read-only here, so the header is completed in a copy. The ids already in it
        // select the contact, and a false result ends the answer's remaining slots.
        auto msg = std::make_unique<hall::TSnsPlatformMsg>();
        std::memcpy(msg.get(), slot, sizeof *msg);
        FillContactHead(m_core, msg->Head.ui16SrvCls, hall::HeadZVID(msg->Head), msg->Head);
        return m_companions.Write(kProgram, msg.get());
      }))
    Say("the hall's data requests go unanswered: the core lacks an export they read");
  // The font the hall set last, from the system history opened by now.
  FontStore store(m_core.module);
  if (!store.Usable()) return;
  auto ui = std::make_unique<SysUIChunkRecord>();
  store.GetUI(ui.get());
  // The initialisers follow the field order of the font structure (face, size, colour, then the
  // three flags), which differs from the order of the stored words.
  const hall::TSnsFontSettings f{zv::ChatFontFaceByName(zv::GetText(ui->szFontName), 8),
                                 ui->anUiWords2[kSize],
                                 ui->anUiWords2[kColour],
                                 ui->anUiWords2[kBold],
                                 ui->anUiWords2[kItalic],
                                 ui->anUiWords2[kUnderline]};
  // Stored values get the same limits as the hall's own, so a stored size of 0 becomes 9.
  m_font = SaneFont(f);
}

void HallHandler::OnWindowMessage(const plat::WindowMessage& m) {
  if (m.message == kMsgSignedIn) {
    // The flag is set before SendOwn, which derives the profile's status from it.
    m_signedIn = true;
    if (m_companions.Post(kProgram, hall::WM_VOZUDUZER_ONLINE)) Say("socialhall told online");
    SendOwn();
  } else if (m.message == kMsgSignedOut) {
    m_signedIn = false;
  } else if (m.message == kMsgWentOffline) {
    m_signedIn = false;
    if (m_companions.Post(kProgram, hall::WM_VOZUDUZER_OFFLINE)) Say("socialhall told offline");
  }
}

// A hall that links after sign-in has missed the profile, so it is sent now. SendOwn sends the
// font as well; without a sign-in the font is all there is to tell.
void HallHandler::OnHandshake() {
  if (m_signedIn) SendOwn();
  else SendFont();
}

bool HallHandler::Write(int32_t code, uint16_t cls, uint64_t zvid, const void* payload, size_t size) {
  auto msg = std::make_unique<hall::TSnsPlatformMsg>();
  std::memset(msg.get(), 0, sizeof *msg);
  msg->i32Code = code;
  FillContactHead(m_core, cls, zvid, msg->Head);
  // A payload longer than the slot's area is cut to fit, and a shorter one leaves zeros behind it.
  std::memcpy(msg->abPayload, payload, std::min(size, sizeof msg->abPayload));
  return m_companions.Write(kProgram, msg.get());
}

void HallHandler::SendOwn() {
  auto me = std::make_unique<ActMasterRecord>();
  m_core.GetActMaster(me.get());
  // An id of 0 means there is no account to describe, so only the font goes out.
  if (me->ZVID == 0) return SendFont();
  const std::string nickname = zv::GetText(me->Nickname);
  hall::SnsMyProfile profile{};
  zv::PutText(profile.szHeadPath, FacePath(me->MyPhotoID));
  zv::PutText(profile.szChatName, nickname);
  profile.nStatus = m_signedIn ? 2 : 0;
  zv::PutText(profile.szNickname, nickname);
  profile.nSkinIndex = -1;  // the skin stays as it is
  auto msg = std::make_unique<hall::TSnsPlatformMsg>();
  std::memset(msg.get(), 0, sizeof *msg);
  msg->i32Code = hall::SNSMSG_MY_PROFILE;
  PutIds(msg->Head, me->ServiceClass, me->ZVID);
  zv::PutText(msg->Head.szNickname, nickname);
  zv::PutText(msg->Head.szHeadPath, profile.szHeadPath);
  msg->Head.i32Status = profile.nStatus;
  std::memcpy(msg->abPayload, &profile, sizeof profile);
  // If the profile cannot be written, the mini space, the items and the font are not tried either.
  if (!m_companions.Write(kProgram, msg.get())) return;
  // My mini space and items come as the answers to the hall's own asks.
  for (int32_t ask : {hall::SNSMSG_GET_MY_MINI_SPACE, hall::SNSMSG_GET_MY_MINI_PAGE}) {
    // The buffer is reused, so it is cleared first; otherwise the profile's payload would still
    // lie behind the request.
    std::memset(msg.get(), 0, sizeof *msg);
    msg->i32Code = ask;
    PutIds(msg->Head, me->ServiceClass, me->ZVID);
    AnswerHallSlot(reinterpret_cast<const uint8_t*>(msg.get()));
  }
  SendFont();
  Say("socialhall told who is signed in: " + AccountText(me->ServiceClass, me->ZVID));
}

void HallHandler::SendFont() {
  auto msg = std::make_unique<hall::TSnsPlatformMsg>();
  std::memset(msg.get(), 0, sizeof *msg);
  msg->i32Code = hall::SNSMSG_FONT_SETTINGS;
  std::memcpy(msg->abPayload, &m_font, sizeof m_font);
  m_companions.Write(kProgram, msg.get());
}

void HallHandler::OnSlot(const uint8_t* slot) {
  SayHallSlot(slot);
  int32_t code;
  uint16_t cls;
  uint64_t zvid;
  std::memcpy(&code, slot, 4);
  std::memcpy(&cls, slot + 4, 2);
  // Low and high halves lie next to each other from byte 8, so on a little-endian machine they
  // read as one number: halves 5 and 2 give 8589934597.
  std::memcpy(&zvid, slot + 8, 8);
  const uint8_t* payload = slot + hall::kSnsPayloadAt;
  if (code == hall::SNSMSG_SEND_CHAT) SendChat(cls, zvid, payload);
  else if (code == hall::SNSMSG_OPEN_URL) OpenUrl(payload);
  else if (code == hall::SNSMSG_SET_FONT) KeepFont(payload);
  else AnswerHallSlot(slot);
}

void HallHandler::SendChat(uint16_t cls, uint64_t zvid, const uint8_t* payload) {
  auto chunk = std::make_unique<TZvChatMsgChunk>();
  std::memcpy(chunk.get(), payload, sizeof *chunk);
  // Up to 1024 bytes stay one part, and an empty text is still one empty part. A plain ASCII text
  // of 1030 bytes becomes parts of 1024 and 6.
  const std::vector<std::string> parts = ChatParts(zv::GetText(chunk->szText));
  if (parts.size() > 1)
    Say("socialhall's chat to " + AccountText(cls, zvid) + " goes in " + std::to_string(parts.size()) +
        " long chats");
  // The first refused part ends the loop, so no later piece arrives with a gap before it.
  for (const std::string& part : parts)
    if (!m_driver.SendChat(cls, zvid, part)) break;
}

void HallHandler::OnChatReceived(uint16_t cls, uint64_t zvid, const std::string& text) {
  auto chunk = std::make_unique<TZvChatMsgChunk>();
  hall::TSnsPlatformMsgHead head{};
  FillContactHead(m_core, cls, zvid, head);
  // A long plain text can give several envelopes. Each goes as a chat of its own with the same
  // sender, and the first failed write drops the rest.
  for (const std::string& markup : HallChatTexts(text)) {
    std::memset(chunk.get(), 0, sizeof *chunk);
    zv::PutText(chunk->szText, markup);
    chunk->ui16SrvCls = cls;
    chunk->ui64ZVID = zvid;
    zv::PutText(chunk->szSenderName, zv::GetText(head.szNickname));
    // This is the host's clock when the chat is handled, as no sending time is passed in.
    chunk->tmSend = static_cast<int32_t>(plat::TimeNow());
    chunk->nFontIndex = 8;
    chunk->nFontSize = 9;
    if (!Write(hall::SNSMSG_CHAT_MSG, cls, zvid, chunk.get(), sizeof *chunk)) {
      Say("the chat from " + AccountText(cls, zvid) + " did not reach socialhall");
      return;
    }
  }
}

void HallHandler::OpenUrl(const uint8_t* payload) {
  hall::SnsOpenUrl asked;
  std::memcpy(&asked, payload, sizeof asked);
  const std::string text = zv::GetText(asked.szUrl);
  const std::string url = HallUrlToOpen(text);
  // Only a web address goes to the opener, and only then is it shown.
  switch (plat::ShellOpen(url)) {
    case plat::OpenResult::kRefused:
      Say("socialhall's address (" + std::to_string(text.size()) + " bytes) not opened: only http, https or www.");
      break;
    case plat::OpenResult::kNotStarted:
      Say("socialhall's address not opened: the opener could not be started: " + url);
      break;
    case plat::OpenResult::kOpened:
      Say("socialhall's address opened: " + url);
      break;
  }
}

void HallHandler::KeepFont(const uint8_t* payload) {
  hall::TSnsFontSettings f;
  std::memcpy(&f, payload, sizeof f);
  // The new font is taken over before any saving, so the next SendFont carries it even if the
  // history cannot be written.
  m_font = SaneFont(f);
  FontStore store(m_core.module);
  bool saved = store.Usable();
  if (saved) {
    auto ui = std::make_unique<SysUIChunkRecord>();
    // The chunk is read first because SetUI hands back the whole of it; starting from an empty one
    // would wipe the UI state that is not about the font.
    store.GetUI(ui.get());
    ui->anUiWords2[kBold] = m_font.bBold;
    ui->anUiWords2[kItalic] = m_font.bItalic;
    ui->anUiWords2[kUnderline] = m_font.bUnderline;
    ui->anUiWords2[kSize] = m_font.nFontSize;
    ui->anUiWords2[kColour] = m_font.clFont;
    zv::PutText(ui->szFontName, zv::ChatFontFace(m_font.nFontIndex));
    store.SetUI(ui.get());
    // Each step runs only if the one before succeeded: mark as changed, rebuild the XML, write it
    // to disk. Any failure is reported as not saved.
    saved = store.SetDirty(1) && store.Rebuild() && store.Save();
  }
  Say("socialhall's chat font " + FontText(m_font) + (saved ? " kept" : " kept until the end (not saved)"));
}

}  // namespace zvhost
