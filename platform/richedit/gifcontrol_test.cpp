/*
 * Checks the emoticon control alone and inside rich edit views. The helpers build small pictures
 * in memory and Put writes them to a folder of this process, from which the controls load them.
 * One group of tests follows frames, content detection and decoding limits through the control's
 * own counters and extents; the others look at pixels, either of a bitmap painted directly or of a
 * screenshot of the whole form. Tests that replace the clock or the registered switch put them
 * back, as both outlive a test.
 */
#include "platform/richedit/gifcontrol.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paint/picture.h"
#include "platform/paint/picture_fixture.h"
#include "platform/paint/textengine.h"
#include "platform/richedit/richedit_fixture.h"

using namespace plat;

namespace {

std::string Folder() {
  // The process id keeps test programs running side by side out of each other's files; a repeated
  // mkdir on the existing folder just fails, and its result is not used.
  std::string f = ::testing::TempDir() + "zvgif-" + std::to_string(::getpid()) + "/";
  ::mkdir(f.c_str(), 0700);
  return f;
}

std::string Put(const std::string& name, const std::string& data) {
  std::string path = Folder() + name;
  EXPECT_TRUE(WriteFile(path, data));
  return path;
}

// Two frames of 8 x 8: 200 ms, then 300 ms.
std::string TwoFrames() {
  // GIF stores delays in hundredths of a second, hence 20 and 30.
  return picturetest::MakeGif(8, 8, {{0, 0, 8, 8, 0, 20, -1}, {0, 0, 4, 4, 2, 30, -1}});
}

// A 20 x 20 face: yellow, two eyes and a mouth.
std::string Smiley() {
  Bitmap b(20, 20);
  // Red is the low byte of a pixel here, so 0x00D7FF is full red with much green.
  b.Fill(0x00D7FF);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool eye = y >= 6 && y < 9 && ((x >= 5 && x < 8) || (x >= 12 && x < 15));
      bool mouth = y >= 13 && y < 15 && x >= 5 && x < 15;
      if (eye || mouth) b.SetPixel(x, y, 0x000000);
    }
  std::string png;
  EXPECT_TRUE(EncodePng(b, png));
  return png;
}

using GifControlView = richtest::View;

TEST_F(GifControlView, FramesAdvanceOnTheClockAndOnlyObjectsInViewRepaint) {
  // The manual clock must be in place before the files are loaded, because Load takes the first
  // due tick from the clock.
  ManualClock clock;
  SetClock(&clock);
  std::string path = Put("two.gif", TwoFrames());
  auto seen = CreateGifControl(), hidden = CreateGifControl();
  ASSERT_TRUE(seen && hidden);
  ASSERT_TRUE(seen->LoadFromFile(path));
  ASSERT_TRUE(hidden->LoadFromFile(path));
  EXPECT_EQ(seen->FrameCount(), 2);
  WndHandle v = NewView({0, 0, 200, 60});
  Replace(v, "a");
  RichEditInsertObject(v, seen);
  // Twenty more rows push the second object well below a view that is 60 px high.
  for (int i = 0; i < 20; ++i) Replace(v, "\r\nrow");
  RichEditInsertObject(v, hidden);
  ShowForm();
  EXPECT_EQ(seen->Frame(), 0);

  // One millisecond short of the first frame's 200, so the next single step marks the exact
  // change.
  clock.Advance(199);
  Drain();
  EXPECT_EQ(seen->Frame(), 0);
  clock.Advance(1);
  Drain();
  EXPECT_EQ(seen->Frame(), 1);
  // Both controls were loaded from the same file at the same time, so only being out of view can
  // hold this one back.
  EXPECT_EQ(hidden->Frame(), 0);
  Point at = PosOf(v, 1);
  Rect painted = RichEditLastPaint(v);
  // The last paint covers just the 8 x 8 object, not its row or the whole view.
  EXPECT_EQ(painted.left, at.x);
  EXPECT_EQ(painted.Width(), 8);
  EXPECT_EQ(painted.Height(), 8);
  // The second frame lasts 300 ms, after which the two frames start over.
  clock.Advance(300);
  Drain();
  EXPECT_EQ(seen->Frame(), 0);

  // Scrolled to the bottom, the other one moves and the first stays.
  Send(v, WM_VSCROLL, SB_BOTTOM);
  Drain();
  int before = seen->Frame();
  // Counted from the load, this is 750 ms: one round of 500 and then 250 more, past the first
  // frame's 200, so the object now in view shows its second frame.
  clock.Advance(250);
  Drain();
  EXPECT_EQ(seen->Frame(), before);
  EXPECT_NE(hidden->Frame(), 0);
  // The view goes before the clock is put back, and the clock is a local that must not stay
  // installed after the test.
  DestroyWindow(v);
  SetClock(nullptr);
}

TEST_F(GifControlView, RegistrationMissingFilesAndContent) {
  SetGifControlRegistered(false);
  EXPECT_EQ(CreateGifControl(), nullptr);
  SetGifControlRegistered(true);
  ASSERT_NE(CreateGifControl(), nullptr);

  // A missing file: one position, nothing shown.
  auto missing = CreateGifControl();
  std::string gone = Folder() + "none.gif";
  EXPECT_FALSE(missing->LoadFromFile(gone));
  // The path is stored before the file is read, so it survives a failed load.
  EXPECT_EQ(missing->PicturePath(), gone);
  EXPECT_EQ(missing->Extent().width, 0);
  WndHandle v = NewView({0, 0, 200, 60});
  Replace(v, "x");
  ASSERT_TRUE(RichEditInsertObject(v, missing));
  Replace(v, "y");
  // The object takes one position between the two letters and reads as "?" in the selected text.
  EXPECT_EQ(Count(v), 3);
  EXPECT_EQ(SelText(v), "x?y");

  // Told apart by content, regular files only, within the limits.
  std::string wide = picturetest::MakeGif(kMaxGifSide + 1, 2, {{0, 0, 1, 1, 0, 0, -1}});
  std::string fifo = Folder() + "pipe.gif";
  ::unlink(fifo.c_str());
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The first two names contradict their bytes, a GIF called .bmp and a PNG called .gif, and the
  // frame counts show that the bytes decide.
  struct Case {
    std::string path;
    bool ok;
    int frames;
  } cases[] = {
      {Put("named.bmp", TwoFrames()), true, 2},
      {Put("still.gif", Smiley()), true, 1},
      {Put("junk.gif", "not a picture"), false, 0},
      {Put("wide.gif", wide), false, 0},
      {Folder(), false, 0},
      {fifo, false, 0},
  };
  for (const Case& c : cases) {
    auto g = CreateGifControl();
    EXPECT_EQ(g->LoadFromFile(c.path), c.ok) << c.path;
    EXPECT_EQ(g->FrameCount(), c.frames) << c.path;
  }
  ::unlink(fifo.c_str());
}

// An emoticon whose decoding would grow without its file: large frames on
// a one-pixel screen stop at the pixel budget, a PNG of too many chunks is
// refused, each with a line; the compressed text of a PNG is never opened,
// so the 800 MB it holds change nothing.
TEST_F(GifControlView, PicturesWhoseWorkOutgrowsTheirFileAreCutOrRefused) {
  const std::string smiley = Smiley();
  std::string manyChunks, bombs;
  // 70000 chunks are safely more than the 65536 named in the expected message.
  for (int i = 0; i < 70000; ++i) manyChunks += picturetest::PngChunk("tEXt", "k");
  const std::string zeros = picturetest::ZlibOfZeros(4u << 20);
  // The length 3 is given because the literal holds NULs: the keyword "k", its terminator and
  // compression method 0. Each chunk inflates to 4 MB, 200 of them to 800.
  for (int i = 0; i < 200; ++i) bombs += picturetest::PngChunk("zTXt", std::string("k\0\0", 3) + zeros);
  // For the large frames the expected count is the pixel budget divided by the pixels of one
  // full-sized frame, which must come to the 16 in the message.
  struct Case {
    const char* name;
    std::string data;
    bool ok;
    int frames;
    const char* said;  // the line on stderr, or nothing
  } cases[] = {
      {"small frames", picturetest::MakeRunGif(64, 64, 64, 64, 150), true, 150, nullptr},
      {"large frames on a small screen", picturetest::MakeRunGif(1, 1, kMaxGifSide, kMaxGifSide, kMaxGifFrames), true,
       int(kMaxGifPixels / (kMaxGifSide * kMaxGifSide)), "a GIF cut after 16 frames"},
      {"a PNG of too many chunks", picturetest::WithChunksBeforePixels(smiley, manyChunks), false, 0,
       "a PNG of more than 65536 chunks refused"},
      {"a PNG of compressed text", picturetest::WithChunksBeforePixels(smiley, bombs), true, 1, nullptr},
  };
  Bitmap face(1, 1);
  ASSERT_TRUE(LoadPngBytes(smiley, face));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = CreateGifControl();
    // Put runs inside the capture too, so a case without a message also expects silence from
    // writing the file.
    testing::internal::CaptureStderr();
    EXPECT_EQ(g->LoadFromFile(Put("bomb", c.data)), c.ok);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g->FrameCount(), c.frames);
    if (c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    // The single frame must have the smiley's own width, which shows that its pixels were reached
    // behind the extra chunks.
    if (c.frames == 1) {
      EXPECT_EQ(g->Extent().width, face.Width());
    }
  }
  // The work of the load, not only its pixels: inflating the text takes
  // seconds of this thread, the pixel chunks alone a few milliseconds.
  Bitmap withText(1, 1);
  // CPU time of this thread leaves out waiting and the work of other processes, so a busy machine
  // disturbs the limit less.
  timespec before{}, after{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  // Index 3 is the PNG of compressed text; a case added before it would have to move this index.
  ASSERT_TRUE(LoadPngBytes(cases[3].data, withText));
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  const double cpuMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
  EXPECT_LT(cpuMs, 300.0);
  ASSERT_EQ(withText.Height(), face.Height());
  for (int y = 0; y < face.Height(); ++y)
    EXPECT_EQ(std::memcmp(withText.Row(y), face.Row(y), size_t(face.Width()) * 4), 0) << y;
}

TEST_F(GifControlView, ACaptionStandsRightOfThePicture) {
  auto g = CreateGifControl();
  ASSERT_TRUE(g->InsertPicAndText(Put("cap.gif", TwoFrames()), "微笑"));
  EXPECT_EQ(g->Caption(), "微笑");
  Font f;
  f.face = "宋体";
  f.SetSize(9);
  Size text = TextEngine::ForThisThread()->Measure(f, "微笑");
  // 8 px of picture, the gap of 2 and the measured text.
  EXPECT_EQ(g->Extent().width, 8 + 2 + text.width);
  EXPECT_EQ(g->Extent().height, std::max(8, text.height));
  Bitmap b(60, 30);
  b.Fill(0xFFFFFF);
  Canvas c(b);
  g->Paint(c, 0, 0);
  int dark = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 10; x < 60; ++x) dark += (b.Pixel(x, y) & 0xFFFFFF) < 0x808080 ? 1 : 0;
  EXPECT_GT(dark, 0);  // the caption's ink right of the picture
}

TEST_F(GifControlView, AChatViewPicture) {
  ShowForm();
  WndHandle list = NewView({8, 8, 492, 250}, ES_READONLY, 2);
  WndHandle input = NewView({8, 258, 492, 392}, 0, 3);
  Send(list, EM_AUTOURLDETECT, 1);
  Format(list, SCF_SELECTION, CFM_BOLD | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_ITALIC | CFM_UNDERLINE, 0, 9,
         Rgb(0, 128, 64));
  Append(list, "alice  12:00:01\r\n");
  Format(list, SCF_SELECTION, CFM_BOLD | CFM_SIZE | CFM_COLOR | CFM_FACE, 0, 12, Rgb(0, 0, 0), "黑体");
  Append(list, "你好！看看这个 http://www.example.com/page ");
  auto face = CreateGifControl();
  ASSERT_TRUE(face->LoadFromFile(Put("smile.png", Smiley())));
  Sel(list, -1, -1);
  RichEditInsertObject(list, face);
  Append(list, " 好玩\r\n");
  Format(list, SCF_SELECTION, CFM_BOLD | CFM_SIZE | CFM_COLOR | CFM_FACE, CFE_BOLD, 9, Rgb(0, 0, 255));
  Append(list, "bob  12:00:05\r\n");
  Format(list, SCF_SELECTION, CFM_BOLD | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_ITALIC, CFE_ITALIC, 10,
         Rgb(128, 0, 0), "Tahoma");
  Append(list, "Selected words stand out here.");
  int len = Count(list);
  // The last text has 30 characters, so this range covers its characters 10 to 23, "ords stand
  // out".
  Sel(list, len - 20, len - 6);
  // The focus moves to the input view next, yet the selection band is still looked for in the
  // list.
  Send(list, EM_HIDESELECTION, 0);
  SetFocus(input);
  Type(input, "输入 typing");
  Drain();
  Bitmap shot = display->Screenshot();
  ASSERT_TRUE(WritePng(shot, zvtest::PicturePath("richedit-chat.png")));

  // The lambda holds shot by reference, so the later call for the caret counts in the second
  // screenshot.
  auto count = [&](Rect r, auto pred) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += pred(shot.Pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    return n;
  };
  Point org{100 + 8, 100 + 8};
  // The link in blue, the emoticon's yellow, the selection band; the
  // header takes positions 0..15, the link starts after 8 more.
  Point l0 = PosOf(list, 24), obj = PosOf(list, 52);
  // The header's 15 characters and its break, counted as one, fill 0..15. Eight more put the link
  // at 24; its 27 characters and a blank end at 51, so the object is at 52.
  EXPECT_GT(count({org.x + l0.x, org.y + l0.y, org.x + l0.x + 60, org.y + l0.y + 16},
                  [](uint32_t c) { return c == 0xFF0000; }), 0);
  // Of the smiley's 400 pixels, 18 belong to the eyes and 20 to the mouth, so 362 are yellow and
  // the limit of 100 leaves ample room.
  EXPECT_GT(count({org.x + obj.x, org.y + obj.y - 4, org.x + obj.x + 20, org.y + obj.y + 20},
                  [](uint32_t c) { return c == 0x00D7FF; }), 100);
  Point s = PosOf(list, len - 20);
  EXPECT_GT(count({org.x + s.x, org.y + s.y, org.x + s.x + 40, org.y + s.y + 12},
                  [](uint32_t c) { return c == 0xD77800; }), 40);
  // The caret: a black column after the typed text.
  Point caret = PosOf(input, Count(input));
  Sel(input, -1, -1);
  Drain();
  shot = display->Screenshot();
  // The second terms are the corner given to NewView for the input view, as 8 and 8 were for the
  // list.
  Point io{100 + 8, 100 + 258};
  // The area is one column of 12 pixels, of which at least 9 must be black, more than a stray dot
  // of a letter would give.
  EXPECT_GT(count({io.x + caret.x, io.y + caret.y, io.x + caret.x + 1, io.y + caret.y + 12},
                  [](uint32_t c) { return c == 0; }), 8);
}

}  // namespace
