// The picture look-ups: their tables, the exports against a started core
// with an account, and against a core that was loaded but never started.
#include "skinkit/lookups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/bitmap.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "platform/paint/canvas.h"
#include "skinkit/formskinlib.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace {

// ---- the tables ----

TEST(LookUpTables, CentreCropAndFit) {
  // Rectangles are half open: {87, 0, 312, 300} holds columns 87 to 311, 225 of them. The surplus
  // is halved with integer division, so (400 - 225) div 2 leaves 87 columns on the left and 88 on
  // the right. For 1 x 1000 at 16 : 9 the height 1 * 9 div 16 is 0 and is raised to 1, and (1000 -
  // 1) div 2 = 499 is its top. A source without columns gives the empty rectangle.
  struct Case {
    int sw, sh, w, h;
    plat::Rect crop;
  } crops[] = {
      {400, 300, 3, 4, {87, 0, 312, 300}},    // too wide: 300 * 3 div 4 = 225 columns
      {300, 400, 4, 3, {0, 87, 300, 312}},    // too tall: 300 * 3 div 4 = 225 rows
      {401, 300, 3, 4, {88, 0, 313, 300}},    // (401 - 225) div 2
      {100, 100, 1, 1, {0, 0, 100, 100}},     // already square
      {1920, 1080, 16, 9, {0, 0, 1920, 1080}},
      {1920, 1200, 16, 9, {0, 60, 1920, 1140}},  // 1920 * 9 div 16 = 1080
      {1, 1000, 16, 9, {0, 499, 1, 500}},     // never less than one row
      {0, 10, 1, 1, {}},
  };
  for (const Case& c : crops)
    EXPECT_EQ(SkinCentreCrop(c.sw, c.sh, c.w, c.h), c.crop) << c.sw << "x" << c.sh << " to " << c.w << ":" << c.h;

  // Here the whole picture is kept and the box gets margins. 200 x 100 in a 32 x 32 box becomes 32
  // columns by 32 * 100 div 200 = 16 rows, starting at row (32 - 16) div 2 = 8. For 1000 x 1 the
  // height comes out as 0 and is raised to 1, at row (32 - 1) div 2 = 15.
  struct Fit {
    int sw, sh, w, h;
    plat::Rect at;
  } fits[] = {
      {200, 100, 32, 32, {0, 8, 32, 24}},
      {100, 200, 100, 100, {25, 0, 75, 100}},
      {7, 7, 56, 56, {0, 0, 56, 56}},       // small pictures grow to fill
      {1000, 1, 32, 32, {0, 15, 32, 16}},   // at least one row
  };
  for (const Fit& f : fits) EXPECT_EQ(SkinFitCentred(f.sw, f.sh, f.w, f.h), f.at) << f.sw << "x" << f.sh;
}

TEST(LookUpTables, CategoriesAndProviderCells) {
  // A category has two ratios: one for pictures found by file name and one for pictures found by
  // user. They differ for 10 and 11, which crop to 16 : 9 by name but 16 : 10 by user.
  struct Cat {
    int32_t category;
    int w, h, cropW, cropH, userW, userH;
  } cats[] = {{0, 32, 32, 1, 1, 1, 1},     {3, 100, 100, 1, 1, 1, 1},   {4, 40, 56, 3, 4, 3, 4},
              {7, 100, 133, 3, 4, 3, 4},   {8, 75, 56, 4, 3, 4, 3},     {10, 92, 56, 16, 9, 16, 10},
              {11, 124, 76, 16, 9, 16, 10}, {20, 40, 40, 1, 1, 0, 0}};
  for (const Cat& c : cats) {
    const SkinPictureCategory* row = SkinPictureCategoryOf(c.category);
    // The lines below read through the pointer, so a missing row has to end the test here.
    ASSERT_NE(row, nullptr) << c.category;
    EXPECT_EQ(row->width, c.w);
    EXPECT_EQ(row->height, c.h);
    // The ratios are compared by cross products, so a row may hold 3 : 4 or a multiple such as 6 :
    // 8, and no division rounds a difference away.
    EXPECT_EQ(row->cropW * c.cropH, row->cropH * c.cropW) << c.category;
    EXPECT_EQ(row->userCropW * c.userH, row->userCropH * c.userW) << c.category;
  }
  // The ids just outside the known ones: below 0, after 11, and on either side of 20.
  for (int32_t missing : {-1, 12, 19, 21}) EXPECT_EQ(SkinPictureCategoryOf(missing), nullptr) << missing;

  // The code is not an index into the icon list: 8 gives cell 5, and 7, 13, 15 and 104 share cell
  // 7. A code without an icon gives -1, as do the negative code and the largest one tried here.
  struct Cell {
    int32_t code;
    int cell;
  } cells[] = {{0, 0},   {4, 4},    {5, -1},  {6, -1},  {7, 7},    {13, 7},   {15, 7},  {104, 7}, {8, 5},
               {10, 5},  {12, 6},   {86, 6},  {16, 17}, {109, 18}, {22, 19},  {65, 19}, {61, 20}, {24, 21},
               {25, 8},  {30, 13},  {31, 14}, {32, 22}, {38, 22},  {39, 15},  {40, 16}, {41, -1}, {53, 27},
               {56, -1}, {73, 23},  {74, -1}, {77, 24}, {94, 26},  {99, 25},  {110, -1}, {154, -1}, {-1, -1}};
  for (const Cell& c : cells) EXPECT_EQ(SkinProviderCell(c.code), c.cell) << c.code;
}

// Blanks around the address and the case of its letters do not matter. Special schemes are matched
// with their full mark, so "magnet:?" counts but "magnet:x" does not, and "thunder:/x" with a
// single slash falls back to the web page icon. Any other scheme before "://" that is not a web
// one gives the download icon.
TEST(LookUpTables, UrlSchemes) {
  struct Case {
    const char* url;
    SkinUrlIcon::Kind kind;
    // Only SchemeCell carries a cell; the other kinds have a picture of their own and leave -1
    // here.
    int cell;
  } cases[] = {
      {"  HTTP://WWW.EXAMPLE.CN/Index.HTML \t", SkinUrlIcon::WebPage, -1},
      {"https://a.cn", SkinUrlIcon::WebPage, -1},
      {"About:Blank", SkinUrlIcon::WebPage, -1},
      {"ftp://files.example.cn/a.zip", SkinUrlIcon::DownResMsg, -1},
      {"a://", SkinUrlIcon::DownResMsg, -1},
      {"://x", SkinUrlIcon::WebPage, -1},  // the scheme mark must follow a character
      {"www.example.cn", SkinUrlIcon::WebPage, -1},
      {"", SkinUrlIcon::WebPage, -1},
      {" \r\n", SkinUrlIcon::WebPage, -1},
      {"ED2K://|file|a.avi|", SkinUrlIcon::SchemeCell, 0},
      {"thunder://QUFodHRw", SkinUrlIcon::SchemeCell, 1},
      {"qqdl://x", SkinUrlIcon::SchemeCell, 2},
      {"Flashget://x", SkinUrlIcon::SchemeCell, 3},
      {"fs2you://x", SkinUrlIcon::SchemeCell, 4},
      {" magnet:?xt=urn:btih:00", SkinUrlIcon::SchemeCell, 5},
      {"magnet:x", SkinUrlIcon::WebPage, -1},
      {"thunder:/x", SkinUrlIcon::WebPage, -1},
  };
  for (const Case& c : cases) {
    SkinUrlIcon icon = SkinUrlIconOf(c.url);
    EXPECT_EQ(icon.kind, c.kind) << "'" << c.url << "'";
    EXPECT_EQ(icon.cell, c.cell) << "'" << c.url << "'";
  }
}

// ---- the exports ----

bool SamePixels(const plat::Bitmap& a, const plat::Bitmap& b) {
  // Sizes come first, so the loop reads b only at coordinates it has, and a result of the wrong
  // size counts as a plain mismatch.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// The largest difference of one channel between two pictures of one size.
int MaxChannelDiff(const plat::Bitmap& a, const plat::Bitmap& b) {
  // The loop follows a's size without looking at b's, so the caller has to establish first that
  // both are equally large.
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      for (int shift : {0, 8, 16}) {
        // Both channel values become signed before the subtraction; unsigned ones would wrap when
        // b's is the larger.
        int d = std::abs(static_cast<int>((a.Pixel(x, y) >> shift) & 0xFF) -
                         static_cast<int>((b.Pixel(x, y) >> shift) & 0xFF));
        worst = std::max(worst, d);
      }
  return worst;
}

// A bitmap of the table, freed with the test.
class OwnBitmap {
 public:
  // The fill is a mark: a test that expects an export to leave the bitmap alone looks for this
  // colour afterwards. The destructor gives the handle back, so objects of this class are used in
  // place or by address, not copied.
  OwnBitmap(int w, int h, uint32_t fill = 0x123456) : m_h(plat::CreateBitmap(w, h)) { Get().Fill(fill); }
  ~OwnBitmap() { plat::DestroyBitmap(m_h); }
  plat::BitmapHandle handle() const { return m_h; }
  // The handle is looked up at each call, so the caller sees the bitmap as an export left it, with
  // its new size. The shared pointer from the table is dropped at once; the reference stays good
  // because the table holds the bitmap until the destructor.
  plat::Bitmap& Get() const { return *plat::FindBitmap(m_h); }

 private:
  plat::BitmapHandle m_h;
};

// A picture whose columns differ strongly, so that a crop one column off
// shows, and whose rows differ too.
std::string Pattern(int w, int h) {
  return bmtest::MakeJpegOf(
      w, h,
      [](int x, int y) {
        // The channels wrap at 256: x * 5 reaches 255 at column 51 and is 4 at column 52.
        // Neighbouring columns differ by 5 in that channel, which is more than the difference of 2
        // the crop test tolerates. The last channel jumps by 40 every 25 columns.
        return plat::Rgb(static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 3), static_cast<uint8_t>((x / 25) * 40));
      },
      100);
}

// Names of 32 hex digits, the written length of a 16-byte MD5. The crop test looks up the first
// one without calling Know and still expects it to be found.
const char kHexA[] = "0123456789abcdef0123456789abcdef.jpg";
const char kHexB[] = "fedcba9876543210fedcba9876543210.jpg";
const char kHexC[] = "00112233445566778899aabbccddeeff.jpg";

// The skin library form without a skin, as the look-ups need it, in a
// fresh install whose program folder is the process's.
class LookUps : public ::testing::Test {
 protected:
  void SetUp() override {
    // No test writes this file. Its path only tells the library where to start, and the next line
    // checks that the form exists all the same.
    ISkinEngine_InitialMain((m_install.install() + "no-skin.jpg").c_str());
    ASSERT_NE(FormSkinLib, nullptr);
    // The folder keeps its closing slash, because the tests append file names to it directly.
    m_images = m_install.install() + "DefaultImage/";
    ASSERT_TRUE(plat::CreateFolders(m_images));
  }
  void TearDown() override { ISkinEngine_UninitialMain(); }
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
  void Write(const std::string& path, const std::string& bytes) { ASSERT_TRUE(plat::WriteFile(path, bytes)); }

  zvtest::TempInstall m_install;
  std::string m_images;
};

// The core started with an account folder, as the host runs it.
class LookUpsWithCore : public LookUps {
 protected:
  void SetUp() override {
    // The agent library has to lie in the install before the core starts, and the core has to run
    // before the skin library and the account are set up.
    m_install.CopyFromBin({"libsqlagent.so"});
    ASSERT_EQ(VekorBigBang(), 1);
    // TearDown runs even when SetUp stopped at a failed ASSERT. The flag keeps it from clearing
    // and stopping a core that never came up.
    m_started = true;
    LookUps::SetUp();
    m_account = m_install.install() + "Act/";
    ASSERT_TRUE(plat::CreateFolders(m_account + "Image"));
    // The account record is read, one field is replaced and the record is written back, so its
    // other fields keep what the core holds. Copying size() + 1 bytes takes the closing zero
    // along.
    auto master = std::make_unique<ActMasterRecord>();
    std::memset(master.get(), 0, sizeof(ActMasterRecord));
    IActEnv_GetActMaster(master.get());
    std::memcpy(master->szAccountFolder, m_account.c_str(), m_account.size() + 1);
    IActEnv_SetActMaster(master.get());
  }
  void TearDown() override {
    // The reverse of SetUp: the skin library goes first because its look-ups call the core, then
    // both lists are emptied while the core still runs, and the core stops last.
    LookUps::TearDown();
    if (m_started) {
      IActEnv_ClearRichMediaRes();
      IPtResEnv_ClearAllPortalRes();
      VekorCool();
    }
  }
  // The rich-media list knows the name, wherever its file is.
  static void Know(const std::string& name, uint8_t seed, plat::BitmapHandle bmp40 = 0) {
    RichMediaResRecord r{};
    // One seed fills both hashes, so each name a test registers needs a seed of its own to stay a
    // separate entry.
    std::memset(r.SrcUrlMD5, seed, 16);
    std::memset(r.ContentMD5, seed, 16);
    // The record was zeroed and the last byte is never written, so even a name cut to fit stays
    // terminated.
    std::strncpy(r.FileName, name.c_str(), sizeof(r.FileName) - 1);
    if (bmp40) {
      r.bBitmapReady = 1;
      r.pBmp40 = bmp40;
    }
    ASSERT_TRUE(IActEnv_AddRichMediaRes(&r, 1));
  }

  bool m_started = false;
  std::string m_account;
};

TEST_F(LookUpsWithCore, PictureByFileNameCropsTheCentreLikeImageMagick) {
  const std::string file = m_images + kHexA;
  Write(file, Pattern(400, 300));
  // The size is wrong on purpose: the export has to give the caller's bitmap the size of category
  // 4, which is 40 x 56.
  OwnBitmap bmp(3, 3);
  ASSERT_EQ(ISkinEngine_GetRichMediaResBitmap(4, bmp.handle(), kHexA), 1) << "registered by the core on the way";
  ASSERT_EQ(bmp.Get().Width(), 40);
  ASSERT_EQ(bmp.Get().Height(), 56);

  const std::string out = m_install.install() + "magick.bmp";
  int status = -1;
  // The same work done by another program. A 3 : 4 cut of 400 x 300 is 225 x 300 from column 87.
  // The exclamation mark forces 40 x 56 exactly; without it convert would keep the 3 : 4 ratio,
  // which 40 x 56 does not have.
  std::string log =
      zvtest::RunCommand("convert '" + file + "' -crop 225x300+87+0 -scale '40x56!' -type TrueColor BMP3:'" + out + "'", &status);
  ASSERT_EQ(status, 0) << log;
  plat::Bitmap magick(1, 1);
  ASSERT_TRUE(magick.LoadFile(out));
  ASSERT_EQ(magick.Width(), 40);
  ASSERT_EQ(magick.Height(), 56);
  // Two programs round differently while decoding and scaling, so a difference of 2 per channel
  // passes.
  EXPECT_LE(MaxChannelDiff(bmp.Get(), magick), 2);

  // One column further the picture differs plainly: the check sees a crop
  // that is off by one.
  zvtest::RunCommand("convert '" + file + "' -crop 225x300+88+0 -scale '40x56!' -type TrueColor BMP3:'" + out + "'", &status);
  // The status of this second run is not needed: a convert that wrote nothing would leave the
  // first result in the file, and the next check would then fail on it.
  ASSERT_TRUE(magick.LoadFile(out));
  EXPECT_GT(MaxChannelDiff(bmp.Get(), magick), 2);
}

TEST_F(LookUpsWithCore, PictureByFileNameFolderOrderAndPlaceholders) {
  const plat::Bitmap& placeholder = FormSkinLib->Image40x56Pict34;
  // The same name holds red beside the program and blue in the account's folder, so the colour
  // read back tells which file was opened. The third name to succeed from a folder, kHexB, exists
  // only in the account's.
  Write(m_images + kHexA, bmtest::MakeJpeg(30, 40, plat::Rgb(200, 0, 0)));
  Write(m_account + "Image/" + kHexA, bmtest::MakeJpeg(30, 40, plat::Rgb(0, 0, 200)));
  Write(m_account + "Image/" + kHexB, bmtest::MakeJpeg(30, 40, plat::Rgb(0, 200, 0)));
  Know(kHexA, 1);
  Know(kHexB, 2);
  Know(kHexC, 3);  // known, but in neither folder
  Know("bad.jpg", 4);
  Write(m_images + "bad.jpg", "not a picture");
  Know("cut.jpg", 5);
  // Half a JPEG still has a valid beginning. The look-up has to fail as a whole and give the
  // placeholder, not the part that could be decoded.
  std::string whole = Pattern(64, 64);
  Write(m_images + "cut.jpg", whole.substr(0, whole.size() / 2));
  // A page's progressive picture is shown; one of a scan repeated thousands
  // of times is refused before its passes over the picture add up.
  const std::string progressive =
      bmtest::MakeJpegOf(30, 40, [](int, int) { return plat::Rgb(0, 200, 200); }, 90, true);
  Know("progressive.jpg", 6);
  Write(m_images + "progressive.jpg", progressive);
  Know("scans.jpg", 7);
  Write(m_images + "scans.jpg", bmtest::RepeatSmallestScan(progressive, 5000));

  struct Case {
    const char* name;
    int32_t result;
    uint32_t centre;  // the colour in the middle; 0 for the placeholder
  } cases[] = {
      {kHexA, 1, plat::Rgb(200, 0, 0)},  // beside the program first
      {kHexB, 1, plat::Rgb(0, 200, 0)},  // then the account's folder
      {kHexC, 0, 0},
      {"bad.jpg", 0, 0},
      {"cut.jpg", 0, 0},
      {"unknown.jpg", 0, 0},
      {"progressive.jpg", 1, plat::Rgb(0, 200, 200)},
      {"scans.jpg", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnBitmap bmp(5, 5);
    // The captured output tells the reasons for a 0 apart: the refusal of the scans has to be
    // reported for scans.jpg and for none of the other names.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap(4, bmp.handle(), c.name), c.result);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("scans refused") != std::string::npos, std::string(c.name) == "scans.jpg") << said;
    if (c.result == 0) {
      EXPECT_TRUE(SamePixels(bmp.Get(), placeholder));
      continue;
    }
    // The middle of the 40 x 56 result. The sources are 30 x 40, already 3 : 4, so nothing is
    // cropped, and a tolerance of 3 per channel covers the loss of the JPEG.
    uint32_t got = bmp.Get().Pixel(20, 28);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.centre >> shift) & 0xFF), 3);
  }

  // A category outside the table touches nothing; silver categories fill.
  OwnBitmap odd(7, 9);
  EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap(12, odd.handle(), kHexA), 0);
  EXPECT_EQ(odd.Get().Width(), 7);
  EXPECT_EQ(odd.Get().Pixel(3, 3), 0x123456u);
  OwnBitmap silver(1, 1);
  EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap(5, silver.handle(), kHexC), 0);
  EXPECT_EQ(silver.Get().Width(), 54);
  // Column 53 is the last of 54, so the silver has to reach the right edge. The result is 0
  // although the bitmap was resized and filled.
  EXPECT_EQ(silver.Get().Pixel(53, 69), 0xC0C0C0u);
  EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap(4, 0, kHexA), 0);
}

// Repaints copy the kept picture, but a file written again, or a folder
// that now holds the name, gives the new picture at once.
TEST_F(LookUpsWithCore, AKeptPictureGivesWayToTheFileWrittenAgain) {
  Know(kHexA, 1);
  struct Step {
    std::string file;
    uint32_t colour;
  } steps[] = {{m_account + "Image/" + kHexA, plat::Rgb(200, 0, 0)},
               {m_account + "Image/" + kHexA, plat::Rgb(0, 200, 0)},
               {m_images + kHexA, plat::Rgb(0, 0, 200)}};  // beside the program comes first
  // Each file is looked up twice: the first time the change has to be noticed, the second time the
  // answer must stay the same. There is no pause between the steps, so a file replaced in quick
  // succession has to be noticed too.
  for (const Step& s : steps) {
    Write(s.file, bmtest::MakeJpeg(30, 40, s.colour));
    for (int twice = 0; twice < 2; ++twice) {
      OwnBitmap bmp(5, 5);
      ASSERT_EQ(ISkinEngine_GetRichMediaResBitmap(4, bmp.handle(), kHexA), 1);
      uint32_t got = bmp.Get().Pixel(20, 28);
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((s.colour >> shift) & 0xFF), 3)
            << s.file << " look-up " << twice;
    }
  }
}

TEST_F(LookUpsWithCore, NamesThatLeaveTheirFolderAreNeverOpened) {
  // Pictures where each name would lead, known to the list by that name.
  Write(m_install.program() + "evil.jpg", bmtest::MakeJpeg(8, 8, plat::Rgb(255, 0, 0)));
  Write(m_install.install() + "evil.jpg", bmtest::MakeJpeg(8, 8, plat::Rgb(255, 0, 0)));
  ASSERT_TRUE(plat::CreateFolders(m_images + "sub"));
  Write(m_images + "sub/evil.jpg", bmtest::MakeJpeg(8, 8, plat::Rgb(255, 0, 0)));
  // Steps up and down with either separator, the parent folder by itself and a drive prefix. The
  // backslash counts as a separator here even where the platform's own is the slash.
  const char* names[] = {"..\\program\\evil.jpg", "../program/evil.jpg", "..\\evil.jpg", "sub\\evil.jpg",
                         "sub/evil.jpg", "..", "c:evil.jpg"};
  uint8_t seed = 10;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    RichMediaResRecord r{};
    std::memset(r.SrcUrlMD5, seed++, 16);
    std::strncpy(r.FileName, name, sizeof(r.FileName) - 1);
    // The list takes these names as they are, so being known to the core is not enough; the
    // look-up itself has to turn them down.
    ASSERT_TRUE(IActEnv_AddRichMediaRes(&r, 1));
    OwnBitmap bmp(5, 5);
    EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap(8, bmp.handle(), name), 0);
    EXPECT_TRUE(SamePixels(bmp.Get(), FormSkinLib->Image75x56Pict43));
    OwnBitmap user(5, 5);
    EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap4ZVID(8, user.handle(), 7, 0, name), 0);
    EXPECT_TRUE(SamePixels(user.Get(), FormSkinLib->Image75x56Pict43));
  }
}

TEST_F(LookUpsWithCore, PictureByUserFolderAndFit) {
  // 2^32 + 5: the two halves as one unsigned decimal number.
  const std::string folder = m_install.install() + "4294967301/Image/";
  ASSERT_TRUE(plat::CreateFolders(folder));
  Write(folder + "wide.jpg", bmtest::MakeJpeg(200, 100, plat::Rgb(0, 0, 0)));
  Write(folder + "pattern.jpg", Pattern(400, 300));
  Write(m_images + kHexA, Pattern(400, 300));

  OwnBitmap square(3, 3);
  ASSERT_EQ(ISkinEngine_GetRichMediaResBitmap4ZVID(0, square.handle(), 5, 1, "wide.jpg"), 1);
  ASSERT_EQ(square.Get().Width(), 32);
  // The whole picture at 32 x 16, centred on white.
  struct Px {
    // The samples lie on both sides of the band's edges. 32 * 100 div 200 = 16 rows from row 8
    // means that 8 and 23 are black while 7 and 24 are white.
    int x, y;
    bool white;
  } pxs[] = {{0, 0, true},   {31, 7, true},   {0, 8, false}, {31, 23, false},
             {16, 16, false}, {16, 24, true}, {0, 31, true}};
  for (const Px& p : pxs)
    EXPECT_EQ(square.Get().Pixel(p.x, p.y), p.white ? 0xFFFFFFu : 0u) << p.x << "," << p.y;

  // Portrait categories crop as by file name.
  OwnBitmap byUser(1, 1), byName(1, 1);
  // Both folders hold the same bytes, and category 4 has the ratio 3 : 4 on either path, so the
  // two results must agree to the pixel, without a tolerance.
  ASSERT_EQ(ISkinEngine_GetRichMediaResBitmap4ZVID(4, byUser.handle(), 5, 1, "pattern.jpg"), 1);
  Know(kHexA, 1);
  ASSERT_EQ(ISkinEngine_GetRichMediaResBitmap(4, byName.handle(), kHexA), 1);
  EXPECT_TRUE(SamePixels(byUser.Get(), byName.Get()));

  // The wide categories take 16 : 10 by user: 400 x 250 of 400 x 300.
  OwnBitmap wide(1, 1);
  ASSERT_EQ(ISkinEngine_GetRichMediaResBitmap4ZVID(10, wide.handle(), 5, 1, "pattern.jpg"), 1);
  plat::Bitmap pic(1, 1), expect(92, 56);
  ASSERT_TRUE(pic.LoadFile(folder + "pattern.jpg"));
  // 400 * 10 div 16 = 250 rows are used, and half of the 50 left over puts the top at row 25. A 16
  // : 9 crop would take 225 rows and give other pixels.
  plat::StretchHalftone(expect, 0, 0, 92, 56, pic, 0, 25, 400, 250);
  EXPECT_TRUE(SamePixels(wide.Get(), expect));

  // One thing is wrong in each row: the high half of the user number, the file name, a category
  // that exists by file name but has no ratio by user, and a category outside the table.
  struct Miss {
    int32_t category;
    uint32_t low, high;
    const char* name;
  } misses[] = {{0, 5, 0, "wide.jpg"}, {0, 5, 1, "none.jpg"}, {20, 5, 1, "wide.jpg"}, {12, 5, 1, "wide.jpg"}};
  for (const Miss& m : misses) {
    OwnBitmap bmp(2, 2);
    EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap4ZVID(m.category, bmp.handle(), m.low, m.high, m.name), 0)
        << m.category << " " << m.name;
  }
}

TEST_F(LookUpsWithCore, ProviderAndPortalIcons) {
  const plat::ImageList& portal = FormSkinLib->ImageList40x40Portal;
  plat::Bitmap raw(1, 1);
  ASSERT_TRUE(portal.GetBitmap(14, raw));
  // The cell on the white square: its key colour becomes white, nothing
  // of it is left to be seen.
  const uint32_t key = raw.TransparentColor();
  plat::Bitmap cell14(40, 40);
  int keyed = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool out = raw.Pixel(x, y) == key;
      keyed += out;
      cell14.SetPixel(x, y, out ? 0xFFFFFF : raw.Pixel(x, y));
    }
  ASSERT_GT(keyed, 0);  // the cell has a background to leave out

  struct Case {
    const char* key;
    bool white;
  } cases[] = {{"t.ifeng.com", true}, {"www.nuomi.com", false}, {"no.such.key", true}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The bitmap starts black, so a white result proves that the export paints the square white
    // itself, even for a key without an icon.
    OwnBitmap bmp(40, 40, 0);
    ISkinEngine_GetProviderBitmap40x40(bmp.handle(), c.key);
    plat::Bitmap white(40, 40);
    white.Fill(0xFFFFFF);
    EXPECT_TRUE(SamePixels(bmp.Get(), c.white ? white : cell14));
  }
  // The small ones: the 40x40 cell half-tone into the corner.
  OwnBitmap small(50, 50, 0);
  // The target is larger than the icon. It keeps its 50 x 50, and beyond the 16 x 16 corner it has
  // to match a new bitmap.
  EXPECT_EQ(ISkinEngine_GetProviderBitmap16x16(small.handle(), "www.nuomi.com"), 1);
  plat::Bitmap expect(50, 50);
  plat::StretchHalftone(expect, 0, 0, 16, 16, cell14, 0, 0, 40, 40);
  EXPECT_TRUE(SamePixels(small.Get(), expect));
  // Scaled, no pixel leans to the key colour.
  auto near = [](uint32_t a, uint32_t b) {
    // Near means that no channel differs by more than 60. Had the cell been scaled before its key
    // colour was replaced, pixels at the edges would have mixed with that colour and could come
    // this close.
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 60) return false;
    return true;
  };
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_FALSE(near(small.Get().Pixel(x, y), key)) << x << "," << y;
  EXPECT_EQ(ISkinEngine_GetProviderBitmap32x32(0, "www.nuomi.com"), 0);

  // A portal: its provider icon, or its head picture when the core holds it.
  uint8_t plain[16], pictured[16], unknown[16];
  std::memset(plain, 0x31, 16);
  std::memset(pictured, 0x32, 16);
  std::memset(unknown, 0x33, 16);
  // The two portals share a provider and differ in the file name of the head picture, which is
  // empty here. That alone decides whether the provider's icon or the picture is drawn.
  ASSERT_TRUE(IPtResEnv_AddPortalRes(2, plain, "", "www.nuomi.com", "t", "http://a.cn/1", 1));
  ASSERT_TRUE(IPtResEnv_AddPortalRes(2, pictured, kHexB, "www.nuomi.com", "t", "http://a.cn/2", 1));
  // Made by hand rather than as an OwnBitmap, which would destroy it a second time after the list
  // has taken it.
  plat::BitmapHandle head = plat::CreateBitmap(40, 40);
  plat::FindBitmap(head)->Fill(plat::Rgb(9, 99, 199));
  Know(kHexB, 7, head);  // the list owns the bitmap from here

  OwnBitmap a(40, 40, 0), b(40, 40, 0), none(40, 40, 0);
  ISkinEngine_GetRichMediaResBitmap40x40(a.handle(), plain);
  ISkinEngine_GetRichMediaResBitmap40x40(b.handle(), pictured);
  ISkinEngine_GetRichMediaResBitmap40x40(none.handle(), unknown);
  EXPECT_TRUE(SamePixels(a.Get(), cell14));
  EXPECT_EQ(b.Get().Pixel(20, 20), plat::Rgb(9, 99, 199));
  EXPECT_EQ(none.Get().Pixel(20, 20), 0u) << "an unknown portal draws nothing";

  // The small variant after a drawn portal: an unknown one copies nothing.
  OwnBitmap s20(20, 20, 0), s16(16, 16, 0x111111);
  EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap20x20(s20.handle(), pictured), 1);
  EXPECT_EQ(s20.Get().Pixel(10, 10), plat::Rgb(9, 99, 199));
  EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap16x16(s16.handle(), unknown), 0);
  EXPECT_EQ(s16.Get().Pixel(8, 8), 0x111111u);
}

TEST_F(LookUps, IconsPlaceholdersAndUrlIcons) {
  const TFormSkinLib& lib = *FormSkinLib;
  // Icon groups: five draw, the others nothing.
  struct Group {
    // Group 4 draws at index 0 but not at index 9, so the index is checked as well as the group.
    // Rows with the result 0 have no size to compare.
    int32_t group, index;
    int32_t result;
    int size;
  } groups[] = {{4, 0, 1, 18}, {6, 13, 1, 12}, {15, 86, 1, 16}, {19, 3, 1, 16}, {20, 0, 0, 0},
                {4, 9, 0, 0},  {0, 0, 0, 0},   {13, 0, 0, 0},   {21, 0, 0, 0},  {-1, 0, 0, 0}};
  for (const Group& g : groups) {
    SCOPED_TRACE(std::to_string(g.group) + "/" + std::to_string(g.index));
    OwnBitmap bmp(5, 5);
    EXPECT_EQ(ISkinEngine_GetBitmap(bmp.handle(), g.group, g.index), g.result);
    if (g.result == 0) {
      // The width of 5 shows that a refused icon does not even resize the caller's bitmap.
      EXPECT_EQ(bmp.Get().Width(), 5);
      continue;
    }
    plat::Bitmap cell(1, 1);
    ASSERT_TRUE(lib.IconGroup(g.group)->GetBitmap(g.index, cell));
    EXPECT_EQ(bmp.Get().Width(), g.size);
    EXPECT_TRUE(SamePixels(bmp.Get(), cell));
  }
  EXPECT_EQ(ISkinEngine_GetBitmap(0, 4, 0), 0);

  // The exports share one signature, so a table of function pointers can pair each with the
  // library's picture it has to copy.
  struct Blank {
    void (*get)(SkinBitmap);
    const plat::Bitmap& picture;
  } blanks[] = {{ISkinEngine_GetBlankBitmap100x100, lib.Image100x100Pict11},
                {ISkinEngine_GetBlankBitmap75x56, lib.Image75x56Pict43},
                {ISkinEngine_GetBlankBitmap40x56, lib.Image40x56Pict34},
                {ISkinEngine_GetBlankBitmap56x56, lib.Image56x56Pict11},
                {ISkinEngine_GetBlankBitmap32x32, lib.Image32x32Pict11}};
  for (const Blank& b : blanks) {
    OwnBitmap bmp(3, 3);
    b.get(bmp.handle());
    EXPECT_TRUE(SamePixels(bmp.Get(), b.picture)) << b.picture.Width() << "x" << b.picture.Height();
  }

  // Link icons, as the destination receives them.
  plat::Bitmap ed2k(16, 16);
  // Scheme icons reach the caller on a ground of this colour, which the bitmap also names as its
  // transparent one, as the end of the test checks. The expected picture is built on the same
  // ground.
  ed2k.Fill(0xFF00FF);
  {
    // The block ends the canvas before its bitmap is compared.
    plat::Canvas canvas(ed2k);
    lib.ImageList16x16UrlIcon.Draw(canvas, 0, 0, 0);
  }
  struct Url {
    const char* url;
    const plat::Bitmap& icon;
  } urls[] = {{"  HTTP://WWW.EXAMPLE.CN  ", lib.Image16x16WebPage},
              {"ftp://files.example.cn/a.zip", lib.Image16x16DownResMsg},
              {"www.example.cn", lib.Image16x16WebPage},
              {"", lib.Image16x16WebPage},
              {"ed2k://|file|a|", ed2k}};
  for (const Url& u : urls) {
    // SamePixels compares sizes too, so this also checks that the 40 x 40 bitmap was brought down
    // to 16 x 16.
    OwnBitmap bmp(40, 40);
    ISkinEngine_GetUrlBitmap16x16(bmp.handle(), u.url);
    EXPECT_TRUE(SamePixels(bmp.Get(), u.icon)) << "'" << u.url << "'";
  }
  OwnBitmap ed2kIcon(1, 1);
  ISkinEngine_GetUrlBitmap16x16(ed2kIcon.handle(), "ed2k://x");
  EXPECT_TRUE(ed2kIcon.Get().Transparent());
  EXPECT_EQ(ed2kIcon.Get().TransparentColor(), 0xFF00FFu);
}

TEST_F(LookUps, PaintOutDrawsFilesAtTheOriginWithTheirClearColour) {
  // Columns 0 and 1 have the clear colour that is passed below, and the others do not, so one file
  // shows both cases.
  auto colour = [](int x, int) { return x < 2 ? plat::Rgb(0xC0, 0xC0, 0xC0) : plat::Rgb(10, 20, 30); };
  const std::string bmp = m_install.install() + "a.bmp", jpeg = m_install.install() + "a.jpg";
  Write(bmp, bmtest::MakeBmp(4, 3, 24, false, colour));
  // The left half is white and the right half black; for a JPEG the last argument of the export
  // decides whether white is left out.
  Write(jpeg, bmtest::MakeJpegOf(8, 8, [](int x, int) { return x < 4 ? 0xFFFFFFu : 0u; }, 100));
  const std::string cut = m_install.install() + "cut.bmp";
  std::string whole = bmtest::MakeBmp(40, 30, 24, false, colour);
  // A row takes 40 * 3 = 120 bytes, so with 100 bytes gone only part of one row is missing. That
  // is still enough for the file to be refused.
  Write(cut, whole.substr(0, whole.size() - 100));

  OwnBitmap target(6, 6, 0x0000FF);
  EXPECT_EQ(ISkinEngine_PaintOutBMP(target.handle(), bmp.c_str(), 0xC0C0C0), 1);
  EXPECT_EQ(target.Get().Width(), 6) << "the caller's bitmap keeps its size";
  EXPECT_EQ(target.Get().Pixel(0, 0), 0x0000FFu) << "the clear colour leaves the bitmap";
  // The last pixel of the 4 x 3 picture when it is drawn from the origin; (5, 5) below lies
  // outside it and keeps the fill.
  EXPECT_EQ(target.Get().Pixel(3, 2), plat::Rgb(10, 20, 30));
  EXPECT_EQ(target.Get().Pixel(5, 5), 0x0000FFu);

  OwnBitmap j(10, 10, 0x0000FF), opaque(10, 10, 0x0000FF);
  EXPECT_EQ(ISkinEngine_PaintOutJPEG(j.handle(), jpeg.c_str(), 1), 1);
  EXPECT_EQ(j.Get().Pixel(1, 1), 0x0000FFu);
  // The fill has 255 in this channel, so a value below 8 shows that black was painted, with room
  // for the loss of the JPEG.
  EXPECT_LT(j.Get().Pixel(6, 1) & 0xFF, 8u);
  EXPECT_EQ(ISkinEngine_PaintOutJPEG(opaque.handle(), jpeg.c_str(), 0), 1);
  EXPECT_EQ(opaque.Get().Pixel(1, 1), 0xFFFFFFu);

  struct Miss {
    // Lambdas without captures convert to this pointer type. They fix the third argument, so both
    // exports fit into one table.
    int32_t (*paint)(SkinBitmap, const char*);
    std::string path;
  } misses[] = {
      {[](SkinBitmap b, const char* p) { return ISkinEngine_PaintOutBMP(b, p, 0); }, m_install.install() + "none.bmp"},
      {[](SkinBitmap b, const char* p) { return ISkinEngine_PaintOutBMP(b, p, 0); }, cut},
      {[](SkinBitmap b, const char* p) { return ISkinEngine_PaintOutBMP(b, p, 0); }, jpeg},  // not a BMP
      {[](SkinBitmap b, const char* p) { return ISkinEngine_PaintOutBMP(b, p, 0); }, m_install.install()},
      {[](SkinBitmap b, const char* p) { return ISkinEngine_PaintOutJPEG(b, p, 0); }, bmp},  // not a JPEG
      {[](SkinBitmap b, const char* p) { return ISkinEngine_PaintOutJPEG(b, p, 1); }, m_install.install() + "none.jpg"},
  };
  for (const Miss& m : misses) {
    OwnBitmap b(6, 6, 0x0000FF);
    EXPECT_EQ(m.paint(b.handle(), m.path.c_str()), 0) << m.path;
    // A failed file must not be painted in part: the whole bitmap is compared with an untouched
    // one.
    plat::Bitmap same(6, 6);
    same.Fill(0x0000FF);
    EXPECT_TRUE(SamePixels(b.Get(), same)) << m.path;
  }
  EXPECT_EQ(ISkinEngine_PaintOutBMP(0, bmp.c_str(), 0), 0);
  EXPECT_EQ(ISkinEngine_PaintOutBMP(target.handle(), nullptr, 0), 0);
}

// corehub loaded, as in socialhall's process, but never started: every
// look-up of the core finds nothing and the placeholders stay.
TEST_F(LookUps, ACoreThatNeverStartedFindsNothing) {
  // The file lies where the look-up searches first, so the 0 below comes from the core that was
  // not started and not from a missing picture.
  Write(m_images + kHexA, Pattern(40, 40));
  struct Case {
    int32_t category;
    const plat::Bitmap* placeholder;
  } cases[] = {{0, &FormSkinLib->Image32x32Pict11}, {3, &FormSkinLib->Image100x100Pict11},
               {4, &FormSkinLib->Image40x56Pict34}, {8, &FormSkinLib->Image75x56Pict43}};
  for (const Case& c : cases) {
    OwnBitmap bmp(3, 3);
    EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap(c.category, bmp.handle(), kHexA), 0) << c.category;
    EXPECT_TRUE(SamePixels(bmp.Get(), *c.placeholder)) << c.category;
  }
  uint8_t md5[16];
  std::memset(md5, 0x31, 16);
  OwnBitmap p40(40, 40, 0x222222), p20(20, 20, 0x222222), p16(16, 16, 0x222222);
  ISkinEngine_GetRichMediaResBitmap40x40(p40.handle(), md5);
  EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap20x20(p20.handle(), md5), 0);
  EXPECT_EQ(ISkinEngine_GetRichMediaResBitmap16x16(p16.handle(), md5), 0);
  // The fill is neither black nor white, so an export that cleared or whitened its target before
  // giving up would show here.
  for (const OwnBitmap* b : {&p40, &p20, &p16}) EXPECT_EQ(b->Get().Pixel(5, 5), 0x222222u);
}

TEST(LookUpLibrary, LinksTheCoreAndThePageParser) {
  int status = -1;
  // Reads the library's dynamic section, where readelf prints each needed library in square
  // brackets.
  std::string dyn = zvtest::RunCommand("readelf -d '" + zvtest::BinDir() + "/libskinkit.so'", &status);
  ASSERT_EQ(status, 0) << dyn;
  for (const char* lib : {"[libcorehub.so]", "[libpageparse.so]"}) EXPECT_NE(dyn.find(lib), std::string::npos) << lib;
  // With $ORIGIN in its search path the loader looks for these libraries relative to the folder of
  // libskinkit.so, wherever that is installed.
  EXPECT_NE(dyn.find("$ORIGIN"), std::string::npos) << dyn;
}

}  // namespace
