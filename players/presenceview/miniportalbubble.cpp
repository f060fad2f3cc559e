/*
 * Builds a pop-up card once and refills it for each contact. Fill starts the hover protocol, loads
 * the texts, badges and mini page and shrinks the window; ShowCard then stores the host's timer
 * and shows it. Under the capture the base form hands moves, presses and leaves to the Pass
 * methods, while WndProc takes button releases itself. All but the leave go through Route, which
 * picks a part by height, and Over remembers that part so that the one left is told.
 */
#include "players/presenceview/miniportalbubble.h"

#include <cstring>

#include "common/imagelib/imagelib.h"
#include "common/minipage/layoutminipage.h"
#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "platform/gui/windows.h"
#include "players/shared/vekortexttools.h"
#include "skinkit/skinkit.h"

namespace {

// The card as designed; its region is cut from this size once.
constexpr int kDesignWidth = 1035, kDesignHeight = 761;
constexpr uint32_t kCardColour = 0xFEF8EF, kMainColour = 0xEDEAE6;
constexpr uint32_t kTitleColour = 0xEB7016, kNoteColour = 0xA4A0A0;
// The two frames span 355 to 475 and 480 to 600, below the filled card's 23 + 200 = 223 rows.
constexpr int kRss1Top = 355, kRss2Top = 480, kPortalHeight = 120, kPortalBar = 20;
constexpr uint32_t kFadeIn = 100, kFadeOut = 150;

// Blanks and control characters off both ends (GBK bytes stay).
std::string Trimmed(const char* text, size_t width) {
  // strnlen stops at width when the buffer has no terminator. The unsigned casts below matter too:
  // as signed chars, GBK bytes from 0x80 up would be negative and get trimmed as blanks.
  std::string s(text, strnlen(text, width));
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Half-open, so stacked strips share no row: with a title of 23 rows, y = 22 is the title's and 23
// is not.
bool Within(int v, int from, int to) { return v >= from && v < to; }

}  // namespace

TFormMiniPortalBubble::TFormMiniPortalBubble() : TBubbleForm(kDesignWidth, kDesignHeight, Hover::NotActive) {
  SetWindowKind(plat::gui::WindowKind::Tooltip);  // shown while the pointer rests on a contact
  // The card paints no skinned background of its own: its panels cover it.
  PaintsBackground = false;
  // PaintsBackground alone would still leave the three frame lines that PaintBackground draws, so
  // the box itself is hidden.
  PaintBoxBkgd->SetVisible(false);
  SetColor(kCardColour);
  plat::Font f;
  f.face = "Tahoma";
  f.SetSize(8);
  SetFont(f);

  PaintBoxTitle = new ui::PaintBox(this);
  PaintBoxTitle->SetAlign(ui::Align::Top);
  PaintBoxTitle->SetHeight(kTitleHeight);
  LabelTitle = new ui::Label(this);
  LabelTitle->SetTransparent(true);
  LabelTitle->SetBounds(8, 8, 0, 0);
  auto coloured = [&f](uint32_t colour) {
    plat::Font c = f;
    c.color = colour;
    return c;
  };
  LabelTitle->SetFont(coloured(kTitleColour));

  PanelMain = new ui::Panel(this);
  PanelMain->SetColor(kMainColour);
  PanelMain->SetBounds(0, kTitleHeight, kMainWidth, kMainHeight);
  PaintBoxBriefInfo = new ui::PaintBox(PanelMain);
  PaintBoxBriefInfo->SetAlign(ui::Align::Top);
  PaintBoxBriefInfo->SetHeight(kBriefHeight);
  PaintBoxBriefInfo->OnPaint = [this](ui::Control&) { ISkinEngine_PaintBevelPanel(PaintBoxBriefInfo); };
  LabelNotePrsn = new ui::Label(PanelMain);
  LabelNotePrsn->SetAutoSize(false);
  LabelNotePrsn->SetTransparent(true);
  // Auto-size is off so that the width stays 266 whatever the caption; FillNote cuts the text to
  // it.
  LabelNotePrsn->SetBounds(6, 2, 266, 13);
  LabelNotePrsn->SetFont(coloured(kNoteColour));
  // The badges take 6 to 134 and 142 to 270 of the panel's 276 pixels, in rows 18 to 34 under the
  // note.
  auto badge = [this](int left) {
    auto* image = new ui::Image(PanelMain);
    image->Transparent = true;
    image->ShowHint = true;
    image->SetBounds(left, 18, 128, 16);
    return image;
  };
  ImageRankOnline = badge(6);
  ImageRankShare = badge(142);
  FrameLayoutMiniPage = new TFrameLayoutMiniPage(PanelMain);
  FrameLayoutMiniPage->SetBounds(0, kBriefHeight, kMainWidth, kMainHeight - kBriefHeight);

  // Two mini portal frames below the card's height: made visible at every
  // fill, never given a group.
  FrameMiniPortalRSS1 = new TFrameMiniPortal(this);
  FrameMiniPortalRSS2 = new TFrameMiniPortal(this);
  int top = kRss1Top;
  for (TFrameMiniPortal* p : {FrameMiniPortalRSS1, FrameMiniPortalRSS2}) {
    p->SetBounds(kDesignWidth / 2, top, kMainWidth, kPortalHeight);
    p->SetVisible(false);
    p->m_pBubble = this;
    top = kRss2Top;
  }
  OnShow = [this](ui::Control&) { FormShow(); };
  // The bubble form hides the shadow and drops the capture; the card also
  // fades out.
  ui::NotifyEvent hide = OnHide;
  // The base handler is held by value because this assignment replaces it. It runs first, so the
  // shadow and the capture are gone before the fade begins.
  OnHide = [this, hide](ui::Control& c) {
    if (hide) hide(c);
    plat::AnimateWindow(Handle(), kFadeOut, plat::AW_BLEND | plat::AW_HIDE);
  };
  bReady = true;
}

// The handler captures this, so it is dropped before the object goes; the base destructor does the
// same for OnHide.
TFormMiniPortalBubble::~TFormMiniPortalBubble() { OnShow = nullptr; }

void TFormMiniPortalBubble::FormShow() { plat::AnimateWindow(Handle(), kFadeIn, plat::AW_BLEND); }

// Prepares the card without showing it. BeginShowing stores the anchor, takes the capture and arms
// the not-active timer, so every fill starts the hover protocol afresh.
int32_t TFormMiniPortalBubble::Fill(int32_t contact, int32_t page, const int32_t* anchor) {
  if (!bReady) return 0;
  // All negative values fold to -1, which the code below reads as the user's own entry.
  LinkIndex = contact < 0 ? -1 : contact;
  plat::Rect a{0, 0, 0, 0};
  if (anchor) a = {anchor[0], anchor[1], anchor[2], anchor[3]};
  BeginShowing(a);

  const int height = PaintBoxTitle->Height() + PanelMain->Height();
  SetClientSize(PanelMain->Width(), ClientHeight());
  // Route looks for the title, tab bar and page only while the panel's left edge is 0.
  PanelMain->SetLeft(0);
  for (TFrameMiniPortal* p : {FrameMiniPortalRSS1, FrameMiniPortalRSS2}) {
    p->SetLeft(0);
    p->SetVisible(true);
  }
  FillIdentity(LinkIndex);
  FillNote(LinkIndex);
  if (LinkIndex < 0)
    FrameLayoutMiniPage->LoadOwnMiniPage(page);
  else
    FrameLayoutMiniPage->LoadLinkMiniPage(LinkIndex, page);
  // The height comes last, after the content is loaded: 23 + 200 = 223, far less than the 761 the
  // form was created with.
  SetClientSize(ClientWidth(), height);
  return 1;
}

void TFormMiniPortalBubble::FillIdentity(int32_t contact) {
  // Zeroed records, and each getter's answer checked: a contact the core
  // does not know shows no title and level-0 badges.
  UserDocRecord doc{};
  std::string title;
  if (contact < 0) {
    ActMasterRecord master{};
    IActEnv_GetActMaster(&master);
    IActEnv_GetMyUserDoc(&doc);
    // Gives name and number as in "abc(123)"; strnlen covers a nickname that fills its field
    // without a terminator.
    title = std::string(master.Nickname, strnlen(master.Nickname, sizeof master.Nickname)) + "(" +
            std::to_string(master.ZVID) + ")";
  } else {
    LinkChunkRecord link{};
    if (ILink_GetChunk(contact, &link))
      title = std::string(link.Nickname, strnlen(link.Nickname, sizeof link.Nickname)) + "(" +
              std::to_string(link.ZVID) + ")";
    // Cleared on failure so that nothing the failed call may have left in the record reaches the
    // badges.
    if (!ILink_GetLinkUserDoc(contact, &doc)) doc = UserDocRecord{};
  }
  LabelTitle->SetCaption(title);
  // A badge is painted again only for another experience: the pointer
  // often comes back to the entry it just left.
  const int32_t online = static_cast<int32_t>(doc.ui32ExpertOnline), share = static_cast<int32_t>(doc.ui32ExpertShare);
  // The flag is needed because m_online and m_share start at 0, the same as a zeroed record:
  // without it a first fill at 0 would paint nothing. With no image library the flag stays false,
  // and a later fill tries again.
  if (FormImageLibLite && (!m_badgesPainted || online != m_online || share != m_share)) {
    FormImageLibLite->PaintOnlineBadge(ImageRankOnline, online);
    FormImageLibLite->PaintShareBadge(ImageRankShare, share);
    m_badgesPainted = true;
    m_online = online;
    m_share = share;
  }
}

void TFormMiniPortalBubble::FillNote(int32_t contact) {
  // The getters are passed no size, so this array must stay large enough for the longest note they
  // write.
  char note[512] = {};
  if (contact < 0)
    IActEnv_GetMyNote(note);
  else if (!ILink_GetLinkNote(contact, note))
    note[0] = 0;
  std::string text = Trimmed(note, sizeof note);
  // Measuring is most of a fill's time; the label's width and font stay.
  if (!m_noteCut || text != m_noteText) {
    // Cuts to 266 - 1 = 265 pixels. The optional is empty before the first fill, so an empty first
    // note is cut too instead of matching the empty m_noteText.
    m_noteCut = VekorTextCutWithDots(PaintBoxBriefInfo->Canvas(), text, LabelNotePrsn->Width() - 1);
    m_noteText = text;
  }
  const std::string& cut = *m_noteCut;
  LabelNotePrsn->Hint = text;
  LabelNotePrsn->SetCaption(cut);
  // The hint holds the whole note and is offered just when the caption had to be shortened.
  LabelNotePrsn->ShowHint = cut != text;
}

// The timer is stored before the card shows, so hover events that follow find it. It is borrowed
// and must outlive its use here.
void TFormMiniPortalBubble::ShowCard(int32_t x, int32_t y, HostBubbleTimer* timer) {
  m_pHostTimer = timer;
  ShowWithShadow(x, y);
}

// ShowWithShadow calls this in place of a second show when the card is already up.
void TFormMiniPortalBubble::RepaintContent() { FrameLayoutMiniPage->Invalidate(); }

// Returns at once for the same part, so a leave handler runs once per change. The portal frames
// get the move (-1, -1), a point outside them, as their leave.
void TFormMiniPortalBubble::Over(Part part) {
  if (part == m_over) return;
  switch (m_over) {
    case Part::TabBar: FrameLayoutMiniPage->PaintBoxTabBarMouseLeave(); break;
    case Part::Page: FrameLayoutMiniPage->PaintBoxPageMouseLeave(); break;
    case Part::Rss1: FrameMiniPortalRSS1->ForwardMove(-1, -1); break;
    case Part::Rss2: FrameMiniPortalRSS2->ForwardMove(-1, -1); break;
    default: break;
  }
  m_over = part;
}

void TFormMiniPortalBubble::PassLeave() { Over(Part::None); }

// Chooses by y alone and passes x on, so an anchor point beside the card, such as (-50, 100),
// still reaches the page. Rows 23 to 63, the note and badges, belong to no part and give false.
bool TFormMiniPortalBubble::Route(Event e, ui::MouseButton button, int x, int y) {
  if (PanelMain->Left() == 0) {
    if (Within(y, 0, PaintBoxTitle->Height())) {
      Over(Part::Title);
      return true;
    }
    // The frame starts at 23 + 40 = 63. With a 20-row bar the tabs take 63 to 83, and y = 100
    // becomes row 17 of the page.
    const int d = PanelMain->Top() + FrameLayoutMiniPage->Top();
    const int bar = FrameLayoutMiniPage->PaintBoxTabBar->Height();
    if (Within(y, d, d + bar)) {
      Over(Part::TabBar);
      if (e == Event::Move) FrameLayoutMiniPage->PaintBoxTabBarMouseMove(x, y - d);
      if (e == Event::Down) FrameLayoutMiniPage->PaintBoxTabBarMouseDown(button, x, y - d);
      return true;
    }
    if (Within(y, d + bar, PanelMain->Top() + PanelMain->Height())) {
      Over(Part::Page);
      if (e == Event::Move) FrameLayoutMiniPage->PaintBoxPageMouseMove(x, y - d - bar);
      if (e == Event::Down) FrameLayoutMiniPage->PaintBoxPageMouseDown(button, x, y - d - bar);
      return true;
    }
  }
  for (TFrameMiniPortal* p : {FrameMiniPortalRSS1, FrameMiniPortalRSS2}) {
    if (!p->Visible() || !Within(y, p->Top(), p->Top() + p->Height())) continue;
    Over(p == FrameMiniPortalRSS1 ? Part::Rss1 : Part::Rss2);
    if (e == Event::Move) p->ForwardMove(x - p->Left(), y - p->Top());
    if (e == Event::Down) p->ForwardDown(button, x - p->Left(), y - p->Top());
    if (e == Event::Up) p->ForwardUp(button, x - p->Left(), y - p->Top());
    return true;
  }
  Over(Part::None);
  return false;
}

bool TFormMiniPortalBubble::PassPress(ui::MouseButton button, int x, int y) {
  return Route(Event::Down, button, x, y);
}

// The button is a filler: Route does not read it for a move.
void TFormMiniPortalBubble::PassMove(int x, int y) { Route(Event::Move, ui::MouseButton::Left, x, y); }

// Releases are caught before the base form sees them, because its HoverRelease would turn a still
// right click on the anchor into a leave and a message to the host.
void TFormMiniPortalBubble::WndProc(ui::Message& m) {
  if ((m.Msg == plat::WM_LBUTTONUP || m.Msg == plat::WM_RBUTTONUP) && HoldsCapture()) {
    // The card's release has no anchor click: outside it is a leave, else
    // it goes where the point lies.
    plat::Point p = plat::ParamPoint(m.LParam);
    // Keeps a pending not-active tick from dropping the capture.
    m_bActive = true;
    if (!InsideOrAnchor(p.x, p.y)) {
      HoverLeave();
      return;
    }
    TakeCapture();
    Route(Event::Up, m.Msg == plat::WM_LBUTTONUP ? ui::MouseButton::Left : ui::MouseButton::Right, p.x, p.y);
    return;
  }
  TBubbleForm::WndProc(m);
}
