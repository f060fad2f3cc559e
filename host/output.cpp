/*
 * Prints zvhost's lines and message boxes in one encoding, GBK as it comes or UTF-8. InitOutput
 * picks the encoding and installs the box sink, so it has to run first; until then ForOutput
 * passes GBK through unchanged. Box text goes through ForOutput to standard error, and
 * OneBoxOfEach counts scopes under g_shownLock so that the sink can drop repeats.
 */
#include "host/output.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/log.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"

namespace zvhost {

namespace {

bool g_utf8 = false;

std::mutex g_shownLock;
int g_oneBoxScopes = 0;               // under g_shownLock
std::vector<std::string> g_shown;     // the boxes shown in the scope

// The headless box, in the encoding of the rest of the output.
class BoxToStandardError : public plat::MessageBoxSink {
 public:
  int Show(const std::string& text, const std::string& caption, unsigned style) override {
    {
      std::lock_guard<std::mutex> l(g_shownLock);
      std::string box = caption + '\n' + text;
      if (g_oneBoxScopes > 0) {
        // A repeat still answers its caller, with the same default the printed box gives.
        if (std::find(g_shown.begin(), g_shown.end(), box) != g_shown.end()) return plat::DefaultAnswer(style);
        g_shown.push_back(box);
      }
    }
    std::fprintf(stderr, "[%s] %s\n", ForOutput(caption).c_str(), ForOutput(text).c_str());
    return plat::DefaultAnswer(style);
  }
};

}  // namespace

void InitOutput() {
  // Static, since the sink is registered by its address and used after this returns.
  static BoxToStandardError box;
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  g_utf8 = ::isatty(1) && codeset && std::strcmp(codeset, "UTF-8") == 0;
  plat::SetMessageBoxSink(&box);
}

std::string ForOutput(const std::string& gbk) { return g_utf8 ? plat::GbkToUtf8(gbk) : gbk; }

void Say(const std::string& gbkLine) {
  std::string line = "zvhost: " + ForOutput(gbkLine) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

OneBoxOfEach::OneBoxOfEach() {
  std::lock_guard<std::mutex> l(g_shownLock);
  ++g_oneBoxScopes;
}

OneBoxOfEach::~OneBoxOfEach() {
  std::lock_guard<std::mutex> l(g_shownLock);
  // Scopes may nest: only the end of the outermost one forgets the boxes.
  if (--g_oneBoxScopes == 0) g_shown.clear();
}

std::string AccountText(uint16_t cls, uint64_t zvid) { return std::to_string(cls) + ":" + std::to_string(zvid); }

std::string LogSaysWhy() {
  const std::string log = zv::LogPath();
  if (plat::FileExists(log)) return "(the log says why)";
  return "(the log " + plat::NativePath(log) + " could not be written, so it holds nothing)";
}

}  // namespace zvhost
