/*
 * Runs the ptres and ptcast lines against the core module, whose functions are looked up by name
 * at each use. PortalCastCommand splits a line and hands it on: a portal is added, a cast is built
 * in a zeroed ShareMsgRecord and given to the core, the stores of the cast types are opened or
 * saved, or the casts are read back and printed. One table of labels, byte offsets and forms per
 * cast type drives both filling and printing, so the two stay in step. A cast is taken only for a
 * portal the core already lists, so its ptres line has to come first.
 */
#include "host/ptcastcmd.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "common/records.h"
#include "common/sharemsg.h"
#include "host/output.h"
#include "platform/gbk.h"

namespace zvhost {

namespace {

// The cast checks nothing: F has to match the export's real signature, and callers test the result
// for null before calling through it.
template <typename F>
F Entry(plat::ModuleHandle m, const char* name) {
  return reinterpret_cast<F>(plat::FindEntry(m, name));
}

// The cast types in the order the account keeps their stores.
constexpr uint32_t kCastTypes[] = {2, 3, 1, 5, 6, 7};

enum class Form { Text, Digest, Date, Int, Float };
// A place in the record: the offset counts bytes from the start of the whole ShareMsgRecord, not
// from the start of the kind's own part.
struct Field {
  std::string label;
  uint16_t offset;
  Form form;
  uint16_t width = 0;  // characters, texts only
};

// The fields a kind's document keeps, after the id and the date.
std::vector<Field> FieldsOf(uint32_t castType) {
  using F = Form;
  // The kinds share the same bytes: offset 1296 is a name in type 1, a text in type 2 and a date
  // in type 3. A list therefore fits only a record of its own type.
  switch (castType) {
    case 1: {
      std::vector<Field> f = {{"name", 1296, F::Text, 64},        {"released", 1364, F::Date},
                              {"received", 1368, F::Date},        {"picture-digest", 1372, F::Digest},
                              {"picture", 1405, F::Text, 255},    {"comment", 1661, F::Text, 64}};
      // Ten entries lie 136 bytes apart, each with title, remark and score: entry 1 has them at
      // 1864, 1929 and 1996. The three loops list all titles, then all remarks, then all scores,
      // and both the printed order and the numbers AddCast counts up follow that. The uint16_t
      // casts are needed because a braced list does not accept a narrowing int.
      for (uint16_t k = 0; k < 10; ++k) f.push_back({"title" + std::to_string(k), uint16_t(1728 + 136 * k), F::Text, 64});
      for (uint16_t k = 0; k < 10; ++k) f.push_back({"remark" + std::to_string(k), uint16_t(1793 + 136 * k), F::Text, 64});
      for (uint16_t k = 0; k < 10; ++k) f.push_back({"score" + std::to_string(k), uint16_t(1860 + 136 * k), F::Int});
      return f;
    }
    case 2:
      return {{"text", 1296, F::Text, 511},    {"picture-digest", 1808, F::Digest}, {"picture", 1907, F::Text, 255},
              {"released", 2676, F::Date},     {"received", 2680, F::Date},         {"url0", 2684, F::Text, 511},
              {"url1", 3196, F::Text, 511},    {"url2", 3708, F::Text, 511}};
    case 3:
      return {{"received", 1296, F::Date},        {"cover-digest", 1300, F::Digest}, {"cover", 1432, F::Text, 255},
              {"name", 2456, F::Text, 127},       {"alias", 2584, F::Text, 127},     {"released", 2712, F::Date},
              {"region", 2716, F::Text, 32},      {"type", 2749, F::Text, 32},       {"language", 2782, F::Text, 64},
              {"director", 2847, F::Text, 64},    {"actors", 2912, F::Text, 64},     {"comment", 2977, F::Text, 64},
              {"score", 3044, F::Int},            {"detail", 3136, F::Text, 511},    {"video", 3648, F::Text, 511},
              {"download", 4160, F::Text, 511},   {"comments", 4672, F::Text, 511},  {"introduction", 5184, F::Text, 255}};
    case 5:
      return {{"photo-digest", 1948, F::Digest}, {"photo", 1981, F::Text, 255},   {"url", 1308, F::Text, 511},
              {"name", 1820, F::Text, 127},      {"alias", 2528, F::Text, 127},   {"released", 2656, F::Date},
              {"year", 3404, F::Int},            {"region", 2660, F::Text, 32},   {"type", 2237, F::Text, 32},
              {"director", 2693, F::Text, 64},   {"actors", 2758, F::Text, 64},   {"comment", 2823, F::Text, 64},
              {"text", 2270, F::Text, 255}};
    case 6:
      return {{"url", 1296, F::Text, 255},    {"city", 1552, F::Text, 32},      {"picture-digest", 1585, F::Digest},
              {"picture", 1618, F::Text, 255}, {"address", 2130, F::Text, 255},  {"price", 2388, F::Float},
              {"discount", 2392, F::Float},    {"saving", 2396, F::Float},       {"buyers", 2400, F::Int},
              {"deadline", 2404, F::Date},     {"text", 1874, F::Text, 255}};
    case 7:
      return {{"title", 1296, F::Text, 255}, {"link", 1552, F::Text, 255}, {"description", 1808, F::Text, 255},
              {"published", 2064, F::Date},  {"guid", 2068, F::Text, 255}};
    default:
      // The empty list is how a caller learns that the type is unknown; AddCast refuses on it.
      return {};
  }
}

// Length and digits are checked before anything is converted, so std::stoul cannot throw here and
// out stays untouched when the text is refused. Upper and lower case both pass.
bool Digest(const std::string& hex, uint8_t out[16]) {
  if (hex.size() != 32) return false;
  for (char c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  for (size_t i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return true;
}

// Always two lowercase digits a byte, so 16 bytes give the 32 digits that Digest reads back.
std::string Hex(const uint8_t* b, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", b[i]);
    s += two;
  }
  return s;
}

uint8_t* At(ShareMsgRecord& r, uint16_t off) { return reinterpret_cast<uint8_t*>(&r) + off; }
const uint8_t* At(const ShareMsgRecord& r, uint16_t off) { return reinterpret_cast<const uint8_t*>(&r) + off; }

// Writes no terminating zero. The record has to be zeroed beforehand, as AddCast does, and width
// has to leave one byte of the field free to end the text.
void PutText(ShareMsgRecord& r, uint16_t off, const std::string& text, size_t width) {
  size_t n = plat::GbkCutLength(text, width);
  std::memcpy(At(r, off), text.data(), n);
}

// Copied out byte by byte, since reading the record through a pointer to another type would break
// the language's aliasing rules.
template <typename T>
T Get(const ShareMsgRecord& r, uint16_t off) {
  T v;
  std::memcpy(&v, At(r, off), sizeof v);
  return v;
}

// Digest fields hold characters here, not raw bytes, so they print like texts, up to the first
// zero byte. The default branch serves Int and Date alike: a date prints as its plain number.
std::string Value(const ShareMsgRecord& r, const Field& f) {
  char text[48];
  switch (f.form) {
    case Form::Text:
    case Form::Digest:
      return "\"" + std::string(reinterpret_cast<const char*>(At(r, f.offset))) + "\"";
    case Form::Float:
      // Nine significant digits are enough to tell any two floats apart; 0.85f shows as
      // 0.850000024.
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(Get<float>(r, f.offset)));
      return text;
    default:
      return std::to_string(Get<int32_t>(r, f.offset));
  }
}

// Whether the account follows the portal of the digest.
bool Followed(plat::ModuleHandle m, const uint8_t md5[16]) {
  auto portals = Entry<int32_t (*)()>(m, "IPtResEnv_GetAllPortalResCount");
  auto chunk = Entry<void (*)(int32_t, PortalDocRecord*)>(m, "IPtResEnv_GetChunk");
  if (!portals || !chunk) return false;
  auto portal = std::make_unique<PortalDocRecord>();
  for (int32_t p = 0, n = portals(); p < n; ++p) {
    // The export returns nothing to check, so the record is zeroed each time: a portal it left
    // unfilled must not match by the id of the one before.
    std::memset(portal.get(), 0, sizeof(PortalDocRecord));
    chunk(p, portal.get());
    if (std::memcmp(portal->PtID, md5, 16) == 0) return true;
  }
  return false;
}

constexpr char kPtresTakes[] = "ptres TYPE (0 to 4) DIGEST (32 hex digits) PROVIDER OWNER URL";
constexpr char kPtcastTakes[] =
    "ptcast open|save|show, or ptcast add CASTTYPE (1, 2, 3, 5, 6 or 7) DIGEST (32 hex digits) ID TEXT";

bool AddPortal(plat::ModuleHandle m, const std::vector<std::string>& w, std::string& why) {
  uint8_t md5[16];
  // The comma operator stores the reason and then yields false as the result; the refusals below
  // use the same form. The words were split at blanks, so neither provider nor owner can contain
  // one.
  if (w.size() != 5) return why = std::string("it takes ") + kPtresTakes, false;
  // Exactly one character from 0 to 4, which is what lets the call below turn it into a number by
  // subtracting '0'.
  if (w[0].size() != 1 || w[0][0] < '0' || w[0][0] > '4')
    return why = w[0] + " is no portal type: " + kPtresTakes, false;
  if (!Digest(w[1], md5)) return why = w[1] + " is no digest: " + kPtresTakes, false;
  auto add = Entry<bool (*)(int32_t, const uint8_t*, const char*, const char*, const char*, const char*, int32_t)>(
      m, "IPtResEnv_AddPortalRes");
  if (!add || !add(w[0][0] - '0', md5, "", w[2].c_str(), w[3].c_str(), w[4].c_str(), 0))
    return why = "the core did not take the portal " + w[1] + " " + LogSaysWhy(), false;
  Say("portal " + w[1] + " of type " + w[0] + " (" + w[2] + ", " + w[3] + ")");
  return true;
}

// Every kept field set from the id and the text: texts as "label:text",
// digests with the characters XML must escape, numbers counted up, the
// kind's first date at midnight.
bool AddCast(plat::ModuleHandle m, const std::vector<std::string>& w, const std::string& text, std::string& why) {
  uint8_t md5[16];
  // Only a one-character word among three is converted. Anything else, such as "12", becomes 0,
  // which FieldsOf does not know, so it is refused just below.
  uint32_t type = w.size() == 3 && w[0].size() == 1 ? static_cast<uint32_t>(w[0][0] - '0') : 0;
  std::vector<Field> fields = FieldsOf(type);
  if (fields.empty()) return why = w[0] + " is no cast type: " + kPtcastTakes, false;
  if (!Digest(w[1], md5)) return why = w[1] + " is no digest: " + kPtcastTakes, false;
  // A cast of a portal not followed would be kept where nothing shows it.
  if (!Followed(m, md5)) return why = "the portal " + w[1] + " is not followed: ptres adds it", false;
  auto rec = std::make_unique<ShareMsgRecord>();
  ShareMsgRecord& r = *rec;
  // The zeros end every text that PutText writes and stand for whatever is not set below.
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.abPtScID, md5, 16);
  PutText(r, 36, w[2], 127);
  int32_t t = 1267798029;
  std::memcpy(At(r, 180), &t, 4);
  // Handed out in turn to the Float fields: in type 6 price gets 128.5, discount 0.85 and saving
  // 19.9.
  const float floats[] = {128.5f, 0.85f, 19.9f};
  // Int and Date fields draw on this one counter, so the order of the table decides the values. In
  // type 1 "released" takes the midnight value and leaves the counter alone, "received" gets t +
  // 3600 * 85 = 1268104029, and the ten scores then run from 86 to 95.
  int32_t number = 85, nFloat = 0;
  bool midnight = true;
  for (const Field& f : fields) {
    switch (f.form) {
      case Form::Text: PutText(r, f.offset, f.label + ":" + text, f.width); break;
      // The four special characters count towards the 32, so at most 28 bytes of the text follow
      // them.
      case Form::Digest: PutText(r, f.offset, "\"<&'" + text, 32); break;
      case Form::Float: std::memcpy(At(r, f.offset), &floats[nFloat++ % 3], 4); break;
      case Form::Int:
        std::memcpy(At(r, f.offset), &number, 4);
        ++number;
        break;
      case Form::Date: {
        // 1267747200 is a whole multiple of 86400, hence midnight, and t lies 50829 seconds after
        // it.
        int32_t d = midnight ? 1267747200 : t + 3600 * number++;
        midnight = false;
        std::memcpy(At(r, f.offset), &d, 4);
        break;
      }
    }
  }
  // This value and the picture size below are not in the field table, so they are set apart here
  // and Show prints them apart as well.
  if (type == kShareBodyShortcutDoc) {
    int32_t video = 1;
    std::memcpy(At(r, 1304), &video, 4);
  }
  if (type == kShareBodyFilm) PutText(r, 3065, "1280x576", 70);
  auto add = Entry<bool (*)(uint32_t, const uint8_t*, ShareMsgRecord*, int32_t)>(m, "IPtResEnv_AddPortalCast");
  if (!add || !add(type, md5, &r, 0))
    return why = "the core did not take the cast " + w[2] + " " + LogSaysWhy(), false;
  Say("added cast " + w[2] + " of type " + w[0] + " to " + w[1]);
  return true;
}

// The family's order of use: the store made in its slot, its valid flag,
// the file loaded and its casts read (the family empties the cast list
// first); or the save.
bool Stores(plat::ModuleHandle m, bool open) {
  using Step = bool (*)(int32_t);
  std::vector<Step> steps;
  for (const char* e : open ? std::vector<const char*>{"IPortalCast_New", "IPortalCast_Initial", "IPortalCast_GetValid",
                                                       "IPortalCast_LoadFile", "IPortalCast_LoadXML"}
                            : std::vector<const char*>{"IPortalCast_Update2DiskCache"}) {
    Step s = Entry<Step>(m, e);
    if (!s) return false;
    steps.push_back(s);
  }
  // A type stops at its first failing step, because the later steps build on the earlier ones.
  auto step = [&](uint32_t t) {
    for (Step s : steps)
      if (!s(static_cast<int32_t>(t))) return false;
    return true;
  };
  const char* what = open ? "opened" : "saved";
  std::string line;
  bool all = true;
  for (uint32_t t : kCastTypes) {
    // Called before all is combined, so one failing type does not keep the others from their turn.
    // The line then reads like "portal casts opened: 2 yes, 3 no, 1 yes" and so on.
    bool ok = step(t);
    all = all && ok;
    line += (line.empty() ? "" : ", ") + std::to_string(t) + (ok ? " yes" : " no");
  }
  Say(std::string("portal casts ") + what + ": " + line);
  return all;
}

// Goes through portals, then cast types in store order, then casts by index. It prints nothing at
// all when an export is missing.
void Show(plat::ModuleHandle m) {
  auto portals = Entry<int32_t (*)()>(m, "IPtResEnv_GetAllPortalResCount");
  auto chunk = Entry<void (*)(int32_t, PortalDocRecord*)>(m, "IPtResEnv_GetChunk");
  auto count = Entry<int32_t (*)(uint32_t, const uint8_t*)>(m, "IPtResEnv_GetPortalCastCount");
  auto get = Entry<bool (*)(uint32_t, const uint8_t*, int32_t, ShareMsgRecord*)>(m, "IPtResEnv_GetPortalCastByIndex");
  if (!portals || !chunk || !count || !get) return;
  auto portal = std::make_unique<PortalDocRecord>();
  auto rec = std::make_unique<ShareMsgRecord>();
  int32_t shown = 0;
  if (portals() <= 0) {
    Say("no portals: ptres adds one");
    return;
  }
  for (int32_t p = 0; p < portals(); ++p) {
    std::memset(portal.get(), 0, sizeof(PortalDocRecord));
    chunk(p, portal.get());
    std::string digest = Hex(portal->PtID, 16);
    for (uint32_t t : kCastTypes) {
      std::vector<Field> fields = FieldsOf(t);
      for (int32_t i = 0; i < count(t, portal->PtID); ++i) {
        // Zeroed for each cast, so nothing of the previous one shows through. A cast the core does
        // not give is skipped but keeps its index, so the number after # is the core's own.
        std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
        if (!get(t, portal->PtID, i, rec.get())) continue;
        const ShareMsgRecord& r = *rec;
        std::string where = std::to_string(t) + " " + digest + " #" + std::to_string(i);
        // Offsets 36 and 180 are the id and date that AddCast writes for every type; they belong
        // to no kind's table.
        std::string line = "cast " + where + ": id=" + Value(r, {"", 36, Form::Text}) + " date=" +
                           Value(r, {"", 180, Form::Date});
        for (const Field& f : fields) line += " " + f.label + "=" + Value(r, f);
        if (t == kShareBodyShortcutDoc) line += " kind=" + Value(r, {"", 1304, Form::Int});
        Say(line);
        ++shown;
        Say("head " + where + ": id-digest=" + Hex(r.abMsgID, 16) + " provider=" + Value(r, {"", 290, Form::Text}) +
            " owner=" + Value(r, {"", 208, Form::Text}) + " presence=" + Value(r, {"", 188, Form::Int}) + "/" +
            Value(r, {"", 192, Form::Int}) + (t == kShareBodyFilm ? " picture-size=" + Value(r, {"", 3065, Form::Text}) : ""));
      }
    }
  }
  if (shown == 0) Say("no casts in the " + std::to_string(portals()) + " portal(s): ptcast open loads them, ptcast add adds one");
}

}  // namespace

// known is settled before anything can fail, so false with known set means a refused or failed
// command, and false without it means another module's word. Failures of open and save leave why
// empty.
bool PortalCastCommand(plat::ModuleHandle m, const std::string& word, const std::string& args, bool& known,
                       std::string& why) {
  known = word == "ptres" || word == "ptcast";
  std::istringstream in(args);
  std::vector<std::string> w;
  if (word == "ptres") {
    for (std::string s; in >> s;) w.push_back(s);
    return AddPortal(m, w, why);
  }
  std::string sub;
  if (!known) return false;
  if (!(in >> sub)) return why = std::string("it takes ") + kPtcastTakes, false;
  if (sub == "add") {
    // CASTTYPE DIGEST ID, then the text: the rest of the line.
    w.resize(3);
    std::string text;
    // std::ws drops the blanks before the text, while those inside it stay: "add 7 DIGEST id1 two
    // words" gives the text "two words". An empty text is refused.
    if (!(in >> w[0] >> w[1] >> w[2]) || !std::getline(in >> std::ws, text) || text.empty())
      return why = std::string("it takes ") + kPtcastTakes, false;
    return AddCast(m, w, text, why);
  }
  // Skipping blanks reaches the end only if no word is left, so "save now" is refused before
  // anything is saved.
  if (in >> std::ws, !in.eof()) return why = std::string("it takes ") + kPtcastTakes, false;
  if (sub == "open") return Stores(m, true);
  if (sub == "save") return Stores(m, false);
  if (sub == "show") {
    Show(m);
    return true;
  }
  why = sub + " is no ptcast command: " + kPtcastTakes;
  return false;
}

}  // namespace zvhost
