/*
 * Runs the salvage of damaged documents on small ones made of numbered lists and rows. Part tells
 * the merge code which elements are containers and which are rows, the string helpers build the
 * bytes, and Rows renders a loaded document as one line to compare. The first test damages bytes
 * and reads back what survives, the second merges a backup into such a remainder, and the third
 * removes a row by its index before merging.
 */
#include "corehub/storage/docmerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xmldoc.h"

namespace {

using zv::EZvDocPart;

// Lists by number, rows by id; a row's note is one of its children.
EZvDocPart Part(plat::XmlNode e, std::string& key) {
  // Compares local names, so the qelo prefix plays no part. The key stays untouched for
  // seg_content and for other elements, because the caller clears it before each call. The root is
  // not asked about, as the walks begin at its children.
  std::string_view name = e.LocalName();
  if (name == "seg_content") return EZvDocPart::Container;
  if (name == "list") {
    key = e.Attribute("no").value_or("");
    return EZvDocPart::Container;
  }
  if (name == "row") {
    key = e.Attribute("id").value_or("");
    return EZvDocPart::Row;
  }
  return EZvDocPart::Other;
}

// Nothing stands between the root's start tag and seg_content, because Rows takes the root's first
// child to be seg_content.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:qelo=\"urn:zarvowheel:qelo:1.0\"><qelo:seg_content>";
const std::string kTail = "</qelo:seg_content></rdf:RDF>";

// The value of v is the id twice, so Row("a") shows in Rows as a(n|aa) and a lost attribute would
// be noticed. The empty qelo:more element takes the scan through a tag that opens nothing.
std::string Row(const std::string& id, const std::string& note = "n") {
  return "<qelo:row id=\"" + id + "\" v=\"" + id + id + "\"><qelo:note>" + note + "</qelo:note><qelo:more/></qelo:row>";
}
std::string List(const std::string& no, const std::string& rows) {
  return "<qelo:list no=\"" + no + "\">" + rows + "</qelo:list>";
}

// "list:row(note) ..." of a document, in document order.
std::string Rows(const plat::XmlDocument& doc) {
  std::string out;
  plat::XmlNode content = doc.DocumentElement().FirstChild();
  // For a child that is no list the inner loop starts at a null node and so does not run.
  for (plat::XmlNode l = content.FirstChild(); l; l = l.NextSibling())
    for (plat::XmlNode r = l.LocalName() == "list" ? l.FirstChild() : plat::XmlNode(); r; r = r.NextSibling()) {
      plat::XmlNode note = r.FirstChild();
      out += l.Attribute("no").value_or("?") + ":" + r.Attribute("id").value_or("?") + "(" +
             (note ? note.Text() : std::string("-")) + "|" + r.Attribute("v").value_or("") + ") ";
    }
  return out;
}

// The open count belongs to exactly these bytes and includes the root, so DropCutRows must get it
// together with the document loaded from them.
bool Readable(const std::string& bytes, plat::XmlDocument& doc) {
  std::string part;
  size_t open = 0;
  if (!zv::ReadablePart(bytes, part, open)) return false;
  if (!doc.LoadFromBytes(part)) return false;
  zv::DropCutRows(doc, open, Part);
  return true;
}

// What a damaged file still gives: every row closed before the damage,
// none cut in the middle, the lists open there closed.
TEST(DocMerge, TheReadablePartHoldsTheRowsClosedBeforeTheDamage) {
  const std::string doc = kHead + List("1", Row("a") + Row("b")) + List("2", Row("c") + Row("d")) + kTail;
  auto at = [&](const std::string& part) { return doc.find(part); };
  auto cut = [&](size_t n) { return doc.substr(0, n); };
  auto zeroed = [&](size_t n) { return doc.substr(0, n) + std::string(doc.size() - n, '\0'); };
  // With the cut before row a's end tag, four elements are open: root, seg_content, list and row.
  // DropCutRows steps down through the containers and removes the row, leaving nothing. With the
  // cut after row b only three are open, so it stops at the list and b stays. The control
  // character passes the scan, which stops only at zero bytes, so that case depends on the XML
  // layer refusing it and on the limit moving back.
  struct Case {
    const char* name;
    std::string bytes;
    const char* rows;  // nullptr: nothing readable
  } cases[] = {
      {"cut between two rows", cut(at("<qelo:row id=\"b\"")), "1:a(n|aa) "},
      {"cut in a row's start tag", cut(at("<qelo:row id=\"b\"") + 12), "1:a(n|aa) "},
      {"cut in a row's attribute value", cut(at("v=\"bb\"") + 4), "1:a(n|aa) "},
      {"cut in a row's child", cut(at("<qelo:row id=\"b\"") + 40), "1:a(n|aa) "},
      {"cut before a row's end tag", cut(at("</qelo:row><qelo:row id=\"b\"")), ""},
      {"cut after a list's last row", cut(at("</qelo:list><qelo:list no=\"2\"")), "1:a(n|aa) 1:b(n|bb) "},
      {"cut in the second list", cut(at("<qelo:row id=\"d\"") + 3), "1:a(n|aa) 1:b(n|bb) 2:c(n|cc) "},
      {"cut in the last end tag", cut(doc.size() - 3), "1:a(n|aa) 1:b(n|bb) 2:c(n|cc) 2:d(n|dd) "},
      {"tail zeroed", zeroed(at("<qelo:row id=\"c\"") + 20), "1:a(n|aa) 1:b(n|bb) "},
      {"an end tag that closes another element", doc.substr(0, at("</qelo:note>")) + "</qelo:row>" +
                                                     doc.substr(at("</qelo:note>") + 12),
       ""},
      {"a control character in a row", doc.substr(0, at("v=\"cc\"") + 3) + "\x01" + doc.substr(at("v=\"cc\"") + 4),
       "1:a(n|aa) 1:b(n|bb) "},
      {"cut in the root's start tag", cut(at("xmlns:qelo")), nullptr},
      {"emptied", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::XmlDocument d;
    // Where nothing is readable the call must fail, and there is no document to compare.
    ASSERT_EQ(Readable(c.bytes, d), c.rows != nullptr);
    if (c.rows) {
      EXPECT_EQ(Rows(d), c.rows);
    }
  }
}

// The backup gives only what the readable part lacks; the readable part's
// own rows stay as they are, a list it lacks is made.
TEST(DocMerge, TheBackupGivesOnlyTheRowsTheReadablePartLacks) {
  // Rows from the backup are appended, so b merged with a and b gives b, then a. The kept count
  // covers the rows the readable part had, matched or not: a and z give 2. Keys include the
  // containers, which is why row a of list 2 is not taken for row a of list 1.
  struct Case {
    const char* name;
    std::string readable, backup;
    const char* rows;
    size_t kept, added;
  } cases[] = {
      {"a row lost at the cut", List("1", Row("a", "new")), List("1", Row("a", "old") + Row("b")),
       "1:a(new|aa) 1:b(n|bb) ", 1, 1},
      {"a list lost at the cut", List("1", Row("a")), List("1", Row("a")) + List("2", Row("c")),
       "1:a(n|aa) 2:c(n|cc) ", 1, 1},
      {"a row only the file has", List("1", Row("a") + Row("z")), List("1", Row("a")), "1:a(n|aa) 1:z(n|zz) ", 2, 0},
      {"a row of the backup the user may have removed", List("1", Row("b")), List("1", Row("a") + Row("b")),
       "1:b(n|bb) 1:a(n|aa) ", 1, 1},
      {"the same id in another list", List("1", Row("a")), List("2", Row("a")), "1:a(n|aa) 2:a(n|aa) ", 1, 1},
      {"nothing readable but the root", "", List("1", Row("a") + Row("b")), "1:a(n|aa) 1:b(n|bb) ", 0, 2},
      {"something else the readable part lacks", List("1", Row("a")), "<qelo:kind>x</qelo:kind>" + List("1", Row("a")),
       "1:a(n|aa) ", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::XmlDocument doc, backup;
    const std::string readable = c.readable.empty() ? kHead.substr(0, kHead.find("<qelo:seg_content>")) + "</rdf:RDF>"
                                                    : kHead + c.readable + kTail;
    // An empty readable part is a root without seg_content, so the merge must make both
    // seg_content and the list once the first row needs them.
    ASSERT_TRUE(doc.LoadFromBytes(readable));
    ASSERT_TRUE(backup.LoadFromBytes(kHead + c.backup + kTail));
    zv::TZvMergeCount n = zv::MergeRows(doc, backup, Part);
    EXPECT_EQ(Rows(doc), c.rows);
    EXPECT_EQ(n.nKept, c.kept);
    EXPECT_EQ(n.nAdded, c.added);
    // What else the backup holds comes along once, whole.
    const bool kind = c.backup.find("<qelo:kind>") != std::string::npos;
    // Looked up in the saved bytes because Rows skips it; the added count stays 0, as only rows
    // are counted.
    EXPECT_EQ(doc.SaveToBytes().find("<qelo:kind>x</qelo:kind>") != std::string::npos, kind);
    // What it saves loads as it stands.
    plat::XmlDocument again;
    ASSERT_TRUE(again.LoadFromBytes(doc.SaveToBytes()));
    EXPECT_EQ(Rows(again), c.rows);
  }
}

// A row the store refused goes, so that the backup's row stands in its place.
TEST(DocMerge, ARefusedRowGivesWayToTheBackupsRow) {
  plat::XmlDocument doc, backup;
  ASSERT_TRUE(doc.LoadFromBytes(kHead + List("1", Row("a") + Row("b", "bad") + Row("c")) + kTail));
  ASSERT_TRUE(backup.LoadFromBytes(kHead + List("1", Row("b", "good")) + kTail));
  plat::XmlNode list = doc.DocumentElement().FirstChild().FirstChild();
  plat::XmlNode b = list.FirstChild().NextSibling();
  // Counting from the root at 0, seg_content is 1, the list 2, row a with its two children 3 to 5,
  // and so b is 6.
  const size_t at = zv::ElementIndex(doc, b);
  plat::XmlDocument saved;
  ASSERT_TRUE(saved.LoadFromBytes(doc.SaveToBytes()));
  // The index taken before saving is used on the reloaded copy. The result is 1 although b's
  // children go with it.
  EXPECT_EQ(zv::RemoveElements(saved, {at}), 1u);
  EXPECT_EQ(Rows(saved), "1:a(n|aa) 1:c(n|cc) ");
  // Had the bad b stayed, its key would have kept the backup's b out. Now the good one is appended
  // after c.
  zv::MergeRows(saved, backup, Part);
  EXPECT_EQ(Rows(saved), "1:a(n|aa) 1:c(n|cc) 1:b(good|bb) ");
}

}  // namespace
