/*
 * Checks which elements of a face document reach the environment's face list, and which documents
 * make the load fail. Faces() reads the shared list back as photo numbers in list order.
 */
#include "corehub/stores/actface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/valuetext.h"
#include "corehub/stores/stores_fixture.h"

namespace {

constexpr const char* kFile = "GlobalActFace.cfg.zv!";
constexpr const char* kChunk = "g_pGActFaceXML";

class ActFaceTest : public sttest::StoresTest {
 protected:
  static std::vector<int32_t> Faces() {
    std::vector<int32_t> ids;
    for (int i = 0; i < g_pZvActFaces->Count(); ++i) ids.push_back(g_pZvActFaces->Objects(i)->nPhotoID);
    return ids;
  }
  static std::string List(const std::string& items) { return "<qelo:actface_list>" + items + "</qelo:actface_list>"; }
};

TEST_F(ActFaceTest, FacesByExactNameInDocumentOrder) {
  // The prefix counts, not just the namespace: q2:actface is bound to a namespace of its own
  // prefix and is passed over. The element without a photo_id becomes face 0, which with 1 gives
  // the expected {1, 0}.
  auto s = Open<IZvAccountFace>(
      kFile, kChunk,
      List("<q2:actface xmlns:q2=\"urn:zarvowheel:qelo:1.0\" photo_id=\"9\"/>"
           "<qelo:actface photo_id=\"1\" on60_fname=\"0001.bmp\"/><qelo:other photo_id=\"8\"/>"
           "<qelo:actface/><qelo:actface photo_id=\"65537\"/>"));
  ASSERT_TRUE(s->LoadXML());
  // 65537 fits no face number: that face alone is refused.
  EXPECT_EQ(Faces(), (std::vector<int32_t>{1, 0}));
  ASSERT_TRUE(s->LoadXML());  // loading again adds them again
  EXPECT_EQ(Faces().size(), 4u);
}

TEST_F(ActFaceTest, WhatMakesTheLoadFail) {
  // Before Initial.
  ASSERT_TRUE(plat::WriteFile(Base() + kFile, Document(List("<qelo:actface photo_id=\"1\"/>"))));
  // Built directly and without a call to Initial(), so the load has to fail although the file
  // holds a valid face.
  IZvAccountFace s(Base() + kFile, Doc(kChunk));
  ASSERT_TRUE(s.LoadFile());
  EXPECT_FALSE(s.LoadXML());
  EXPECT_TRUE(Faces().empty());
  // No content, a different element, an empty list, a list without a face and a list with nothing
  // but white space.
  for (const std::string& content : {std::string(), Q("other", "x"), List(""), List("<qelo:other/>"),
                                     std::string("<qelo:actface_list>\n</qelo:actface_list>")}) {
    SCOPED_TRACE(content);
    EXPECT_FALSE(Open<IZvAccountFace>(kFile, kChunk, content)->LoadXML());
  }
  EXPECT_TRUE(Faces().empty());
  // A photo number that is no number refuses its face alone.
  auto bad = Open<IZvAccountFace>(kFile, kChunk, List("<qelo:actface photo_id=\"4\"/><qelo:actface photo_id=\"x\"/>"
                                                      "<qelo:actface photo_id=\"5\"/>"));
  EXPECT_TRUE(bad->LoadXML());
  EXPECT_EQ(Faces(), (std::vector<int32_t>{4, 5}));
  // The document is never written.
  const std::string before = File(kFile);
  EXPECT_TRUE(bad->SaveToFile());
  EXPECT_EQ(File(kFile), before);
}

}  // namespace
