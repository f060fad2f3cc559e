// The chat editor's message view (two rows in mixed fonts, two addresses,
// three emoticons) shown through the X11 module under Xvfb with a
// compositing manager and on the headless desktop: the screen pictures must
// be equal pixel for pixel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "platform/paint/textengine.h"
#include "socialhall/richeditor_fixture.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;

void Settle() {
  for (int i = 0; i < 10; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

using EditorOnX = X11Parity;

TEST_F(EditorOnX, AMessageViewLooksAsHeadless) {
  TextEngine::SetFontFolder(zvtest::BinDir() + "fonts/");
  zvtest::TempInstall install;
  editortest::WriteEmoticons(install.install());
  // Emoticons stay on their first frame in both pictures.
  ManualClock clock;
  ScopedClock frozen(clock);
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  const std::string mine = zvtest::PicturePath("x11-richeditor-headless.png");
  {
    editortest::MessageView m;
    editortest::BuildMessageView(m);
    ASSERT_EQ(m.view.m_Emoticons.size(), 3u);
    Settle();
    ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  }

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  const std::string shot = zvtest::PicturePath("x11-richeditor-root.png");
  {
    editortest::MessageView m;
    editortest::BuildMessageView(m);
    Settle();
    ASSERT_TRUE(WaitMapped());
    Settle();
    EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("x11-richeditor-diff.png")));
  }
}

}  // namespace
