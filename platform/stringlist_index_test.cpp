// The side index against the plain scan over one run of changes: keys
// repeated in several cases, the first of a key removed, moved, renamed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/stringlist.h"

namespace {

struct Step {
  char op;  // a: add, i: insert, d: delete, s: set the key, m: move
  int at;
  const char* key;
  int to;
};

TEST(StringListIndex, AgreesWithTheScanThroughEveryChange) {
  const Step steps[] = {
      {'a', 0, "Key", 0},   {'a', 0, "key", 0},   {'a', 0, "KEY", 0},   {'a', 0, "other", 0},
      {'d', 0, nullptr, 0},  // the first of three equal keys
      {'i', 0, "kEy", 0},    // a new first
      {'d', 2, nullptr, 0},  // one after the first
      {'s', 0, "other", 0},  // the first renamed to a key listed after it
      {'a', 0, "key", 0},   {'m', 3, nullptr, 0}, {'d', 1, nullptr, 0},
      {'s', 1, "KEY", 0},   {'d', 0, nullptr, 0}, {'d', 0, nullptr, 0},  // the last of a key
      {'a', 0, "\x81\x41", 0}, {'a', 0, "\x81\x61", 0}, {'d', 0, nullptr, 0},
  };
  const std::vector<std::string> probes{"key", "KEY", "other", "OTHER", "\x81\x41", "\x81\x61", "none"};
  for (bool caseSensitive : {false, true}) {
    SCOPED_TRACE(caseSensitive);
    plat::TextList indexed(plat::ListOwnership::Owns, caseSensitive), scanned(plat::ListOwnership::Owns, caseSensitive);
    indexed.SetIndexed(true);
    int n = 0;
    for (const Step& s : steps) {
      SCOPED_TRACE(n++);
      for (plat::TextList* l : {&indexed, &scanned}) {
        switch (s.op) {
          case 'a': l->Add(s.key); break;
          case 'i': ASSERT_TRUE(l->Insert(s.at, s.key)); break;
          case 'd': ASSERT_TRUE(l->Delete(s.at)); break;
          case 's': l->SetString(s.at, s.key); break;
          case 'm': ASSERT_TRUE(l->Move(s.at, s.to)); break;
        }
      }
      for (const std::string& p : probes) EXPECT_EQ(indexed.IndexOf(p), scanned.IndexOf(p)) << p;
    }
    // Turned off and on again over the same items.
    indexed.SetIndexed(false);
    indexed.SetIndexed(true);
    for (const std::string& p : probes) EXPECT_EQ(indexed.IndexOf(p), scanned.IndexOf(p)) << p;
  }
}

}  // namespace
