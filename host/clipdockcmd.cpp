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

bool ClipDockCommand(const std::string& line) {
  if (line != "clipdock") return false;
  static plat::ModuleHandle dock = nullptr;  // kept until the host ends
  if (dock == nullptr) dock = plat::LoadModule(plat::ProgramFolder() + "clipdock.dll");
  if (dock == nullptr) {
    std::printf("zvhost: cannot load the clip dock: %s\n", plat::LastModuleError().c_str());
    std::fflush(stdout);
    return true;
  }
  auto init = reinterpret_cast<int32_t(ZV_STDCALL*)(WebDigestDockCallback)>(plat::FindEntry(dock, "InitWebDigestDock"));
  const int32_t result = init != nullptr ? init(OnClip) : 0;
  std::printf("zvhost: clip dock %s (InitWebDigestDock gave %d)\n", result == 1 ? "registered" : "not registered",
              result);
  std::fflush(stdout);
  return true;
}

}  // namespace zvhost
