/*
 * Links the host's console with the socialhall companion in both directions. SayHallSlot turns one
 * slot into one printed line: the code and contact ids from its header, then what ChatText and
 * Details can read from the payload for that code. SocialHallCommand takes a typed line and either
 * lets SlotCommand build and write a slot or posts one of the hall's window messages. Nothing is
 * kept between calls.
 */
#include "host/hallcmd.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "common/valuetext.h"
#include "host/driver.h"
#include "host/hallhandler.h"
#include "host/output.h"
#include "socialhall/chatregistry.h"
#include "socialhall/hallmsgs.h"

namespace zvhost {
namespace {

constexpr char kProgram[] = "socialhall";
constexpr char kUsage[] =
    "companion socialhall slot CODE [CLASS:ZVID [NICKNAME|- [HEX]]] | companion socialhall online|offline|closeall";

// What a chat message carries: a shake or another action, or the text of
// its envelope's body.
std::string ChatText(const uint8_t* payload) {
  TZvChatMsgChunk chunk;
  std::memcpy(&chunk, payload, sizeof chunk);
  std::string text = zv::GetText(chunk.szText);
  int32_t action = 0;
  // An action has no envelope body, so it is tried before the markup parser: 1 prints as a shake,
  // 3 as " action 3".
  if (zv::ParseChatAction(text, action)) return action == 1 ? " shake" : " action " + std::to_string(action);
  TZvChatMsgChunk parsed{};
  zv::ParseChatMarkup(text, parsed);
  return " text \"" + zv::GetText(parsed.szText) + "\"";
}

// The text a list or share record shows first, by its body.
std::string RecordText(const ShareMsgRecord& r) {
  // For a body kind not listed the text is empty, and the callers then print an empty pair of
  // quotes.
  switch (r.nBodyKind) {
    case kShareBodyText: return zv::GetText(r.Body.Text.szTitle);
    case kShareBodyPortalDoc: return zv::GetText(r.Body.PortalDoc.szName);
    case kShareBodyShortcutDoc: return zv::GetText(r.Body.ShortcutDoc.szTitle);
    default: return {};
  }
}

// What the payloads of the font, note, address, URL and list codes hold.
std::string Details(int32_t code, const uint8_t* payload) {
  switch (code) {
    case hall::SNSMSG_FONT_SETTINGS:
    case hall::SNSMSG_SET_FONT: {
      hall::TSnsFontSettings f;
      std::memcpy(&f, payload, sizeof f);
      return " font " + std::to_string(f.nFontIndex) + " " + std::to_string(f.nFontSize) + " " +
             std::to_string(f.clFont) + " " + std::to_string(f.bBold) + std::to_string(f.bItalic) +
             std::to_string(f.bUnderline);
    }
    case hall::SNSMSG_PEER_NOTE: {
      hall::SnsPeerNote n;
      std::memcpy(&n, payload, sizeof n);
      return " note \"" + zv::GetText(n.szNote) + "\"";
    }
    case hall::SNSMSG_PEER_LATEST_SHARE: {
      auto item = std::make_unique<hall::SnsPageItem>();
      std::memcpy(item.get(), payload, sizeof *item);
      return " kind " + std::to_string(item->Record.nBodyKind) + " \"" + RecordText(item->Record) + "\"";
    }
    case hall::SNSMSG_RECENT_URLS:
    case hall::SNSMSG_SHARE_MSGS:
    case hall::SNSMSG_USABLE_PORTALS: {
      auto item = std::make_unique<hall::SnsListItem>();
      std::memcpy(item.get(), payload, sizeof *item);
      return " item " + std::to_string(item->nItemNo) + " of " + std::to_string(item->nTotal) + " key " +
             std::to_string(item->nKey) + " kind " + std::to_string(item->Record.nBodyKind) + " \"" +
             RecordText(item->Record) + "\"";
    }
    case hall::SNSMSG_REPLY_MSG:
    case hall::SNSMSG_FORWARD_MSG:
    case hall::SNSMSG_RECAST_MSG: {
      auto r = std::make_unique<ShareMsgRecord>();
      std::memcpy(r.get(), payload, sizeof *r);
      return " record kind " + std::to_string(r->nBodyKind) + " \"" + RecordText(*r) + "\"";
    }
    // Only the length is printed, not the address. The count stops at 512, so a field with no
    // terminator is not read beyond that.
    case hall::SNSMSG_OPEN_URL:
      return " url of " + std::to_string(strnlen(reinterpret_cast<const char*>(payload), 512)) + " bytes";
    default:
      return {};
  }
}

// Returns true even for a line it turns down, since false would pass the line on to the generic
// commands. Words are split at blanks, so a nickname is a single word, and "-" holds its place
// when only a payload follows.
bool SlotCommand(Companions& companions, std::istringstream& in, const Core* core, uint16_t ownClass,
                 uint64_t ownZvid) {
  std::string codeText, who, nickname, hex, more;
  in >> codeText >> who >> nickname >> hex;
  int32_t code = 0;
  uint16_t cls = 0;
  uint64_t zvid = 0;
  std::string payload;
  // A fifth word is an error, not more payload. The contact may be left out, and then the ids stay
  // 0 unless the code is my profile.
  if (!zv::TryStrictInt32(codeText, code) || (in >> more) || (!who.empty() && !ParseAccount(who, cls, zvid))) {
    Say(kUsage);
    return true;
  }
  if (who.empty() && code == hall::SNSMSG_MY_PROFILE) {
    cls = ownClass;
    zvid = ownZvid;
  }
  if (!HexBytes(hex, payload) || payload.size() > hall::kSnsPayloadMax) {
    Say("the payload is an even count of hexadecimal digits, at most " + std::to_string(hall::kSnsPayloadMax) +
        " bytes");
    return true;
  }
  // Everything starts at zero, so a payload shorter than its area is followed by zeros; the size
  // check above keeps the copy below within that area.
  hall::TSnsPlatformMsg msg{};
  msg.i32Code = code;
  // A contact the core knows comes with its face, nickname and status.
  if (core && !who.empty() && code != hall::SNSMSG_MY_PROFILE) FillContactHead(*core, cls, zvid, msg.Head);
  // FillContactHead is skipped for my profile, without a core and without a contact, so the ids
  // are set here in every case. Going through uint32_t keeps the bits of each half: 4294967295
  // gives low -1 and high 0.
  msg.Head.ui16SrvCls = cls;
  msg.Head.i32ZVIDLow = static_cast<int32_t>(static_cast<uint32_t>(zvid));
  msg.Head.i32ZVIDHigh = static_cast<int32_t>(static_cast<uint32_t>(zvid >> 32));
  // This has to follow FillContactHead, so that a typed nickname replaces the one the core knows.
  if (!nickname.empty() && nickname != "-") zv::PutText(msg.Head.szNickname, nickname);
  std::memcpy(msg.abPayload, payload.data(), payload.size());
  // A dead or unlinked program's ring is not touched, so it cannot stall us.
  const std::string what = std::string(kProgram) + " slot " + std::to_string(code);
  if (!companions.Linked(kProgram)) Say(what + " not written: socialhall is not linked");
  else Say(what + (companions.Write(kProgram, &msg) ? " written" : " not written"));
  return true;
}

}  // namespace

void SayHallSlot(const uint8_t* slot) {
  int32_t code;
  hall::TSnsPlatformMsgHead head;
  std::memcpy(&code, slot, 4);
  std::memcpy(&head, slot + 4, sizeof head);
  const uint8_t* payload = slot + hall::kSnsPayloadAt;
  std::string line = "socialhall slot " + std::to_string(code) + " " + std::to_string(head.ui16SrvCls) + ":" +
                     std::to_string(hall::HeadZVID(head));
  if (code == hall::SNSMSG_CHAT_WINDOW_STATE) line += " state " + std::to_string(payload[0]);
  if (code == hall::SNSMSG_SEND_CHAT || code == hall::SNSMSG_CHAT_MSG) line += ChatText(payload);
  line += Details(code, payload);
  // The hall sets no more of the header; the host's slots (sent back by a
  // stand-in) show theirs.
  if (code < hall::SNSMSG_CHAT_WINDOW_STATE && (head.szNickname[0] || head.szHeadPath[0] || head.i32Status))
    line += " head \"" + zv::GetText(head.szNickname) + "\" status " + std::to_string(head.i32Status) +
            (head.szHeadPath[0] ? " face " + zv::GetText(head.szHeadPath) : std::string());
  Say(line);
}

bool SocialHallCommand(Companions& companions, const std::string& line, const Core* core, uint16_t serviceClass,
                       uint64_t zvid) {
  std::istringstream in(line);
  std::string word, program, what;
  in >> word >> program >> what;
  if (word != "companion" || program != kProgram) return false;
  if (what == "slot") return SlotCommand(companions, in, core, serviceClass, zvid);
  // The commands that need no slot: each word with the window message it posts and the ending of
  // the line printed when the post succeeds.
  const struct {
    const char* word;
    uint32_t message;
    const char* told;
  } posts[] = {{"online", hall::WM_VOZUDUZER_ONLINE, "online"},
               {"offline", hall::WM_VOZUDUZER_OFFLINE, "offline"},
               {"closeall", hall::WM_VOZUDUZER_CLOSE_ALL_CHATS, "to close all chats"}};
  for (const auto& p : posts) {
    if (what != p.word) continue;
    std::string more;
    // A trailing word cancels the post: "companion socialhall online now" prints the usage and the
    // hall is told nothing.
    if (in >> more) Say(kUsage);
    else Say(companions.Post(kProgram, p.message) ? std::string("socialhall told ") + p.told : "socialhall not linked");
    return true;
  }
  return false;  // quit and the rest: the generic commands
}

}  // namespace zvhost
