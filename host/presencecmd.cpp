/*
 * Carries out the typed presence commands by calling entries of the core that are found by name at
 * run time. PresenceCommand splits a line into words, turns the owner word into an index (-1 for
 * the own account, 0 and up for a contact) and hands over to a helper, which reports success
 * through Say or failure through the text in why. A changed value is set first and its update time
 * after it, and for the own account a change flag is set as well. The same item readers serve the
 * listing of a contact's items and the line printed when a presence update arrives. The presence
 * documents are put in place, loaded and saved here too.
 */
#include "host/presencecmd.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <ctime>
#include <sstream>
#include <vector>

#include "common/records.h"
#include "common/sharemsg.h"
#include "host/output.h"
#include "platform/files.h"
#include "platform/gbk.h"

namespace zvhost {

namespace {

// An entry of the core by name, as its type.
template <typename F>
F Entry(plat::ModuleHandle m, const char* name) {
  // The cast checks nothing, so F must match the entry's real signature exactly. Callers test the
  // result for null before they call it.
  return reinterpret_cast<F>(plat::FindEntry(m, name));
}

// Splits at any run of white space, so an empty line gives no words and the spacing between words
// is lost. The note command works on the raw arguments for that reason.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A whole number within min..max: digits with an optional minus sign.
bool Number(const std::string& text, long long& out, long long min = INT32_MIN, long long max = INT32_MAX) {
  // A lone "-" has no digits after the sign and is refused by the size test below, as is an empty
  // text.
  bool minus = !text.empty() && text[0] == '-';
  size_t from = minus ? 1 : 0;
  // At most 18 digits keeps the sum below 10^18, which fits a long long, so the loop cannot
  // overflow before the range test. It also means that a ZVID of 19 digits is refused even where
  // the caller allows LLONG_MAX.
  if (text.size() <= from || text.size() - from > 18) return false;
  long long n = 0;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  if (minus) n = -n;
  if (n < min || n > max) return false;
  // The result is written only on success; after false, out holds what it held before.
  out = n;
  return true;
}

// "own" is -1; CLASS:NUMBER the contact's index; false for an unknown one.
bool Who(plat::ModuleHandle m, const std::string& text, int32_t& index) {
  if (text == "own") {
    index = -1;
    return true;
  }
  size_t colon = text.find(':');
  long long cls, zvid;
  // The npos test comes first, so substr never sees a missing colon. The class is held to
  // 0..65535, which makes the narrowing to uint16_t below lossless.
  if (colon == std::string::npos || !Number(text.substr(0, colon), cls, 0, 65535) ||
      !Number(text.substr(colon + 1), zvid, 1, LLONG_MAX))
    return false;
  auto find = Entry<int32_t (*)(uint16_t, uint64_t)>(m, "ILink_GetLinkActResIndexBySrvClsZVID");
  // A core without this entry gives -1, which reads as an unknown contact. Callers must look at
  // the returned bool, because -1 together with true means "own".
  index = find ? find(static_cast<uint16_t>(cls), static_cast<uint64_t>(zvid)) : -1;
  return index >= 0;
}

// Picks one of two entries by the owner: the own one takes just the arguments, the contact's one
// takes the index before them. Own and Link are spelled out by the caller and A is deduced. True
// says that the entry was found and called; what a contact entry itself returned is dropped, so
// readers pass zeroed buffers that still print sensibly when nothing was filled in.
template <typename Own, typename Link, typename... A>
bool Call(plat::ModuleHandle m, int32_t who, const std::string& own, const std::string& link, A... args) {
  if (who < 0) {
    auto f = Entry<Own>(m, own.c_str());
    if (!f) return false;
    f(args...);
  } else {
    auto f = Entry<Link>(m, link.c_str());
    if (!f) return false;
    f(who, args...);
  }
  return true;
}

// Update times are passed to the core as 32-bit seconds, hence the narrowing.
int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// The update time; an own kind is also marked changed, as the host's
// setters do, and the value set is said.
bool SetUpdDt(plat::ModuleHandle m, int32_t who, const std::string& kind, const std::string& whoText) {
  // The clock is only the starting value. With a held time of 1500 and a clock of 1500 or 1400,
  // the time set becomes 1501; with a clock of 1600 it stays 1600.
  int32_t t = Now();
  // Later than the time it replaces, also within the same second (the
  // sign-in stamps a note never set): a contact holding that time asks
  // only for a later one, and would keep the old value.
  int32_t held = 0;
  // If the getter is missing, held stays 0 and the clock is used. The INT32_MAX test keeps held +
  // 1 from overflowing.
  if (Call<void (*)(int32_t*), bool (*)(int32_t, int32_t*)>(m, who, "IActEnv_GetMy" + kind + "UpdDt",
                                                            "ILink_GetLink" + kind + "UpdDt", &held) &&
      t <= held && held < INT32_MAX)
    t = held + 1;
  if (!Call<void (*)(int32_t), bool (*)(int32_t, int32_t)>(m, who, "IActEnv_SetMy" + kind + "UpdDt",
                                                            "ILink_SetLink" + kind + "UpdDt", t))
    return false;
  // Only own kinds have a change flag. A core without the flag entry is passed over and the
  // command still succeeds.
  if (who < 0)
    if (auto dirty = Entry<void (*)(uint8_t)>(m, ("IActEnv_SetMyDirty" + kind).c_str())) dirty(1);
  Say(whoText + " " + kind + " set at " + std::to_string(t));
  return true;
}

// Runs both stores through the same fixed sequence: New, Initial, GetValid, LoadFile, LoadXML. The
// names are built from the family, for example "IActPrsn_" + "LoadFile". The || chain stops at the
// first step that fails, so a later step never runs on a store that did not get through the
// earlier ones.
bool OpenStores(plat::ModuleHandle m, std::string& why) {
  // The own store first, then the contacts' one; the first false ends it.
  for (const char* family : {"IActPrsn_", "IPrsnCast_"}) {
    std::string f = family;
    // A missing entry counts as a failed step, the same as one that returns false.
    auto step = [&](const char* op) {
      auto e = Entry<bool (*)()>(m, (f + op).c_str());
      return e && e();
    };
    auto valid = Entry<bool (*)()>(m, (f + "GetValid").c_str());
    if (!step("New") || !step("Initial") || !valid || !valid() || !step("LoadFile") || !step("LoadXML")) {
      why = "the presence documents did not load (" + f + "): " + LogSaysWhy();
      return false;
    }
  }
  Say("presence documents loaded");
  return true;
}

// Returns true only if both stores were saved. The outcome of each is said in any case, and why is
// filled only on failure.
bool SaveStores(plat::ModuleHandle m, std::string& why) {
  auto own = Entry<bool (*)()>(m, "IActPrsn_Update2DiskCache");
  auto links = Entry<bool (*)()>(m, "IPrsnCast_Update2DiskCache");
  OneBoxOfEach once;  // both failing on a full disk: one box
  // Two separate initialisers, so the contacts' store is saved even when the own one failed.
  // Folding them into one && would skip the second save.
  bool a = own && own(), b = links && links();
  Say(std::string("presence saved: own ") + (a ? "yes" : "no") + ", contacts " + (b ? "yes" : "no"));
  if (!a || !b)
    why = std::string(!a && !b ? "neither presence document was saved"
                      : !a   ? "the own presence document was not saved"
                             : "the contacts' presence document was not saved") +
          " (the box and the log say why); their items stay in memory";
  return a && b;
}

// Prints three lines for one owner: note, mini space and user document, each with its update time.
// Every buffer starts zeroed, so a value that could not be read shows as an empty text or 0 and
// does not stop the rest.
void ShowOne(plat::ModuleHandle m, int32_t who, const std::string& label) {
  char note[512] = {};
  Call<void (*)(char*), bool (*)(int32_t, char*)>(m, who, "IActEnv_GetMyNote", "ILink_GetLinkNote", note);
  int32_t tNote = 0, tCfg = 0, tDoc = 0;
  Call<void (*)(int32_t*), bool (*)(int32_t, int32_t*)>(m, who, "IActEnv_GetMyNoteUpdDt", "ILink_GetLinkNoteUpdDt",
                                                        &tNote);
  Call<void (*)(int32_t*), bool (*)(int32_t, int32_t*)>(m, who, "IActEnv_GetMyMiniSpaceCfgUpdDt",
                                                        "ILink_GetLinkMiniSpaceCfgUpdDt", &tCfg);
  Call<void (*)(int32_t*), bool (*)(int32_t, int32_t*)>(m, who, "IActEnv_GetMyUserDocUpdDt",
                                                        "ILink_GetLinkUserDocUpdDt", &tDoc);
  MiniSpaceCfgRecord c{};
  Call<void (*)(MiniSpaceCfgRecord*), bool (*)(int32_t, MiniSpaceCfgRecord*)>(m, who, "IActEnv_GetMyMiniSpaceCfg",
                                                                              "ILink_GetLinkMiniSpaceCfg", &c);
  UserDocRecord d{};
  Call<void (*)(UserDocRecord*), bool (*)(int32_t, UserDocRecord*)>(m, who, "IActEnv_GetMyUserDoc",
                                                                    "ILink_GetLinkUserDoc", &d);
  // The page modes are joined with commas, for example "0,2,1,0,0,0". The comma is left out only
  // while the text is still empty, that is before the first number.
  std::string modes;
  for (int32_t p : c.pgmode) modes += (modes.empty() ? "" : ",") + std::to_string(p);
  Say(label + " note \"" + note + "\" at " + std::to_string(tNote));
  Say(label + " mini space at " + std::to_string(tCfg) + ": pages " + modes + ", apptype " + std::to_string(c.apptype) +
      ", mini page background " + std::to_string(c.minipagebidx) + " until " + std::to_string(c.minipageexpdt) +
      ", wall background " + std::to_string(c.wallbidx) + " until " + std::to_string(c.wallexpdt) + ", wall colour " +
      std::to_string(c.wallcolor) + ", show-id " + std::to_string(c.show_id));
  // Experience is printed as a signed number: a stored 4294967295 shows as -1. The userdoc command
  // accepts either spelling for the same bits.
  Say(label + " user document at " + std::to_string(tDoc) + ": online rank " + std::to_string(d.ui16RankOnline) +
      " experience " + std::to_string(static_cast<int32_t>(d.ui32ExpertOnline)) + ", share rank " +
      std::to_string(d.ui16RankShare) + " experience " + std::to_string(static_cast<int32_t>(d.ui32ExpertShare)));
}

// Shows the own account first, then the contacts in index order under their CLASS:NUMBER. A
// contact whose chunk cannot be read is skipped without ending the list.
void Show(plat::ModuleHandle m) {
  ShowOne(m, -1, "own");
  auto count = Entry<int32_t (*)()>(m, "ILink_GetLinkActResCount");
  auto chunk = Entry<bool (*)(int32_t, LinkChunkRecord*)>(m, "ILink_GetChunk");
  for (int32_t i = 0; count && chunk && i < count(); ++i) {
    LinkChunkRecord c{};
    if (!chunk(i, &c)) continue;
    ShowOne(m, i, std::to_string(c.ServiceClass) + ":" + std::to_string(c.ZVID));
  }
}


// ---- The presence exchange's items ------------------------------------------

// Own item times one second apart at least, and later than the list's
// update time: a contact keeps only one item of a list per time and asks
// for a list only when its time is later than the one it has. Items added
// within a second run ahead of the clock, so a host started again at once
// finds the saved update time ahead of it too.
int32_t ItemTime(plat::ModuleHandle m, const std::string& list) {
  // One counter for all lists, kept for the life of the process, so times also differ between
  // items of different lists.
  static int32_t last = 0;
  int32_t listed = 0;
  if (auto get = Entry<void (*)(int32_t*)>(m, ("IActEnv_GetMy" + list + "UpdDt").c_str())) get(&listed);
  // With the clock at 1000, last at 1000 and the list's time at 1005, the item gets 1006. A second
  // item in the same second, for a list never updated, gets max(1000, 1007, 1) = 1007.
  last = std::max({Now(), last + 1, listed + 1});
  return last;
}

// The kind's update time and change flag after an own item was added.
void Changed(plat::ModuleHandle m, const std::string& kind, int32_t time) {
  // The time must be the one ItemTime gave the item: the next call reads it back as the list's
  // time and goes one beyond it. Mini pages do not come through here, because their change flag
  // takes a page number too.
  if (auto set = Entry<void (*)(int32_t)>(m, ("IActEnv_SetMy" + kind + "UpdDt").c_str())) set(time);
  if (auto dirty = Entry<void (*)(uint8_t)>(m, ("IActEnv_SetMyDirty" + kind).c_str())) dirty(1);
}

// Joins the words from an index on with single spaces, which makes a title out of the end of a
// line. An index past the last word gives an empty text.
std::string Rest(const std::vector<std::string>& w, size_t from) {
  std::string out;
  for (size_t i = from; i < w.size(); ++i) out += (out.empty() ? "" : " ") + w[i];
  return out;
}

constexpr char kMiniPageTakes[] = "minipage PAGE (0 to 5) NUMBER [layout LAYOUT mode MODE] TITLE";

// Checks the whole line before the core is touched, so a bad word leaves nothing half added. Then
// it adds the item, optionally stamps it with layout and mode, and last sets the update time and
// the page's change flag.
bool AddMiniPage(plat::ModuleHandle m, const std::vector<std::string>& w, std::string& why) {
  long long page, number;
  auto add = Entry<bool (*)(int32_t, int32_t, const char*, const char*, const char*, int32_t)>(m, "IActEnv_AddMyMiniPage");
  auto dirty = Entry<void (*)(int32_t, uint8_t)>(m, "IActEnv_SetMyDirtyMiniPage");
  auto upd = Entry<void (*)(int32_t)>(m, "IActEnv_SetMyMiniPageUpdDt");
  auto count = Entry<int32_t (*)(int32_t)>(m, "IActEnv_GetMyMiniPageCount");
  auto get = Entry<bool (*)(int32_t, int32_t, ShareMsgRecord*)>(m, "IActEnv_GetMyMiniPageByIndex");
  auto set = Entry<bool (*)(int32_t, int32_t, const ShareMsgRecord*)>(m, "IActEnv_SetMyMiniPageByIndex");
  // The comma operator assigns why and then yields false; this form is used for the short refusals
  // from here on.
  if (!add || !dirty || !upd || !count || !get || !set) return why = "the core has no own mini pages", false;
  if (w.size() < 3) return why = std::string("it takes ") + kMiniPageTakes, false;
  if (!Number(w[0], page, 0, 5)) return why = w[0] + " is no page: " + kMiniPageTakes, false;
  if (!Number(w[1], number)) return why = w[1] + " is no 32-bit number: " + kMiniPageTakes, false;
  // "layout L mode M" before the title: what the item was written for.
  long long layout = 0, mode = 0;
  // At least seven words are needed: page, number, the four stamp words and one word of title. "0
  // 7 layout 3 mode 2 Hello" is stamped and its title starts at index 6; without "Hello" it has
  // six words, and "layout 3 mode 2" is itself the title.
  const bool stamped = w.size() >= 7 && w[2] == "layout" && w[4] == "mode";
  if (stamped && !Number(w[3], layout)) return why = w[3] + " is no 32-bit number: " + kMiniPageTakes, false;
  if (stamped && !Number(w[5], mode)) return why = w[5] + " is no 32-bit number: " + kMiniPageTakes, false;
  int32_t t = ItemTime(m, "MiniPage");
  if (!add(int32_t(page), int32_t(number), Rest(w, stamped ? 6 : 2).c_str(), "", "", t))
    return why = "the core did not take the item (is the account signed in?)", false;
  // The add entry has no parameters for layout and mode, so the item is read back from the last
  // index of its page, changed and written again. When the read fails, kept is false and the short
  // circuit keeps the unfilled record from being written.
  if (stamped) {
    ShareMsgRecord r;
    int32_t last = count(int32_t(page)) - 1;
    bool kept = get(int32_t(page), last, &r);
    r.Body.Text.nAppType = int32_t(layout);
    r.Body.Text.nPageMode = int32_t(mode);
    if (!kept || !set(int32_t(page), last, &r))
      return why = "the item was added but its layout and mode were not kept", false;
  }
  // The update time is one for all the pages, while the change flag is kept for each page.
  upd(t);
  dirty(int32_t(page), 1);
  Say("own mini page " + w[0] + " item " + w[1] + (stamped ? " layout " + w[3] + " mode " + w[5] : std::string()) +
      " at " + std::to_string(t));
  return true;
}

// The first word is the address and all the others are the title, so an address cannot contain
// spaces. The entry takes them the other way round, title before address.
bool AddRecommUrl(plat::ModuleHandle m, const std::vector<std::string>& w, std::string& why) {
  auto add = Entry<bool (*)(uint8_t, const char*, const char*, const char*, int32_t)>(m, "IActEnv_AddMyRecommUrl");
  if (w.size() < 2 || !add) return why = "it takes recommurl URL TITLE", false;
  int32_t t = ItemTime(m, "RecommUrl");
  if (!add(0, Rest(w, 1).c_str(), w[0].c_str(), "", t))
    return why = "the core did not take the address (is the account signed in?)", false;
  Changed(m, "RecommUrl", t);
  Say("own recommended address " + w[0] + " at " + std::to_string(t));
  return true;
}

// Fills a fixed char field: the whole field is cleared, so no bytes of an older text remain, and
// at most size - 1 bytes are copied, which leaves a closing zero. A 64-byte field keeps 63 bytes
// of a longer text. The size must be at least 1, or size - 1 would wrap round.
void PutText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// An own shortcut: added, then its shortcut document filled in.
bool AddShortcut(plat::ModuleHandle m, const std::vector<std::string>& w, std::string& why) {
  static constexpr char kTakes[] = "shortcut recomm|recent KIND (0 to 3) URL TITLE";
  long long kind;
  if (w.size() < 4) return why = std::string("it takes ") + kTakes, false;
  if (w[0] != "recomm" && w[0] != "recent") return why = w[0] + " is no shortcut list: " + kTakes, false;
  if (!Number(w[1], kind, 0, 3)) return why = w[1] + " is no shortcut kind: " + kTakes, false;
  // The list name is part of all four entry names and of the update time's and flag's names, for
  // example "IActEnv_GetMy" + "RecommShortcut" + "Count". It must match the core's spelling, or
  // the entries are not found.
  std::string list = w[0] == "recomm" ? "RecommShortcut" : "RecentVisitShortcut";
  auto add = Entry<bool (*)(int32_t, const char*, int32_t)>(m, ("IActEnv_AddMy" + list).c_str());
  auto count = Entry<int32_t (*)()>(m, ("IActEnv_GetMy" + list + "Count").c_str());
  auto get = Entry<bool (*)(int32_t, ShareMsgRecord*)>(m, ("IActEnv_GetMy" + list + "ByIndex").c_str());
  auto set = Entry<bool (*)(int32_t, const ShareMsgRecord*)>(m, ("IActEnv_SetMy" + list + "ByIndex").c_str());
  if (!add || !count || !get || !set) return why = "the core has no own shortcuts", false;
  int32_t t = ItemTime(m, list);
  ShareMsgRecord r{};
  // The shortcut is added with an empty text and only its time, then fetched from the last index
  // so that its document can be filled in on the core's own record.
  if (!add(0, "", t) || !get(count() - 1, &r))
    return why = "the core did not take the shortcut (is the account signed in?)", false;
  ShareMsgBodyShortcutDoc& d = r.Body.ShortcutDoc;
  d.nScKind = int32_t(kind);
  PutText(d.szUrl, sizeof(d.szUrl), w[2]);
  PutText(d.szTitle, sizeof(d.szTitle), Rest(w, 3));
  // The photo address is derived from the shortcut's own address by appending "/photo.jpg"; it is
  // not taken from the command.
  PutText(d.szPhotoUrl, sizeof(d.szPhotoUrl), w[2] + "/photo.jpg");
  // Only kind 1 gets the Video values, and they are fixed figures, the same for each such
  // shortcut. Other kinds keep what the core's record held there.
  if (kind == 1) {
    d.Kind.Video.nScore = 86;
    d.Kind.Video.nReleaseYear = 2010;
  }
  if (!set(count() - 1, &r)) return why = "the shortcut was added but its document was not kept", false;
  // Reached only once the document was written back, so the list is not marked changed for a
  // shortcut that has no document yet.
  Changed(m, list, t);
  Say("own " + list + " " + w[2] + " at " + std::to_string(t));
  return true;
}

// Posts one message per presence kind to the core, with the contact in the memory block and the
// own account in the arguments. It sends no values, only the announcement.
bool Announce(plat::ModuleHandle m, const std::string& who, std::string& why) {
  int32_t index = -1;
  // "own" needs its own test, because Who accepts it and returns true with -1.
  if (who == "own" || !Who(m, who, index)) {
    why = who + " is no contact: announce CLASS:NUMBER of a contact";
    return false;
  }
  size_t colon = who.find(':');
  long long cls = 0, zvid = 0;
  // Who has already accepted this same text, so both parses succeed and their results need no
  // test. The index is not used further; the block needs class and number.
  Number(who.substr(0, colon), cls, 0, 65535);
  Number(who.substr(colon + 1), zvid, 1, LLONG_MAX);
  auto master = Entry<void (*)(ActMasterRecord*)>(m, "IActEnv_GetActMaster");
  auto alloc = Entry<void* (*)(int32_t)>(m, "VekorAllocMem");
  auto post = Entry<void (*)(uint16_t, uint16_t, uint16_t, uint64_t, uint32_t, void*, uint32_t, uint16_t)>(
      m, "VekorPostMessage2");
  if (!master || !alloc || !post) return why = "the core cannot post", false;
  ActMasterRecord me{};
  master(&me);
  // The seven own-presence VCOs; each sends its kind's update time.
  for (uint16_t vco : {20, 24, 22, 26, 34, 42, 48}) {
    // Each post gets a fresh block, and nothing here touches or frees it after the post. If an
    // allocation fails midway, the announcements already posted stay posted.
    auto* block = static_cast<uint8_t*>(alloc(1));
    if (!block) return why = "no memory block", false;
    uint16_t c = uint16_t(cls);
    uint64_t z = uint64_t(zvid);
    // The class goes to byte 12 and the number to byte 20. Both are copied with memcpy from
    // variables of exactly 2 and 8 bytes, so the widths written do not depend on the long long
    // they were parsed into.
    std::memcpy(block + 12, &c, 2);
    std::memcpy(block + 20, &z, 8);
    post(4, vco, me.ServiceClass, me.ZVID, 111700, block, 4, 1);
  }
  Say("presence announced to " + who);
  return true;
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// The kind decides which part of the record's body is read: Text for 2 and 9, ShortcutDoc for the
// others. It must therefore be the kind of the list the record came from. Anything but 2, 9 and 50
// is worded as recently visited, which from LinkItems can only be 51.
std::string ItemLine(uint16_t kind, const ShareMsgRecord& r) {
  std::string at = " at " + std::to_string(r.tmMsgDtTm);
  if (kind == 2)
    return "mini page " + std::to_string(r.Body.Text.nPageNo) + " item " + std::to_string(r.Body.Text.nItemNo) + " " +
           Quoted(r.Body.Text.szTitle) + at;
  if (kind == 9) return "recommended address " + std::string(r.Body.Text.szUrl) + " " + Quoted(r.Body.Text.szTitle) + at;
  const ShareMsgBodyShortcutDoc& d = r.Body.ShortcutDoc;
  return std::string(kind == 50 ? "recommended" : "recently visited") + " shortcut of kind " +
         std::to_string(d.nScKind) + " " + d.szUrl + " " + Quoted(d.szTitle) + " by " + r.szName + at;
}

// Every stored item of the contact's list kinds, page by page.
std::vector<std::pair<uint16_t, ShareMsgRecord>> LinkItems(plat::ModuleHandle m, int32_t contact) {
  // The result holds copies of the records, so it stays usable when the core's lists change later.
  // Mini pages come first, page 0 to 5, then the three other lists; a list whose entries are
  // missing is left out.
  std::vector<std::pair<uint16_t, ShareMsgRecord>> out;
  auto pageCount = Entry<int32_t (*)(int32_t, int32_t)>(m, "ILink_GetLinkMiniPageCount");
  auto page = Entry<bool (*)(int32_t, int32_t, int32_t, ShareMsgRecord*)>(m, "ILink_GetLinkMiniPageByIndex");
  ShareMsgRecord r;
  for (int32_t p = 0; pageCount && page && p < 6; ++p)
    for (int32_t i = 0; i < pageCount(contact, p); ++i)
      if (page(contact, p, i, &r)) out.push_back({2, r});
  // These kind numbers are the ones ItemLine words and ShowPrsnUpdated compares with the message,
  // so a new list has to be added in all of these places.
  const std::pair<uint16_t, const char*> lists[] = {{9, "RecommUrl"}, {50, "RecommShortcut"}, {51, "RecentVisitShortcut"}};
  for (const auto& [kind, list] : lists) {
    auto count = Entry<int32_t (*)(int32_t)>(m, (std::string("ILink_GetLink") + list + "Count").c_str());
    auto get = Entry<bool (*)(int32_t, int32_t, ShareMsgRecord*)>(m, (std::string("ILink_GetLink") + list + "ByIndex").c_str());
    for (int32_t i = 0; count && get && i < count(contact); ++i)
      if (get(contact, i, &r)) out.push_back({kind, r});
  }
  return out;
}

// Gives the contact as CLASS:NUMBER, the form the commands accept. If the chunk cannot be read,
// the record stays zeroed and the text is "0:0".
std::string ContactText(plat::ModuleHandle m, int32_t contact) {
  LinkChunkRecord c{};
  auto chunk = Entry<bool (*)(int32_t, LinkChunkRecord*)>(m, "ILink_GetChunk");
  if (chunk) chunk(contact, &c);
  return std::to_string(c.ServiceClass) + ":" + std::to_string(c.ZVID);
}

bool ShowItems(plat::ModuleHandle m, const std::string& who, std::string& why) {
  int32_t contact = -1;
  // The own items are shown by "presence show" and what the contacts were told.
  if (who == "own") return why = "it shows a contact's stored items: prsnitems CLASS:NUMBER (own items: presence show)", false;
  // LinkItems needs a real contact index, so a negative one is refused here.
  if (!Who(m, who, contact) || contact < 0) return why = who + " is no contact: prsnitems CLASS:NUMBER", false;
  auto items = LinkItems(m, contact);
  for (const auto& [kind, r] : items) Say(who + " " + ItemLine(kind, r));
  Say(who + " has " + std::to_string(items.size()) + " presence items");
  return true;
}

}  // namespace

// Handles message 2281: wParam is the contact's index and the low 16 bits of lParam are the kind.
// The note (1) and the mini space settings (3) are single values and are read directly; other
// kinds are looked up among the contact's stored items.
void ShowPrsnUpdated(plat::ModuleHandle m, uintptr_t wParam, intptr_t lParam) {
  int32_t contact = static_cast<int32_t>(wParam);
  uint16_t kind = static_cast<uint16_t>(lParam);
  std::string what;
  if (kind == 1) {
    char note[512] = {};
    if (auto get = Entry<bool (*)(int32_t, char*)>(m, "ILink_GetLinkNote")) get(contact, note);
    what = "note " + Quoted(note);
  } else if (kind == 3) {
    MiniSpaceCfgRecord c{};
    if (auto get = Entry<bool (*)(int32_t, MiniSpaceCfgRecord*)>(m, "ILink_GetLinkMiniSpaceCfg")) get(contact, &c);
    what = "mini space apptype " + std::to_string(c.apptype) + ", wall colour " + std::to_string(c.wallcolor) +
           ", show-id " + std::to_string(c.show_id);
  } else {
    // The newest stored item of the kind.
    const ShareMsgRecord* newest = nullptr;
    // newest points into this vector, so items must live until the line has been built.
    auto items = LinkItems(m, contact);
    for (const auto& [k, r] : items)
      if (k == kind && (!newest || r.tmMsgDtTm >= newest->tmMsgDtTm)) newest = &r;
    // With >=, the later stored item wins a tie: of the times 10, 12 and 12 the third is shown. A
    // kind that LinkItems does not collect ends up as "no item".
    what = newest ? ItemLine(kind, *newest) : "no item";
  }
  Say("2281 presence kind " + std::to_string(kind) + " from " + ContactText(m, contact) + ": " + what);
}

// Copies the two blank documents from the install folder's Template folder, each only where
// nothing exists yet, so repeated calls leave existing documents alone. The install folder is
// joined as it stands and must bring its closing backslash. The first copy that fails ends the
// work with false.
bool MakePresenceDocuments(const std::string& accountFolder, const std::string& installFolder) {
  std::string folder = plat::NativePath(accountFolder);
  plat::CreateFolder(folder);
  for (const char* file : {"Account.prsn.zv!", "LinkList.prsn.zv!"}) {
    std::string target = folder + file;
    // Something in its place or a backup beside it: the store's load takes
    // the backup; a blank copy here would be saved over it.
    if (plat::PathExists(target) || plat::PathExists(target + ".bak") || plat::PathExists(target + ".bak2")) continue;
    if (!plat::CopyFile(plat::NativePath(installFolder + "Template\\" + file), target))
      return false;
  }
  return true;
}

// Opens the owner lookup to other parts of the host. Look at index only after true; -1 then means
// the own account.
bool PresenceOwner(plat::ModuleHandle m, const std::string& text, int32_t& index) { return Who(m, text, index); }

// The caller needs two answers: known says whether the word belongs here, the return value whether
// the command worked. When known is false, why is left untouched and the word can be offered
// elsewhere.
bool PresenceCommand(plat::ModuleHandle m, const std::string& word, const std::string& args, bool& known,
                     std::string& why) {
  known = true;
  std::vector<std::string> w = Words(args);
  if (word == "presence") {
    if (w.size() == 1 && w[0] == "open") return OpenStores(m, why);
    if (w.size() == 1 && w[0] == "save") return SaveStores(m, why);
    if (w.size() == 1 && w[0] == "show") {
      Show(m);
      return true;
    }
    why = "it takes presence open|save|show";
    return false;
  }
  int32_t who = -1;
  auto noOne = [&](const std::string& text, const char* takes) {
    why = text + " is neither \"own\" nor a contact: " + takes;
    return false;
  };
  if (word == "note") {
    // The note is cut from the raw arguments at the first space, so runs of spaces inside the text
    // survive. "own a  b" sets "a  b" with both spaces.
    size_t sp = args.find(' ');
    if (sp == std::string::npos) {
      why = "note own|CLASS:NUMBER TEXT";
      return false;
    }
    if (!Who(m, args.substr(0, sp), who)) return noOne(args.substr(0, sp), "note own|CLASS:NUMBER TEXT");
    std::string text = args.substr(sp + 1);
    // The note's field holds 511 bytes: cut before a character it would split.
    size_t n = plat::GbkCutLength(text, 511);
    if (n < text.size()) Say("the note was cut to " + std::to_string(n) + " of its " + std::to_string(text.size()) + " bytes");
    text.resize(n);
    // The update time follows only if the note's entry was there to call. Setting the time first
    // would announce a change before the new value is in place.
    return Call<void (*)(const char*), bool (*)(int32_t, const char*)>(m, who, "IActEnv_SetMyNote",
                                                                        "ILink_SetLinkNote", text.c_str()) &&
           SetUpdDt(m, who, "Note", args.substr(0, sp));
  }
  if (word == "minispace") {
    long long v[10];
    static constexpr char kTakes[] = "minispace own|CLASS:NUMBER APPTYPE WALL COLOUR SHOWID PAGE1..PAGE6 (32-bit numbers)";
    // Eleven words are the owner and ten numbers, so word i + 1 fills v[i]: v[0] to v[3] are the
    // settings and v[4] to v[9] the six page modes.
    if (w.size() != 11) {
      why = kTakes;
      return false;
    }
    if (!Who(m, w[0], who)) return noOne(w[0], kTakes);
    for (size_t i = 0; i < 10; ++i)
      if (!Number(w[i + 1], v[i])) {
        why = w[i + 1] + " is no 32-bit number: " + kTakes;
        return false;
      }
    MiniSpaceCfgRecord c{};
    // The present settings are read first, because the command names only some of the fields. The
    // mini page background and both expiry times would otherwise be reset to 0 by the write below.
    Call<void (*)(MiniSpaceCfgRecord*), bool (*)(int32_t, MiniSpaceCfgRecord*)>(m, who, "IActEnv_GetMyMiniSpaceCfg",
                                                                                "ILink_GetLinkMiniSpaceCfg", &c);
    c.apptype = static_cast<int32_t>(v[0]);
    c.wallbidx = static_cast<int32_t>(v[1]);
    c.wallcolor = static_cast<int32_t>(v[2]);
    c.show_id = static_cast<int32_t>(v[3]);
    for (int p = 0; p < 6; ++p) c.pgmode[p] = static_cast<int32_t>(v[4 + p]);
    return Call<void (*)(const MiniSpaceCfgRecord*), bool (*)(int32_t, const MiniSpaceCfgRecord*)>(
               m, who, "IActEnv_SetMyMiniSpaceCfg", "ILink_SetLinkMiniSpaceCfg", &c) &&
           SetUpdDt(m, who, "MiniSpaceCfg", w[0]);
  }
  if (word == "userdoc") {
    long long v[4];
    static constexpr char kTakes[] =
        "userdoc own|CLASS:NUMBER ONLINERANK (0-65535) EXPERIENCE (32 bits, -2147483648-4294967295) SHARERANK "
        "(0-65535) EXPERIENCE";
    if (w.size() != 5) {
      why = kTakes;
      return false;
    }
    if (!Who(m, w[0], who)) return noOne(w[0], kTakes);
    // Even places are ranks of 16 bits, odd places are experience values. Experience may be typed
    // signed or unsigned: -1 and 4294967295 both end up as the same 32 bits in the casts below.
    for (size_t i = 0; i < 4; ++i)
      if (!Number(w[i + 1], v[i], i % 2 ? INT32_MIN : 0, i % 2 ? 0xFFFFFFFFll : 0xFFFF)) {
        why = w[i + 1] + " is out of its field's range: " + kTakes;
        return false;
      }
    // Nothing is read back first, unlike minispace: the four numbers replace the document's ranks
    // and experience together.
    UserDocRecord d{};
    d.ui16RankOnline = static_cast<uint16_t>(v[0]);
    d.ui32ExpertOnline = static_cast<uint32_t>(v[1]);
    d.ui16RankShare = static_cast<uint16_t>(v[2]);
    d.ui32ExpertShare = static_cast<uint32_t>(v[3]);
    return Call<void (*)(const UserDocRecord*), bool (*)(int32_t, const UserDocRecord*)>(
               m, who, "IActEnv_SetMyUserDoc", "ILink_SetLinkUserDoc", &d) &&
           SetUpdDt(m, who, "UserDoc", w[0]);
  }
  if (word == "minipage") return AddMiniPage(m, w, why);
  if (word == "recommurl") return AddRecommUrl(m, w, why);
  if (word == "shortcut") return AddShortcut(m, w, why);
  if (word == "announce") return w.size() == 1 ? Announce(m, w[0], why) : (why = "it takes announce CLASS:NUMBER", false);
  if (word == "prsnitems")
    return w.size() == 1 ? ShowItems(m, w[0], why) : (why = "it takes prsnitems CLASS:NUMBER", false);
  // None of the words matched, so the early "known" is taken back.
  known = false;
  return false;
}

}  // namespace zvhost
