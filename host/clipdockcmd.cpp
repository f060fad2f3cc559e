/*
 * Prints web clips as lines of the host's output and holds the library that delivers them.
 * StartClipDock loads the library and hands OnClip to its InitWebDigestDock; OnClip then passes
 * each GBK text through Shown. g_dock and g_registered last between calls, so a repeated start
 * only tells the stored result until StopClipDock resets both.
 */
#include "host/clipdockcmd.h"

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/module.h"
#include "webclip/clipdock/clipdock.h"

namespace zvhost {

namespace {

constexpr size_t kBodyShown = 80;

// The cut counts GBK bytes and comes before the conversion, so the result can be longer: 80 bytes
// hold 40 two-byte Chinese characters, which take 120 bytes in UTF-8. A negative length gives an
// empty text.
std::string Shown(const char* gbk, int32_t length, size_t cut) {
  std::string_view text(gbk, length < 0 ? 0 : static_cast<size_t>(length));
  text = text.substr(0, plat::GbkCutLength(text, cut));
  std::string out;
  for (char c : plat::GbkToUtf8(text)) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r' || c == '\t')
      out += ' ';
    else
      out += c;
  }
  return out;
}

void ZV_STDCALL OnClip(int32_t kind, const char* url, int32_t urlLength, const char* title, int32_t titleLength,
                       const char* body, int32_t bodyLength) {
  std::printf("zvhost: clip %d %d %d %d url \"%s\" title \"%s\" body \"%s\"\n", kind, urlLength, titleLength,
              bodyLength, Shown(url, urlLength, 512).c_str(), Shown(title, titleLength, 512).c_str(),
              Shown(body, bodyLength, kBodyShown).c_str());
  std::fflush(stdout);
}

}  // namespace

// Kept from the load until the host ends: the dock registers its receiver
// once, and every later InitWebDigestDock would only give 0.
static plat::ModuleHandle g_dock = nullptr;
static int32_t g_registered = -1;  // InitWebDigestDock's result, -1 before the call

void StartClipDock(bool quietWhenAbsent) {
  const std::string path = plat::ProgramFolder() + "clipdock.dll";
  if (g_dock == nullptr) {
    if (quietWhenAbsent && !plat::FileExists(plat::ProgramFolder() + plat::ModuleFileName("clipdock.dll"))) return;
    g_dock = plat::LoadModule(path);
  }
  if (g_dock == nullptr) {
    std::printf("zvhost: cannot load the clip dock: %s\n", plat::LastModuleError().c_str());
    std::fflush(stdout);
    return;
  }
  if (g_registered < 0) {
    auto init =
        reinterpret_cast<int32_t(ZV_STDCALL*)(WebDigestDockCallback)>(plat::FindEntry(g_dock, "InitWebDigestDock"));
    // A missing entry counts as 0, which is not negative, so it is not looked up again until the
    // library is unloaded.
    g_registered = init != nullptr ? init(OnClip) : 0;
  }
  std::printf("zvhost: clip dock %s (InitWebDigestDock gave %d)\n", g_registered == 1 ? "registered" : "not registered",
              g_registered);
  std::fflush(stdout);
}

void StopClipDock() {
  if (g_dock == nullptr) return;
  plat::FreeModule(g_dock);  // its receiver is unregistered as it goes
  g_dock = nullptr;
  // Back to -1, or a library loaded again would not be given OnClip.
  g_registered = -1;
  std::printf("zvhost: clip dock unloaded\n");
  std::fflush(stdout);
}

bool ClipDockCommand(const std::string& line) {
  if (line != "clipdock") return false;
  StartClipDock(false);
  return true;
}

}  // namespace zvhost
