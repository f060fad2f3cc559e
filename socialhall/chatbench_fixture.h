// What the chat window's benchmarks share: the headless desktop with the
// rich edit class and the built skin, made once, and a received row.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "common/fixedtext.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/richedit/richedit.h"
#include "skinkit/skinkit.h"
#include "socialhall/hall.h"
#include "tests/support/benchratio.h"

namespace chatbench {

inline void Desktop() {
  static bool made = false;
  if (made) return;
  made = true;
  plat::gui::InstallDisplay(std::make_unique<plat::gui::HeadlessDisplay>());
  plat::RegisterRichEditClass();
  const std::string skin = zvbench::BuiltBinDir() + "../GlobalSkin/" + hall::kSkinFileNames[16];
  ISkinEngine_InitialMain(skin.c_str());
}

inline TZvChatMsgChunk Row(int i) {
  TZvChatMsgChunk c;
  std::memset(&c, 0, sizeof c);
  zv::PutText(c.szText, "第 " + std::to_string(i) + " 行: the quick brown fox jumps over the lazy dog");
  zv::PutText(c.szSenderName, "bob");
  c.tmSend = 1765872000 + i;
  c.nFontIndex = 8;
  c.nFontSize = 9;
  return c;
}

}  // namespace chatbench
