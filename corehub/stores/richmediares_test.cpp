/*
 * Exercises the rich-media store against real files in a scratch folder, with a clock and bitmap
 * creation that the tests control. The fixture lays out the account and face folders, and Load
 * writes a document, opens a store on it and reads it into the shared list. The tests then look at
 * that list, at the bitmaps behind its handles and at the saved text. Since the list outlives a
 * single load, the order in which stores are replaced and destroyed matters to the counts.
 */
#include "corehub/stores/richmediares.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/records.h"
#include "common/valuetext.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/signin/storage.h"
#include "corehub/stores/stores_fixture.h"
#include "platform/bitmap.h"
#include "platform/bitmap_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr const char* kFile = "Act/RichMediaRes.cfg.zv!";
constexpr const char* kChunk = "g_pRichMediaResXML";
constexpr int64_t kNow = 1700000000;

// Pads to 32 hex digits, so Id(2) is 31 zeros and a 2 and decodes to a digest whose last byte is
// 2. The array has one more place for the terminator.
std::string Id(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", n);
  return id;
}
// An empty name gives a self-closing element, the form an entry without a file name has after a
// save, so the same helper builds both input and expected text.
std::string FileElement(const std::string& attrs, const std::string& name = "") {
  std::string open = "<qelo:file" + (attrs.empty() ? "" : " " + attrs);
  return name.empty() ? open + "/>" : open + ">" + name + "</qelo:file>";
}
std::string Images(const std::string& files) { return "<qelo:image-res>" + files + "</qelo:image-res>"; }
// Leaves out content-id and size on purpose; a save writes them with their zero defaults.
std::string Face(const std::string& name) { return FileElement("url-hash=\"" + Id(1) + "\" custom-face=\"true\"", name); }

// A picture whose top-left 40x40 pixels are one colour and the rest another.
std::string TwoColourBmp(int side, uint32_t inside, uint32_t outside) {
  // With a side of 40 the second colour does not appear; with 64 it fills everything beyond the
  // top-left square.
  return bmtest::MakeBmp(side, side, 24, false,
                         [=](int x, int y) { return x < 40 && y < 40 ? inside : outside; });
}

class RichMediaResTest : public sttest::StoresTest {
 protected:
  // DefaultFace lies directly under Base() because the store looks for it one folder above the
  // program's, while CustomFace belongs to the account folder set here.
  void SetUp() override {
    StoresTest::SetUp();
    ASSERT_TRUE(plat::CreateFolder(Base() + "Act"));
    ASSERT_TRUE(plat::CreateFolder(Base() + "Act/CustomFace"));
    ASSERT_TRUE(plat::CreateFolder(Base() + "DefaultFace"));
    zv::SetCoreAccountFolder(Base() + "Act/");
    plat::SetClock(&clock);
  }
  // The store goes first, so its destructor empties the list before the hooks are taken away. The
  // clock is a member of this fixture, so the platform must drop its pointer before the fixture
  // ends.
  void TearDown() override {
    store.reset();
    plat::SetBitmapFaults(nullptr);
    plat::SetClock(nullptr);
    zv::SetCoreAccountFolder("");
    StoresTest::TearDown();
  }

  // The assignment destroys the previous store, whose destructor empties the shared list. This
  // happens before LoadXML runs, so a second Load does not add to the entries of the first.
  bool Load(const std::string& content) {
    store = Open<IZvRichMediaRes>(kFile, kChunk, content);
    return store->LoadXML();
  }
  static RichMediaResRecord Entry(int32_t i) {
    RichMediaResRecord r{};
    EXPECT_TRUE(IActEnv_GetRichMediaResByIndex(i, &r));
    return r;
  }
  static std::shared_ptr<plat::Bitmap> Bmp(uint32_t handle) { return plat::FindBitmap(handle); }

  // Counts in milliseconds, while the entries keep seconds: 1700000000000 here is read back as
  // 1700000000.
  plat::ManualClock clock{kNow * 1000};
  std::unique_ptr<IZvRichMediaRes> store;
};

TEST_F(RichMediaResTest, EntriesTakeTheirValuesAndDefaults) {
  struct Case {
    const char* what;
    std::string file;
    std::function<void(const RichMediaResRecord&)> check;
  };
  // Each row holds one file element and the check for the single entry it must produce; the rows
  // after the first give only the attributes they are about.
  const Case cases[] = {
      {"all values", FileElement("content-id=\"" + Id(2) + "\" size=\"1234\" url-hash=\"" + Id(3) + "\"", "a.jpg"),
       [](const RichMediaResRecord& r) {
         EXPECT_EQ(r.ContentMD5[15], 2);
         EXPECT_EQ(r.SrcUrlMD5[15], 3);
         EXPECT_EQ(r.Size, 1234);
         EXPECT_STREQ(r.FileName, "a.jpg");
         EXPECT_EQ(r.bCustomFace, 0);
         EXPECT_EQ(r.MediaType, 0);
         EXPECT_EQ(r.RecentVisitDtTm, kNow);
         EXPECT_EQ(r.bBitmapReady, 0);
       }},
      {"custom-face in capitals", FileElement("custom-face=\"TRUE\""),
       [](const RichMediaResRecord& r) { EXPECT_EQ(r.bCustomFace, 1); }},
      {"custom-face other than true", FileElement("custom-face=\"yes\""),
       [](const RichMediaResRecord& r) { EXPECT_EQ(r.bCustomFace, 0); }},
      {"a digest of 31 characters", FileElement("content-id=\"" + Id(2).substr(1) + "\" url-hash=\"ZZ" + Id(3).substr(2) + "\""),
       [](const RichMediaResRecord& r) {
         // The two digests fail for different reasons: content-id is one character short, and
         // url-hash has its 32 characters but starts with two that are no hex digits. Both must
         // end as zeros.
         EXPECT_EQ(zv::HexText(r.ContentMD5, 16), std::string(32, '0'));
         EXPECT_EQ(zv::HexText(r.SrcUrlMD5, 16), std::string(32, '0'));
         EXPECT_EQ(r.Size, 0);
       }},
      {"a file name is cut to 64 bytes", FileElement("", std::string(70, 'f')),
       [](const RichMediaResRecord& r) { EXPECT_EQ(std::string(r.FileName), std::string(64, 'f')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IActEnv_ClearRichMediaRes();
    ASSERT_TRUE(Load(Images(c.file)));
    ASSERT_EQ(IActEnv_GetRichMediaResCount(), 1);
    c.check(Entry(0));
  }
}

TEST_F(RichMediaResTest, RepeatsAreEntriesAndOtherElementsArePassedOver) {
  const std::string file = FileElement("url-hash=\"" + Id(3) + "\"", "a.jpg");
  // The two equal elements share a url-hash and still give two entries. The file2 element shows
  // that the whole element name is compared and not just its beginning.
  ASSERT_TRUE(Load(Images(file + "<qelo:other/>" + file + "<qelo:file2/>")));
  EXPECT_EQ(IActEnv_GetRichMediaResCount(), 2);
}

TEST_F(RichMediaResTest, WhatTheDocumentLacks) {
  struct Case {
    const char* what;
    std::string content;
    bool result;
  };
  // Each of these counts as a successful load of nothing, unlike the document without seg_content
  // further down.
  const Case cases[] = {{"an empty seg_content", "", true},
                        {"no image-res", "<qelo:other/>", true},
                        {"an empty image-res", "<qelo:image-res/>", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.content), c.result);
    EXPECT_EQ(IActEnv_GetRichMediaResCount(), 0);
  }
  // No seg_content at all.
  const std::string path = Base() + kFile;
  // RDF has a child here, so the load gets past the check for an empty root and fails on the
  // absent seg_content.
  ASSERT_TRUE(plat::WriteFile(path, std::string(zv::kXmlDeclaration) + "\n<rdf:RDF xmlns:rdf=\"" +
                                        std::string(zv::kRdfNamespace) + "\"><rdf:x/></rdf:RDF>"));
  // The first LoadXML fails because LoadFile has not run yet; after LoadFile the same call fails
  // for what the document lacks.
  store = std::make_unique<IZvRichMediaRes>(path, Doc(kChunk));
  EXPECT_FALSE(store->LoadXML());  // not loaded
  ASSERT_TRUE(store->LoadFile());
  EXPECT_FALSE(store->LoadXML());
  EXPECT_FALSE(store->Update2DiskCache());
  // A size that is no number ends the load; what was read stays.
  store.reset();
  // The first element is added before the second one throws, which is why one entry remains.
  store = Open<IZvRichMediaRes>(kFile, kChunk, Images(FileElement("size=\"1\"") + FileElement("size=\"big\"")));
  EXPECT_THROW(store->LoadXML(), zv::EConvertError);
  EXPECT_EQ(IActEnv_GetRichMediaResCount(), 1);
  // The expected text names the element, the attribute and the value that could not be read.
  ExpectSaveKeepsFile(*store, kFile, "file size: 'big'");
}

// Every number of the reader's table that is no number ends the load after
// the entries before it; the next save keeps the file and the line names
// the element and the attribute.
TEST_F(RichMediaResTest, EveryNumberOfTheFieldTableThatIsNoNumberKeepsTheFile) {
  // Walks the reader's own table, so a row added there is tested without a change here, as long as
  // it belongs to the file element.
  for (const zv::TZvDocNumber& f : zv::RichMediaResNumbers()) {
    // One value is no number at all; the other is one more than the largest signed 32-bit integer,
    // 2147483647.
    for (const std::string& value : {std::string("x7"), std::string("2147483648")}) {
      const std::string where = std::string(f.pElement) + " " + f.pName + ": '" + value + "'";
      SCOPED_TRACE(where);
      store = Open<IZvRichMediaRes>(
          kFile, kChunk, Images(FileElement("", "a.jpg") + FileElement(std::string(f.pName) + "=\"" + value + "\"", "b.jpg")));
      EXPECT_THROW(store->LoadXML(), zv::EConvertError);
      EXPECT_EQ(IActEnv_GetRichMediaResCount(), 1);
      ExpectSaveKeepsFile(*store, kFile, where);
    }
  }
}

TEST_F(RichMediaResTest, CustomFacesGetTheirBitmapsFromTheirPictureFiles) {
  const uint32_t kRed = plat::Rgb(200, 100, 50), kBlue = plat::Rgb(10, 20, 240), kOther = plat::Rgb(0, 255, 0);
  // The same name in both folders with different colours: the colour that comes out tells which
  // folder was used.
  ASSERT_TRUE(plat::WriteFile(Base() + "DefaultFace/both.bmp", TwoColourBmp(40, kRed, kRed)));
  ASSERT_TRUE(plat::WriteFile(Base() + "Act/CustomFace/both.bmp", TwoColourBmp(40, kBlue, kBlue)));
  ASSERT_TRUE(plat::WriteFile(Base() + "Act/CustomFace/own.bmp", TwoColourBmp(40, kBlue, kBlue)));
  ASSERT_TRUE(plat::WriteFile(Base() + "Act/CustomFace/large.bmp", TwoColourBmp(64, kRed, kOther)));
  ASSERT_TRUE(plat::WriteFile(Base() + "Act/CustomFace/face.jpg", bmtest::MakeJpeg(40, 40, plat::Rgb(90, 160, 30))));
  ASSERT_TRUE(plat::WriteFile(Base() + "Act/CustomFace/broken.bmp", "BM this is no picture"));
  // This file really exists one level above DefaultFace, so the rows that name it fail because of
  // the folder in the name and not because the file is missing.
  ASSERT_TRUE(plat::WriteFile(Base() + "outside.bmp", TwoColourBmp(40, kRed, kRed)));

  struct Case {
    const char* name;
    bool made;
    int side;        // of the loaded picture
    uint32_t inner;  // its top-left colour; 0 for a JPEG (read back)
  };
  const Case cases[] = {
      {"both.bmp", true, 40, kRed},    // beside the program first
      {"own.bmp", true, 40, kBlue},    // the account's folder
      {"large.bmp", true, 64, kRed},   // only its top-left 40x40 counts
      {"face.jpg", true, 40, 0},
      {"missing.bmp", false, 0, 0},
      {"broken.bmp", false, 0, 0},
      {"..\\outside.bmp", false, 0, 0},  // names with folders are not looked for
      {"../outside.bmp", false, 0, 0},
      {"", false, 0, 0},
  };
  std::string files;
  // All the faces share one url-hash, yet each must become an entry of its own, so list index and
  // table row run together.
  for (const Case& c : cases) files += Face(c.name);
  ASSERT_TRUE(Load(Images(files)));
  ASSERT_EQ(IActEnv_GetRichMediaResCount(), static_cast<int32_t>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    RichMediaResRecord r = Entry(static_cast<int32_t>(i));
    EXPECT_STREQ(r.FileName, c.name);
    if (!c.made) {
      EXPECT_EQ(r.bBitmapReady, 0);
      // For broken.bmp the six bitmaps had been created before the file failed to load, so zero
      // handles here show that they were given up again.
      for (uint32_t h : {r.pBmp16, r.pBmp16Gray, r.pBmp20, r.pBmp20Gray, r.pBmp40, r.pBmp40Gray}) EXPECT_EQ(h, 0u);
      continue;
    }
    EXPECT_EQ(r.bBitmapReady, 1);
    auto large = Bmp(r.pBmp40);
    ASSERT_TRUE(large);
    // The picture behind pBmp40 keeps the size of its file, 64 for large.bmp, while its grey copy
    // below is 40 on each side.
    EXPECT_EQ(large->Width(), c.side);
    const uint32_t inner = c.inner ? c.inner : large->Pixel(0, 0);
    const int sides[] = {16, 16, 20, 20, 40};
    const uint32_t handles[] = {r.pBmp16, r.pBmp16Gray, r.pBmp20, r.pBmp20Gray, r.pBmp40Gray};
    for (int k = 0; k < 5; ++k) {
      auto b = Bmp(handles[k]);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->Width(), sides[k]);
      EXPECT_EQ(b->Height(), sides[k]);
    }
    // Grey is the plain average of the three parts, rounded down: 200, 100 and 50 add up to 350
    // and give 116.
    const uint8_t grey = static_cast<uint8_t>((plat::RedOf(inner) + plat::GreenOf(inner) + plat::BlueOf(inner)) / 3);
    if (c.inner) {
      // One colour inside: the stretched copies keep it exactly.
      EXPECT_EQ(Bmp(r.pBmp16)->Pixel(15, 15), inner);
      EXPECT_EQ(Bmp(r.pBmp20)->Pixel(19, 19), inner);
      EXPECT_EQ(Bmp(r.pBmp16Gray)->Pixel(15, 15), plat::Rgb(grey, grey, grey));
      EXPECT_EQ(Bmp(r.pBmp20Gray)->Pixel(0, 0), plat::Rgb(grey, grey, grey));
    }
    // The large grey copy pixel by pixel, from the picture's own pixels.
    for (int y = 0; y < 40; y += 13)
      for (int x = 0; x < 40; x += 13) {
        // Steps of 13 visit 0, 13, 26 and 39, so the first and the last row and column are among
        // the pixels compared.
        uint32_t p = large->Pixel(x, y);
        uint8_t g = static_cast<uint8_t>((plat::RedOf(p) + plat::GreenOf(p) + plat::BlueOf(p)) / 3);
        EXPECT_EQ(Bmp(r.pBmp40Gray)->Pixel(x, y), plat::Rgb(g, g, g));
      }
  }

  // Saved back unchanged, with or without bitmaps.
  ASSERT_TRUE(store->Update2DiskCache());
  // The content-id and size that the input lacked come back as 32 zeros and 0, because the writer
  // sets every attribute.
  std::string expected;
  for (const Case& c : cases)
    expected += FileElement("content-id=\"" + std::string(32, '0') + "\" size=\"0\" url-hash=\"" + Id(1) +
                         "\" custom-face=\"true\"",
                     c.name);
  EXPECT_EQ(SavedContent(kFile), Images(expected));
}

TEST_F(RichMediaResTest, SavingReplacesOnlyTheFileEntries) {
  const std::string file = FileElement("content-id=\"" + Id(2) + "\" size=\"99\" url-hash=\"" + Id(3) + "\" custom-face=\"false\"",
                                "&lt;a&amp;b&gt;.jpg");
  // The keep element stands before the file entries, where it also ends up after a save, since new
  // file elements are appended behind what is kept.
  const std::string doc = "<qelo:before/>" + Images("<qelo:keep x=\"1\"/>" + file + "<qelo:file custom-face=\"TRUE\"/>") +
                          "<qelo:after/>";
  ASSERT_TRUE(Load(doc));
  ASSERT_EQ(IActEnv_GetRichMediaResCount(), 2);
  ASSERT_TRUE(store->Update2DiskCache());
  // The bare element comes back with its defaults filled in and the capitals of its custom-face
  // turned to lowercase.
  const std::string second = FileElement("content-id=\"" + std::string(32, '0') + "\" size=\"0\" url-hash=\"" +
                                  std::string(32, '0') + "\" custom-face=\"true\"");
  EXPECT_EQ(SavedContent(kFile), "<qelo:before/>" + Images("<qelo:keep x=\"1\"/>" + file + second) + "<qelo:after/>");
  const std::string first = File(kFile);
  EXPECT_TRUE(WellFormed(first));
  // A second save must give the same bytes, which shows that the old elements are replaced and not
  // added to.
  ASSERT_TRUE(store->Update2DiskCache());
  EXPECT_EQ(File(kFile), first);

  // Without image-res nothing is written.
  ASSERT_TRUE(Load("<qelo:other/>"));
  const std::string before = File(kFile);
  EXPECT_FALSE(store->Update2DiskCache());
  EXPECT_EQ(File(kFile), before);
}

TEST_F(RichMediaResTest, TheTemplateHoldsAnEmptyImageRes) {
  std::string bytes;
  ASSERT_TRUE(plat::ReadFile(Base() + "Template/RichMediaRes.cfg.zv!", bytes));
  EXPECT_TRUE(WellFormed(bytes));
  ASSERT_TRUE(plat::WriteFile(Base() + kFile, bytes));
  store = std::make_unique<IZvRichMediaRes>(Base() + kFile, Doc(kChunk));
  ASSERT_TRUE(store->Initial());
  ASSERT_TRUE(store->LoadFile());
  ASSERT_TRUE(store->LoadXML());
  RichMediaResRecord r{};
  r.Size = 5;
  // The entry goes straight into the shared list, not through the store, and the save has to pick
  // it up from there.
  ASSERT_TRUE(IActEnv_AddRichMediaRes(&r, 1));
  ASSERT_TRUE(store->Update2DiskCache());
  EXPECT_NE(SavedContent(kFile).find("size=\"5\""), std::string::npos);
}

TEST_F(RichMediaResTest, MakingTheBitmapsStopsAtTheFirstThatFails) {
  RichMediaResRecord r{};
  ASSERT_EQ(IZvRichMediaRes::CreateBitmapList(&r), 1);
  EXPECT_EQ(r.bBitmapReady, 1);
  const int sides[] = {16, 16, 20, 20, 40, 40};
  const uint32_t handles[] = {r.pBmp16, r.pBmp16Gray, r.pBmp20, r.pBmp20Gray, r.pBmp40, r.pBmp40Gray};
  for (int k = 0; k < 6; ++k) {
    auto b = plat::FindBitmap(handles[k]);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), sides[k]);
  }
  // The far corner pixel still has the fill colour, so the fill reaches the whole 40x40 picture.
  EXPECT_EQ(plat::FindBitmap(r.pBmp40)->Pixel(39, 39), plat::Rgb(246, 250, 253));
  // This record was not added to the list, so clearing the list would not free its bitmaps and the
  // test has to.
  for (uint32_t h : handles) plat::DestroyBitmap(h);

  struct FailThird : plat::BitmapFaults {
    int n = 0;
    // Counts the creations and fails the one that brings n to 3. Starting from 0 that is the
    // third, so the two 16x16 bitmaps exist and pBmp20 is the first without a handle.
    bool FailCreate(int, int) override { return ++n == 3; }
  } faults;
  plat::SetBitmapFaults(&faults);
  RichMediaResRecord partial{};
  EXPECT_EQ(IZvRichMediaRes::CreateBitmapList(&partial), 0);
  EXPECT_EQ(partial.bBitmapReady, 0);
  EXPECT_NE(partial.pBmp16Gray, 0u);
  EXPECT_EQ(partial.pBmp20, 0u);
  plat::DestroyBitmap(partial.pBmp16);
  plat::DestroyBitmap(partial.pBmp16Gray);

  // A face whose bitmaps cannot all be made stays without any.
  ASSERT_TRUE(plat::WriteFile(Base() + "DefaultFace/f.bmp", TwoColourBmp(40, 1, 1)));
  const size_t bitmaps = plat::BitmapCount();
  // From -1 the creations bring n to 0, 1, 2 and 3, so three bitmaps are made before the failure
  // and must be freed for the count to match.
  faults.n = -1;  // the fourth creation fails
  ASSERT_TRUE(Load(Images(Face("f.bmp"))));
  EXPECT_EQ(Entry(0).bBitmapReady, 0);
  EXPECT_EQ(plat::BitmapCount(), bitmaps);
}

TEST_F(RichMediaResTest, TheAccountHolderDestroysItWithTheList) {
  ASSERT_TRUE(plat::WriteFile(Base() + "DefaultFace/f.bmp", TwoColourBmp(40, 1, 1)));
  // Taken before the load, so that the later counts show only what the list holds.
  const size_t bitmaps = plat::BitmapCount();
  ASSERT_TRUE(Load(Images(Face("f.bmp") + FileElement("", "b.jpg"))));
  TZvStoreSlot& slot = g_pZvActStorage->aSlots[kActSlotRichMediaRes];
  // Ownership passes from the fixture to the slot, so the test deletes the store itself and
  // TearDown finds nothing left to destroy.
  slot.pStore = store.release();
  // The list's bitmap exports work while the store is in its slot.
  RichMediaResRecord r{};
  EXPECT_TRUE(IActEnv_RichMediaRes_CreateBitmapList(&r));
  for (uint32_t h : {r.pBmp16, r.pBmp16Gray, r.pBmp20, r.pBmp20Gray, r.pBmp40, r.pBmp40Gray}) plat::DestroyBitmap(h);
  // Six remain, those of f.bmp: the record's own six were destroyed just before, and b.jpg is no
  // custom face and has none.
  EXPECT_EQ(plat::BitmapCount(), bitmaps + 6);
  delete slot.pStore;
  slot.pStore = nullptr;
  EXPECT_EQ(IActEnv_GetRichMediaResCount(), 0);
  EXPECT_EQ(plat::BitmapCount(), bitmaps);
}

}  // namespace
