/*
 * Receives clips from the share agent and hands them to one C callback as GBK text.
 * InitWebDigestDock prepares the patterns, the listener and the agent in that order; afterwards
 * each message runs through OnMessage, which converts its texts and makes two callbacks. The
 * listener and agent are globals that live until the library unloads.
 */
#include "webclip/clipdock/dock.h"

#include <exception>
#include <vector>

#include "common/settings.h"
#include "platform/gbk.h"
#include "webclip/clipdock/digest.h"
#include "webclip/clipdock/markup.h"

namespace clipdock {

std::string WideToAnsi(const std::u16string& text) {
  if (text.empty()) return {};
  return plat::Utf16ToGbk(text);
}

namespace {

// The pointers are good only during the callback, since the strings behind them are locals or
// temporaries of OnMessage. Lengths are bytes without the final zero.
void Call(WebDigestDockCallback cb, int32_t kind, const std::string& url, const std::string& title,
          const std::string& body) {
  cb(kind, url.c_str(), static_cast<int32_t>(url.size()), title.c_str(), static_cast<int32_t>(title.size()),
     body.c_str(), static_cast<int32_t>(body.size()));
}

}  // namespace

int32_t CDockListener::OnMessage(shareagent::ShareAgentMsg& message, uint32_t, shareagent::ShareAgentMsg*) {
  if (message.kind != 1 && message.kind != 3) return 0;
  const int count = message.kind == 1 ? 3 : 4;
  std::vector<std::string> texts(4);
  for (int i = 0; i < count; ++i) {
    std::u16string wide;
    if (message.ReadText(wide)) texts[i] = WideToAnsi(wide);
  }
  if (callback == nullptr) return 0;
  if (message.kind == 1) {
    // An empty digest is still reported, so the receiver can count on a 2 before each page's 1.
    Call(callback, 2, texts[0], texts[1], MakePageDigest(texts[2], digestMaxBytes));
    Call(callback, 1, texts[0], texts[1], texts[2]);
  } else {
    Call(callback, 3, texts[0], texts[1], texts[2]);
    Call(callback, 1, texts[0], texts[1], texts[3]);
  }
  return 0;
}

namespace {

// Defined before g_unload and so outlives the agent, which holds its address.
CDockListener g_listener;
shareagent::CShareAgent* g_agent = nullptr;

// Unloading the library takes the receiver record away.
struct Unload {
  ~Unload() {
    delete g_agent;
    g_agent = nullptr;
  }
} g_unload;

}  // namespace

}  // namespace clipdock

ZV_EXPORT int32_t ZV_STDCALL InitWebDigestDock(WebDigestDockCallback callback) {
  using namespace clipdock;
  try {
    if (g_agent != nullptr) return 0;
    CompileDigestPatterns();
    // Set before the agent exists, because a message may reach the listener from then on.
    g_listener.callback = callback;
    g_listener.digestMaxBytes = zv::SettingU32("clip_digest_max_bytes", kDefaultDigestMaxBytes);
    g_agent = new shareagent::CShareAgent(u"MV_SNIPVANE_OBJ", "MV_SNIPVANE_RECVER", &g_listener);
    return g_agent->RegisterResult() == 0 ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}
