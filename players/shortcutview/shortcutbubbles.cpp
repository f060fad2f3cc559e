/*
 * Lays out and fills two bubbles for a shortcut's document record: one for games, and one for
 * videos that holds a document frame and a mini portal. The constructors place empty controls at
 * fixed positions; Fill then turns the record's fields into captions and asks the skin library for
 * the pictures. The video classes keep their own copy of the record, because the address is read
 * from it at a later click. The video bubble receives pointer events in its own coordinates and
 * hands them to the address label or the portal.
 */
#include "players/shortcutview/shortcutbubbles.h"

#include <cstring>

#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "common/pictures/playerpictures.h"
#include "pageparse/pageparse_api.h"
#include "players/shared/bubblekit.h"
#include "players/shared/vekortexttools.h"
#include "skinkit/skinkit.h"

namespace {

constexpr uint32_t kPanel = 0xF3F0EC, kAddress = 0xEB7016, kScore = 0x0096FF, kGrey = 0x808080;

// Blanks and control characters at both ends (no GBK byte of a double-byte
// character is that low).
std::string Trimmed(const std::string& s) {
  // b and e bound the part that is kept, and a text of blanks only ends with b == e and gives an
  // empty string. The unsigned casts matter: where char is signed, GBK bytes above 127 would be
  // negative and be trimmed as blanks.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

ShortcutDocRecord FirstBytes(const ShortcutDocRecord& r) {
  // Zeroed first, so whatever lies beyond the kShortcutCopy leading bytes reads as zero and not as
  // the caller's data.
  ShortcutDocRecord copy{};
  std::memcpy(&copy, &r, kShortcutCopy);
  return copy;
}

}  // namespace

// --- game bubble

TFormShortcutDocBubble4Game::TFormShortcutDocBubble4Game() : TBubbleForm(325, 135, Hover::Simple) {
  UsesMenuShadow = true;  // its hiding hides the menu shadow
  SetFormStyle(ui::FormStyle::StayOnTop);
  PaintBoxHeadPhoto = new ui::PaintBox(this);
  PaintBoxHeadPhoto->SetBounds(2, 8, 89, 70);
  // Reads Thumbnail at paint time, so Fill only has to replace the bitmap and invalidate the box.
  // The 75 x 56 picture at (7, 7) sits centred in the box: 7 + 75 + 7 = 89 and 7 + 56 + 7 = 70.
  PaintBoxHeadPhoto->OnPaint = [this](ui::Control&) {
    if (!Thumbnail.Empty()) PaintBoxHeadPhoto->Canvas().Draw(7, 7, Thumbnail);
  };
  ImageProvider = BubbleImage(this, 97, 8, 16, 16);
  ImageProvider->Transparent = true;  // the skin's icons stand on fuchsia
  LabelName = BubbleLabel(this, 119, 9);
  ChangeFont(LabelName, [](plat::Font& f) { f.bold = true; });
  // Starts at the same place as the name; Fill moves it behind the name once that has its caption.
  LabelRemark = BubbleLabel(this, 119, 9);
  LabelType = BubbleLabel(this, 97, 36, 220);
  LabelIntro = BubbleLabel(this, 97, 59, 220, "", 40);
  LabelIntro->SetWordWrap(true);
  LabelUrlPrompt = BubbleLabel(this, 16, 108, 0, "网址：");
  LabelUrl = BubbleLabel(this, 58, 108, 205);
  LabelUrl->SetCursor(ui::crHandPoint);
  ChangeFont(LabelUrl, [](plat::Font& f) { f.color = kAddress; });
  MakeUrlLabel(LabelUrl, "");
  // Opened as it stands: the shell refuses what is not a web address.
  LabelUrl->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    // The address is taken from the Hint at the time of the press, not from the caption.
    OpenAddress(LabelUrl->Hint);
  };
  ImageButtonPlay = BubbleImage(this, 269, 105, 48, 21);
  ImageButtonPlay->SetVisible(false);
  ImageButtonPlay->OnMouseEnter = [this](ui::Control&) { PlayButton(ISkinEngine_SpeedButtonMouseEnter); };
  ImageButtonPlay->OnMouseLeave = [this](ui::Control&) { PlayButton(ISkinEngine_SpeedButtonMouseLeave); };
  ImageButtonPlay->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    PlayButton(ISkinEngine_SpeedButtonMouseDown);
  };
  ImageButtonPlay->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    PlayButton(ISkinEngine_SpeedButtonMouseUp);
  };
}

// The four button states differ only in the skin function passed in, so they share one target and
// one caption. The target's Y is 25 more than the button's top, here 105 + 25 = 130, the same 25
// that the video panel passes for its own top of 0.
void TFormShortcutDocBubble4Game::PlayButton(SkinButtonPainter paint) {
  TSkinPaintTarget t{};
  t.X = ImageButtonPlay->Left();
  t.Y = ImageButtonPlay->Top() + 25;
  t.Colour = static_cast<int32_t>(kPanel);
  t.Image = ImageButtonPlay;
  paint(0, &t, 0, nullptr, -1, -1, "玩一下");
}

void TFormShortcutDocBubble4Game::Fill(const ShortcutDocRecord& r) {
  LabelName->SetCaption(zv::GetText(r.Name));
  // Needs the name's new caption, as the width depends on it: a name 80 pixels wide puts the
  // remark at 119 + 80 + 6 = 205.
  LabelRemark->SetLeft(LabelName->Left() + LabelName->Width() + 6);
  LabelRemark->SetCaption("(" + zv::GetText(r.Remark) + ")");
  LabelType->SetCaption(zv::GetText(r.SubType));
  LabelIntro->SetCaption(zv::GetText(r.Description));
  SetFixedLabel(LabelUrl, zv::GetText(r.Url));
  PlayButton(ISkinEngine_SpeedButtonMouseLeave);
  // Named strings, because the callbacks below pass on their c_str() pointers, which must stay
  // valid during the skin calls.
  const std::string thumb = zv::GetText(r.Photo), key = zv::GetText(r.Provider);
  Thumbnail = SkinPicture(75, 56, [&](plat::BitmapHandle h) {
    return ISkinEngine_GetRichMediaResBitmap(8, h, thumb.c_str());
  });
  // Replacing the bitmap member does not itself repaint the box.
  PaintBoxHeadPhoto->Invalidate();
  ImageProvider->Picture = SkinPicture(16, 16, [&](plat::BitmapHandle h) {
    return ISkinEngine_GetProviderBitmap16x16(h, key.c_str());
  });
  ImageProvider->Invalidate();
}

// --- video document frame

TFrameShortcutVideoDoc::TFrameShortcutVideoDoc(ui::Control* parent) : ui::Frame(parent) {
  SetBounds(2, 2, 276, 186);
  PaintBoxBkgd = new ui::PaintBox(this);
  // Fills the whole frame as the background; its canvas also serves CutLabel for measuring.
  PaintBoxBkgd->SetAlign(ui::Align::Client);
  PaintBoxBkgd->OnPaint = [this](ui::Control&) {
    TSkinPaintTarget t{};
    t.X = 0;
    t.Y = 25;
    t.PaintBox = PaintBoxBkgd;
    ISkinEngine_PaintPanel(0, &t, static_cast<int32_t>(kPanel));
  };
  ImageThumb = BubbleImage(this, 10, 8, 54, 70);
  ImageThumb->Stretch = true;
  // Never shown: it only holds the stand-by picture that Fill puts into ImageThumb when the skin
  // finds none.
  ImageThumb54x70 = BubbleImage(this, 10, 8, 54, 70);
  ImageThumb54x70->Picture = zv::pictures::ImageThumb54x70();
  ImageThumb54x70->SetVisible(false);
  LabelName = BubbleLabel(this, 74, 8, 192);
  ChangeFont(LabelName, [](plat::Font& f) { f.bold = true; });
  struct Prompt {
    int x, y;
    const char* text;
  };
  const Prompt prompts[] = {{74, 28, "主演："}, {74, 48, "地区："}, {170, 48, "类型："},
                            {74, 68, "年份："}, {74, 88, "来源："}};
  // No pointers are kept to these prompts, since their text and visibility stay fixed. The score
  // prompt is a member because Fill hides it.
  for (const Prompt& p : prompts) ChangeFont(BubbleLabel(this, p.x, p.y, 0, p.text), [](plat::Font& f) { f.color = kGrey; });
  LabelCastofCharacters = BubbleLabel(this, 116, 28, 150);
  LabelRegion = BubbleLabel(this, 116, 48, 50);
  LabelType = BubbleLabel(this, 212, 48, 54);
  LabelReleaseYear = BubbleLabel(this, 116, 68, 50);
  LabelScorePrompt = BubbleLabel(this, 170, 68, 0, "评分：");
  ChangeFont(LabelScorePrompt, [](plat::Font& f) { f.color = kGrey; });
  LabelScoreLeft = BubbleLabel(this, 212, 64);
  ChangeFont(LabelScoreLeft, [](plat::Font& f) {
    f.bold = true;
    f.height = -16;
    f.color = kScore;
  });
  // Three pixels lower than the whole number but with a font three pixels smaller, so both end
  // level: 64 + 16 = 67 + 13 = 80.
  LabelScoreRight = BubbleLabel(this, 222, 67);
  ChangeFont(LabelScoreRight, [](plat::Font& f) {
    f.height = -13;
    f.color = kScore;
  });
  LabelFromWebSite = BubbleLabel(this, 116, 88, 150);
  ChangeFont(LabelFromWebSite, [](plat::Font& f) { f.color = kAddress; });
  LabelIntro = BubbleLabel(this, 10, 111, 256, "", 52);
  LabelIntro->SetWordWrap(true);
  ChangeFont(BubbleLabel(this, 10, 170, 0, "播放："), [](plat::Font& f) { f.color = kGrey; });
  LabelUrl = BubbleLabel(this, 46, 170, 220);
  LabelUrl->SetCursor(ui::crHandPoint);
  ChangeFont(LabelUrl, [](plat::Font& f) { f.color = kAddress; });
  LabelUrl->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { LabelUrlClick(); };
}

// Cuts to the label's width, measuring on the background's canvas, so bold must match the label's
// own font or the cut comes out too long or too short. The hint carries the full text and is
// enabled whenever the caption differs from it, be it through dots or because shown was already
// only a part of full.
void TFrameShortcutVideoDoc::CutLabel(ui::Label* label, const std::string& shown, const std::string& full,
                                      bool bold) {
  plat::Canvas& c = PaintBoxBkgd->Canvas();
  // The canvas is also used for painting, so its font is put back after measuring.
  const plat::Font was = c.font;
  VekorTextSetFontStyle(c, bold, false, false);
  const std::string caption = VekorTextCutWithDots(c, shown, label->Width());
  c.font = was;
  label->Hint = full;
  label->SetCaption(caption);
  label->ShowHint = caption != full;
}

void TFrameShortcutVideoDoc::Fill(const ShortcutDocRecord& record) {
  // The copy comes first, and everything below reads it, so that LabelUrlClick later opens the
  // address of the record on display.
  m_record = FirstBytes(record);
  const ShortcutDocRecord& r = m_record;
  // From the first book-title mark, found on character boundaries.
  const std::string title = zv::GetText(r.Name);
  const size_t mark = zv::GbkFind(title, "《");
  CutLabel(LabelName, mark == std::string::npos ? title : title.substr(mark), title, true);
  CutLabel(LabelCastofCharacters, zv::GetText(r.Body.Video.szCastOfChar), zv::GetText(r.Body.Video.szCastOfChar),
           false);
  LabelRegion->SetCaption(zv::GetText(r.Body.Video.szRegion));
  const int32_t year = r.Body.Video.nReleaseYear;
  // Years up to 1920, an unset 0 among them, leave the label blank; 1921 is the first one shown.
  LabelReleaseYear->SetCaption(year <= 1920 ? "" : std::to_string(year));
  LabelType->SetCaption(zv::GetText(r.SubType));
  // Zeroed here and closed in its last byte after the call, so the caption is a terminated string
  // even if the parser writes nothing or fills the buffer.
  char site[kProviderNameBufSize] = {};
  const std::string key = zv::GetText(r.Provider);
  IMLParser_GetProviderName(key.c_str(), site);
  site[sizeof site - 1] = 0;
  LabelFromWebSite->SetCaption(site);
  const int32_t score = r.Body.Video.nScore;
  // The score counts tenths: 85 shows as "8" and ".5", 100 as "10" without the fraction, and
  // anything below 10 hides the prompt and both numbers.
  const bool scored = score >= 10;
  LabelScorePrompt->SetVisible(scored);
  LabelScoreLeft->SetVisible(scored);
  LabelScoreRight->SetVisible(scored && score < 100);
  if (scored) {
    LabelScoreLeft->SetCaption(std::to_string(score / 10));
    LabelScoreRight->SetCaption("." + std::to_string(score % 10));
    LabelScoreRight->SetLeft(LabelScoreLeft->Left() + LabelScoreLeft->Width());
  }
  LabelIntro->SetCaption(zv::GetText(r.Description));
  CutLabel(LabelUrl, zv::GetText(r.Url), zv::GetText(r.Url), false);
  const std::string thumb = zv::GetText(r.Photo);
  int found = 0;
  plat::Bitmap pic = SkinPicture(
      54, 70, [&](plat::BitmapHandle h) { return ISkinEngine_GetRichMediaResBitmap(5, h, thumb.c_str()); }, &found);
  ImageThumb->Picture = found ? pic : ImageThumb54x70->Picture;
  ImageThumb->SetVisible(true);
  ImageThumb->Invalidate();
}

// Uses the record and not the caption, which may have been cut with dots. A blank address does
// nothing.
void TFrameShortcutVideoDoc::LabelUrlClick() {
  const std::string address = Trimmed(zv::GetText(m_record.Url));
  if (address.empty()) return;
  TBubbleForm::OpenAddress(address);
}

// --- video bubble

TFormShortcutSimpleBubble4Video::TFormShortcutSimpleBubble4Video() : TBubbleForm(280, 317, Hover::NotActive) {
  PaintsBackground = false;
  // The two frames are stacked: the document ends at 2 + 186 = 188 and the portal starts at 194.
  FrameShortcutVideoDoc = new TFrameShortcutVideoDoc(this);
  FrameMiniPortalDouban = new TFrameMiniPortal(this);
  FrameMiniPortalDouban->SetBounds(2, 194, 276, 120);
  FrameMiniPortalDouban->m_pBubble = this;
}

void TFormShortcutSimpleBubble4Video::Fill(uint32_t hostWnd, const ShortcutDocRecord& record,
                                           const plat::Rect& anchor) {
  m_hHostWnd = hostWnd;
  m_record = FirstBytes(record);
  FrameShortcutVideoDoc->Fill(m_record);
  // The size is set after BeginShowing, first the width and then the height, each call keeping the
  // other measure. At the document's 276 x 186 the portal, with its top at 194, lies below the
  // client area.
  BeginShowing(anchor);
  SetClientSize(FrameShortcutVideoDoc->Width(), Height());
  FrameMiniPortalDouban->SetLeft(0);
  SetClientSize(Width(), FrameShortcutVideoDoc->Height());
}

// Takes bubble coordinates and gives null for a hidden portal or a point outside it. Callers
// subtract the portal's corner: with the portal at (0, 194), the point (50, 200) becomes (50, 6).
TFrameMiniPortal* TFormShortcutSimpleBubble4Video::PortalAt(int x, int y) {
  TFrameMiniPortal* f = FrameMiniPortalDouban;
  return f->Visible() && f->BoundsRect().Contains(x, y) ? f : nullptr;
}

bool TFormShortcutSimpleBubble4Video::PassPress(ui::MouseButton button, int x, int y) {
  TFrameShortcutVideoDoc* doc = FrameShortcutVideoDoc;
  // The label's bounds are relative to the document frame: (46, 170) in a frame at (2, 2) is (48,
  // 172) in the bubble. The address is tested before the portal, for whichever button was pressed.
  plat::Rect url = doc->LabelUrl->BoundsRect().Offset(doc->Left(), doc->Top());
  if (url.Contains(x, y)) {
    doc->LabelUrlClick();
    return true;
  }
  if (TFrameMiniPortal* f = PortalAt(x, y)) f->ForwardDown(button, x - f->Left(), y - f->Top());
  // True also when the press hit neither the address nor the portal.
  return true;
}

void TFormShortcutSimpleBubble4Video::PassMove(int x, int y) {
  if (TFrameMiniPortal* f = PortalAt(x, y)) f->ForwardMove(x - f->Left(), y - f->Top());
}

void TFormShortcutSimpleBubble4Video::PassRelease(ui::MouseButton button, int x, int y) {
  // Goes by where the pointer is at the release, not by where the press began.
  if (TFrameMiniPortal* f = PortalAt(x, y)) f->ForwardUp(button, x - f->Left(), y - f->Top());
}
