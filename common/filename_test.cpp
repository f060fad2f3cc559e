#include "common/filename.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlainFileName, OnlyNamesThatStayInTheirFolder) {
  for (const char* ok : {"1.bmp", "face 60.jpg", "头像.bmp", "a.b.c"}) EXPECT_TRUE(zv::IsPlainFileName(ok)) << ok;
  for (const char* bad : {"", "..", "../x.bmp", "..\\x.bmp", "a/b.bmp", "a\\b.bmp", "c:x.bmp", "x..bmp"})
    EXPECT_FALSE(zv::IsPlainFileName(bad)) << bad;
  // A name cut by a zero byte would name another file than it shows.
  EXPECT_FALSE(zv::IsPlainFileName(std::string("a.jpg\0/x", 8)));
}

}  // namespace
