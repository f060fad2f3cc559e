// Fuzz driver of the short-tag readers: a content as a peer or a database
// row hands it over, read as every presence type and both portal kinds (see
// tests/support/fuzzing.h for the bounded main). Each text field must stay
// terminated inside its array.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/records.h"
#include "corehub/api/castcontent.h"

namespace {

// Traps instead of using assert, so a failed check stops the process in builds with NDEBUG too.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// N comes from the array type, so the search ends with the field and never runs into the next one;
// a plain pointer does not bind here.
template <size_t N>
void Terminated(const char (&field)[N]) {
  Check(std::memchr(field, 0, N) != nullptr);
}

void ReadAll(std::string_view content) {
  // The presence readers below take this cut text, while ReadCastContent is handed the whole
  // content.
  std::string_view cut = zv::CutCastContent(content);
  Check(cut.size() <= kCastContentMax);
  {
    zv::CastItemReader in(cut);
    zv::ReadCastDate(in, "dt");
    Check(zv::ReadCastText(in, "t", 511).size() <= 511);
  }
  {
    MiniSpaceCfgRecord m{};
    zv::CastItemReader in(cut);
    zv::ReadCastDate(in, "dt");
    zv::ReadPrsnItems(in, kPrsnMiniSpaceItems, &m);
    // The table turns a mode outside 0..5 into 0: "<pg1m>9</pg1m>" must arrive here as 0.
    for (int32_t mode : m.pgmode) Check(mode >= 0 && mode <= 5);
    Check(m.wallcolor >= 0 && m.wallcolor <= 0xFFFFFF);
  }
  {
    UserDocRecord d{};
    zv::CastItemReader in(cut);
    // No check follows, because this table has no ranges: whatever the number fields end up
    // holding is allowed.
    zv::ReadPrsnItems(in, kPrsnUserDocItems, &d);
  }
  auto r = std::make_unique<ShareMsgRecord>();
  {
    zv::CastItemReader in(cut);
    // The head items come first in the content and the reader only moves forward, so they are read
    // before the date and the body.
    for (const char* tag : {"t", "u", "g"}) zv::ReadCastText(in, tag, 511);
    zv::ReadCastDate(in, "dt");
    zv::ReadPrsnItems(in, kPrsnMiniPageBodyItems, r.get());
    Terminated(r->Body.Text.szTitle2);
    Terminated(r->Body.Text.szTitle3);
    // The default of -1 is itself outside 0..15 and becomes 8, so the lower bound holds for a
    // missing item too.
    Check(r->Body.Text.nFontIndex >= 0 && r->Body.Text.nFontIndex <= 15);
    Check(r->Body.Text.nFontSize >= 8 && r->Body.Text.nFontSize <= 22);
  }
  for (int32_t kind : {kCastKindMicroBlog, kCastKindRss}) {
    *r = ShareMsgRecord{};
    // The kind picks the item table, so it has to be set again after the reset and before the
    // read.
    r->nBodyKind = kind;
    zv::ReadCastContent(content, *r);
    Terminated(r->szRecastComment);
    Terminated(r->szPtScUrl);
    Terminated(r->szHeadPhotoUrlMD5);
    Terminated(r->szRecastName);
    // For kind 7 the same bytes hold the feed texts. "rsdc" starts at 1808 and its terminator lies
    // no later than 2063, inside szPictUrl, which starts at 1907, so these checks hold for both
    // kinds.
    Terminated(r->Body.MicroBlog.szContent);
    Terminated(r->Body.MicroBlog.szPictUrl);
    Terminated(r->Body.MicroBlog.szUrl2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAll(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "tests/support/fuzzing.h"

int main(int argc, char** argv) {
  auto cast = std::make_unique<ShareMsgRecord>();
  cast->nBodyKind = kCastKindMicroBlog;
  std::strcpy(cast->szRecastComment, "a<b & c");
  std::strcpy(cast->Body.MicroBlog.szContent, "\xC4\xDA\xC8\xDD");
  cast->tmRecastSrcDate = 1331000000;
  // The writer's own output gives a well-formed start; the hand-written seeds add values past a
  // range or a field's width, such as 7 for a mode of 0..5 or 70000 for a 16-bit rank.
  std::vector<std::string> seeds = {
      zv::BuildCastContent(*cast),
      "<dt>2012/03/04 05:06:07</dt><t>a&lt;b &amp;amp;</t>",
      "<dt>2012-03-04</dt><pg1m>3</pg1m><pg3m>7</pg3m><apt>1002</apt><wcl>-1</wcl><sid>5</sid>",
      "<rol>70000</rol><eol>1</eol><rsr>2</rsr><esr>3</esr>",
      "<t>title</t><u>http://a/</u><g>x</g><dt>2011/09/01</dt><pgm>2</pgm><fnt>16</fnt><fsz>30</fsz>"
      "<fsb>T</fsb><ptp>1</ptp><pst>2</pst><t2>two</t2><t3>three</t3><bcl>5</bcl>",
      "<rstt>" + std::string(300, '\xB0') + "</rstt><rdt>bad</rdt>",
  };
  zvfuzz::Options o;
  for (const char* t : {"<t>", "</t>", "<dt>", "</dt>", "&lt;", "&amp;", "<pgm>4</pgm>", "</", "<rcpid>", "-", "T"})
    o.tokens.emplace_back(t);
  return zvfuzz::Main(argc, argv, "castcontent_fuzz", seeds, o);
}

#endif
