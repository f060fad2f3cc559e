/*
 * Runs the player libraries between sign-in and sign-out and carries out the text commands that
 * drive them: bubbles, mouse input and screenshots. Load starts the skin library and then the four
 * players, Unload ends the players before the skin, and both can be called again for the next
 * sign-in. The bubble commands look up exports when used and need a library whose start succeeded.
 * One host timer is passed to the bubbles shown, and when it fires it hides those of every library
 * in use. Command's answer says whether the line was its own, not whether it worked.
 */
#include "host/playerscmd.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "common/pictures/pictures.h"
#include "host/driver.h"
#include "host/output.h"
#include "host/presencecmd.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/gui/headless.h"
#include "platform/paint/picture.h"
#include "platform/ui/timer.h"

// The only leaks the sanitizer is told to pass: fontconfig, which the
// players' text reaches, keeps caches of its own until the process is gone.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // The sanitizer's runtime finds this function by its name, hence the C linkage and the visible
  // symbol.
  return "leak:libfontconfig.so\n";
}

namespace zvhost {

namespace {

constexpr uint32_t kHideTimerMs = 400;
// The skin the host starts the skin library with.
constexpr int kHostSkin = 16;

template <typename F>
F Entry(plat::ModuleHandle m, const char* name) {
  // A null module gives a null entry, so callers need to test only the entry. F is not checked
  // against the export: it must match the signature the library was built with.
  return m ? reinterpret_cast<F>(plat::FindEntry(m, name)) : nullptr;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Eleven characters hold the longest int32_t, -2147483648. stol stops at the first character that
// is no digit, so the count it used is compared with the length: "12x" gives 12 with 2 of 3 used
// and is refused. On failure out keeps its old value.
bool Int(const std::string& text, long lo, long hi, int32_t& out) {
  if (text.empty() || text.size() > 11) return false;
  size_t used = 0;
  long v = 0;
  try {
    v = std::stol(text, &used, 10);
  } catch (...) {
    return false;
  }
  if (used != text.size() || v < lo || v > hi) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// "L,T,R,B" in screen coordinates.
bool RectText(const std::string& text, int32_t (&r)[4]) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) parts.push_back(part);
  // "10,20,30" gives three parts and is refused. The parts are then converted in turn, so r may be
  // partly filled when this gives false.
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!Int(parts[size_t(i)], -100000, 100000, r[i])) return false;
  return true;
}

}  // namespace

// Being loaded is kept apart from being started: module stays set across sign-outs, while used and
// skinStarted tell whether the start succeeded and the end is still owed.
struct Players::State {
  // One player library: its name and the export names of its start, end
  // and hiding.
  struct Library {
    const char* name;
    const char* initial;
    const char* uninitial;
    const char* hideAll;
    plat::ModuleHandle module = nullptr;
    bool used = false;
  };
  plat::ModuleHandle core;
  plat::ModuleHandle skin = nullptr;
  bool skinStarted = false;
  Library libraries[4] = {
      {"shortcutview", "IShortcutDoc_Initial", "IShortcutDoc_Uninitial", "IShortcutDoc_BubbleHideAll"},
      {"portalview", "IPortalDoc_Initial", "IPortalDoc_Uninitial", "IPortalDoc_BubbleHideAll"},
      {"mediaview", "IMediaPlayer_Initial", "IMediaPlayer_Uninitial", "IMediaPlayer_BubbleHideAll"},
      {"presenceview", "IPrsnPlayer_Initial", "IPrsnPlayer_Uninitial", "IPrsnPlayer_MiniPortalPrsnBubbleHide"},
  };
  ui::Timer hostBubbleTimer;

  Library* Used(const char* name) {
    for (Library& l : libraries)
      if (l.used && std::string(l.name) == name) return &l;
    return nullptr;
  }
  template <typename F>
  F Skin(const char* name) {
    return skinStarted ? Entry<F>(skin, name) : nullptr;
  }
  void HideAll() {
    for (Library& l : libraries)
      if (auto hide = l.used ? Entry<void (*)()>(l.module, l.hideAll) : nullptr) hide();
  }
  void Load();
  void Unload();
  bool Card(const std::vector<std::string>& w);
  bool Portal(const std::vector<std::string>& w);
  bool Mouse(const std::vector<std::string>& w);
  bool Screenshot(const std::vector<std::string>& w);
};

void Players::State::Load() {
  if (skinStarted) return;
  const std::string folder = plat::ProgramFolder();
  // A handle from an earlier sign-in is used again; a load that failed left null and is tried
  // anew.
  if (!skin) skin = plat::LoadModule(folder + "skinkit");
  if (!skin) {
    Say("players not used: cannot load " + plat::ModuleFileName("skinkit") + ": " + plat::LastModuleError());
    return;
  }
  auto main = Entry<bool (*)(const char*)>(skin, "ISkinEngine_InitialMain");
  auto menu = Entry<bool (*)()>(skin, "ISkinEngine_InitialMenuShadow");
  auto mini = Entry<bool (*)()>(skin, "ISkinEngine_InitialMiniPortalShadow");
  const std::string skinFile = folder + "../GlobalSkin/" + zv::pictures::kSkinNames[kHostSkin];
  // The || runs the three starts in this order and stops at the first that fails, so the later
  // ones are not called.
  if (!main || !menu || !mini || !main(skinFile.c_str()) || !menu() || !mini()) {
    Say("players not used: the skin library did not start on " + skinFile);
    skinStarted = true;  // what started is ended again
    Unload();
    return;
  }
  skinStarted = true;
  std::string ready;
  for (Library& l : libraries) {
    if (!l.module) l.module = plat::LoadModule(folder + l.name);
    if (!l.module) {
      Say(std::string(l.name) + " not used: " + plat::LastModuleError());
      continue;
    }
    auto initial = Entry<bool (*)()>(l.module, l.initial);
    // A player that fails is reported and skipped; the rest still start.
    if (!initial || !initial()) {
      Say(std::string(l.name) + " not used: " + l.initial + (initial ? " gave false" : " is missing"));
      // Forms made before the failure go again.
      if (auto uninitial = initial ? Entry<void (*)()>(l.module, l.uninitial) : nullptr) uninitial();
      continue;
    }
    l.used = true;
    ready += std::string(ready.empty() ? "" : ", ") + l.name;
  }
  Say("players ready: " + (ready.empty() ? std::string("none") : ready));
}

void Players::State::Unload() {
  // Stopped first, so that a pending hide does not fire into libraries that have ended.
  hostBubbleTimer.SetEnabled(false);
  for (Library& l : libraries) {
    // The players go before the skin, which was started ahead of them. Clearing used makes a
    // second Unload, as from the destructor after a sign-out, end nothing twice.
    if (l.used)
      if (auto uninitial = Entry<void (*)()>(l.module, l.uninitial)) uninitial();
    l.used = false;
  }
  if (skinStarted) {
    // The reverse of the order in which Load started them.
    for (const char* end : {"ISkinEngine_UninitialMiniPortalShadow", "ISkinEngine_UninitialMenuShadow",
                            "ISkinEngine_UninitialMain"})
      if (auto f = Entry<void (*)()>(skin, end)) f();
    skinStarted = false;
  }
  // The libraries stay loaded until the process ends: the next sign-in
  // starts them again, and what they keep in their own statics is not
  // lost with an unloaded image.
}

// bubble card own|CLASS:NUMBER TAB L,T,R,B X Y
bool Players::State::Card(const std::vector<std::string>& w) {
  int32_t who = -1, tab = 0, x = 0, y = 0, anchor[4];
  if (w.size() != 7 || !Int(w[3], 0, 5, tab) || !RectText(w[4], anchor) || !Int(w[5], -100000, 100000, x) ||
      !Int(w[6], -100000, 100000, y)) {
    Say("cannot do \"bubble card\": it takes own|CLASS:NUMBER TAB (0-5) L,T,R,B X Y");
    return false;
  }
  if (!PresenceOwner(core, w[2], who)) {
    Say("cannot do \"bubble card\": " + w[2] + " is neither \"own\" nor a contact");
    return false;
  }
  Library* l = Used("presenceview");
  auto fill = l ? Entry<int32_t (*)(int32_t, int32_t, const int32_t*)>(l->module, "IPrsnPlayer_MiniPortalBubbleInitial")
                : nullptr;
  auto show = l ? Entry<void (*)(int32_t, int32_t, ui::Timer*)>(l->module, "IPrsnPlayer_MiniPortalBubbleShow") : nullptr;
  if (!fill || !show) {
    Say("cannot do \"bubble card\": presenceview is not in use");
    return false;
  }
  int32_t filled = fill(who, tab, anchor);
  show(x, y, &hostBubbleTimer);
  Say("bubble card " + w[2] + " tab " + w[3] + " filled " + std::to_string(filled) + ", shown at " + w[5] + "," + w[6]);
  return true;
}

// bubble portal INDEX L,T,R,B X Y
bool Players::State::Portal(const std::vector<std::string>& w) {
  int32_t index = 0, x = 0, y = 0, anchor[4];
  if (w.size() != 6 || !Int(w[2], -1000000, 1000000, index) || !RectText(w[3], anchor) ||
      !Int(w[4], -100000, 100000, x) || !Int(w[5], -100000, 100000, y)) {
    Say("cannot do \"bubble portal\": it takes INDEX L,T,R,B X Y");
    return false;
  }
  Library* l = Used("portalview");
  auto fill = l ? Entry<void (*)(int32_t, const int32_t*)>(l->module, "IPortalDoc_BubbleInitial") : nullptr;
  auto size = l ? Entry<void (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*)>(l->module, "IPortalDoc_BubbleGetSize")
                : nullptr;
  auto locate = l ? Entry<void (*)(int32_t, int32_t, int32_t)>(l->module, "IPortalDoc_BubbleLocate") : nullptr;
  auto show = l ? Entry<void (*)(int32_t, ui::Timer*)>(l->module, "IPortalDoc_BubbleShow") : nullptr;
  auto shadow = Skin<void (*)(int32_t, int32_t, int32_t, int32_t)>("ISkinEngine_MenuShadowShow");
  // The shadow export comes from the skin library, so a missing one also ends here under the same
  // message.
  if (!fill || !size || !locate || !show || !shadow) {
    Say("cannot do \"bubble portal\": portalview is not in use");
    return false;
  }
  fill(index, anchor);
  // The size stays at -1 unless the library writes it, and a width below 0 is taken as no bubble
  // for that index, which is reported but still counts as done.
  int32_t left = 0, top = 0, width = -1, height = -1;
  size(index, &left, &top, &width, &height);
  if (width < 0) {
    Say("bubble portal " + w[2] + " has no bubble");
    return true;
  }
  // Inside the work area at every edge, the asked point moved as little as
  // it takes.
  const plat::Rect work = plat::GetWorkArea();
  // With a work area from 0 to 1920 and a width of 300, an asked x of 1800 becomes min(1800, 1620)
  // = 1620. The outer max wins when the bubble is larger than the area, so its left and top edges
  // stay inside.
  x = std::max<int32_t>(work.left, std::min<int32_t>(x, work.right - width));
  y = std::max<int32_t>(work.top, std::min<int32_t>(y, work.bottom - height));
  // The menu shadow is drawn around where the bubble goes, then shown
  // with it.
  shadow(x - 4, y - 4, width + 8, height + 8);
  locate(index, x, y);
  show(index, &hostBubbleTimer);
  Say("bubble portal " + w[2] + " shown at " + std::to_string(x) + "," + std::to_string(y) + ", " +
      std::to_string(width) + "x" + std::to_string(height));
  return true;
}

// mouse X Y [left|right] [down|up]: a button without down or up clicks.
bool Players::State::Mouse(const std::vector<std::string>& w) {
  using plat::gui::PointerAction;
  int32_t x = 0, y = 0;
  const bool button = w.size() >= 4, right = button && w[3] == "right";
  const bool ok = w.size() >= 3 && w.size() <= 5 && Int(w[1], -100000, 100000, x) && Int(w[2], -100000, 100000, y) &&
                  (!button || w[3] == "left" || right) && (w.size() < 5 || w[4] == "down" || w[4] == "up");
  if (!ok) {
    Say("cannot do \"mouse\": it takes X Y [left|right] [down|up]");
    return false;
  }
  plat::gui::HeadlessDisplay* desk = plat::gui::Headless();
  if (!desk) {
    Say("cannot do \"mouse\": only on the headless desktop");
    return false;
  }
  std::vector<PointerAction> actions;
  if (!button) actions = {PointerAction::Move};
  const PointerAction down = right ? PointerAction::RightDown : PointerAction::LeftDown;
  const PointerAction up = right ? PointerAction::RightUp : PointerAction::LeftUp;
  // "mouse 10 20 right" has four words and queues both down and up; a fifth word keeps one of
  // them, so a drag can be built from several lines.
  if (button && (w.size() == 4 || w[4] == "down")) actions.push_back(down);
  if (button && (w.size() == 4 || w[4] == "up")) actions.push_back(up);
  for (PointerAction a : actions) {
    // Messages are handled after each action, so the press is dealt with before the release is
    // sent.
    desk->InjectMouse(a, {x, y});
    plat::ProcessMessages();
  }
  std::string what = button ? " " + w[3] + (w.size() == 5 ? " " + w[4] : std::string(" click")) : std::string();
  Say("mouse at " + w[1] + "," + w[2] + what);
  return true;
}

// Pumps messages until a pass handles none, at most 20 times, so a window that keeps repainting
// cannot hold the command up forever.
bool Players::State::Screenshot(const std::vector<std::string>& w) {
  if (w.size() != 2) {
    Say("cannot do \"screenshot\": it takes FILE");
    return false;
  }
  plat::gui::HeadlessDisplay* desk = plat::gui::Headless();
  if (!desk) {
    Say("cannot do \"screenshot\": only of the headless desktop");
    return false;
  }
  // What waits to be painted is painted first.
  for (int i = 0; i < 20 && plat::ProcessMessages() > 0; ++i) {
  }
  plat::Bitmap shot = desk->Screenshot();
  if (!plat::WritePng(shot, w[1])) {
    Say("cannot do \"screenshot\": " + w[1] + " cannot be written");
    return false;
  }
  Say("screenshot " + w[1] + " " + std::to_string(shot.Width()) + "x" + std::to_string(shot.Height()));
  return true;
}

// The callback captures this, so the object must not change its address. The timer begins disabled
// and turns itself off on firing, so one start gives one hide.
Players::Players(plat::ModuleHandle core) : m(std::make_unique<State>()) {
  m->core = core;
  m->hostBubbleTimer.SetEnabled(false);
  m->hostBubbleTimer.SetInterval(kHideTimerMs);
  m->hostBubbleTimer.SetOnTimer([this](ui::Timer& t) {
    t.SetEnabled(false);
    m->HideAll();
    Say("bubbles hidden by the host timer");
  });
}

Players::~Players() { SignedOut(); }

void Players::SignedIn() { m->Load(); }

void Players::SignedOut() { m->Unload(); }

bool Players::Command(const std::string& line) {
  std::vector<std::string> w = Words(line);
  if (w.empty()) return false;
  // The comma drops the handler's own result: a malformed mouse line has been answered with Say
  // and still counts as taken.
  if (w[0] == "mouse") return m->Mouse(w), true;
  if (w[0] == "screenshot") return m->Screenshot(w), true;
  if (w[0] != "bubble") return false;
  if (w.size() >= 2 && w[1] == "card") return m->Card(w), true;
  if (w.size() >= 2 && w[1] == "portal") return m->Portal(w), true;
  if (w.size() == 2 && w[1] == "hide") {
    m->HideAll();
    Say("bubbles hidden");
    return true;
  }
  Say("cannot do \"bubble\": it takes card, portal or hide");
  return true;
}

bool Players::OnWindowMessage(const plat::WindowMessage& msg) {
  // Sign-in and sign-out are acted on but not claimed: the answer stays false, so the caller can
  // tell them from the anchor click, which gives true.
  if (msg.message == kMsgSignedIn) SignedIn();
  if (msg.message == kMsgSignedOut) SignedOut();
  if (msg.message != kMsgBubbleAnchorRButtonUp) return false;
  Say("2437 from a bubble: a right click on its anchor");
  return true;
}

}  // namespace zvhost
