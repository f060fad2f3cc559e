/*
 * Checks the chat editor on a test form: finding addresses, turning inner chat text into shown
 * text with emoticons and back, and removing old messages. The Editor fixture gives a test its
 * install folder, form and editor, and its Starts helper compares the emoticon records with the
 * objects the control holds. In the expected texts an emoticon is one position, read as "?", and a
 * paragraph end is one CR. Tests that feed a table of cases to the control empty its text and
 * records first, so that a case depends on its own input alone.
 */
#include "socialhall/richeditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paint/picture.h"
#include "platform/richedit/richedit_fixture.h"
#include "socialhall/richeditor_fixture.h"
#include "tests/support/testing.h"

using hall::TVekorRichEditor20;
using hall::TZvComInfo;

namespace {

// A view on the test form in an install with three emoticon files.
class Editor : public richtest::View {
 protected:
  // The base goes first, since Create needs the form as parent. piezui.gif is deleted so that one
  // name of the emoticon table surely has no picture file.
  void SetUp() override {
    richtest::View::SetUp();
    editortest::WriteEmoticons(install.install());
    plat::DeleteFile(install.install() + "GlobalEmote/piezui.gif");
    ASSERT_TRUE(edit.Create(false, form, 5, {10, 10, 410, 310}));
  }
  void TearDown() override {
    plat::SetGifControlRegistered(true);
    richtest::View::TearDown();
  }

  std::string Local(const std::string& name) const { return install.program() + "..\\GlobalEmote\\" + name; }
  std::string All() { return edit.GetRangeText(0, edit.CharCount()); }
  // The positions of the records, which must be where the view holds their
  // objects.
  std::vector<int> Starts() {
    // Listed in the order of the records, which is the order of insertion and not of position: an
    // emoticon put in at 2 after three others comes last.
    std::vector<int> out;
    auto cells = plat::RichEditObjects(edit.m_hWnd);
    for (const TZvComInfo& r : edit.m_Emoticons) {
      out.push_back(r.start);
      EXPECT_EQ(r.end, r.start + 1);
      auto o = r.object.lock();
      EXPECT_EQ(plat::RichEditObjectAt(edit.m_hWnd, r.start), o) << "record at " << r.start;
    }
    return out;
  }

  zvtest::TempInstall install;
  TVekorRichEditor20 edit;
};

TEST(FindUrl, FormsBoundariesAndBytes) {
  struct Case {
    const char* text;
    bool found;
    const char* before;
    const char* element;
    const char* rest;
  } cases[] = {
      {"see http://a.com/x/y ok", true, "see ", "<url>http://a.com</url>", "/x/y ok"},
      {"go www.中.com now", false, "", "", ""},
      {"https://www.a.com/x", true, "https://", "<url>www.a.com</url>", "/x"},
      {"a.com then http://b", false, "", "", ""},
      {"www.com", true, "", "<url>www.com</url>", ""},
      {"http://a&b<c.com", true, "", "<url>http://a&amp;b&lt;c.com</url>", ""},
      // "h" and "w" after a lead byte are that character's trail bytes.
      {"\xB0http://a.com", false, "", "", ""},
      {"\xB0www.a.com", false, "", "", ""},
      // The first form that matches decides: its double-byte address is none.
      {"http://中.com www.b.com", false, "", "", ""},
      {"no address at all", false, "", "", ""},
  };
  for (const Case& c : cases) {
    hall::FoundUrl u = hall::FindUrl(c.text);
    EXPECT_EQ(u.found, c.found) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(u.before, c.before) << c.text;
    EXPECT_EQ(u.element, c.element) << c.text;
    EXPECT_EQ(u.rest, c.rest) << c.text;
  }
}

TEST_F(Editor, CreateStylesAndTheWindowGoesWithTheEditor) {
  uint32_t style = static_cast<uint32_t>(plat::GetWindowLong(edit.m_hWnd, plat::GWL_STYLE));
  const uint32_t base = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::ES_WANTRETURN | plat::ES_MULTILINE;
  EXPECT_EQ(style & base, base);
  EXPECT_EQ(style & plat::WS_VSCROLL, 0u);
  EXPECT_EQ(plat::GetWindowLong(edit.m_hWnd, plat::GWL_EXSTYLE), 0);
  EXPECT_EQ(plat::GetWindowLong(edit.m_hWnd, plat::GWL_ID), 5);
  EXPECT_EQ(edit.m_rcBounds.right, 410);
  plat::WndHandle h = 0;
  {
    // The inner scope ends the editor's life while its handle is kept, so the check after it sees
    // that the destructor destroyed the window.
    TVekorRichEditor20 scrolled;
    ASSERT_TRUE(scrolled.Create(true, form, 6, {0, 0, 100, 100}));
    h = scrolled.m_hWnd;
    EXPECT_NE(plat::GetWindowLong(h, plat::GWL_STYLE) & plat::WS_VSCROLL, 0);
    EXPECT_EQ(scrolled.m_strFace, "宋体");
    EXPECT_EQ(scrolled.m_nSize, 10);
  }
  EXPECT_FALSE(plat::IsWindow(h));
  TVekorRichEditor20 orphan;
  EXPECT_FALSE(orphan.Create(false, 0xDEAD, 7, {0, 0, 10, 10}));
  // Without a window every operation is empty and ends.
  orphan.AppendMarkupText("x<pic>..\\GlobalEmote\\weixiao.gif</pic>");
  orphan.RemoveFirstMessage();
  EXPECT_EQ(orphan.CharCount(), 0);
  EXPECT_TRUE(orphan.m_Emoticons.empty());
  EXPECT_EQ(orphan.BuildMarkupText(0, 10, {}), "");
}

TEST_F(Editor, CharFormatCountsAndRangesWithObjects) {
  edit.SetCaret(-1);
  edit.SetCharFormat("黑体", 12, true, false, true, 0x0000FF);
  edit.AppendText("ab");
  edit.InsertEmoticon(Local("weixiao.gif"));
  edit.SetCharFormat("Arial", 9, false, true, false, 0x123456);
  edit.AppendText("\r\n中x");
  // Heights are in twips, 20 to a point: size 12 gives 240 and size 9 gives 180. Position 4 is 中,
  // after a, b, the emoticon and the CR.
  struct Want {
    int pos;
    uint32_t effects;
    int twips;
    uint32_t color;
    const char* face;
  } wants[] = {{0, plat::CFE_BOLD | plat::CFE_UNDERLINE, 240, 0x0000FF, "黑体"},
               {4, plat::CFE_ITALIC, 180, 0x123456, "Arial"}};
  for (const Want& w : wants) {
    plat::CharFormat2 cf = FormatAt(edit.m_hWnd, w.pos);
    EXPECT_EQ(cf.dwEffects & (plat::CFE_BOLD | plat::CFE_ITALIC | plat::CFE_UNDERLINE), w.effects) << w.pos;
    EXPECT_EQ(cf.yHeight, w.twips) << w.pos;
    EXPECT_EQ(cf.crTextColor, w.color) << w.pos;
    EXPECT_STREQ(cf.szFaceName, w.face) << w.pos;
  }
  EXPECT_EQ(edit.CharCount(), 6);
  // CharCount is expected to leave the whole text selected, so a caller that needs the user's
  // selection has to read it before counting.
  plat::CharRange r = GetSel(edit.m_hWnd);
  EXPECT_EQ(r.cpMin, 0);
  EXPECT_EQ(r.cpMax, 6);
  EXPECT_EQ(edit.GetRangeText(0, 6), "ab?\r中x");
  EXPECT_EQ(edit.GetRangeText(1, 3), "b?");
  EXPECT_EQ(edit.GetRangeText(4, 5), "中");
  edit.SetCaret(3);
  EXPECT_EQ(edit.GetCaret(), 3);
  edit.ClearText();
  EXPECT_EQ(edit.CharCount(), 0);
}

// Plain text unescapes "&lt;" before "&amp;", letter case ignored.
TEST_F(Editor, AppendTextUnescapesIgnoringCase) {
  // After the "&lt;" pass "&amp;lt;" is still whole and then becomes "&lt;"; the other order would
  // turn it into "<". "&gt;" is not unescaped at all.
  edit.AppendText("&lt;b&gt; &AMP; &Lt; &amp;lt; 中&lt;");
  EXPECT_EQ(All(), "<b&gt; & < &lt; 中<");
}

TEST_F(Editor, MarkupShownAndBuiltBack) {
  // What is built names the folder's marker and the file, never this
  // install's own folder: the reader re-roots it in its install.
  const std::string weixiao = "..\\GlobalEmote\\weixiao.gif", se = "..\\GlobalEmote\\se.gif";
  struct Case {
    std::string inner, shown, built;
  } cases[] = {
      {"<pic>..\\GlobalEmote\\weixiao.gif</pic>", "?", "<pic>" + weixiao + "</pic>"},
      {"<PIC>..\\GlobalEmote\\weixiao.gif</PIC>x", "?x", "<pic>" + weixiao + "</pic>x"},
      {"<blk><pic>..\\GlobalEmote\\se.gif</pic>看我</blk>", "?", "<blk><pic>" + se + "</pic>看我</blk>"},
      {"<blk>看我<pic>..\\GlobalEmote\\se.gif</pic></blk>", "?", "<blk><pic>" + se + "</pic>看我</blk>"},
      {"<blk><pic>..\\GlobalEmote\\se.gif</pic></blk>", "?", "<pic>" + se + "</pic>"},
      {"a<url>www.x.com</url>b", "a www.x.comb", "a <url>www.x.com</url>b"},
      {"<URL>http://y.com</Url>", " http://y.com", " <url>http://y.com</url>"},
      {"x<font>big</font>y<i>z</i>", "xy", "xy"},
      {"1 < 2 &amp; 3&lt;4", "1 < 2 & 3<4", "1 &lt; 2 &amp; 3&lt;4"},
      {"<a><b>unclosed", "<a><b>unclosed", "&lt;a>&lt;b>unclosed"},
      {"one\r\ntwo\rthree", "onetwo\rthree", "onetwo\rthree"},
      {"看 http://a.com/p 和 www.b.com", "看 http://a.com/p 和 www.b.com",
       "看 <url>http://a.com</url>/p 和 <url>www.b.com</url>"},
  };
  for (const Case& c : cases) {
    edit.ClearText();
    edit.m_Emoticons.clear();
    edit.AppendMarkupText(c.inner);
    EXPECT_EQ(All(), c.shown) << c.inner;
    EXPECT_EQ(edit.BuildMarkupText(0, edit.CharCount(), edit.m_Emoticons), c.built) << c.inner;
  }
  // A caption travels once; what the control shows comes from it.
  ASSERT_EQ(edit.m_Emoticons.size(), 0u);
  edit.ClearText();
  edit.InsertEmoticonWithCaption(Local("se.gif"), "开心");
  ASSERT_EQ(edit.m_Emoticons.size(), 1u);
  EXPECT_EQ(edit.m_Emoticons[0].object.lock()->Caption(), "开心");
}

TEST_F(Editor, OnlyTableNamesInTheInstallsFolderAreOpened) {
  // A path counts by what follows "..\GlobalEmote\": that must be a bare name from the emoticon
  // table, and the file is then looked for in this install. What stands before the marker is
  // ignored, so "/tmp/x/..\GlobalEmote\weixiao.gif" opens the local weixiao.gif, while a
  // subfolder, an unknown name or a missing marker inserts nothing.
  struct Case {
    std::string path;
    bool inserted;
  } cases[] = {
      {"..\\GlobalEmote\\..\\..\\x.gif", false},
      {"/etc/passwd", false},
      {"\\\\host\\a.gif", false},
      {"..\\GlobalEmote\\\\\\host\\a.gif", false},
      {"..\\GlobalEmote\\sub\\weixiao.gif", false},
      {"..\\GlobalEmote\\nosuch.gif", false},
      {"weixiao.gif", false},
      {"..\\GlobalEmote\\weixiao.gif", true},
      {"  C:\\elsewhere\\..\\GlobalEmote\\weixiao.gif \t", true},
      {"/tmp/x/..\\GlobalEmote\\weixiao.gif", true},
  };
  for (const Case& c : cases) {
    edit.ClearText();
    edit.m_Emoticons.clear();
    edit.InsertEmoticon(c.path);
    EXPECT_EQ(edit.CharCount(), c.inserted ? 1 : 0) << c.path;
    ASSERT_EQ(edit.m_Emoticons.size(), c.inserted ? 1u : 0u) << c.path;
    if (!c.inserted) continue;
    auto o = edit.m_Emoticons[0].object.lock();
    EXPECT_EQ(o->PicturePath(), Local("weixiao.gif")) << c.path;
    EXPECT_GE(o->FrameCount(), 1) << c.path;  // the local file was read
  }
  // A table name without its file keeps its place and shows nothing.
  edit.ClearText();
  edit.InsertEmoticon("..\\GlobalEmote\\piezui.gif");
  EXPECT_EQ(edit.CharCount(), 1);
  ASSERT_EQ(edit.m_Emoticons.size(), 1u);
  EXPECT_EQ(edit.m_Emoticons[0].object.lock()->FrameCount(), 0);
}

TEST_F(Editor, WithoutTheEmoticonModuleTheTextStays) {
  // Without the control no emoticon object is made: the second picture and its caption c vanish
  // together, and no record is left that would point at nothing.
  plat::SetGifControlRegistered(false);
  edit.AppendMarkupText("a<pic>..\\GlobalEmote\\weixiao.gif</pic>b<blk><pic>..\\GlobalEmote\\se.gif</pic>c</blk>d");
  EXPECT_EQ(All(), "abd");
  EXPECT_TRUE(edit.m_Emoticons.empty());
  EXPECT_EQ(edit.BuildMarkupText(0, edit.CharCount(), edit.m_Emoticons), "abd");
}

// The input box's records follow what the user does to its text.
TEST_F(Editor, RecordsFollowTheUsersEdits) {
  edit.AppendText("ab");
  edit.InsertEmoticon(Local("weixiao.gif"));
  edit.AppendText("cd");
  edit.SetCaret(-1);
  edit.InsertEmoticon(Local("se.gif"));
  edit.SetCaret(-1);
  edit.InsertEmoticon(Local("daku.gif"));
  // Before and beside the first one: it moves on.
  edit.SetCaret(2);
  edit.InsertEmoticon(Local("se.gif"));
  EXPECT_EQ(All(), "ab??cd??");
  // The first three stood at 2, 5 and 6. Inserting one more at 2 moves them to 3, 6 and 7, and its
  // own record comes last.
  EXPECT_EQ(Starts(), (std::vector<int>{3, 6, 7, 2}));
  // A copy taken before the edits, whose starts are out of date once 你 pushes the text on by one.
  // BuildMarkupText is expected to place the emoticons correctly even so, and to leave out the
  // deleted one.
  std::vector<TZvComInfo> sent = edit.m_Emoticons;
  // Typed text before them, and the daku one deleted with the keyboard.
  Sel(edit.m_hWnd, 0, 0);
  Type(edit.m_hWnd, "你");
  Sel(edit.m_hWnd, 8, 9);
  Key(edit.m_hWnd, plat::VK_DELETE);
  EXPECT_EQ(All(), "你ab??cd?");
  const std::string w = "<pic>..\\GlobalEmote\\weixiao.gif</pic>", s = "<pic>..\\GlobalEmote\\se.gif</pic>";
  EXPECT_EQ(edit.BuildMarkupText(0, edit.CharCount(), sent), "你ab" + s + w + "cd" + s);
  // A range inside the text takes only its own emoticons.
  EXPECT_EQ(edit.BuildMarkupText(4, 6, sent), w + "c");
  // Brings the records in line with the control: the one for daku goes, and the others become 4, 7
  // and 3, still in insertion order.
  edit.FollowDocument();
  EXPECT_EQ(Starts(), (std::vector<int>{4, 7, 3}));
}

TEST_F(Editor, ShiftAndDropAtTheirBoundaries) {
  auto records = [](std::initializer_list<int> starts) {
    std::vector<TZvComInfo> out;
    for (int s : starts) out.push_back({{}, s, s + 1});
    return out;
  };
  auto starts = [](const std::vector<TZvComInfo>& rs) {
    std::vector<int> out;
    for (const TZvComInfo& r : rs) out.push_back(r.start);
    return out;
  };
  struct Case {
    // A positive delta stands for text put in at the position, so a record starting there moves
    // too. A negative one stands for text taken out, and a record at the position itself stays:
    // with 2, 3, 5 and (3, -1) just the 5 moves, to 4.
    int position, delta;
    std::vector<int> want;
  } shifts[] = {
      {3, -1, {2, 3, 4}},  // after 3 only
      {3, 1, {2, 4, 6}},   // at 3 and after
      {0, 2, {4, 5, 7}},
      {5, -5, {2, 3, 5}},
  };
  for (const Case& c : shifts) {
    edit.m_Emoticons = records({2, 3, 5});
    edit.ShiftEmoticons(c.position, c.delta);
    EXPECT_EQ(starts(edit.m_Emoticons), c.want) << c.position << " " << c.delta;
    for (const TZvComInfo& r : edit.m_Emoticons) EXPECT_EQ(r.end, r.start + 1);
  }
  struct Drop {
    // Drops the records that start from first up to but not including last: 3 to 5 takes the one
    // at 3 and keeps the one at 5, and an empty range takes none.
    int first, last;
    std::vector<int> want;
  } drops[] = {{3, 4, {2, 5}}, {3, 5, {2, 5}}, {0, 6, {}}, {2, 2, {2, 3, 5}}};
  for (const Drop& d : drops) {
    edit.m_Emoticons = records({2, 3, 5});
    edit.DropEmoticons(d.first, d.last);
    EXPECT_EQ(starts(edit.m_Emoticons), d.want) << d.first << " " << d.last;
  }
}

// One message is two paragraphs; their emoticons go with them and the
// later ones keep matching the view.
TEST_F(Editor, RemoveFirstMessageTakesTwoParagraphsWithTheirEmoticons) {
  struct Case {
    const char* name;
    // Joined with CR LF, without one after the last. RemoveFirstMessage must count paragraphs and
    // not display lines, which the wrapping header shows; a text of one paragraph goes entirely.
    std::vector<std::string> paragraphs;  // "*" an emoticon
    std::string left;
  } cases[] = {
      {"first line empty", {"", "a*b", "hd*", "m*"}, "hd?\rm?"},
      {"emoticons in both", {"h*1", "*m*", "h2", "t*"}, "h2\rt?"},
      {"a header that wraps",
       {"alice 一个很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长的标题 *", "x", "y*", "z"}, "y?\rz"},
      {"one paragraph", {"only*"}, ""},
  };
  for (const Case& c : cases) {
    edit.ClearText();
    edit.m_Emoticons.clear();
    for (size_t i = 0; i < c.paragraphs.size(); ++i) {
      if (i) edit.AppendText("\r\n");
      const std::string& p = c.paragraphs[i];
      size_t from = 0;
      for (size_t star; (star = p.find('*', from)) != std::string::npos; from = star + 1) {
        edit.AppendText(p.substr(from, star - from));
        edit.SetCaret(-1);
        edit.InsertEmoticon(Local("weixiao.gif"));
      }
      edit.AppendText(p.substr(from));
    }
    edit.RemoveFirstMessage();
    EXPECT_EQ(All(), c.left) << c.name;
    std::vector<int> starts = Starts();
    size_t objects = plat::RichEditObjects(edit.m_hWnd).size();
    EXPECT_EQ(starts.size(), objects) << c.name;
  }
  // The wrapped header is more than one display line.
  edit.ClearText();
  // Proves the premise of the wrapping case: a header that fits on one line would say nothing
  // about paragraphs against display lines.
  edit.AppendText(cases[2].paragraphs[0]);
  EXPECT_GT(Send(edit.m_hWnd, plat::EM_GETLINECOUNT), 1);
}

TEST_F(Editor, InnerTextIsBoundAndEveryElementIsTakenOnce) {
  // Beyond the chunk's 4096 bytes nothing is read.
  edit.AppendMarkupText(std::string(4080, 'a') + "<pic>..\\GlobalEmote\\weixiao.gif</pic>");
  // The first 16 bytes of the picture element fill 4080 up to 4096. Its end tag is cut off, so
  // what was read of it is shown as plain text.
  EXPECT_EQ(All(), std::string(4080, 'a') + "<pic>..\\GlobalEm");
  EXPECT_TRUE(edit.m_Emoticons.empty());
  edit.ClearText();
  std::string many;
  // 500 elements of 7 bytes plus the two pictures are 3548 bytes, within the chunk. The unknown
  // elements and the empty picture show nothing, so one "?" is left.
  for (int i = 0; i < 500; ++i) many += "<x></x>";
  edit.AppendMarkupText(many + "<pic></pic><pic>..\\GlobalEmote\\weixiao.gif</pic>");
  EXPECT_EQ(All(), "?");
}

TEST_F(Editor, AMessageViewPictureAndItsTextThroughIconv) {
  plat::ManualClock clock;
  plat::ScopedClock frozen(clock);
  editortest::MessageView m;
  editortest::BuildMessageView(m);
  Drain();
  ASSERT_EQ(m.view.m_Emoticons.size(), 3u);
  EXPECT_EQ(m.view.m_Emoticons[1].object.lock()->Caption(), "开心");
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("richeditor-message-view.png")));
  std::string text = m.view.GetRangeText(0, m.view.CharCount());
  // The control's text is GBK; iconv decodes it independently of the program's own conversion. The
  // process id keeps test runs side by side from sharing the file.
  std::string file = ::testing::TempDir() + "richeditor-view-" + std::to_string(::getpid()) + ".txt";
  ASSERT_TRUE(plat::WriteFile(file, text));
  int status = -1;
  std::string utf8 = zvtest::RunCommand("iconv -f GBK -t UTF-8 '" + file + "'", &status);
  plat::DeleteFile(file);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(utf8, editortest::MessageViewUtf8());
  // The two addresses are links.
  for (int pos : {42, 100}) EXPECT_NE(FormatAt(m.view.m_hWnd, pos).dwEffects & plat::CFE_LINK, 0u) << pos;
}

}  // namespace
