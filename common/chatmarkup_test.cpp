/*
 * Checks the chat markup against exact byte strings, mostly in tables whose rows carry a label
 * that is printed on failure. One table of fonts and inner texts serves two tests: the first
 * builds each envelope and parses it back, and the last feeds the same inner texts to xmllint as
 * an independent reader. Other tests cover the 4096-byte limit, damaged or reordered tags,
 * out-of-range numbers, action messages and the cutting of elements. Outputs are often preset to a
 * marker such as "old" or 7, which shows whether a call wrote to them.
 */
#include "common/chatmarkup.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/testing.h"

namespace {

// Face index, size and colour keep their defaults, which is why the expected envelopes begin with
// 8 and 9 and have colour 0.
zv::TChatFontSet Font(int32_t bold, int32_t italic, int32_t underline) {
  zv::TChatFontSet f;
  f.bBold = bold;
  f.bItalic = italic;
  f.bUnderline = underline;
  return f;
}

// What the rich editor does to a plain text before the envelope, and undoes
// after it.
std::string InnerEscape(const std::string& plain) {
  // "&" has to go first; otherwise the "&" of a fresh "&lt;" would be escaped again.
  return zv::ReplaceAllText(zv::ReplaceAllText(plain, "&", "&amp;"), "<", "&lt;");
}
std::string InnerUnescape(const std::string& inner) {
  // The reverse order: were "&amp;" undone first, "&amp;lt;" would become "&lt;" and then "<",
  // though the user had typed "&lt;".
  return zv::ReplaceAllText(zv::ReplaceAllText(inner, "&lt;", "<"), "&amp;", "&");
}

// Of the defaults (8, 9, colour 0) an empty body takes this many bytes.
constexpr size_t kEmptyEnvelope = sizeof("<f>8</f><fsz>9</fsz><fcl>0</fcl><body></body>") - 1;

// `inner` is already in the editor's form, and `envelope` is the exact result expected for it.
struct BuildCase {
  const char* what;
  zv::TChatFontSet font;
  std::string inner;
  std::string envelope;
};

std::vector<BuildCase> BuildCases() {
  // The order is index, colour, size, then the flags. The colour 0x00FF8040 is 16744512 in
  // decimal, and the three flags add up to 273.
  zv::TChatFontSet coloured{11, 0x00FF8040, 22, 1, 1, 1};
  return {
      {"bold alone", Font(1, 0, 0), "hi", "<f>8</f><fsz>9</fsz><fst>256</fst><fcl>0</fcl><body>hi</body>"},
      {"no style", Font(0, 0, 0), "hi", "<f>8</f><fsz>9</fsz><fcl>0</fcl><body>hi</body>"},
      {"italic and underline", Font(0, 1, 1), "", "<f>8</f><fsz>9</fsz><fst>17</fst><fcl>0</fcl><body></body>"},
      {"a flag counts when not 0", Font(2, 0, -1), "x", "<f>8</f><fsz>9</fsz><fst>257</fst><fcl>0</fcl><body>x</body>"},
      {"all fields", coloured, "你好", "<f>11</f><fsz>22</fsz><fst>273</fst><fcl>16744512</fcl><body>你好</body>"},
      {"an index written as held", {-1, -5, 0, 0, 0, 0}, "a", "<f>-1</f><fsz>0</fsz><fcl>-5</fcl><body>a</body>"},
      {"& first, then <; > kept", Font(0, 0, 0), "a&b<c>d",
       "<f>8</f><fsz>9</fsz><fcl>0</fcl><body>a&amp;b&lt;c>d</body>"},
      {"inner markup escaped once more", Font(0, 0, 0), "&amp;&lt;<pic>..\\GlobalEmote\\1.gif</pic>",
       "<f>8</f><fsz>9</fsz><fcl>0</fcl><body>&amp;amp;&amp;lt;&lt;pic>..\\GlobalEmote\\1.gif&lt;/pic></body>"},
  };
}

TEST(ChatMarkup, BuildWritesTheEnvelopeAndParseReadsItBack) {
  for (const BuildCase& c : BuildCases()) {
    SCOPED_TRACE(c.what);
    // The old content must be replaced, not added to.
    std::string envelope = "old";
    ASSERT_TRUE(zv::BuildChatMarkup(c.inner, c.font, envelope));
    EXPECT_EQ(envelope, c.envelope);

    // Zeroed first, because a field without its tag is left unwritten.
    TZvChatMsgChunk chunk{};
    zv::ParseChatMarkup(envelope, chunk);
    EXPECT_EQ(chunk.nFontIndex, c.font.nFontIndex);
    EXPECT_EQ(chunk.nFontSize, zv::ChatFontSize(c.font.nFontSize));  // a size outside 8..22 reads as 9
    EXPECT_EQ(chunk.clFont, c.font.clFont);
    // Flags come back as 0 or 1, even where the font held 2 or -1.
    EXPECT_EQ(chunk.bBold, c.font.bBold ? 1 : 0);
    EXPECT_EQ(chunk.bItalic, c.font.bItalic ? 1 : 0);
    EXPECT_EQ(chunk.bUnderline, c.font.bUnderline ? 1 : 0);
    EXPECT_EQ(zv::GetText(chunk.szText), c.inner);
  }
}

// A typed "&" and "<" pass the editor's escaping and the envelope's, and the
// receiver undoes both.
TEST(ChatMarkup, AmpersandAndLessThanSurviveBothLayers) {
  // The typed "&lt;" is the hard part: it becomes "&amp;lt;" in the editor's text and
  // "&amp;amp;lt;" in the envelope, and each receiving step may take off just one layer.
  const std::string typed = "a & b < c &lt; 中";
  std::string envelope;
  ASSERT_TRUE(zv::BuildChatMarkup(InnerEscape(typed), zv::TChatFontSet{}, envelope));
  EXPECT_NE(envelope.find("<body>a &amp;amp; b &amp;lt; c &amp;amp;lt; 中</body>"), std::string::npos) << envelope;
  TZvChatMsgChunk chunk{};
  zv::ParseChatMarkup(envelope, chunk);
  EXPECT_EQ(InnerUnescape(zv::GetText(chunk.szText)), typed);
}

TEST(ChatMarkup, EnvelopeOfAtMost4096BytesIsBuilt) {
  // Double-byte characters up to the limit, then one byte to reach it.
  std::string inner;
  // The empty envelope takes 45 bytes and leaves 4051: 2025 double-byte characters, then one "a".
  for (size_t i = 0; i < (4096 - kEmptyEnvelope) / 2; ++i) inner += "中";
  if (inner.size() + kEmptyEnvelope < 4096) inner += "a";
  ASSERT_EQ(inner.size() + kEmptyEnvelope, 4096u);

  std::string envelope;
  ASSERT_TRUE(zv::BuildChatMarkup(inner, zv::TChatFontSet{}, envelope));
  EXPECT_EQ(envelope.size(), zv::kChatMarkupMax);
  TZvChatMsgChunk chunk{};
  zv::ParseChatMarkup(envelope, chunk);
  EXPECT_EQ(zv::GetText(chunk.szText), inner);

  std::string refused = "kept";
  // One byte more makes 4097, and the refused call must leave its output alone.
  EXPECT_FALSE(zv::BuildChatMarkup(inner + "b", zv::TChatFontSet{}, refused));
  EXPECT_EQ(refused, "kept");
  // The escaped length counts: one "&" is five bytes in the body.
  const std::string shorter = inner.substr(0, inner.size() - 5);
  EXPECT_FALSE(zv::BuildChatMarkup(shorter + "a&", zv::TChatFontSet{}, refused));
  EXPECT_TRUE(zv::BuildChatMarkup(shorter + "&", zv::TChatFontSet{}, refused));
  EXPECT_EQ(refused.size(), 4096u);
}

// A field expected as 0 can mean that the parser left it unwritten, since each chunk starts
// zeroed.
struct ParseCase {
  const char* what;
  std::string text;
  int32_t index, size, colour, bold, italic, underline;
  std::string body;
};

// A peer's size is brought into the font bar's 8..22 before anything
// multiplies it: beyond the edges, past int32 either way, unreadable.
TEST(ChatMarkup, ParsedSizesOutsideEightToTwentyTwoAreNine) {
  // 4294967308 is 2^32 + 12: cut to 32 bits before the range test it would pass as size 12, so the
  // test has to see the wider value. The row of 23 nines does not fit in 64 bits either.
  const struct {
    const char* fsz;
    int32_t size;
  } cases[] = {{"8", 8},           {"22", 22},          {"14", 14},         {"7", 9},
               {"23", 9},          {"0", 9},            {"-12", 9},         {"2147483647", 9},
               {"-2147483648", 9}, {"4294967308", 9},   {"99999999999999999999999", 9}, {"x", 9}};
  for (const auto& c : cases) {
    TZvChatMsgChunk chunk{};
    zv::ParseChatMarkup(std::string("<f>1</f><fsz>") + c.fsz + "</fsz><fcl>0</fcl><body>a</body>", chunk);
    EXPECT_EQ(chunk.nFontSize, c.size) << c.fsz;
  }
}

TEST(ChatMarkup, ParseTakesTheTagsInTurn) {
  // The rows fix what a damaged envelope still yields. With "</fsz>" missing the size stays 0 but
  // the style behind it is read, while a colour placed before "<f>" is lost, as the search has
  // already passed it. In the last row "&&lt;;" becomes "&<;", because the first "&" starts no
  // escape.
  const ParseCase cases[] = {
      {"text before <f> ignored", "junk<fsz>1</fsz><f>3</f><fsz>12</fsz><fcl>255</fcl><body>hi</body>", 3, 12, 255,
       0, 0, 0, "hi"},
      {"no </fsz>: size unwritten, the rest read after <fsz>",
       "<f>3</f><fsz>12<fst>256</fst><fcl>7</fcl><body>x</body>", 3, 0, 7, 1, 0, 0, "x"},
      {"an element before one found earlier is not found", "<fcl>255</fcl><f>4</f><body>y</body>", 4, 0, 0, 0, 0, 0,
       "y"},
      {"no element at all", "plain words", 0, 0, 0, 0, 0, 0, ""},
      {"style as 16 bits", "<fst>65808</fst><body>z</body>", 0, 0, 0, 1, 1, 0, "z"},
      {"style -1 sets all three", "<fst>-1</fst>", 0, 0, 0, 1, 1, 1, ""},
      {"numbers read as far as they go", "<f> +12x</f><fsz>abc</fsz><fcl>-3</fcl>", 12, 9, -3, 0, 0, 0, ""},
      {"body without its closing tag", "<f>1</f><body>lost", 1, 0, 0, 0, 0, 0, ""},
      {"envelope escapes undone, < last", "<body>&amp;lt;&lt;b&amp;amp;</body>", 0, 0, 0, 0, 0, 0, "&lt;<b&amp;"},
      {"escapes in capitals are text", "<body>&LT;&Amp;</body>", 0, 0, 0, 0, 0, 0, "&LT;&Amp;"},
      {"a bare & and cut escapes stay", "<body>a&b&l&lt&amp&&lt;;</body>", 0, 0, 0, 0, 0, 0, "a&b&l&lt&amp&<;"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    TZvChatMsgChunk chunk{};
    // No row's expected body contains this filler, so the rows with an empty body prove that the
    // text is written even when no body was found.
    std::memset(chunk.szText, 'q', sizeof chunk.szText);  // cleared whatever it held
    zv::ParseChatMarkup(c.text, chunk);
    EXPECT_EQ(chunk.nFontIndex, c.index);
    EXPECT_EQ(chunk.nFontSize, c.size);
    EXPECT_EQ(chunk.clFont, c.colour);
    EXPECT_EQ(chunk.bBold, c.bold);
    EXPECT_EQ(chunk.bItalic, c.italic);
    EXPECT_EQ(chunk.bUnderline, c.underline);
    EXPECT_EQ(zv::GetText(chunk.szText), c.body);
  }
}

// A history row's text may be longer than the chunk holds.
TEST(ChatMarkup, ParseKeepsTheBodysFirst4096BytesWholeCharactersOnly) {
  struct Case {
    std::string body;
    // In the second case the first double-byte character would need bytes 4096 and 4097, so it is
    // dropped whole and 4095 bytes remain. In the third it fills bytes 4095 and 4096 exactly.
    size_t kept;
  } cases[] = {{std::string(5000, 'a'), 4096}, {std::string(4095, 'a') + "中中", 4095}, {std::string(4094, 'a') + "中", 4096}};
  for (const Case& c : cases) {
    TZvChatMsgChunk chunk{};
    zv::ParseChatMarkup("<body>" + c.body + "</body>", chunk);
    EXPECT_EQ(zv::GetText(chunk.szText), c.body.substr(0, c.kept));
    // The last byte of the 4097-byte array is the terminator, however long the body was.
    EXPECT_EQ(chunk.szText[4096], 0);
  }
}

TEST(ChatMarkup, ActionMessages) {
  struct Case {
    std::string text;
    bool action;
    int32_t value;
    std::string rest;
  } cases[] = {
      {"<a><shock>1</shock>", true, 1, ""},
      {"<a><shock>0</shock>more", true, 1, "more"},  // the value between the tags is not read
      {"<a>x", true, -1, "x"},
      {"<a><shock>1", true, -1, "1"},
      {"<a>", true, -1, ""},
      {"x<a><shock>1</shock>", false, 7, "x<a><shock>1</shock>"},
      {"<A><shock>1</shock>", false, 7, "<A><shock>1</shock>"},
      {"<f>8</f><body>hi</body>", false, 7, "<f>8</f><body>hi</body>"},
      {"", false, 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // ParseChatAction writes only 1 or -1, so a 7 that survives shows that `action` was left alone
    // when the result is false.
    int32_t action = 7;
    EXPECT_EQ(zv::ParseChatAction(text, action), c.action);
    EXPECT_EQ(action, c.value);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(ChatMarkup, FontFaceIndexOutsideTheTableIsSongTi) {
  const struct {
    int32_t index;
    const char* face;
  } cases[] = {{16, "宋体"},     {-1, "宋体"},          {INT_MIN, "宋体"}, {INT_MAX, "宋体"},
               {0, "仿宋_GB2312"}, {8, "宋体"},           {9, "新宋体"},     {11, "Arial"},
               {14, "Tahoma"},   {15, "Times New Roman"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(zv::ChatFontFace(c.index), c.face) << c.index;
    // Each out-of-range index must land on entry 8, the two int32 extremes included.
    EXPECT_EQ(zv::ChatFontFaceIndex(c.index), (c.index >= 0 && c.index <= 15) ? c.index : 8);
  }
  // A length below 32 proves that each name has its terminating zero inside its own array.
  for (const auto& face : zv::kChatFontFaces) EXPECT_LT(strnlen(face, 32), 32u);
}

// `name` and `content` are what the two readers should return for `element`, not for the whole
// text.
struct ElementCase {
  const char* what;
  std::string text;
  std::string element, before, rest, name, content;
};

TEST(ChatMarkup, TakeElementCutsTheFirstCompleteElement) {
  const ElementCase cases[] = {
      {"text before", "hi <pic>a.gif</pic> there", "<pic>a.gif</pic>", "hi ", " there", "pic", "a.gif"},
      {"any case of the name", "<PIC>中.gif</PIC>", "<PIC>中.gif</PIC>", "", "", "PIC", "中.gif"},
      {"mixed case", "<Pic>x</Pic>y", "<Pic>x</Pic>", "", "y", "Pic", "x"},
      {"a caption after the picture", "<blk><pic>f.gif</pic>笑</blk>", "<blk><pic>f.gif</pic>笑</blk>", "", "", "blk",
       "<pic>f.gif</pic>笑"},
      {"a stray > before the element", "a>b<url>http://x?a&amp;b</url>", "<url>http://x?a&amp;b</url>", "a>b", "",
       "url", "http://x?a&amp;b"},
      {"the first closing tag ends it", "<pic>1</pic><pic>2</pic>", "<pic>1</pic>", "", "<pic>2</pic>", "pic", "1"},
      {"empty content", "中<b></b>", "<b></b>", "中", "", "b", ""},
  };
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Even an empty `before` has to replace the old value.
    std::string rest = c.text, before = "old";
    std::string element = zv::TakeMarkupElement(rest, before);
    EXPECT_EQ(element, c.element);
    EXPECT_EQ(before, c.before);
    EXPECT_EQ(rest, c.rest);
    // The name found here is passed on to the next call, which uses its length to find where the
    // content begins.
    const std::string name = zv::MarkupElementName(element);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(zv::MarkupElementContent(element, name), c.content);
  }
}

// Each row lacks one part of an element: no "<", no ">" after it, or no matching closing tag.
// "</PIC>" does not close "<pic>", and in "x>y<" the ">" stands before the "<".
TEST(ChatMarkup, NoCompleteElementLeavesBothTexts) {
  for (const std::string text : {"plain text", "", "a<pic", "a<pic>x", "a<pic>x</PIC>", "x>y<", "<pic>a</pic"}) {
    SCOPED_TRACE(text);
    std::string rest = text, before = "old";
    EXPECT_EQ(zv::TakeMarkupElement(rest, before), "");
    EXPECT_EQ(rest, text);
    EXPECT_EQ(before, "old");
  }
  EXPECT_EQ(zv::MarkupElementName("no tag"), "");
  EXPECT_EQ(zv::MarkupElementName("<open"), "");
  // The element has 5 bytes, while the two tags of "pic" need 11.
  EXPECT_EQ(zv::MarkupElementContent("<pic>", "pic"), "");
  EXPECT_EQ(zv::MarkupElementContent("", "pic"), "");
}

// An envelope inside a root element is XML whose body's text is the inner
// text: checked by a reader that is not ours.
TEST(ChatMarkup, EnvelopesAreXmlWhoseBodyIsTheInnerText) {
  // Without the tool the test fails here; it is not skipped.
  ASSERT_EQ(std::system("xmllint --version >/dev/null 2>&1"), 0) << "xmllint (libxml2-utils) is missing";
  std::vector<std::string> inners;
  for (const BuildCase& c : BuildCases()) inners.push_back(c.inner);
  inners.push_back(InnerEscape("a & b < c &lt; 中"));
  const zv::TChatFontSet font{3, 255, 12, 1, 0, 1};
  std::string longest, envelope;
  ASSERT_TRUE(zv::BuildChatMarkup("", font, envelope));
  // This font's empty envelope takes 62 bytes, so 2017 double-byte characters bring the longest
  // one to exactly 4096.
  for (size_t n = (4096 - envelope.size()) / 2; n > 0; --n) longest += "中";
  inners.push_back(longest);

  zvtest::TempInstall tmp;
  for (size_t i = 0; i < inners.size(); ++i) {
    SCOPED_TRACE(inners[i]);
    ASSERT_TRUE(zv::BuildChatMarkup(inners[i], font, envelope));
    const std::string path = tmp.install() + "envelope" + std::to_string(i) + ".xml";
    // XML allows a single root, and an envelope has several elements side by side, hence the "<m>"
    // around it. The declared encoding tells the reader how to decode the GBK bytes.
    ASSERT_TRUE(plat::WriteFile(path, "<?xml version=\"1.0\" encoding=\"GBK\"?><m>" + envelope + "</m>"));
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    int status = -1;
    std::string body = zvtest::RunCommand("xmllint --xpath 'string(/m/body)' '" + path + "'", &status);
    EXPECT_EQ(status, 0);
    // xmllint ends its output with a line break that is not part of the body; just one is removed.
    if (!body.empty() && body.back() == '\n') body.pop_back();
    bool ok = false;
    // xmllint prints UTF-8 here, so the expected text is converted before the comparison, and `ok`
    // shows that this conversion itself succeeded.
    EXPECT_EQ(body, plat::GbkToUtf8(inners[i], &ok));
    EXPECT_TRUE(ok);
  }
}

}  // namespace
