/*
 * Builds the chat window from code and keeps its parts, its region and its two companion forms in
 * step. The constructor creates the controls, then the right panel, the rich-edit views and the
 * font lists, then the interaction object, and last runs OnCreate. Mouse handlers paint a button's
 * look first and then call a callback member, if one is set, so the window itself holds little
 * chat logic. A resize goes through FormResize, which places the parts, then the views, and then
 * reshapes the region, backdrop and shadow. The painters and page frames share the peer's data in
 * m_model, which SetPeer fills.
 */
#include "socialhall/chatwindow.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "common/chatmarkup.h"
#include "common/log.h"
#include "common/pictures/pictures.h"
#include "platform/files.h"
#include "platform/gui/windows.h"
#include "platform/msgbox.h"
#include "platform/richedit/richedit.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatcompanions.h"
#include "socialhall/chatinput.h"
#include "socialhall/chatpanel.h"
#include "socialhall/chatpaint.h"
#include "socialhall/chatregistry.h"
#include "socialhall/facepicker.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"
#include "socialhall/halltools.h"
#include "socialhall/richeditor.h"
#include "socialhall/chatpanel.h"

namespace hall {

namespace {

// Fault seam for the font lists, 0 for none. 1 and 2 fail the name list, 3 and 4 the size list;
// the odd values fail its setup, the even ones its making.
int g_failFontMenu = 0;
// The forms registered through TrackChatForm and not yet destroyed. TChatFormMaker's destructor
// deletes whatever is left in it.
std::set<ui::Form*> g_liveForms;

constexpr uint32_t kTitleFill = 15986924, kFrameColour = 14198319, kMyHeadFill = 15127491;
// Font colours have blue in the high byte, the COLORREF order, so this is blue and not red.
constexpr uint32_t kBlue = 0xFF0000;

// The rows of the size list. Their ids are their indexes, so row 0 is size 8 and row 9 is size 22.
const char* const kFontSizes[10] = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22"};

// Creates a control under its parent. The bounds are set before the alignment, so that an aligned
// control enters the layout with its wanted thickness. The window's destructor deletes none of
// these controls itself.
template <typename T>
T* Made(ui::Control* parent, int left, int top, int width, int height, ui::Align align = ui::Align::None) {
  auto* c = new T(parent);
  c->SetBounds(left, top, width, height);
  if (align != ui::Align::None) c->SetAlign(align);
  return c;
}

ui::Label* TitleLabel(ui::Control* parent, int x, int y) {
  auto* l = Made<ui::Label>(parent, x, y, 0, 0);
  l->SetTransparent(true);
  return l;
}

// An empty hint switches the hint off. The text is read through the pointer, so it must not be
// null.
ui::Image* ButtonImage(ui::Control* parent, int x, int y, int w, int h, const char* hint = "") {
  auto* i = Made<ui::Image>(parent, x, y, w, h);
  i->Hint = hint;
  i->ShowHint = *hint != 0;
  return i;
}

void LogMenuFailure(const char* method) {
  zv::LogAppendF("TFormCSkinIMPChat::%s() error: 无法创建菜单", method);
}

}  // namespace

// The mode stays set for later windows too, until it is called again with 0.
void FailFontMenus(int mode) { g_failFontMenu = mode; }

// Registering a form twice or removing one that is not there changes nothing, since the forms are
// kept in a set.
void TrackChatForm(ui::Form* form, bool alive) {
  if (alive) g_liveForms.insert(form);
  else g_liveForms.erase(form);
}

plat::ImageList StatusIcons() { return zv::pictures::ImageList16x16Status(); }

plat::ImageList ShareKindIcons() { return zv::pictures::ImageList16x16ShareKind(); }

// ---------------------------------------------------------------------------

TFormCSkinIMPChat::TFormCSkinIMPChat() {
  // The destructor makes the matching call. Without it the maker's delete loop, which runs until
  // the set is empty, would meet a dead form.
  TrackChatForm(this, true);
  Caption = "聊天";
  SetColor(15592166);
  plat::Font f;
  f.face = "Tahoma";
  f.height = -11;
  SetFont(f);
  Constraints.MinWidth = 370;
  Constraints.MinHeight = 460;
  // The same minimum as the two constraints above, told to the window itself as well. The two must
  // be changed together.
  plat::SetMinTrackSize(ui::Form::Handle(), {370, 460});
  // The size the coordinates in BuildControls are written for: 30 pixels of PanelOuterTop and 530
  // of PanelBody make the height of 560.
  SetBounds(500, 300, 690, 560);
  SetAlphaBlendValue(235);
  ui::Form::SetAlphaBlend(true);
  ImageList16x16Status = StatusIcons();
  ImageList16x16 = ShareKindIcons();
  BuildControls();
  m_pRightPanel = std::make_unique<TChatRightPanel>(*this);
  Construct();
  // Made after Construct, so that the views and font lists already exist, or m_bValid already says
  // that they do not.
  m_pInteraction = std::make_unique<ChatInteraction>(*this);
  OnClose = [this](ui::Form&, ui::CloseAction& action) {
    if (!m_bValid || !CloseIMPChatSteps(*this)) return;  // only hidden
    // From here a resize or a minimise of this window no longer reaches the companions through its
    // members.
    m_pShadow = nullptr;
    m_pBackground = nullptr;
    action = ui::CloseAction::Free;
  };
  OnResize = [this](ui::Control&) { FormResize(); };
  // The class library runs OnCreate as construction ends.
  OnCreate = [this](ui::Control&) {
    // A failed Construct still leaves an object. OnClose returns early while m_bValid is false, so
    // this Close, which runs inside the constructor, does not free the form under construction.
    if (!m_bValid) {
      ShowSkinnedMessageBox(1, "错误", "无法分配足够内存，不能创建聊天窗口。");
      Close();
      return;
    }
    // Gives the window its first region. The companions are not set yet, so Reshape touches
    // nothing else here.
    Reshape(false);
  };
  // Has to be the last step, because OnCreate reads m_bValid and reshapes the finished window.
  DoCreate();
}

TFormCSkinIMPChat::~TFormCSkinIMPChat() {
  TrackChatForm(this, false);
  // The interaction object was made with a reference to this window, so it goes before the views
  // it could still reach.
  m_pInteraction.reset();
  m_pInputView.reset();
  m_pMessageView.reset();
  m_pHistoryView.reset();
  // The two lists are plain owned pointers. They are null when loading failed, and deleting null
  // does nothing.
  delete m_pFontNameList;
  delete m_pFontSizeList;
  // A form that goes while its entry still names it.
  if (g_pMsgViewList)
    for (int i = 0; i < g_pMsgViewList->Count(); ++i)
      if (TVekorMsgViewContainer* e = g_pMsgViewList->Objects(i); e && e->m_frmIMPChat == this)
        e->m_frmIMPChat = nullptr;
}

// Creates the controls at their places in a 690 x 560 window, hooks their painting and mouse
// handlers, and sets up the timers. The fixed numbers are only the start: FormResize and the Place
// methods repeat the formulas for other sizes, so a changed offset has to be changed there too.
void TFormCSkinIMPChat::BuildControls() {
  using A = ui::Align;
  PanelOuterTop = Made<ui::Panel>(this, 0, 0, 690, 30, A::Top);
  PanelBody = Made<ui::Panel>(this, 0, 30, 690, 530, A::Client);
  PanelBody->SetParentColor(true);

  PaintBoxBorderTp = Made<ui::PaintBox>(PanelBody, 0, 0, 690, 2, A::Top);
  PanelTitleTop = Made<ui::Panel>(PanelBody, 0, 2, 690, 80, A::Top);
  PaintBoxBorderBt = Made<ui::PaintBox>(PanelBody, 0, 528, 690, 2, A::Bottom);
  PaintBoxBorderLf = Made<ui::PaintBox>(PanelBody, 0, 82, 2, 446, A::Left);
  PaintBoxBorderRt = Made<ui::PaintBox>(PanelBody, 688, 82, 2, 446, A::Right);
  PanelRight = Made<ui::Panel>(PanelBody, 396, 82, 292, 446, A::Right);
  PanelChatBox = Made<ui::Panel>(PanelBody, 2, 82, 394, 446, A::Client);
  // 93 is the sum of the three buttons, 26 + 26 + 41, and 8 is the gap to the right edge.
  // SkinRefresh and FormResize use the same rule.
  PanelSysButton = Made<ui::Panel>(PanelBody, 690 - 8 - 93, 2, 93, 18);
  for (ui::Control* c : {(ui::Control*)PanelTitleTop, (ui::Control*)PanelRight, (ui::Control*)PanelChatBox,
                         (ui::Control*)PanelSysButton})
    c->SetParentColor(true);

  // The title area.
  PaintBoxTitleTop = Made<ui::PaintBox>(PanelTitleTop, 0, 0, 690, 80, A::Client);
  LabelLinkName = TitleLabel(PanelTitleTop, 92, 16);
  plat::Font nameFont = LabelLinkName->Font();
  nameFont.face = "黑体";
  nameFont.height = -16;
  LabelLinkName->SetFont(nameFont);
  LabelLinkName->SetCursor(ui::crHandPoint);
  LabelZVID = TitleLabel(PanelTitleTop, 92, 18);
  plat::Font idFont = LabelZVID->Font();
  idFont.bold = true;
  LabelZVID->SetFont(idFont);
  LabelZVID->SetCursor(ui::crHandPoint);
  LabelNotePrsn = TitleLabel(PanelTitleTop, 92, 38);
  ImageShareMsgType = Made<ui::Image>(PanelTitleTop, 92, 60, 16, 16);
  ImageShareMsgType->Transparent = true;  // the icons stand on fuchsia
  LabelRecentShareMsg = TitleLabel(PanelTitleTop, 110, 60);
  // Stands in the title panel but belongs over the right column: 7 is the separator's width, and
  // 292 - 7 leaves 285. As it is no child of PanelRight, it has to be moved whenever that moves.
  PanelTabBar = Made<ui::Panel>(PanelTitleTop, PanelRight->Left() + 7, 55, 285, 25);
  PaintBoxTabBar = Made<ui::PaintBox>(PanelTabBar, 0, 0, 285, 25, A::Client);
  // Indexed by tab number, not by place. From left to right the tabs are 5, 0, 4, 1, 2 and 3.
  const int tabX[6] = {29, 88, 117, 146, 58, 0};
  const char* const tabHint[6] = {"迷你页", "闪速消息历史记录", "他的晒晒消息", "他玩过看过", "聊天历史记录", "我型我秀"};
  for (int i = 0; i < 6; ++i) {
    // 23 x 22, the button size that shows a 20-pixel icon.
    ImageTab[i] = ButtonImage(PanelTabBar, tabX[i], 3, 23, 22, tabHint[i]);
    // Tabs 1 to 3 start hidden; their handlers are hooked below like the others.
    if (i >= 1 && i <= 3) ImageTab[i]->Hide();
  }

  // The system buttons.
  ImageButtonMinimized = ButtonImage(PanelSysButton, 0, 0, 26, 18);
  ImageButtonMaximized = ButtonImage(PanelSysButton, 26, 0, 26, 18);
  ImageButtonClose = ButtonImage(PanelSysButton, 52, 0, 41, 18);

  // The chat box: message list above, the bottom with the input below.
  PanelChatBoxBottom = Made<ui::Panel>(PanelChatBox, 0, 301, 394, 145, A::Bottom);
  PanelChatMsgList = Made<ui::Panel>(PanelChatBox, 0, 0, 394, 301, A::Client);
  PanelChatMsgList->SetColor(0xFFFFFF);
  // The font bar lies inside the message list's panel. While it shows, PlaceViews takes its 33
  // pixels off the message view's height.
  PanelToolBarMiddleAddition = Made<ui::Panel>(PanelChatMsgList, 0, 268, 394, 33, A::Bottom);
  PaintBoxToolBarMiddleAddition = Made<ui::PaintBox>(PanelToolBarMiddleAddition, 0, 0, 394, 33, A::Client);
  ImageComboBoxFontName = ButtonImage(PanelToolBarMiddleAddition, 8, 5, 100, 22);
  ImageComboBoxFontSize = ButtonImage(PanelToolBarMiddleAddition, 114, 5, 46, 22);
  // Lies on the combo box image, 5 pixels in and 4 down, and is narrower than the image so that
  // the drop-down arrow stays free for the mouse.
  EditFontName = Made<ui::Edit>(PanelToolBarMiddleAddition, 13, 9, 72, 14);
  EditFontName->SetText("宋体");
  EditFontSize = Made<ui::Edit>(PanelToolBarMiddleAddition, 119, 9, 18, 14);
  EditFontSize->SetText("11");
  for (ui::Edit* e : {EditFontName, EditFontSize}) e->ReadOnly = true;
  ImageButtonFontBold = ButtonImage(PanelToolBarMiddleAddition, 179, 7, 19, 18);
  ImageButtonFontItalic = ButtonImage(PanelToolBarMiddleAddition, 208, 7, 19, 18);
  ImageButtonFontUnderline = ButtonImage(PanelToolBarMiddleAddition, 237, 7, 19, 18);
  ImageButtonFontColor = ButtonImage(PanelToolBarMiddleAddition, 266, 7, 19, 18);
  PanelToolBarMiddleAddition->Hide();
  PaintBoxChatLiveBoxScrollBar = Made<ui::PaintBox>(PanelChatMsgList, 381, 0, 13, 268, A::Right);
  // While a scroll bar is hidden, PlaceViews gives its 13 pixels to the view beside it. The other
  // two scroll bars work the same way.
  PaintBoxChatLiveBoxScrollBar->Hide();

  PaintBoxToolBarMiddle = Made<ui::PaintBox>(PanelChatBoxBottom, 0, 0, 394, 24, A::Top);
  PaintBoxToolBarMiddle->SetCursor(ui::crHSplit);
  PaintBoxToolBarBottom = Made<ui::PaintBox>(PanelChatBoxBottom, 0, 115, 394, 30, A::Bottom);
  PanelMyPlayRegion = Made<ui::Panel>(PanelChatBoxBottom, 317, 24, 77, 91, A::Right);
  PaintBoxMyPlayRegion = Made<ui::PaintBox>(PanelMyPlayRegion, 0, 0, 77, 91, A::Client);
  PaintBoxMyHead = Made<ui::PaintBox>(PanelMyPlayRegion, 10, 17, 56, 56);
  PanelMyWords = Made<ui::Panel>(PanelChatBoxBottom, 0, 24, 317, 91, A::Client);
  PanelMyWords->SetColor(0xFFFFFF);
  PaintBoxMyWordsScrollBar = Made<ui::PaintBox>(PanelMyWords, 304, 0, 13, 91, A::Right);
  PaintBoxMyWordsScrollBar->Hide();
  ImageButtonFont = ButtonImage(PanelChatBoxBottom, 8, 1, 23, 22, "字体、字号、颜色");
  ImageButtonFace = ButtonImage(PanelChatBoxBottom, 41, 1, 23, 22, "表情");
  ImageButtonKidding = ButtonImage(PanelChatBoxBottom, 74, 1, 23, 22, "恶搞 · 弄一下TA");
  ImageButtonMagic = ButtonImage(PanelChatBoxBottom, 107, 1, 23, 22, "魔法表情");
  ImageButtonShockScreen = ButtonImage(PanelChatBoxBottom, 140, 1, 23, 22, "向朋友发送窗口抖动");
  ImageButtonHotTalk = ButtonImage(PanelChatBoxBottom, 173, 1, 23, 22, "最近常用...");
  ImageButtonChatHistory = ButtonImage(PanelChatBoxBottom, 394 - 89, 1, 76, 22, "查看聊天历史记录");
  for (ui::Image* i : {ImageButtonKidding, ImageButtonMagic, ImageButtonHotTalk}) i->Hide();
  // Measured from the right and bottom edges, with the same offsets that PlaceBottomButtons
  // applies at other sizes.
  ImageButtonCancel = ButtonImage(PanelChatBoxBottom, 394 - 171, 145 - 26, 69, 21);
  ImageButtonSend = ButtonImage(PanelChatBoxBottom, 394 - 92, 145 - 26, 69, 21);
  ImageSmallDropdownSend = ButtonImage(PanelChatBoxBottom, 394 - 23, 145 - 26, 13, 21);
  ImageSmallDropdownSend->Hide();

  // The right column: the separator, then the pages.
  PanelSeparator = Made<ui::Panel>(PanelRight, 0, 0, 7, 446, A::Left);
  PanelSeparator->SetParentColor(true);
  // Half the separator's height of 446 plus half the image's 185, rounded down. The image, at the
  // bottom of this part, then runs from 130 to 315, the middle of the column.
  PanelSeparatorTop = Made<ui::Panel>(PanelSeparator, 0, 0, 7, 223 + 92, A::Top);
  PaintBoxSeparatorTop = Made<ui::PaintBox>(PanelSeparatorTop, 0, 0, 7, 130, A::Client);
  Image7x185Separator = Made<ui::Image>(PanelSeparatorTop, 0, 130, 7, 185, A::Bottom);
  Image7x185Separator->Hint = "左侧栏 缩进 · 展开";
  Image7x185Separator->ShowHint = true;
  PaintBoxSeparatorBottom = Made<ui::PaintBox>(PanelSeparator, 0, 416, 7, 30, A::Bottom);
  PaintBoxSeparatorClient = Made<ui::PaintBox>(PanelSeparator, 0, 315, 7, 101, A::Client);
  FrameIMPSnsShow = Made<TFrameIMPSnsShow>(PanelRight, 7, 0, 145, 446);
  // Left 293 lies beyond the 292 pixels of PanelRight, so the page exists but is out of sight. The
  // page on show stands at 7, right of the separator.
  FrameIMPSnsMiniPage = Made<TFrameIMPSnsMiniPage>(PanelRight, 293, 0, 285, 446);
  for (TFrameSimpleMsgList*& f : FrameSimpleMsgList) f = Made<TFrameSimpleMsgList>(PanelRight, 293, 0, 285, 446);
  PanelChatHistory = Made<ui::Panel>(PanelRight, 293, 0, 285, 446, A::Custom);
  PanelChatHistory->SetColor(0xFFFFFF);
  PanelHistoryPageBar = Made<ui::Panel>(PanelChatHistory, 0, 412, 285, 34, A::Bottom);
  PaintBoxChatHistoryScrollBar = Made<ui::PaintBox>(PanelChatHistory, 272, 0, 13, 412, A::Right);
  PaintBoxChatHistoryScrollBar->Hide();
  for (ui::Control* p : std::initializer_list<ui::Control*>{FrameIMPSnsShow, FrameIMPSnsMiniPage, FrameSimpleMsgList[0],
                                                           FrameSimpleMsgList[1], FrameSimpleMsgList[2]})
    p->SetColor(16116190);

  // The peer's head stands above the body, in the shape's notch.
  PanelLinkHead = Made<ui::Panel>(this, 16, 0, 76, 76);
  PanelLinkHead->SetParentColor(true);
  PaintBoxLinkHead = Made<ui::PaintBox>(PanelLinkHead, 0, 0, 76, 76, A::Client);
  PaintBoxLinkHead->SetCursor(ui::crHandPoint);
  for (int i = 0; i < 4; ++i) {
    PanelCorner[i] = Made<ui::Panel>(this, 0, 0, 10, 10);
    ImageCorner[i] = Made<ui::Image>(PanelCorner[i], 0, 0, 10, 10, A::Client);
  }

  // Painting by the table; the buttons by theirs.
  for (const ChatPaintBox& row : ChatPaintBoxes())
    row.box(*this)->OnPaint = [this, &row](ui::Control&) { PaintChatBox(*this, row); };
  PaintBoxLinkHead->OnPaint = [this](ui::Control&) { PaintPeerHead(); };
  // The right panel's pages on the window's skin, wherever they stand.
  TFrameIMPSnsShow* show = FrameIMPSnsShow;
  const std::pair<ui::PaintBox*, int> showParts[] = {
      {show->PaintBoxBkgdTop, 0}, {show->PaintBoxBkgdClient, 1}, {show->PaintBoxBkgdBottom, 2}};
  // The handlers copy box and part, because this array is gone by the time they paint. The frame's
  // position is read at each paint, as the pages move.
  for (const auto& [box, part] : showParts)
    box->OnPaint = [this, show, box, part](ui::Control&) {
      PaintShowBackground(*this, part, box, show->Left(), show->PanelTop->Height());
    };
  TFrameIMPSnsMiniPage* mini = FrameIMPSnsMiniPage;
  const std::pair<ui::PaintBox*, int> miniParts[] = {
      {mini->PaintBoxBkgdClient, 0}, {mini->PaintBoxBkgdMiddle, 1}, {mini->PaintBoxBkgdBottom, 2}};
  for (const auto& [box, part] : miniParts)
    box->OnPaint = [this, mini, box, part](ui::Control&) {
      PaintMiniPageBackground(*this, part, box, mini->Left(), mini->PanelBottom->Top());
    };
  // The list pages hand over the mini page's bottom box and the top of its bottom panel as
  // reference for their own strip, so a change to the mini page's layout shows in these pages too.
  for (TFrameSimpleMsgList* list : FrameSimpleMsgList)
    list->PaintBoxBkgdBottom->OnPaint = [this, mini, list](ui::Control&) {
      PaintListBottomStrip(*this, list->PaintBoxBkgdBottom, *mini->PaintBoxBkgdBottom, list->Left(),
                           mini->PanelBottom->Top());
    };
  PaintBoxMyHead->OnPaint = [this](ui::Control&) { PaintMyHead(); };

  // The handler ignores which button was pressed, so any mouse button on the name, the number or
  // the head sends the click message. The casts give the list one element type.
  for (ui::Control* c : {(ui::Control*)LabelLinkName, (ui::Control*)LabelZVID, (ui::Control*)PaintBoxLinkHead})
    c->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { PressedOnName(); };
  LabelLinkName->OnMouseEnter = [this](ui::Control&) {
    plat::Font f = LabelLinkName->Font();
    f.underline = true;
    f.color = kBlue;
    LabelLinkName->SetFont(f);
  };
  LabelLinkName->OnMouseLeave = [this](ui::Control&) {
    plat::Font f = LabelLinkName->Font();
    f.underline = false;
    f.color = 0;
    LabelLinkName->SetFont(f);
  };
  LabelZVID->OnMouseEnter = [this](ui::Control&) {
    plat::Font f = LabelZVID->Font();
    f.bold = f.underline = true;
    f.color = kBlue;
    LabelZVID->SetFont(f);
  };
  LabelZVID->OnMouseLeave = [this](ui::Control&) {
    plat::Font f = LabelZVID->Font();
    f.bold = true;
    f.underline = false;
    f.color = 0;
    LabelZVID->SetFont(f);
  };

  // Moving and sizing by the title, the borders and the bottom corners.
  struct Grip {
    ui::Control* control;
    // The hit-test code that StartMoveOrSize passes on, which tells the system whether to move the
    // window or which edge to drag.
    uintptr_t hit;
  };
  for (Grip g : {Grip{PaintBoxTitleTop, plat::HTCAPTION}, Grip{PaintBoxBorderLf, plat::HTLEFT},
                 Grip{PaintBoxBorderRt, plat::HTRIGHT}, Grip{PaintBoxBorderBt, plat::HTBOTTOM},
                 Grip{ImageCorner[2], plat::HTBOTTOMLEFT}, Grip{ImageCorner[3], plat::HTBOTTOMRIGHT}}) {
    // The code is copied into the handler, since g lasts for one turn of the loop.
    g.control->OnMouseDown = [this, hit = g.hit](ui::Control&, ui::MouseButton b, ui::ShiftState, int, int) {
      if (b == ui::MouseButton::Left) StartMoveOrSize(hit);
    };
  }

  // The kinds are the looks of PaintSystemButton. Kind 2 is missing here because SysButton picks
  // it for the maximise button while the window is maximised.
  SysButton(ImageButtonMinimized, 0);
  SysButton(ImageButtonMaximized, 1);
  SysButton(ImageButtonClose, 3);
  ToolButton(ImageButtonFont, 0, "", [this] { FontButtonReleased(); });
  // The callback is tested at the release and not here, so it can be set after the controls are
  // built.
  ToolButton(ImageButtonFace, 1, "", [this] {
    if (OnFaceButton) OnFaceButton();
  });
  // An empty action is allowed: ToolButton tests it before the call, and the button then just
  // paints its looks.
  ToolButton(ImageButtonKidding, 2, "", {});
  ToolButton(ImageButtonHotTalk, 3, "", {});
  ToolButton(ImageButtonShockScreen, 4, "", [this] {
    if (OnShakeButton) OnShakeButton();
  });
  ToolButton(ImageButtonChatHistory, 6, "聊天记录", [this] {
    if (OnHistoryButton) OnHistoryButton();
  });
  // The hidden magic button paints the hot-talk button's looks.
  ImageButtonMagic->OnMouseEnter = ImageButtonHotTalk->OnMouseEnter;
  // These copies have to come after the ToolButton call for the hot-talk button; before it there
  // would be nothing to copy.
  ImageButtonMagic->OnMouseLeave = ImageButtonHotTalk->OnMouseLeave;
  for (ui::Image* b : {ImageButtonFontBold, ImageButtonFontItalic, ImageButtonFontUnderline, ImageButtonFontColor})
    BarButton(b, 0, [this, b] {
      if (OnFontStyleButton) OnFontStyleButton(b);
    });
  for (int i = 0; i < 6; ++i) TabButton(i);
  BottomButton(ImageButtonCancel, "关 闭", [this] {
    Hide();
    Close();
  });
  BottomButton(ImageButtonSend, "发 送", [this] { SendChatText(); });
  // The arrow and the send button look like one control, so entering or leaving the arrow repaints
  // both. Pressing it changes the arrow alone.
  ImageSmallDropdownSend->OnMouseEnter = [this](ui::Control&) {
    PaintSendDropdown(*this, ButtonLook::Enter);
    PaintChatButton(*this, *FindChatSpeedButton(*this, ImageButtonSend), ButtonLook::Enter);
  };
  ImageSmallDropdownSend->OnMouseLeave = [this](ui::Control&) {
    PaintSendDropdown(*this, ButtonLook::Leave);
    PaintChatButton(*this, *FindChatSpeedButton(*this, ImageButtonSend), ButtonLook::Leave);
  };
  ImageSmallDropdownSend->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    PaintSendDropdown(*this, ButtonLook::Down);
  };
  ImageSmallDropdownSend->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    PaintSendDropdown(*this, ButtonLook::Up);
  };
  ComboBox(ImageComboBoxFontName, &m_bFontNameArrowDown);
  ComboBox(ImageComboBoxFontSize, &m_bFontSizeArrowDown);
  Image7x185Separator->OnMouseEnter = [this](ui::Control&) { ISkinEngine_SeparatorCollapse(Image7x185Separator); };
  Image7x185Separator->OnMouseLeave = [this](ui::Control&) { PaintSeparatorResting(*this); };

  TimerShock.SetEnabled(false);
  // One ShakeTick each 25 ms: the 24 moves take 600 ms and the tick at 625 ms stops the timer.
  TimerShock.SetInterval(25);
  TimerShowRESelection.SetEnabled(false);
  TimerShowRESelection.SetInterval(200);
  // A one-shot: it switches itself off first. It then clears the input's selection with the range
  // -1, -1 and lets the control draw selections again. The view may be missing or have no window,
  // hence the test.
  TimerShowRESelection.SetOnTimer([this](ui::Timer& t) {
    t.SetEnabled(false);
    if (!m_pInputView || !m_pInputView->m_hWnd) return;
    plat::CharRange none{-1, -1};
    plat::SendMessage(m_pInputView->m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&none));
    plat::SendMessage(m_pInputView->m_hWnd, plat::EM_HIDESELECTION, 0, 0);
  });
  // This timer is the lock itself: ShakeButton refuses a press while it is enabled, and no
  // separate flag is kept.
  TimerShockUnlock.SetEnabled(false);
  TimerShockUnlock.SetInterval(5000);
  // Set last, because FormResize uses many of the control pointers and returns at once until this
  // is true.
  m_bBuilt = true;
}

void TFormCSkinIMPChat::SysButton(ui::Image* image, int kind) {
  // Worked out anew at each event, so the maximise button shows kind 1 or 2 by the window's
  // present state and not by the one at hooking time.
  auto shown = [this, image, kind] { return image == ImageButtonMaximized && m_bMaximised ? 2 : kind; };
  image->OnMouseEnter = [=, this](ui::Control&) { PaintSystemButton(*this, image, shown(), ButtonLook::Enter); };
  image->OnMouseLeave = [=, this](ui::Control&) { PaintSystemButton(*this, image, shown(), ButtonLook::Leave); };
  image->OnMouseDown = [=, this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    PaintSystemButton(*this, image, shown(), ButtonLook::Down);
  };
  image->OnMouseUp = [=, this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintSystemButton(*this, image, shown(), ButtonLook::Up);
    // Dragging off the button before letting go cancels the press. The coordinates are relative to
    // the image.
    if (b != ui::MouseButton::Left || !image->ClientRect().Contains(x, y)) return;
    if (image == ImageButtonMinimized) MinimiseWindow();
    else if (image == ImageButtonMaximized) MaximiseOrRestore();
    else {
      Hide();
      Close();
    }
  };
}

// Enter, leave and down paint their looks; up paints and then acts when
// the release is on the button.
void TFormCSkinIMPChat::ToolButton(ui::Image* image, int, const char*, const std::function<void()>& action) {
  // The table row is dereferenced without a test, so each image passed to ToolButton, also by way
  // of BarButton, BottomButton or TabButton, needs a row in FindChatSpeedButton's table.
  image->OnMouseEnter = [this, image](ui::Control&) {
    PaintChatButton(*this, *FindChatSpeedButton(*this, image), ButtonLook::Enter);
  };
  image->OnMouseLeave = [this, image](ui::Control&) { PaintResting(*this, *FindChatSpeedButton(*this, image)); };
  image->OnMouseDown = [this, image](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    PaintChatButton(*this, *FindChatSpeedButton(*this, image), ButtonLook::Down);
  };
  image->OnMouseUp = [this, image, action](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintChatButton(*this, *FindChatSpeedButton(*this, image), ButtonLook::Up);
    // The action comes last, since the close button's action closes the window and nothing here
    // may use the image after that.
    if (b == ui::MouseButton::Left && image->ClientRect().Contains(x, y) && action) action();
  };
}

// ToolButton takes the icon and caption but leaves them unnamed and unused; what is painted comes
// from the image's table row.
void TFormCSkinIMPChat::BarButton(ui::Image* image, int icon, const std::function<void()>& action) {
  ToolButton(image, icon, "", action);
}

void TFormCSkinIMPChat::BottomButton(ui::Image* image, const char* caption, const std::function<void()>& action) {
  ToolButton(image, -1, caption, action);
}

void TFormCSkinIMPChat::TabButton(int tab) {
  ui::Image* image = ImageTab[tab];
  ToolButton(image, tab, "", [this, tab] {
    if (OnTabReleased) OnTabReleased(tab);
  });
  // A tab's release paints it pressed.
  auto up = image->OnMouseUp;
  // Runs the copied release handler first, which paints the up look and may call OnTabReleased,
  // then paints the down look over it. This happens for a release outside the tab as well.
  image->OnMouseUp = [this, image, up](ui::Control& c, ui::MouseButton b, ui::ShiftState s, int x, int y) {
    up(c, b, s, x, y);
    PaintChatButton(*this, *FindChatSpeedButton(*this, image), ButtonLook::Down);
  };
}

// The list opens when both press and release hit the arrow. The press stores its hit in arrowFlag,
// a member of the window; pressing the arrow and letting go over the text opens nothing.
void TFormCSkinIMPChat::ComboBox(ui::Image* box, bool* arrowFlag) {
  box->OnMouseEnter = [box](ui::Control&) {
    ISkinEngine_ComboBoxMouseEnter(box);
    box->Invalidate();
  };
  box->OnMouseLeave = [box](ui::Control&) {
    ISkinEngine_ComboBoxMouseLeave(box);
    box->Invalidate();
  };
  box->OnMouseDown = [box, arrowFlag](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) {
    ISkinEngine_ComboBoxMouseDown(box);
    *arrowFlag = ISkinEngine_ComboBoxTestHitDownButton(box, x, y);
    box->Invalidate();
  };
  box->OnMouseUp = [this, box, arrowFlag](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) {
    ISkinEngine_ComboBoxMouseUp(box);
    box->Invalidate();
    const bool onArrow = ISkinEngine_ComboBoxTestHitDownButton(box, x, y);
    if (onArrow && *arrowFlag && OnFontBoxOpened) OnFontBoxOpened(box);
    *arrowFlag = false;
  };
}

// ---------------------------------------------------------------------------
// Construction.

void TFormCSkinIMPChat::Construct() {
  // Decided anew by the last line of this method. While it is false, OnClose does not free the
  // window.
  m_bValid = false;
  m_model.historyPage = 0;
  m_model.historyPageCount = 0;
  m_bHistoryNeverRequested = true;
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  // Heads: the brand mark until a head picture comes.
  if (hall && hall->ImageBrandMarkRaw && !hall->ImageBrandMarkRaw->Picture.Empty()) {
    m_model.peerHead = hall->ImageBrandMarkRaw->Picture;
    // The grey copy is made at once, as PaintPeerHead draws nothing unless both pictures are
    // there.
    hall::GreyCopy(m_model.peerHead, m_model.peerHeadGrey);
  }
  // The history panel.
  PanelChatHistory->Show();
  // Shown, yet right of the visible column. The bounds are needed before MakeViews, which takes
  // the history view's size and place from this panel.
  PanelChatHistory->SetBounds(293, 0, 285, PanelRight->Height());
  MakeViews();
  // Font bar hidden; tab bar and separator; the pages.
  PanelToolBarMiddleAddition->Hide();
  PanelTabBar->SetLeft(PanelRight->Left() + 7);
  PanelSeparatorTop->SetHeight(PanelSeparator->Height() / 2 + 185 / 2);
  // Tab 5 is the page placed at left 7 just below; -1 stands for no earlier tab.
  m_nCurrentTab = 5;
  m_nPreviousTab = -1;
  FrameIMPSnsShow->SetBounds(7, 0, 145, PanelRight->Height());
  FrameIMPSnsMiniPage->SetBounds(293, 0, 285, PanelRight->Height());
  for (TFrameSimpleMsgList* f : FrameSimpleMsgList) f->SetBounds(293, 0, 285, PanelRight->Height());
  for (ui::Label* l : {LabelLinkName, LabelZVID, LabelNotePrsn, LabelRecentShareMsg}) l->SetCaption("");
  ImageShareMsgType->Hide();
  PlaceAtNextChatPosition();
  bool names = m_pFontNameList || LoadFontNameMenu();
  if (names) m_nFontNameChoice = 8;
  // Tried even if the name list failed, so that each failing list reports for itself. A list that
  // already exists is kept.
  bool sizes = m_pFontSizeList || LoadFontSizeMenu();
  if (sizes) m_nFontSizeChoice = 1;
  m_bValid = names && sizes;
}

// Creates the three rich-edit views. The objects exist afterwards even if a window could not be
// created, so code that uses a view has to test m_hWnd as well as the pointer.
void TFormCSkinIMPChat::MakeViews() {
  const plat::WndHandle me = ui::Form::Handle();
  m_pHistoryView = std::make_unique<TVekorRichEditor20>();
  m_pMessageView = std::make_unique<TVekorRichEditor20>();
  m_pInputView = std::make_unique<TVekorRichEditor20>();
  // Without these bits the controls send no such notifications to the form. The request for
  // resizing is added for the message and input views, not for the history.
  const uint32_t events = plat::ENM_SCROLL | plat::ENM_KEYEVENTS | plat::ENM_MOUSEEVENTS | plat::ENM_SELCHANGE |
                          plat::ENM_LINK;
  auto setUp = [](TVekorRichEditor20& v, bool readOnly, uint32_t mask) {
    plat::WndHandle w = v.m_hWnd;
    if (!w) return;
    if (readOnly) plat::SendMessage(w, plat::EM_SETREADONLY, 1, 0);
    // The 0 makes the control use the colour given here and not the system's window colour.
    plat::SendMessage(w, plat::EM_SETBKGNDCOLOR, 0, 0xFFFFFF);
    plat::SendMessage(w, plat::EM_SETEVENTMASK, 0, intptr_t(mask));
    // Web addresses in the text turn into links, whose mouse events are reported because ENM_LINK
    // is in the mask.
    plat::SendMessage(w, plat::EM_AUTOURLDETECT, 1, 0);
  };
  // The history view lives in the history panel, the other two on the form.
  const plat::Rect historyRect{8, 1, PanelChatHistory->Width(), PanelRight->Height() - 34};
  // historyRect is in the panel's coordinates. Create has the form as parent and so gets the
  // shifted rectangle; AddChildWindow then takes the unshifted one.
  const plat::Point h = PanelChatHistory->ClientToForm({0, 0});
  if (m_pHistoryView->Create(true, me, kHistoryViewId, historyRect.Offset(h.x, h.y))) {
    setUp(*m_pHistoryView, true, events);
    PanelChatHistory->AddChildWindow(m_pHistoryView->m_hWnd, historyRect);
  }
  const plat::Point list = PanelChatMsgList->ClientToForm({0, 0});
  const plat::Rect listRect{PanelBody->Left() + 8, list.y + 1, PanelBody->Left() + PanelChatMsgList->Width(),
                            list.y + 1 + PanelChatMsgList->Height()};
  if (m_pMessageView->Create(false, me, kMessageViewId, listRect)) {
    setUp(*m_pMessageView, true, events | plat::ENM_REQUESTRESIZE);
    m_pMessageView->SetCaret(-1);
    // The tail starts out empty: both ends stand at the caret, which the line before has set.
    m_pMessageView->m_nTailStart = m_pMessageView->m_nTailEnd = m_pMessageView->GetCaret();
  }
  const plat::Point words = PanelMyWords->ClientToForm({0, 0});
  const plat::Rect inputRect{words.x, words.y, words.x + PanelMyWords->Width(), words.y + PanelMyWords->Height()};
  if (m_pInputView->Create(false, me, kInputViewId, inputRect)) {
    setUp(*m_pInputView, false, events | plat::ENM_REQUESTRESIZE);
    ApplyInputFont();
  }
}

// Takes the place the hall keeps for the next chat window, then works out the one after it,
// normally 40 pixels right and down. Without a hall the window stays where the constructor put it.
void TFormCSkinIMPChat::PlaceAtNextChatPosition() {
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall) return;
  SetBounds(hall->m_nNextChatLeft, hall->m_nNextChatTop, Width(), Height());
  const plat::Rect work = hall::GetWorkAreaRect();
  // Tests whether a window one step lower would still fit. With a work area 1040 high and a window
  // of 560, a top of 440 just fits and the next is 480; from 441 on the top goes back to the
  // cascade's start.
  if (work.Height() < hall->m_nNextChatTop + Height() + 40) hall->m_nNextChatTop = hall->m_nCascadeTop;
  else hall->m_nNextChatTop += 40;
  if (work.Width() < hall->m_nNextChatLeft + Width() + 40) {
    // The cascade has reached the right edge, so its start shifts by 25 both ways and the next
    // window opens there. This replaces the top chosen above.
    hall->m_nCascadeLeft += 25;
    hall->m_nCascadeTop += 25;
    hall->m_nNextChatLeft = hall->m_nCascadeLeft;
    hall->m_nNextChatTop = hall->m_nCascadeTop;
  } else {
    hall->m_nNextChatLeft += 40;
  }
}

namespace {

// One of the two font lists, with its rows; null after its box or log line.
// failMake and failSetup are the fault seam's steps for the two failures.
TFormQeloToolDropdownList* MakeFontMenu(plat::WndHandle owner, const char* method, int failMake, int failSetup,
                                        int width, int32_t* choice, const char* refused,
                                        const std::vector<const char*>& rows) {
  auto* list = g_failFontMenu == failMake ? nullptr : new TFormQeloToolDropdownList();
  if (!list) {
    LogMenuFailure(method);
    return nullptr;
  }
  list->SetExStyle(list->ExStyle() | plat::WS_EX_TOOLWINDOW);
  list->m_hOwner = owner;
  // For the setup failure the seam passes null in place of the choice's address.
  list->Setup(0, false, 16, width, g_failFontMenu == failSetup ? nullptr : choice, nullptr);
  if (!list->m_bReady) {
    delete list;
    plat::MessageBox(refused, "重要提示", plat::kMbIconExclamation);
    return nullptr;
  }
  // A row's id is its index as text, so the order of the rows fixes the meaning of a choice.
  for (size_t i = 0; i < rows.size(); ++i) list->AddItem(std::to_string(i), rows[i], -1);
  // Done once, after the last row is in.
  list->Relayout();
  return list;
}

}  // namespace

// Modes 2 and 1 of the fault seam belong to this list. Its width is that of the combo box image,
// so that the two line up.
bool TFormCSkinIMPChat::LoadFontNameMenu() {
  std::vector<const char*> faces(std::begin(zv::kChatFontFaces), std::end(zv::kChatFontFaces));
  m_pFontNameList = MakeFontMenu(ui::Form::Handle(), "LoadFontNameMenu", 2, 1, ImageComboBoxFontName->Width(),
                                 &m_nFontNameChoice, "创建【字体菜单】无效。   ", faces);
  return m_pFontNameList != nullptr;
}

bool TFormCSkinIMPChat::LoadFontSizeMenu() {
  m_pFontSizeList = MakeFontMenu(ui::Form::Handle(), "LoadFontSizeMenu", 4, 3, ImageComboBoxFontSize->Width(),
                                 &m_nFontSizeChoice, "创建【字号菜单】无效。   ",
                                 std::vector<const char*>(std::begin(kFontSizes), std::end(kFontSizes)));
  return m_pFontSizeList != nullptr;
}

// ---------------------------------------------------------------------------
// The peer, the skin, the shape.

void TFormCSkinIMPChat::SetCompanions(IChatShadowForm* shadow, IChatBackgroundForm* background) {
  // Kept for use, not owned: OnClose sets both to null and the destructor does not delete them.
  // Either may be null here, and the loop below skips it.
  m_pShadow = shadow;
  m_pBackground = background;
  // Owned by this window, so that the display keeps them with it whatever
  // raises it (a window manager restacks its frames without them).
  for (ui::Form* f : {dynamic_cast<ui::Form*>(shadow), dynamic_cast<ui::Form*>(background)})
    if (f) f->SetWindowKind(plat::gui::WindowKind::Backdrop, ui::Form::Handle());
}

void TFormCSkinIMPChat::SetPeer(uint16_t srvCls, const std::string& headPath, const std::string& digest,
                                int32_t status, const std::string& nickname, uint64_t zvid) {
  // 152 is the separator's 7 plus the show page's 145. The column loses 140 pixels and so does the
  // window, 690 to 550, which leaves the chat box its width of 394.
  PanelRight->SetWidth(152);
  SetBounds(Left(), Top(), 550, Height());
  m_model.peerSrvCls = srvCls;
  m_model.peerZVID = zvid;
  m_model.peerNickname = nickname;
  SetNameLabels(nickname, "(" + std::to_string(zvid) + ")");
  m_model.peerHeadPath = headPath;
  // Only a picture inside the install's head folders is opened.
  const std::string accepted = AcceptedHeadPath(headPath);
  if (!accepted.empty()) {
    plat::Bitmap head(60, 60);
    // The picture is loaded into a local bitmap and taken over on success alone. A missing or
    // unreadable file keeps the head that was there, at first the brand mark.
    if (head.LoadFile(accepted) && !head.Empty()) {
      m_model.peerHead = head;
      hall::GreyCopy(m_model.peerHead, m_model.peerHeadGrey);
    }
  }
  m_model.peerStatus = status;
  m_model.peerDigest = digest;
  // The frames get addresses inside m_model, so the lists must stay in place for as long as the
  // frames use them.
  for (int i = 0; i < 3; ++i) FrameSimpleMsgList[i]->InitialList(&m_model.lists[i]);
  m_nCurrentTab = 5;
  SkinRefresh(false);
  if (TFormVozUduzerHall* hall = FormVozUduzerHall) {
    // The stored face is turned into a valid row index and written back to the hall before it is
    // used to look up the face's name.
    hall->m_MyFont[0] = zv::ChatFontFaceIndex(hall->m_MyFont[0]);
    EditFontName->SetText(zv::ChatFontFace(hall->m_MyFont[0]));
    EditFontSize->SetText(std::to_string(hall->m_MyFont[2]));
  }
  PaintRestingButtons();
}

// A list value outside 0 to 2 has no frame here and is ignored; RepaintListFrame makes the same
// test.
void TFormCSkinIMPChat::ListFrameResized(ChatList list) {
  const int i = static_cast<int>(list);
  if (i >= 0 && i < 3) FrameSimpleMsgList[i]->FrameResize();
}

void TFormCSkinIMPChat::RepaintListFrame(ChatList list) {
  const int i = static_cast<int>(list);
  if (i >= 0 && i < 3) FrameSimpleMsgList[i]->PaintBoxMsgList->Invalidate();
}

// A load does not repaint: the frame is invalidated after it.
void TFormCSkinIMPChat::LoadOwnMiniPage(int page) {
  FrameIMPSnsMiniPage->FrameLayoutSnsMiniPageMy->LoadOwnMiniPage(page);
  FrameIMPSnsMiniPage->FrameLayoutSnsMiniPageMy->Invalidate();
}

// The peer's page has a layout frame apart from the own one, so loading it leaves the own page
// untouched.
void TFormCSkinIMPChat::LoadLinkMiniPage(uint16_t srvCls, int page, uint64_t zvid) {
  FrameIMPSnsMiniPage->FrameLayoutSnsMiniPageLnk->LoadLinkMiniPage(srvCls, page, zvid);
  FrameIMPSnsMiniPage->FrameLayoutSnsMiniPageLnk->Invalidate();
}

void TFormCSkinIMPChat::ReloadOwnItems() {
  FrameIMPSnsMiniPage->FrameLayoutSnsMiniPageMy->ReloadOwnItems();
  FrameIMPSnsMiniPage->FrameLayoutSnsMiniPageMy->Invalidate();
}

void TFormCSkinIMPChat::ReloadLinkItems(uint16_t srvCls, uint64_t zvid) {
  FrameIMPSnsMiniPage->FrameLayoutSnsMiniPageLnk->ReloadLinkItems(srvCls, zvid);
  FrameIMPSnsMiniPage->FrameLayoutSnsMiniPageLnk->Invalidate();
}

void TFormCSkinIMPChat::PaintMyShow() { FrameIMPSnsShow->PaintMyShow(); }

void TFormCSkinIMPChat::PaintLinkShow(uint16_t srvCls, uint64_t zvid) { FrameIMPSnsShow->PaintLinkShow(srvCls, zvid); }

void TFormCSkinIMPChat::SetNameLabels(const std::string& nickname, const std::string& zvidText) {
  LabelLinkName->SetCaption(nickname);
  // Read after the new caption is in. The labels are created 0 x 0, so their width comes from the
  // text, and the number starts 12 pixels after the name.
  LabelZVID->SetLeft(LabelLinkName->Left() + LabelLinkName->Width() + 12);
  LabelZVID->SetCaption(zvidText);
}

// The upper corners stand at the top of PanelBody, not of the window, because the peer's head
// rises above the body. The lower ones follow the window's height.
void TFormCSkinIMPChat::PlaceCorners() {
  const int w = Width(), h = Height(), top = PanelBody->Top();
  PanelCorner[0]->SetBounds(0, top, 10, 10);
  PanelCorner[1]->SetBounds(w - 10, top, 10, 10);
  PanelCorner[2]->SetBounds(0, h - 10, 10, 10);
  PanelCorner[3]->SetBounds(w - 10, h - 10, 10, 10);
}

void TFormCSkinIMPChat::PaintCorners() {
  for (int i = 0; i < 4; ++i) PaintChatCorner(*this, i);
}

void TFormCSkinIMPChat::PaintRestingButtons() {
  for (const ChatSpeedButton& row : ChatSpeedButtons()) PaintResting(*this, row);
  PaintSystemButton(*this, ImageButtonMinimized, 0, ButtonLook::Leave);
  // The look follows the present state, so that a skin change or resize while maximised does not
  // bring back the maximise picture.
  PaintSystemButton(*this, ImageButtonMaximized, m_bMaximised ? 2 : 1, ButtonLook::Leave);
  PaintSystemButton(*this, ImageButtonClose, 3, ButtonLook::Leave);
  PaintSendDropdown(*this, ButtonLook::Leave);
  ISkinEngine_ComboBoxMouseLeave(ImageComboBoxFontName);
  ISkinEngine_ComboBoxMouseLeave(ImageComboBoxFontSize);
}

// Puts the current skin's title colour and pictures on the window. The corners are placed before
// they are painted, and the button pictures are drawn anew.
void TFormCSkinIMPChat::SkinRefresh(bool invalidate) {
  const uint32_t title = uint32_t(ISkinEngine_GetTitleTextColor());
  for (ui::Label* l : {LabelLinkName, LabelZVID, LabelNotePrsn, LabelRecentShareMsg}) {
    plat::Font f = l->Font();
    f.color = title;
    l->SetFont(f);
  }
  PlaceCorners();
  PaintCorners();
  PaintSeparatorResting(*this);
  PanelSysButton->SetLeft(PanelBody->Width() - 8 - PanelSysButton->Width());
  PaintRestingButtons();
  // SetPeer passes false and so asks for no repaint of the whole form.
  if (invalidate) Invalidate();
}

void TFormCSkinIMPChat::Reshape(bool maximised) {
  int w = Width(), h = Height();
  // The work area is asked directly, so the region does not depend on whether the maximised size
  // has already reached Width() and Height().
  if (maximised) {
    const plat::Rect work = hall::GetWorkAreaRect();
    w = work.Width();
    h = work.Height();
  }
  m_shape = ChatWindowRegion(w, h);
  SetRegion(m_shape);
  ++m_nShapeChanges;
  // Null when no backdrop is set yet, as during construction; then the region alone changes.
  if (auto* b = dynamic_cast<TFormBkgdIMPChat*>(m_pBackground)) {
    b->SetBounds(Left(), Top(), Width(), Height());
    // The backdrop keeps a right panel of its own, which has to match this window's before it is
    // reshaped.
    if (!maximised) b->PanelRight->SetWidth(PanelRight->Width());
    if (maximised) b->ReshapeMaximised();
    else b->Reshape();
  }
  // The shadow stands 16 pixels to the right at the same top, the offset also used when the window
  // moves.
  if (m_pShadow) m_pShadow->MoveTo(Left() + 16, Top());
}

// The offsets count from the right and bottom edges. For a panel of 394 x 145 the lefts are 305,
// 223, 302 and 371, and the row of buttons stands at top 119.
void TFormCSkinIMPChat::PlaceBottomButtons() {
  const int w = PanelChatBoxBottom->Width(), h = PanelChatBoxBottom->Height();
  ImageButtonChatHistory->SetLeft(w - 89);
  ImageButtonCancel->SetBounds(w - 171, h - 26, 69, 21);
  ImageButtonSend->SetBounds(ImageButtonCancel->Left() + 79, h - 26, 69, 21);
  ImageSmallDropdownSend->SetBounds(ImageButtonSend->Left() + 69, h - 26, 13, 21);
}

void TFormCSkinIMPChat::PlaceViews() {
  const plat::Point list = PanelChatMsgList->ClientToForm({0, 0});
  if (m_pMessageView && m_pMessageView->m_hWnd) {
    // 21 is the left margin of 8 plus the scroll bar's 13. With a panel 394 wide the view gets 373
    // pixels beside a visible bar and 386 without one.
    int width = PanelChatMsgList->Width() - 21 + (PaintBoxChatLiveBoxScrollBar->Visible() ? 0 : 13);
    // One pixel stays free at the top. A panel 301 high gives the view 300 pixels, or 267 while
    // the font bar shows.
    int height = PanelChatMsgList->Height() - 1 - (FontBarVisible() ? PanelToolBarMiddleAddition->Height() : 0);
    const int left = PanelBody->Left() + 8, top = PanelBody->Top() + PanelChatBox->Top() + 1;
    (void)list;
    plat::MoveWindow(m_pMessageView->m_hWnd, {left, top, left + width, top + height});
  }
  if (m_pInputView && m_pInputView->m_hWnd) {
    const plat::Point words = PanelMyWords->ClientToForm({0, 0});
    int width = PanelMyWords->Width() - (PaintBoxMyWordsScrollBar->Visible() ? 13 : 0);
    plat::MoveWindow(m_pInputView->m_hWnd, {words.x, words.y, words.x + width, words.y + PanelMyWords->Height()});
  }
  if (m_pHistoryView && m_pHistoryView->m_hWnd) {
    int width = PanelChatHistory->Width() - 21 + (PaintBoxChatHistoryScrollBar->Visible() ? 0 : 13);
    // Adding the window again with a new rectangle is how it is moved here. The 35 is the page
    // bar's 34 plus the pixel at the top.
    PanelChatHistory->AddChildWindow(m_pHistoryView->m_hWnd, {8, 1, 8 + width, 1 + PanelChatHistory->Height() - 35});
  }
}

void TFormCSkinIMPChat::FormResize() {
  // The constructor's own size changes can arrive before the controls exist.
  if (!m_bBuilt) return;
  PlaceCorners();
  // Corner 0 is left out: its place at the left edge of the body's top does not change with the
  // size.
  for (int i = 1; i < 4; ++i) PaintChatCorner(*this, i);
  PanelSysButton->SetLeft(PanelBody->Width() - 8 - PanelSysButton->Width());
  PlaceBottomButtons();
  PaintRestingButtons();
  PanelTabBar->SetLeft(PanelRight->Left() + 7);
  PanelSeparatorTop->SetHeight(PanelSeparator->Height() / 2 + 185 / 2);
  for (ui::Control* p : std::initializer_list<ui::Control*>{FrameIMPSnsShow, FrameIMPSnsMiniPage, FrameSimpleMsgList[0],
                                                           FrameSimpleMsgList[1], FrameSimpleMsgList[2], PanelChatHistory})
    p->SetHeight(PanelRight->Height());
  // The right panel and the interaction object are made after the controls, so a resize may come
  // before either of them exists.
  if (m_pRightPanel) m_pRightPanel->Relayout();
  PlaceViews();
  // While maximised, MaximiseOrRestore calls Reshape(true) itself. It sets the flag before it
  // changes the window's state, so the resize that follows already sees the new value.
  if (!m_bMaximised) Reshape(false);
  // Follows PlaceViews, since the bottom of the history depends on the view's new size.
  ScrollHistoryToBottom();
  if (m_pInteraction) m_pInteraction->HistoryLaidOut();
}

void TFormCSkinIMPChat::MinimiseWindow() {
  // The companions are windows of their own and would stay on the screen. Activated shows the
  // shadow again.
  if (m_pBackground) m_pBackground->Hide();
  if (m_pShadow) m_pShadow->Hide();
  SetWindowState(ui::WindowState::Minimized);
}

// Switches between the two states by m_bMaximised, not by asking the window. In both directions
// the flag changes first, because FormResize and the WM_SYSCOMMAND branch read it while the state
// changes.
void TFormCSkinIMPChat::MaximiseOrRestore() {
  auto* b = dynamic_cast<TFormBkgdIMPChat*>(m_pBackground);
  if (m_bMaximised) {
    m_bMaximised = false;
    // The backdrop changes before the window does, as its change of state can make it the active
    // one.
    if (b) {
      b->SetWindowState(ui::WindowState::Normal);
      b->Reshape();
    }
    SetWindowState(ui::WindowState::Normal);
    Reshape(false);
    if (m_pShadow) m_pShadow->MoveTo(Left() + 16, Top());
  } else {
    m_bMaximised = true;
    if (b) {
      b->SetWindowState(ui::WindowState::Maximized);
      b->ReshapeMaximised();
    }
    SetWindowState(ui::WindowState::Maximized);
    Reshape(true);
    // Replaces the place Reshape gave it from Left() and Top() with a fixed one for the maximised
    // window.
    if (m_pShadow) m_pShadow->MoveTo(16, 0);
  }
  PaintSystemButton(*this, ImageButtonMaximized, m_bMaximised ? 2 : 1, ButtonLook::Up);
}

void TFormCSkinIMPChat::StartMoveOrSize(uintptr_t hit) {
  // The pressed control holds the mouse capture. It has to let go, or the system's own move and
  // size loop, started by the message below, would not get the mouse.
  plat::ReleaseCapture();
  plat::SendMessage(ui::Form::Handle(), plat::WM_NCLBUTTONDOWN, hit, 0);
}

void TFormCSkinIMPChat::FontButtonReleased() {
  if (FontBarVisible()) PanelToolBarMiddleAddition->Hide();
  else PanelToolBarMiddleAddition->Show();
  // ToolButton has already painted the up look before calling this, so an open bar needs the down
  // look painted over it to keep the button pressed.
  PaintChatButton(*this, *FindChatSpeedButton(*this, ImageButtonFont),
                  FontBarVisible() ? ButtonLook::Down : ButtonLook::Up);
  // The message view has to give up or take back the bar's height.
  PlaceViews();
}

void TFormCSkinIMPChat::PressedOnName() {
  if (TFormVozUduzerHall* hall = FormVozUduzerHall)
    hall->SendSnsMsg(SNSMSG_LINK_NAME_CLICK, m_model.peerSrvCls, m_model.peerZVID, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Heads.

void TFormCSkinIMPChat::PaintPeerHead() {
  // Both pictures are required, whichever one the status picks below.
  if (m_model.peerHead.Empty() || m_model.peerHeadGrey.Empty()) return;
  TSkinPaintTarget t{};
  // PanelLinkHead sits directly on the form, so its position is already in form coordinates.
  // PaintMyHead lies deeper and has to convert.
  t.X = PanelLinkHead->Left();
  t.Y = PanelLinkHead->Top();
  t.PaintBox = PaintBoxLinkHead;
  ISkinEngine_PaintHeadFrame(14, 9, &t, int32_t(kFrameColour), int32_t(kTitleFill));
  const int32_t s = m_model.peerStatus;
  plat::Canvas& c = PaintBoxLinkHead->Canvas();
  // The head is grey for status 0 and 6 and in colour otherwise; 8 pixels on each side of a
  // 60-pixel head fill the box of 76.
  c.Draw(8, 8, s == 0 || s == 6 ? m_model.peerHeadGrey : m_model.peerHead);
  // Statuses 2 to 5 add their icon, so 1 shows a plain head in colour.
  if (s >= 2 && s <= 5) ImageList16x16Status.Draw(c, 55, 55, s);
}

void TFormCSkinIMPChat::PaintMyHead() {
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall || !hall->m_bmpMyHead40 || !hall->m_bmpMyHead40Grey) return;
  TSkinPaintTarget t{};
  const plat::Point at = PaintBoxMyHead->ClientToForm({0, 0});
  t.X = at.x;
  t.Y = at.y;
  t.PaintBox = PaintBoxMyHead;
  ISkinEngine_PaintHeadFrame(13, 9, &t, int32_t(kFrameColour), int32_t(kMyHeadFill));
  const int32_t s = hall->m_nMyStatus;
  plat::Canvas& c = PaintBoxMyHead->Canvas();
  // Differs from the peer's head: the own one is grey for status 0 alone, and status 6 is drawn in
  // colour with an icon.
  c.Draw(8, 8, s != 0 ? *hall->m_bmpMyHead40 : *hall->m_bmpMyHead40Grey);
  if (s >= 2 && s <= 6) ImageList16x16Status.Draw(c, 35, 35, s);
}

// ---------------------------------------------------------------------------
// The window procedure.

void TFormCSkinIMPChat::WndProc(ui::Message& m) {
  // Says that the background is already erased and skips the inherited handling, so the form is
  // not wiped before its parts paint over it, which would flicker.
  if (m.Msg == plat::WM_ERASEBKGND) {
    m.Result = 1;
    return;
  }
  // Comes before the cases, so that Left() and Top() already hold the new place when WM_MOVE
  // passes it to the companions.
  Inherited(m);
  switch (m.Msg) {
    case plat::WM_MOVE:
      // The companions are looked up through the window's list entry, and a window without an
      // entry moves alone. This is what carries the shadow along during a shake.
      if (TVekorMsgViewContainer* e = EntryHolding(this)) {
        if (e->m_frmIMPChatBkgd) e->m_frmIMPChatBkgd->MoveTo(Left(), Top());
        if (e->m_frmIMPChatShadow) e->m_frmIMPChatShadow->MoveTo(Left() + 16, Top());
      }
      break;
    case plat::WM_ACTIVATE:
      if (m.WParam != 0) Activated();
      break;
    case plat::WM_NOTIFY:
      if (OnViewNotify) OnViewNotify(int(m.WParam), m);
      break;
    case plat::WM_SYSCOMMAND:
      // The low four bits of the command are used by the system itself and have to be masked off
      // before comparing.
      if ((m.WParam & 0xFFF0) == plat::SC_MINIMIZE) {
        // A minimise from the system menu or the taskbar does not go through MinimiseWindow, so
        // the companions are hidden here as well.
        if (m_pBackground) m_pBackground->Hide();
        if (m_pShadow) m_pShadow->Hide();
      }
      // A maximise or restore the window manager made of its own accord:
      // the window and its backdrop take the shape the button gives them.
      // The backdrop's own restore activates it; the window the user had
      // stays the active one.
      if (((m.WParam & 0xFFF0) == plat::SC_MAXIMIZE || (m.WParam & 0xFFF0) == plat::SC_RESTORE) &&
          plat::IsZoomed(ui::Form::Handle()) != m_bMaximised) {
        const bool active = plat::GetActiveWindow() == ui::Form::Handle();
        // Reached when the window's real state and the flag differ. A change made by the button
        // sets the flag first, so it is not switched back here.
        MaximiseOrRestore();
        if (active && plat::GetActiveWindow() != ui::Form::Handle()) plat::SetActiveWindow(ui::Form::Handle());
      }
      break;
    case WM_DROPDOWN_SELECTED:
      if (OnDropdownSelected) OnDropdownSelected(m.LParam);
      break;
    case WM_CUSTOM_FACE_SELECTED:
      if (OnFaceSelected) OnFaceSelected();
      break;
  }
}

// Brings the three windows forward together. Each raise goes above the one before, so the order
// backdrop, shadow, window leaves the chat window in front. Without an entry or a shadow nothing
// is raised.
void TFormCSkinIMPChat::Activated() {
  TVekorMsgViewContainer* e = EntryHolding(this);
  if (!e || !e->m_frmIMPChatShadow) return;
  if (!e->m_frmIMPChatShadow->Visible()) e->m_frmIMPChatShadow->Show();
  if (e->m_frmIMPChatBkgd) RaiseByTopmost(e->m_frmIMPChatBkgd->Handle());
  RaiseByTopmost(e->m_frmIMPChatShadow->Handle());
  RaiseByTopmost(ui::Form::Handle());
}

bool TFormCSkinIMPChat::Active() const { return plat::GetActiveWindow() == ui::Form::Handle(); }

void TFormCSkinIMPChat::FlashCaption(bool on) { plat::FlashWindow(ui::Form::Handle(), on); }

void TFormCSkinIMPChat::FocusInput() {
  if (m_pInputView && m_pInputView->m_hWnd) plat::SetFocus(m_pInputView->m_hWnd);
}

// Starts a run or restarts one. ShakeTick counts up before it moves, so the first move uses index
// 1 of the tables. The window is not put back first: a restart in the middle of a run keeps the
// offset reached so far.
void TFormCSkinIMPChat::StartShake() {
  m_nShakeStep = 0;
  TimerShock.SetEnabled(true);
}

// The room from the label to the body's right edge: 550 - 92 = 458 at the width SetPeer sets.
int TFormCSkinIMPChat::NoteLabelWidth() const { return PanelBody->Width() - LabelNotePrsn->Left(); }

// Stops short of the right column, above which the tab bar stands: 550 - 110 - 152 = 288.
int TFormCSkinIMPChat::LatestShareLabelWidth() const {
  return PanelBody->Width() - LabelRecentShareMsg->Left() - PanelRight->Width();
}

void TFormCSkinIMPChat::SetNoteLabel(const std::string& caption, const std::string& hint, bool showHint) {
  LabelNotePrsn->SetCaption(caption);
  LabelNotePrsn->Hint = hint;
  LabelNotePrsn->ShowHint = showHint;
}

// The old picture is dropped first, so it cannot stay behind a kind without an icon. The caption
// and hint are set even when the label is hidden.
void TFormCSkinIMPChat::SetLatestShareLabel(bool visible, const std::string& caption, const std::string& hint,
                                            bool showHint) {
  // The picture of the kind the hall stored; an unknown kind shows none.
  ImageShareMsgType->Picture = plat::Bitmap(0, 0);
  if (visible) ImageList16x16.GetBitmap(m_model.latestShareKind, ImageShareMsgType->Picture);
  ImageShareMsgType->Invalidate();
  ImageShareMsgType->SetVisible(visible);
  LabelRecentShareMsg->SetVisible(visible);
  LabelRecentShareMsg->SetCaption(caption);
  LabelRecentShareMsg->Hint = hint;
  LabelRecentShareMsg->ShowHint = showHint;
}

// ---------------------------------------------------------------------------

TChatFormMaker::~TChatFormMaker() {
  // Forms that never reached their end (a window only hidden at close).
  while (!g_liveForms.empty()) delete *g_liveForms.begin();
}

// The three makers hand out plain pointers. A chat window that closes in full frees itself through
// CloseAction::Free; forms still registered when the maker goes are deleted by its destructor, so
// their pointers must not be used after that.
IChatWindow* TChatFormMaker::MakeChatWindow() { return new TFormCSkinIMPChat(); }
IChatShadowForm* TChatFormMaker::MakeShadow() { return new TFormCSkinIMPChatShadow(); }
IChatBackgroundForm* TChatFormMaker::MakeBackground() { return new TFormBkgdIMPChat(); }

}  // namespace hall
