// The HTTP side: requests read by their own offsets and answered with
// tables by the test keys, and the program spoken to by curl(1).
#include "service/httpside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/tablebuffer.h"
#include "platform/files.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace zv::svc {
namespace {

// A request head placed by its offsets, with the check value of the
// built-in multiplier sets computed by hand for ref 7, class 2, ZVID
// 0x100000005, extra 3: sum of low32(ZVID * 0x165667B1), 7 * 0xD3A2646C,
// 3 * 0xFD7046C5 and number * 0xB55A4F09.
std::string Request(uint32_t serviceNo, const std::string& param, bool rightCheck = true) {
  std::string b(96, '\0');
  auto put = [&](size_t at, auto v) { std::memcpy(&b[at], &v, sizeof v); };
  uint32_t m0 = 0x165667B1, m1 = 0xD3A2646C, m2 = 0xFD7046C5, m3 = 0xB55A4F09;
  uint64_t zvid = 0x100000005ull;
  // Unsigned arithmetic wraps at 32 bits, as the check value needs. The cast drops the upper half
  // of the 64-bit product, so the ZVID's high word adds nothing: the first term is 5 * 0x165667B1
  // = 0x6FB00675.
  uint32_t check = static_cast<uint32_t>(zvid * m0) + 7 * m1 + 3 * m2 + serviceNo * m3;
  put(0, serviceNo);
  put(4, uint32_t{7});
  put(8, uint16_t{2});
  put(12, zvid);
  // The text field takes the 66 bytes from 20 up to the number at 86; the zero fill ends the text
  // after four letters.
  std::memcpy(&b[20], "head", 4);
  put(86, uint16_t{3});
  // Off by one and otherwise the same request, so a refusal can only come from the check value.
  put(88, rightCheck ? check : check + 1);
  put(92, uint32_t{9});
  return b + param;
}

// One account that matches the head Request() builds: class 2 and 4294967301, which is
// 0x100000005. Its nickname is what the row test looks for.
AccountTable Accounts() {
  AccountTable t;
  std::string error;
  EXPECT_TRUE(t.Parse("2, 4294967301, 00000000000000000000000000000000, nick-of-five, \n", error)) << error;
  return t;
}

// rows holds pointers to the cells of table, so they are good only as long as this Answer lives
// and its table is not loaded again. With a status other than 200 only status is set.
struct Answer {
  int status;
  uint32_t answerNo = 0;
  std::vector<std::string> columns;
  std::vector<std::vector<const CCell*>> rows;
  CTableBuffer table;
};

// Returns nothing and fills a reference because the ASSERT macros need a void function. A failed
// one leaves only Ask, and the caller goes on with what was filled so far.
void Ask(const std::string& body, Answer& a) {
  SnsAnswer s = AnswerSnsRequest(body, Accounts());
  a.status = s.status;
  if (s.status != 200) return;
  ASSERT_GE(s.body.size(), 24u);
  // The head repeats ref, class and ZVID, status 0.
  std::string head = s.body.substr(0, 24);
  std::memcpy(&a.answerNo, head.data(), 4);
  // The first four bytes, the answer number, differ by request and are left to the caller. The
  // length 20 must be given, since the literal holds zeros and would otherwise end after its first
  // byte. Numbers stand low byte first: ref 7, class 2, the ZVID as 5 then 1, status 0.
  EXPECT_EQ(head.substr(4), std::string("\x07\0\0\0\x02\0\0\0\x05\0\0\0\x01\0\0\0\0\0\0\0", 20));
  ASSERT_TRUE(a.table.LoadFromBuffer(s.body.data() + 24, s.body.size() - 24));
  const CRowHeader* h = a.table.GetHeader();
  for (int i = 0; h && i < h->CellCount(); ++i) a.columns.push_back(h->GetCell(i)->GetStr());
  for (int r = 0; r < a.table.GetRowCount(); ++r) {
    std::vector<const CCell*> cells;
    // Goes by the row's own cell count and not the header's, so a row cut short by "omit" shows up
    // as a shorter vector.
    for (int c = 0; c < a.table.GetRow(r)->CellCount(); ++c) cells.push_back(a.table.GetRow(r)->GetCell(c));
    a.rows.push_back(cells);
  }
}

TEST(HttpSide, RequestsAreReadWithinTheirBytesAndChecked) {
  // The cases sit on both sides of each length limit: 95 bytes fail and 96 pass, 96 + 4239 = 4335
  // pass and 4336 fail.
  const struct {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"head alone", Request(300100, ""), 200},
      {"shorter than a head", Request(300100, "").substr(0, 95), 400},
      {"the longest parameter", Request(300100, std::string(4239, 'p')), 200},
      {"one byte more", Request(300100, std::string(4240, 'p')), 400},
      {"wrong check value", Request(300100, "", false), 403},
      {"no such service", Request(300102, ""), 404},
      {"a number without a request", Request(300101, ""), 404},
  };
  for (const auto& c : cases) {
    Answer a;
    Ask(c.body, a);
    EXPECT_EQ(a.status, c.status) << c.what;
  }
  SnsRequest r;
  ASSERT_TRUE(ReadSnsRequest(Request(300605, "k=v"), r));
  EXPECT_EQ(r.serviceNo, 300605u);
  EXPECT_EQ(r.headText, "head");
  EXPECT_EQ(r.extra32, 9u);
  EXPECT_EQ(r.param, "k=v");
  // The reply of a wrong check value never tells the value.
  SnsAnswer refused = AnswerSnsRequest(Request(300100, "", false), Accounts());
  EXPECT_EQ(refused.line.find(std::to_string(SnsCheckValue(r))), std::string::npos);
}

// Each block sends one parameter text or a few and looks at the table that comes back. Where no
// "answer" key is given, the answer numbers checked here are the service number plus 500000, such
// as 800100 for 300100.
TEST(HttpSide, TheTestKeysShapeTheRows) {
  {  // one row by default, the account's nickname, typed cells
    Answer a;
    Ask(Request(300100, ""), a);
    EXPECT_EQ(a.answerNo, 800100u);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.columns.front(), "strNickname");
    EXPECT_EQ(a.columns.size(), 14u);
    EXPECT_STREQ(a.table.GetCell(0, "strNickname")->GetStr(), "nick-of-five");
    EXPECT_TRUE(a.table.GetCell(0, "ui64UpdatedTimestamp")->IsInt64());
  }
  {  // three rows by default, count asks for more, at most 2000
    Answer three, four, many;
    Ask(Request(300200, ""), three);
    // The key x means nothing to these checks; it stands in front to show that count is found when
    // it is not the first key.
    Ask(Request(300200, "x=1&count=4"), four);
    Ask(Request(300200, "count=5000"), many);
    EXPECT_EQ(three.rows.size(), 3u);
    EXPECT_EQ(four.rows.size(), 4u);
    EXPECT_EQ(many.rows.size(), 2000u);
    EXPECT_EQ(four.answerNo, 800200u);
  }
  {  // another answer number brings its own columns
    Answer a;
    Ask(Request(300302, "answer=800404"), a);
    EXPECT_EQ(a.answerNo, 800404u);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.columns.size(), 26u);
    EXPECT_TRUE(a.table.GetCell(0, "dblLongitude") == nullptr);
    // The ZVID of the request head comes back in the row.
    EXPECT_EQ(a.table.GetCell(0, "ui64OrgZVID")->GetInt64(), 0x100000005);
  }
  {  // a cell left out with the rest of its row; a text in a number column
    Answer a;
    // Both keys name a column and, after the @, a row counted from 0. count=2 makes sure that row
    // 1 is there. Row 0 loses ui16PhotoID and what follows it, which leaves one cell; row 1 stays
    // whole but has a string where a number belongs.
    Ask(Request(300301, "omit=ui16PhotoID@0&text=ui64UpdatedTimestamp@1&count=2"), a);
    ASSERT_EQ(a.rows.size(), 2u);
    EXPECT_EQ(a.rows[0].size(), 1u);
    EXPECT_EQ(a.table.GetCell(0, "ui16PhotoID"), nullptr);
    EXPECT_TRUE(a.table.GetCell(1, "ui64UpdatedTimestamp")->IsStr());
    // Only the named cell turns into text; another number column of the same row keeps its type.
    EXPECT_TRUE(a.table.GetCell(1, "tmCreateDtTm")->IsInt64());
  }
  {  // doubles where the record has them
    Answer a;
    Ask(Request(300403, ""), a);
    EXPECT_TRUE(a.table.GetCell(0, "dblAltitude")->IsDouble());
  }
  {  // head only: a header row alone
    Answer a;
    // The count has nothing to act on here, as this answer has no columns.
    Ask(Request(300304, "count=9"), a);
    EXPECT_EQ(a.answerNo, 800304u);
    EXPECT_TRUE(a.columns.empty());
    EXPECT_TRUE(a.rows.empty());
  }
}

// curl(1) against the program: the hand-made head, a wrong check value,
// and a file in parts.
TEST(HttpSide, TheProgramAnswersCurl) {
  zvtest::TempInstall install;
  install.CopyFromBin({"zvservice", "libzvplatform.so"});
  std::string program = install.program() + "zvservice";
  // The copy needs its execute bit, or the program could not be started.
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  std::string files = install.install() + "files/";
  ASSERT_TRUE(plat::CreateFolder(files));
  ASSERT_TRUE(plat::WriteFile(files + "f.bin", "0123456789abcdef"));
  // Lies one folder above the served one, where the name "..%2Fsecret.txt" below would lead.
  ASSERT_TRUE(plat::WriteFile(install.install() + "secret.txt", "no"));
  ASSERT_TRUE(plat::WriteFile(install.install() + "req.bin", Request(300200, "count=2")));
  ASSERT_TRUE(plat::WriteFile(install.install() + "bad.bin", Request(300200, "count=2", false)));
  zvtest::Child service;
  // Port 0 for both sockets avoids a clash with whatever else runs on the machine; the HTTP port
  // is then taken from the line the program prints.
  ASSERT_TRUE(service.Start(program, {"--port", "0", "--http-port", "0", "--http-files", files}));
  std::string line = service.WaitFor("http on", 60000);
  unsigned port = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "zvservice: http on 127.0.0.1:%u", &port), 1) << service.Output();
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::string curl = "curl -s -S --max-time 20 ";

  int rc = -1;
  // -o sends the body to a file, so the output is the status code alone. --data-binary keeps the
  // request's bytes as they are, where plain -d would drop line breaks from the file.
  std::string code = zvtest::RunCommand(curl + "-o " + install.install() + "ans.bin -w '%{http_code}' --data-binary @" +
                                            install.install() + "req.bin " + base + "/compress_sns/",
                                        &rc);
  EXPECT_EQ(code, "200");
  std::string ans;
  ASSERT_TRUE(plat::ReadFile(install.install() + "ans.bin", ans));
  ASSERT_GE(ans.size(), 24u);
  // The answer number low byte first: 0x000C35C8 is 800200.
  EXPECT_EQ(ans.substr(0, 24), std::string("\xC8\x35\x0c\0\x07\0\0\0\x02\0\0\0\x05\0\0\0\x01\0\0\0\0\0\0\0", 24));
  CTableBuffer table;
  ASSERT_TRUE(table.LoadFromBuffer(ans.data() + 24, ans.size() - 24));
  EXPECT_EQ(table.GetRowCount(), 2);
  // Rows are counted from 0 but the filled-in values from 1, so row 1 holds "Name2" and 2.
  EXPECT_STREQ(table.GetCell(1, "strName")->GetStr(), "Name2");
  EXPECT_EQ(table.GetCell(1, "ui16AlbumID")->GetInt64(), 2);

  EXPECT_EQ(zvtest::RunCommand(curl + "-o /dev/null -w '%{http_code}' --data-binary @" + install.install() +
                               "bad.bin " + base + "/compress_sns/"),
            "403");

  // -I asks for the headers only. The tag keeps its quotes, which If-Range needs, while tr removes
  // the line end that would otherwise get into the next command.
  std::string etag = zvtest::RunCommand(curl + "-I " + base + "/files/f.bin | sed -n 's/^ETag: //Ip' | tr -d '\\r\\n'");
  ASSERT_FALSE(etag.empty());
  // A range includes both its ends, so 4-7 is four bytes. If-Range with the current tag still
  // gives the part; with another tag the range is ignored and the whole file comes.
  const struct {
    std::string args;
    std::string out;
  } gets[] = {
      {"", "0123456789abcdef"},
      {"-r 4-7", "4567"},
      {"-r 4-7 -H 'If-Range: " + etag + "'", "4567"},
      {"-r 4-7 -H 'If-Range: \"other\"'", "0123456789abcdef"},
  };
  for (const auto& g : gets)
    EXPECT_EQ(zvtest::RunCommand(curl + g.args + " " + base + "/files/f.bin"), g.out) << g.args;
  // %2F is an encoded slash and %2E an encoded dot. A name that leads out of the folder or starts
  // with a dot gets the same 404 as one that does not exist.
  for (const char* name : {"missing", "..%2Fsecret.txt", ".hidden", "%2E%2E"})
    EXPECT_EQ(zvtest::RunCommand(curl + "-o /dev/null -w '%{http_code}' " + base + "/files/" + name), "404") << name;
  ::kill(service.Pid(), SIGTERM);
  service.Finish();
  EXPECT_NE(service.Output().find("http request 300200 from 2:4294967301 ref 7: answer 800200, 2 row(s) -> 200"),
            std::string::npos)
      << service.Output();
  EXPECT_NE(service.Output().find("wrong check value -> 403"), std::string::npos);
}

}  // namespace
}  // namespace zv::svc
