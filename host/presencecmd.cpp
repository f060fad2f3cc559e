#include "host/presencecmd.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "common/records.h"
#include "platform/files.h"

namespace zvhost {

namespace {

void Say(const std::string& line) {
  std::printf("zvhost: %s\n", line.c_str());
  std::fflush(stdout);
}

// An entry of the core by name, as its type.
template <typename F>
F Entry(plat::ModuleHandle m, const char* name) {
  return reinterpret_cast<F>(plat::FindEntry(m, name));
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool Number(const std::string& text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && !*end;
}

// "own" is -1; CLASS:NUMBER the contact's index; false for an unknown one.
bool Who(plat::ModuleHandle m, const std::string& text, int32_t& index) {
  if (text == "own") {
    index = -1;
    return true;
  }
  size_t colon = text.find(':');
  long long cls, zvid;
  if (colon == std::string::npos || !Number(text.substr(0, colon), cls) || !Number(text.substr(colon + 1), zvid))
    return false;
  auto find = Entry<int32_t (*)(uint16_t, uint64_t)>(m, "ILink_GetLinkActResIndexBySrvClsZVID");
  index = find ? find(static_cast<uint16_t>(cls), static_cast<uint64_t>(zvid)) : -1;
  return index >= 0;
}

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

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

bool SetUpdDt(plat::ModuleHandle m, int32_t who, const std::string& kind) {
  return Call<void (*)(int32_t), bool (*)(int32_t, int32_t)>(m, who, "IActEnv_SetMy" + kind + "UpdDt",
                                                              "ILink_SetLink" + kind + "UpdDt", Now());
}

bool OpenStores(plat::ModuleHandle m) {
  // The own store first, then the contacts' one; the first false ends it.
  for (const char* family : {"IActPrsn_", "IPrsnCast_"}) {
    std::string f = family;
    auto step = [&](const char* op) {
      auto e = Entry<bool (*)()>(m, (f + op).c_str());
      return e && e();
    };
    auto valid = Entry<bool (*)()>(m, (f + "GetValid").c_str());
    if (!step("New") || !step("Initial") || !valid || !valid() || !step("LoadFile") || !step("LoadXML")) {
      Say("the presence documents did not load (" + f + ")");
      return false;
    }
  }
  Say("presence documents loaded");
  return true;
}

bool SaveStores(plat::ModuleHandle m) {
  auto own = Entry<bool (*)()>(m, "IActPrsn_Update2DiskCache");
  auto links = Entry<bool (*)()>(m, "IPrsnCast_Update2DiskCache");
  bool a = own && own(), b = links && links();
  Say(std::string("presence saved: own ") + (a ? "yes" : "no") + ", contacts " + (b ? "yes" : "no"));
  return a;
}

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
  std::string modes;
  for (int32_t p : c.pgmode) modes += (modes.empty() ? "" : ",") + std::to_string(p);
  Say(label + " note \"" + note + "\" at " + std::to_string(tNote));
  Say(label + " mini space at " + std::to_string(tCfg) + ": pages " + modes + ", apptype " + std::to_string(c.apptype) +
      ", mini page background " + std::to_string(c.minipagebidx) + " until " + std::to_string(c.minipageexpdt) +
      ", wall background " + std::to_string(c.wallbidx) + " until " + std::to_string(c.wallexpdt) + ", wall colour " +
      std::to_string(c.wallcolor) + ", show-id " + std::to_string(c.show_id));
  Say(label + " user document at " + std::to_string(tDoc) + ": online rank " + std::to_string(d.ui16RankOnline) +
      " experience " + std::to_string(static_cast<int32_t>(d.ui32ExpertOnline)) + ", share rank " +
      std::to_string(d.ui16RankShare) + " experience " + std::to_string(static_cast<int32_t>(d.ui32ExpertShare)));
}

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

}  // namespace

bool MakePresenceDocuments(const std::string& accountFolder, const std::string& installFolder) {
  std::string folder = plat::NativePath(accountFolder);
  plat::CreateFolder(folder);
  for (const char* file : {"Account.prsn.zv!", "LinkList.prsn.zv!"}) {
    std::string target = folder + file;
    if (!plat::FileExists(target) && !plat::CopyFile(plat::NativePath(installFolder + "Template\\" + file), target))
      return false;
  }
  return true;
}

bool PresenceCommand(plat::ModuleHandle m, const std::string& word, const std::string& args, bool& known) {
  known = true;
  std::vector<std::string> w = Words(args);
  if (word == "presence" && w.size() == 1) {
    if (w[0] == "open") return OpenStores(m);
    if (w[0] == "save") return SaveStores(m);
    if (w[0] == "show") {
      Show(m);
      return true;
    }
    return false;
  }
  int32_t who = -1;
  if (word == "note") {
    size_t sp = args.find(' ');
    if (sp == std::string::npos || !Who(m, args.substr(0, sp), who)) return false;
    std::string text = args.substr(sp + 1);
    return Call<void (*)(const char*), bool (*)(int32_t, const char*)>(m, who, "IActEnv_SetMyNote",
                                                                        "ILink_SetLinkNote", text.c_str()) &&
           SetUpdDt(m, who, "Note");
  }
  if (word == "minispace") {
    long long v[10];
    if (w.size() != 11 || !Who(m, w[0], who)) return false;
    for (size_t i = 0; i < 10; ++i)
      if (!Number(w[i + 1], v[i])) return false;
    MiniSpaceCfgRecord c{};
    Call<void (*)(MiniSpaceCfgRecord*), bool (*)(int32_t, MiniSpaceCfgRecord*)>(m, who, "IActEnv_GetMyMiniSpaceCfg",
                                                                                "ILink_GetLinkMiniSpaceCfg", &c);
    c.apptype = static_cast<int32_t>(v[0]);
    c.wallbidx = static_cast<int32_t>(v[1]);
    c.wallcolor = static_cast<int32_t>(v[2]);
    c.show_id = static_cast<int32_t>(v[3]);
    for (int p = 0; p < 6; ++p) c.pgmode[p] = static_cast<int32_t>(v[4 + p]);
    return Call<void (*)(const MiniSpaceCfgRecord*), bool (*)(int32_t, const MiniSpaceCfgRecord*)>(
               m, who, "IActEnv_SetMyMiniSpaceCfg", "ILink_SetLinkMiniSpaceCfg", &c) &&
           SetUpdDt(m, who, "MiniSpaceCfg");
  }
  if (word == "userdoc") {
    long long v[4];
    if (w.size() != 5 || !Who(m, w[0], who)) return false;
    for (size_t i = 0; i < 4; ++i)
      if (!Number(w[i + 1], v[i])) return false;
    UserDocRecord d{};
    d.ui16RankOnline = static_cast<uint16_t>(v[0]);
    d.ui32ExpertOnline = static_cast<uint32_t>(v[1]);
    d.ui16RankShare = static_cast<uint16_t>(v[2]);
    d.ui32ExpertShare = static_cast<uint32_t>(v[3]);
    return Call<void (*)(const UserDocRecord*), bool (*)(int32_t, const UserDocRecord*)>(
               m, who, "IActEnv_SetMyUserDoc", "ILink_SetLinkUserDoc", &d) &&
           SetUpdDt(m, who, "UserDoc");
  }
  known = false;
  return false;
}

}  // namespace zvhost
