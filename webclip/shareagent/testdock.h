// For the plug-ins' tests: the dock's receiver in the test's own process,
// keeping every clip it is given, and the check of the box that tells the
// user the host is not running.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/window.h"
#include "webclip/shareagent/clipsend.h"

namespace shareagent {

struct ClipSeen {
  int32_t kind;
  std::vector<std::u16string> texts;
  std::string payload;
};

class TestDock : public CShareAgentListener {
 public:
  TestDock() : agent(kClipAgentName, kClipReceiverName, this) {}
  bool Registered() const { return agent.RegisterResult() == 0; }
  // The record stays while its window goes, as when the host dies.
  void LoseWindow() { plat::DestroyWindow(agent.Window()); }

  int32_t OnMessage(ShareAgentMsg& m, uint32_t, ShareAgentMsg*) override {
    ClipSeen c{m.kind, {}, m.payload};
    std::u16string t;
    while (m.ReadText(t)) c.texts.push_back(t);
    clips.push_back(c);
    return 0;
  }

  std::vector<ClipSeen> clips;
  CShareAgent agent;
};

inline void ExpectNoHostBoxes(const plat::MessageBoxRecorder& recorder, size_t count) {
  ASSERT_EQ(recorder.boxes.size(), count);
  for (const auto& box : recorder.boxes) {
    EXPECT_EQ(box.text, "请您先启动MV，然后收藏 ！");
    EXPECT_EQ(box.caption, "重要提示");
    EXPECT_EQ(box.style, plat::kMbOk | plat::kMbIconExclamation);
  }
}

}  // namespace shareagent
