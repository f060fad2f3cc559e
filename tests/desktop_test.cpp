// The whole desktop: alice and bob, each a host with every companion (the
// built hall, the HTTP tasks, the watchdog), the players and the clip dock,
// in an install and a kernel-object namespace of its own, signed in at the
// service stand-in with its HTTP side. One run of both shares the cases: a
// chat each way through the chat windows, the windows' data, the card and
// portal pictures, a download, a clip, a companion killed and started again,
// and an end that leaves no process and no marker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/gui/headless.h"
#include "platform/paint/picture.h"
#include "tests/support/hosts.h"
#include "tests/support/processwaits.h"
#include "webclip/npgrabber/fakebrowser.h"

namespace zvtest {
namespace {

// Each host must report a handshake from every one of these before the cases start, and the end
// case collects their pids by the same names.
const char* const kCompanions[] = {"socialhall", "httptasks", "sentinel"};
// Looked for in each host's program folder after it has quit; one left behind fails the end case.
const char* const kMarkers[] = {"sns-out-there.txt", "doruvezoroz-out-there.txt", "alien-out-there.txt"};

// Pixels of the picture in the rectangle unlike the colour.
int Unlike(const plat::Bitmap& b, int left, int top, int right, int bottom, uint32_t colour) {
  // Right and bottom are exclusive and clipped to the picture, while left and top are used as
  // given and must not be negative. The mask drops the top byte, so only the colour's 24 bits are
  // compared.
  int n = 0;
  for (int y = top; y < bottom && y < b.Height(); ++y)
    for (int x = left; x < right && x < b.Width(); ++x) n += (b.Pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF);
  return n;
}

// Builds an install for each host, starts it in its own namespace and reads back the pictures it
// writes. Host state lives in the test's Host objects; the fixture keeps only what spans calls,
// the namespace names and the picture counts.
class DesktopTest : public HostsTest {
 protected:
  // The hosts are locals of the test body and so are destroyed before this runs. A test that stops
  // at a failed ASSERT comes through here too.
  ~DesktopTest() override {
    for (const std::string& name : m_namespaces) KobjNamespace(name).Remove();
  }

  // Everything a host loads or starts beside the core, the build's fonts and
  // pictures, keep-alives every 300 ms; pictures go to desktop/.
  std::string MakeDesktopInstall(const std::string& name) {
    // The service's port goes in here as it stands now, which is why the test starts the service
    // before any desktop. Checks in this method are EXPECTs because ASSERT cannot be used in a
    // function that returns a value.
    std::string program = MakeInstall(name, m_servicePort);
    for (const char* f : {"zvhost", "httptasks", "sentinel", "socialhall", "libhttpagent.so", "libclipdock.so",
                          "libskinkit.so", "libshortcutview.so", "libportalview.so", "libmediaview.so",
                          "libpresenceview.so"})
      EXPECT_TRUE(plat::CopyFile(BinDir() + f, program + f)) << f;
    // Only the programs that are executed need the mode; the libraries are loaded.
    for (const char* f : {"zvhost", "httptasks", "sentinel", "socialhall"})
      EXPECT_EQ(::chmod((program + f).c_str(), 0755), 0) << f;
    CopyPictureFoldersTo(m_install.install() + name + "/");
    EXPECT_TRUE(plat::CreateFolder(m_install.install() + name + "/desktop"));
    // Appended to the settings already there, since WriteFile gets the whole text. The added key
    // is a line of its own only if that text ends with a newline.
    std::string settings;
    plat::ReadFile(program + "zvsettings.ini", settings);
    EXPECT_TRUE(plat::WriteFile(program + "zvsettings.ini", settings + "companion_keepalive_ms=300\n"));
    return program;
  }
  // The desktop folder lies beside the program folder, not in it, which is where
  // MakeDesktopInstall created it.
  std::string Pictures(const Host& h) const { return plat::ParentFolder(h.program) + "desktop/"; }

  // Started in a namespace of its own; the three handshakes came.
  void StartDesktop(Host& h) {
    // The nickname names the install folder, so two hosts in one test need different nicknames.
    h.program = MakeDesktopInstall(h.account.nickname);
    // For example t4711-alice for a test process 4711: the pid keeps test runs at the same time
    // apart, the nickname keeps the two hosts apart. The name is stored before the launch so that
    // it is removed even if a handshake never comes.
    m_namespaces.push_back("t" + std::to_string(::getpid()) + "-" + h.account.nickname);
    h.kobjNs = m_namespaces.back();
    ::setenv("ZV_PICTURES", Pictures(h).c_str(), 1);
    // A child takes its environment when it starts, so the variable is needed only around this
    // call, and the next host gets its own folder.
    Launch(h);
    ::unsetenv("ZV_PICTURES");
    // A failed ASSERT leaves only this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    for (const char* c : kCompanions)
      ASSERT_TRUE(Times(h.child, std::string("zvhost: ") + c + " handshake (pid ", 1)) << c << "\n" << h.child.Output();
  }

  // The hall's desktop, written on SIGUSR1 at its loop's next turn.
  plat::Bitmap HallShot(Host& h, const std::string& name) {
    // Mirrors the number in the hall's file names: the first shot of a host is socialhall-1.png,
    // the next socialhall-2.png. A shot asked for without this method would put the count out of
    // step.
    const int n = ++m_shots[h.account.nickname];
    Run(h, "desk socialhall shot", "zvhost: desk socialhall shot asked (pid ");
    plat::Bitmap shot(0, 0);
    const std::string path = Pictures(h) + "socialhall-" + std::to_string(n) + ".png";
    // The answer says only that the shot was asked for, so the file may be absent or half written.
    // Loading is tried every 50 ms until it succeeds or kWaitMs of sleeping is used up.
    for (int waited = 0; waited < kWaitMs && !plat::LoadPngFile(path, shot); waited += 50) plat::SleepMs(50);
    EXPECT_FALSE(shot.Empty()) << path << "\n" << h.child.Output();
    // The picture is already in memory, so the checks do not depend on this rename.
    std::rename(path.c_str(), PicturePath(name).c_str());  // kept for a look
    return shot;
  }
  // The host's own desktop (the players'), kept for a look.
  plat::Bitmap HostShot(Host& h, const std::string& name) {
    // Loaded once without polling, unlike HallShot: this relies on the file being complete when
    // the host answers.
    const std::string path = PicturePath(name);
    Run(h, "screenshot " + path, "screenshot " + path);
    plat::Bitmap shot(0, 0);
    EXPECT_TRUE(plat::LoadPngFile(path, shot)) << path;
    return shot;
  }

  // The companion's pid, as last started.
  static pid_t Started(Host& h, const std::string& companion) {
    // Whichever line stands later in the output tells the current pid. After "started socialhall
    // (pid 50)" and then "socialhall found dead (pid 50): started again (pid 61)" the second is
    // later and the result is 61. With no restart logged, the first start counts.
    const std::string again = "zvhost: " + companion + " found dead (pid ";
    size_t found = h.child.Output().rfind(again), started = h.child.Output().rfind("zvhost: started " + companion);
    if (found != std::string::npos && (started == std::string::npos || found > started))
      return pid_t(NumberAfter(h.child, "): started again (pid "));
    return pid_t(NumberAfter(h.child, "zvhost: started " + companion + " (pid "));
  }

  // Names given out by StartDesktop, kept for the destructor.
  std::vector<std::string> m_namespaces;
  // Hall shots asked for so far, by nickname; a new nickname starts at 0.
  std::map<std::string, int> m_shots;
};

TEST_F(DesktopTest, TwoHostsChatThroughTheirWindowsShowPicturesDownloadClipAndEndClean) {
  const std::string files = m_install.install() + "files/";
  ASSERT_TRUE(plat::CreateFolder(files));
  std::string film;
  // Numbers that differ from line to line, so a lost, repeated or swapped block would show in the
  // comparison. The loop ends at 300004 bytes after 31404 lines; the largest product is about 249
  // million and fits an int.
  for (int i = 0; film.size() < 300000; ++i) film += std::to_string(i * 7919) + "\n";
  ASSERT_TRUE(plat::WriteFile(files + "film.bin", film));
  // Must come before the desktops, whose settings take the service's port.
  StartService(true, files);
  Host alice(kAlice), bob(kBob);
  ASSERT_NO_FATAL_FAILURE(StartDesktop(alice));
  ASSERT_NO_FATAL_FAILURE(StartDesktop(bob));
  for (Host* h : {&alice, &bob}) {
    ASSERT_NO_FATAL_FAILURE(SignIn(*h));
    ASSERT_TRUE(Times(h->child, "players ready: shortcutview, portalview, mediaview, presenceview", 1))
        << h->child.Output();
  }
  // Done from both sides, so that each host has the other as a contact before presence is
  // announced.
  ASSERT_NO_FATAL_FAILURE(Befriend(alice, bob, 4, 1));
  ASSERT_NO_FATAL_FAILURE(Befriend(bob, alice, 4, 1));
  for (Host* h : {&alice, &bob}) {
    const std::string who = h->account.nickname;
    // Four commands in one write, a line each. Note and mini pages are set before the
    // announcements below, because bob's chat window is later checked for alice's.
    ASSERT_TRUE(h->child.Send("presence open\nnote own " + who + " 的说明\nminipage 0 1 " + who + " 的第一页\nminipage 0 2 " +
                             who + " 的第二页"));
  }
  // alice is 1:10001 and bob 1:10002, so each announces to the other's number.
  Run(alice, "announce 1:10002", "announce");
  Run(bob, "announce 1:10001", "announce");
  // Both kinds must have arrived on both sides before the chat opens a window that shows them.
  for (const char* kind : {"1", "2"}) {
    ASSERT_TRUE(Times(alice.child, std::string("2281 presence kind ") + kind + " from 1:10002", 1)) << alice.child.Output();
    ASSERT_TRUE(Times(bob.child, std::string("2281 presence kind ") + kind + " from 1:10001", 1)) << bob.child.Output();
  }

  {
    SCOPED_TRACE("a chat each way through the windows");
    const std::string hello = "hello bob, 周末有空吗", reply = "有空, Saturday works";
    Run(alice, "chat 1:10002 " + hello, "chat to 1:10002");
    // The chat opens bob's window, which asks for its data.
    ASSERT_FALSE(bob.child.WaitFor("zvhost: socialhall slot 200000 1:10001 state 1", kWaitMs).empty())
        << bob.child.Output();
    // EXPECT and not ASSERT, so that one run names every code that did not come.
    for (int code : {200004, 200005, 200006, 200007, 200008, 200009, 200011, 200012, 200013})
      EXPECT_FALSE(bob.child.WaitFor("zvhost: socialhall slot " + std::to_string(code) + " 1:10001", kWaitMs).empty())
          << code;
    // Typed into its input view, sent by Enter: through bob's core to alice,
    // whose window opens with it.
    Run(bob, "desk socialhall click 200 520", "click 200,520 sent");
    // The desk command is given UTF-8, while the chat command and the host's log lines use the
    // text's GBK bytes as they stand; hence the unconverted reply in the next check.
    Run(bob, "desk socialhall type " + plat::GbkToUtf8(reply), "type (");
    Run(bob, "desk socialhall key Return", "key Return sent");
    EXPECT_FALSE(bob.child.WaitFor("zvhost: socialhall slot 200001 1:10001 text \"" + reply + "\"",
                                   kWaitMs)
                     .empty())
        << bob.child.Output();
    EXPECT_FALSE(alice.child.WaitFor("2236 chat from 1:10002", kWaitMs).empty()) << alice.child.Output();
    EXPECT_FALSE(alice.child.WaitFor("zvhost: socialhall slot 200000 1:10002 state 1", kWaitMs).empty())
        << alice.child.Output();
    // Both rows in both chat histories.
    for (Host* h : {&alice, &bob}) {
      const std::string contact = h == &alice ? "1:10002" : "1:10001";
      const std::string mine = "history to " + contact + ": ", theirs = "history from " + contact + ": ";
      // Counted before the command and expected to be 0, so the rows found afterwards come from
      // this history command and not from earlier output.
      const int before = CountIn(h->child.Output(), mine) + CountIn(h->child.Output(), theirs);
      Run(*h, "history " + contact, "history of " + contact + ": 2 rows");
      ASSERT_TRUE(Times(h->child, mine, 1)) << h->child.Output();
      ASSERT_TRUE(Times(h->child, theirs, 1)) << h->child.Output();
      EXPECT_EQ(before, 0);
      const std::string& out = h->child.Output();
      const std::string& sent = h == &alice ? hello : reply;
      const std::string& got = h == &alice ? reply : hello;
      // The text is searched from its row's prefix onward, so a match in the earlier chat output
      // does not count. For alice the sent text is hello and the received one reply; for bob the
      // other way round.
      EXPECT_NE(out.find(sent, out.find(mine)), std::string::npos) << out;
      EXPECT_NE(out.find(got, out.find(theirs)), std::string::npos) << out;
    }
    // bob's window: the rows painted in its message view, alice's mini page
    // in its right panel.
    plat::Bitmap chat = HallShot(bob, "desktop-bob-chat.png");
    // Stops here on an empty picture, since the loops below read pixels without clipping to its
    // size.
    ASSERT_EQ(chat.Width(), 1280);
    // The box holds 380 x 145 = 55100 pixels; on a blank white view the count would be 0.
    EXPECT_GT(Unlike(chat, 70, 155, 450, 300, 0xFFFFFF), 200);
    // Her note in light text under her name on the title's blue (200004),
    // and a figure in colour in the right panel's show.
    int light = 0;
    // A pixel is light when red, green and blue are each above 0xC0. The box has 104 x 14 = 1456
    // pixels, and the threshold asks only for a few strokes of text.
    for (int y = 108; y < 122; ++y)
      for (int x = 156; x < 260; ++x) {
        const uint32_t p = chat.Pixel(x, y);
        light += (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
      }
    EXPECT_GT(light, 20);
    int coloured = 0;
    for (int y = 150; y < 380; ++y)
      for (int x = 470; x < 610; ++x) {
        const uint32_t p = chat.Pixel(x, y);
        const int c[] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
        // The comparison binds looser than the minus, so this adds 1 for each pixel whose
        // strongest and weakest channels differ by more than 64. Any grey gives 0 and is not
        // counted; 200,100,100 gives 100 and is.
        coloured += std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 0x40;
      }
    EXPECT_GT(coloured, 2000);
    // No pixels are checked here; HallShot itself fails if no picture comes.
    HallShot(alice, "desktop-alice-chat.png");
  }

  {
    SCOPED_TRACE("bob's card and a portal's bubble at alice's host");
    Run(alice, "bubble card 1:10002 0 100,100,200,120 300 150", "bubble card 1:10002 tab 0 filled 1, shown at 300,150");
    // Inside the card, 120 right of and 70 below its corner at 300,150, so that the later move to
    // 1100,700 is one of leaving it.
    Run(alice, "mouse 420 220", "mouse at 420,220");
    plat::Bitmap card = HostShot(alice, "desktop-alice-card.png");
    EXPECT_EQ(card.Pixel(300 + 270, 150 + 3) & 0xFFFFFF, 0xFEF8EFu);  // its title strip
    // The output's length before the mouse leaves. The last hide line must lie beyond it, so a
    // hide from earlier does not pass for this one.
    const size_t over = alice.child.Output().size();
    Run(alice, "mouse 1100 700", "mouse at 1100,700");
    ASSERT_FALSE(alice.child.WaitFor("bubbles hidden by the host timer", kWaitMs).empty()) << alice.child.Output();
    EXPECT_GT(alice.child.Output().rfind("bubbles hidden by the host timer"), over);
    Run(alice, "ptres 0 0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a weibo.com owner http://weibo.com/zv", "portal 0a0a");
    Run(alice, "bubble portal 0 100,100,200,120 300 150", "bubble portal 0 shown at 300,150");
    plat::Bitmap portal = HostShot(alice, "desktop-alice-portal.png");
    // The box has 300 x 100 = 30000 pixels, so the bubble must cover more than two thirds of it;
    // an empty desktop would give 0.
    EXPECT_GT(Unlike(portal, 300, 150, 600, 250, plat::WordOf(plat::gui::kDesktopColor)), 20000);
    Run(alice, "bubble hide", "bubbles hidden");
  }

  {
    SCOPED_TRACE("a download through httptasks into the account folder");
    Run(alice, "download film http://127.0.0.1:" + std::to_string(m_httpPort) + "/files/film.bin 10001/film.bin",
        "download film sent");
    ASSERT_FALSE(alice.child
                     .WaitFor("zvhost: httptasks 200000 download film result 0 status 200 bytes " +
                                  std::to_string(film.size()),
                              kWaitMs)
                     .empty())
        << alice.child.Output();
    std::string got;
    // The target in the command is relative to the folder above the program folder.
    ASSERT_TRUE(plat::ReadFile(plat::ParentFolder(alice.program) + "10001/film.bin", got));
    // Not EXPECT_EQ, which would print both 300 KB texts on a failure.
    EXPECT_TRUE(got == film);
  }

  {
    SCOPED_TRACE("a clip through the browser plug-in into alice's dock");
    // The plug-in is loaded into this test process, not into a host, so the namespace here has to
    // be alice's for the clip to reach her dock and not bob's.
    KobjNamespace ns(alice.kobjNs);
    npgrabber::FakeBrowser browser{BinDir() + "libnpgrabber.so"};
    ASSERT_TRUE(browser.Start());
    NPP instance = browser.NewInstance("application/x-mvsnipvane-plugin-chrome");
    ASSERT_NE(instance, nullptr);
    NPObject* object = browser.Scriptable(instance);
    ASSERT_NE(object, nullptr);
    const std::string page = "<p>新图书馆开放了</p>\n<p>second</p>\n";
    // The variants point into these texts.
    const std::string url = "http://news.example/", title = "news", html = plat::GbkToUtf8(page);
    std::vector<NPVariant> args{npgrabber::FakeBrowser::Text(url), npgrabber::FakeBrowser::Text(title),
                                npgrabber::FakeBrowser::Text(html)};
    EXPECT_TRUE(npgrabber::FakeBrowser::Invoke(object, "PickHTML", args));
    EXPECT_FALSE(alice.child.WaitFor("zvhost: clip 2 20 4 ", kWaitMs).empty()) << alice.child.Output();
    // The size is that of the GBK page, not of the UTF-8 text handed over: the seven Chinese
    // characters take 2 bytes each instead of 3, which makes 36 bytes against 43.
    EXPECT_FALSE(alice.child.WaitFor("zvhost: clip 1 20 4 " + std::to_string(page.size()) +
                                         " url \"http://news.example/\"",
                                     kWaitMs)
                     .empty())
        << alice.child.Output();
    // The object belongs to the instance, so it is released while the instance still exists.
    npgrabber::FakeBrowser::ReleaseObject(object);
    browser.Destroy(instance);
  }

  {
    SCOPED_TRACE("the hall killed with -9 is started again within a keep-alive");
    const pid_t old = Started(bob, "socialhall");
    ASSERT_GT(old, 0);
    // Taken before the kill, so that the last check of this case shows the host's passes going on
    // across the restart.
    const unsigned passes = PassesSoFar(bob.child);
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_TRUE(WaitGone(old));
    // Holds the killed pid, so only the restart that answers this kill matches.
    const std::string found = "zvhost: socialhall found dead (pid " + std::to_string(old) + "): started again (pid ";
    ASSERT_FALSE(bob.child.WaitFor(found, kWaitMs).empty()) << bob.child.Output();
    // The "found dead" line is now the later one, so Started gives the new pid; the handshake must
    // come from that process.
    const pid_t again = Started(bob, "socialhall");
    ASSERT_FALSE(bob.child.WaitFor("zvhost: socialhall handshake (pid " + std::to_string(again) + ")", kWaitMs).empty())
        << bob.child.Output();
    EXPECT_GT(PassesSoFar(bob.child), passes);
  }

  {
    SCOPED_TRACE("the end");
    // Collected before either host quits and after the hall's restart, so bob's entry is the new
    // hall. That makes six processes, two hosts with three companions each.
    std::vector<pid_t> pids;
    for (Host* h : {&alice, &bob})
      for (const char* c : kCompanions) {
        pids.push_back(Started(*h, c));
        EXPECT_GT(pids.back(), 0) << c;
      }
    for (Host* h : {&alice, &bob}) {
      Quit(*h);
      // A companion that had to be waited for too long would leave this line even though the host
      // itself ended.
      EXPECT_EQ(h->child.Output().find("did not end in time"), std::string::npos) << h->child.Output();
      for (const char* m : kMarkers) EXPECT_FALSE(plat::FileExists(h->program + m)) << m;
    }
    // Checked by pid and not by the hosts' word, so a companion that outlives its host is found.
    for (pid_t p : pids) EXPECT_TRUE(WaitGone(p)) << p;
  }
}

}  // namespace
}  // namespace zvtest
