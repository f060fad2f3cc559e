// zvhost as the players' host: after a sign-in at the service it loads the
// skin library and the player libraries it finds in its program folder
// (the others are told and left unused), shows the presence card with its
// shadow and a portal bubble over the menu shadow, hides them by its timer
// when they hand the pointer back, and writes the headless desktop. Driven
// through its standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/paint/picture.h"
#include "tests/support/hosts.h"

namespace {

using zvtest::kWaitMs;

class PlayersHost : public zvtest::HostsTest {
 protected:
  // Alice's install with the skin library and three of the four players
  // beside the core (no media player), the picture folders beside the
  // program folder.
  void StartAlice(Host& alice) {
    StartService();
    alice.program = MakeInstall("alice", m_servicePort);
    for (const char* lib : {"libskinkit.so", "libshortcutview.so", "libportalview.so", "libpresenceview.so"})
      ASSERT_TRUE(plat::CopyFile(zvtest::BinDir() + lib, alice.program + lib)) << lib;
    zvtest::CopyPictureFoldersTo(alice.program + "../");
    alice.args = {"--companions", "none"};
    Launch(alice);
  }
  static plat::Bitmap Shot(Host& h, const std::string& name) {
    const std::string file = zvtest::PicturePath(name);
    Run(h, "screenshot " + file, "screenshot " + file);
    plat::Bitmap b{0, 0};
    EXPECT_TRUE(plat::LoadPngFile(file, b)) << file;
    return b;
  }
};

TEST_F(PlayersHost, AfterASignInTheCardAndAPortalBubbleShowAndTheHostTimerHidesThem) {
  Host alice(zvtest::kAlice);
  StartAlice(alice);
  Run(alice, "bubble card own 0 100,100,200,120 200 100", "cannot do \"bubble card\": presenceview is not in use");
  ASSERT_TRUE(alice.child.Send("note own 今天心情不错"));
  Run(alice, "minipage 0 0 layout 1001 mode 0 第一条消息", "own mini page 0 item 0 layout 1001 mode 0");
  SignIn(alice);
  EXPECT_NE(alice.child.Output().find("players ready: shortcutview, portalview, presenceview\n"), std::string::npos)
      << alice.child.Output();
  // The library not in the folder: one line.
  EXPECT_NE(alice.child.Output().find("mediaview not used: "), std::string::npos) << alice.child.Output();

  Run(alice, "bubble card own 0 100,100,200,120 200 100", "bubble card own tab 0 filled 1, shown at 200,100");
  plat::Bitmap shown = Shot(alice, "zvhost-card.png");
  ASSERT_GT(shown.Width(), 480);
  EXPECT_EQ(shown.Pixel(200 + 270, 100 + 3) & 0xFFFFFF, 0xFEF8EFu);  // the title strip
  EXPECT_NE(shown.Pixel(200 + 290, 100 + 100) & 0xFFFFFF, shown.Pixel(1000, 700) & 0xFFFFFF);  // the shadow
  // Left alone, the card hands over to the host's timer, which hides it.
  ASSERT_FALSE(alice.child.WaitFor("bubbles hidden by the host timer", kWaitMs).empty()) << alice.child.Output();
  plat::Bitmap hidden = Shot(alice, "zvhost-card-hidden.png");
  EXPECT_NE(hidden.Pixel(200 + 270, 100 + 3) & 0xFFFFFF, 0xFEF8EFu);

  // A pointer that comes onto the card keeps it; leaving it lets the timer
  // hide it.
  ASSERT_TRUE(alice.child.Send("bubble card own 1 100,100,200,120 200 100\nmouse 300 150"));
  ASSERT_FALSE(alice.child.WaitFor("mouse at 300,150", kWaitMs).empty());
  const size_t before = alice.child.Output().size();
  Run(alice, "mouse 900 700", "mouse at 900,700");
  ASSERT_FALSE(alice.child.WaitFor("bubbles hidden by the host timer", kWaitMs).empty()) << alice.child.Output();
  EXPECT_GT(alice.child.Output().rfind("bubbles hidden by the host timer"), before);

  // A group-buy portal's bubble over the menu shadow; a move away from it
  // and its anchor lets the timer hide it.
  Run(alice, "ptres 3 3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d www.nuomi.com owner3 http://d/", "portal 3d3d");
  Run(alice, "bubble portal 0 100,100,200,120 300 150", "bubble portal 0 shown at 300,150, 300x100");
  plat::Bitmap portal = Shot(alice, "zvhost-portal.png");
  EXPECT_EQ(portal.Pixel(300 + 5, 150) & 0xFFFFFF, 0x5F5519u);  // the bubble's outer frame
  EXPECT_NE(portal.Pixel(300 - 2, 150 + 50) & 0xFFFFFF, portal.Pixel(1000, 700) & 0xFFFFFF);  // the menu shadow
  const size_t portalShown = alice.child.Output().size();
  Run(alice, "mouse 900 700", "mouse at 900,700");
  ASSERT_FALSE(alice.child.WaitFor("bubbles hidden by the host timer", kWaitMs).empty()) << alice.child.Output();
  EXPECT_GT(alice.child.Output().rfind("bubbles hidden by the host timer"), portalShown);
  Run(alice, "bubble portal 5 0,0,10,10 10 10", "bubble portal 5 has no bubble");
  // Asked for past the work area's right and bottom edges (1280 x 770), it
  // is moved in.
  Run(alice, "bubble portal 0 100,100,200,120 1210 740", "bubble portal 0 shown at 980,670, 300x100");

  // A contact's card.
  Run(alice, "contact 1:10002 40000 0 0", "contact 1:10002");
  Run(alice, "bubble card 1:10002 2 0,0,0,0 600 300", "bubble card 1:10002 tab 2 filled 1, shown at 600,300");
  plat::Bitmap contactCard = Shot(alice, "zvhost-contact-card.png");
  EXPECT_EQ(contactCard.Pixel(600 + 270, 300 + 3) & 0xFFFFFF, 0xFEF8EFu);
  // The contact's page has no items: it shows the page's skin picture, not a
  // plain field (title 23, brief strip 40, tab bar 20, page 140 high).
  std::set<uint32_t> pageColours;
  for (int y = 300 + 83; y < 300 + 223; y += 7)
    for (int x = 600; x < 600 + 276; x += 7) pageColours.insert(contactCard.Pixel(x, y) & 0xFFFFFF);
  EXPECT_GT(pageColours.size(), 20u);
  Run(alice, "bubble card 1:99999 0 0,0,0,0 10 10", "99999 is neither \"own\" nor a contact");
  Run(alice, "bubble card own 7 0,0,0,0 10 10", "it takes own|CLASS:NUMBER TAB (0-5)");
  Run(alice, "mouse 1 2 middle", "it takes X Y [left|right] [down|up]");
  Run(alice, "bubble hide", "bubbles hidden");
  // After the sign-out the players are gone.
  Run(alice, "signout", "signed out");
  Run(alice, "bubble card own 0 0,0,0,0 10 10", "presenceview is not in use");
  Quit(alice);
}

}  // namespace
