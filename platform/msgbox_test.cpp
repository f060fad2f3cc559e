/*
 * Checks the default button for each listed style, and that nested recorders capture their own
 * boxes and hand over correctly.
 */
#include "platform/msgbox.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, DefaultAnswerFollowsStyleAndDefaultButton) {
  struct Case {
    unsigned style;
    int answer;
  } cases[] = {
      {plat::kMbOk | plat::kMbIconStop, plat::kIdOk},
      {plat::kMbOkCancel, plat::kIdOk},
      {plat::kMbOkCancel | plat::kMbDefButton2, plat::kIdCancel},
      {plat::kMbYesNo, plat::kIdYes},
      {plat::kMbYesNo | plat::kMbDefButton2, plat::kIdNo},
      {plat::kMbYesNoCancel | plat::kMbDefButton3, plat::kIdCancel},
      {plat::kMbRetryCancel, plat::kIdRetry},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::DefaultAnswer(c.style), c.answer) << c.style;
}

TEST(MessageBox, RecorderCapturesTextCaptionAndStyle) {
  plat::MessageBoxRecorder rec;
  // Style 16 has button set 0 in its low bits, so the recorder without a fixed answer returns OK.
  EXPECT_EQ(plat::MessageBox("系统环境初始化失败...", "错误", 16), plat::kIdOk);
  {
    plat::MessageBoxRecorder inner(plat::kIdNo);
    EXPECT_EQ(plat::MessageBox("q", "提示", plat::kMbYesNo), plat::kIdNo);
    EXPECT_EQ(inner.boxes.size(), 1u);
  }
  // The second box went to the inner recorder, so the outer one still holds just the first.
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "系统环境初始化失败...");
  EXPECT_EQ(rec.boxes[0].caption, "错误");
  // Holds only when the literals are compiled as GBK, two bytes a character; UTF-8 would take
  // three.
  EXPECT_EQ(rec.boxes[0].caption, std::string("\xB4\xED\xCE\xF3")) << "texts are GBK bytes";
  EXPECT_EQ(rec.boxes[0].style, 16u);
}

}  // namespace
