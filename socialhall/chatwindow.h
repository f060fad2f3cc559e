// The window of one conversation: a borderless skinned form of 690 x 560
// with its title area, tool rows, the three text views and the right
// column, cut to its shape with the notch the peer's head stands in. It
// holds the hall's model of the peer (chatseam.h) and travels with its
// shadow and background forms, which it moves, raises and hides with itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/paint/imagelist.h"
#include "platform/gui/windows.h"
#include "platform/ui/control.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "socialhall/sharelist.h"
#include "socialhall/snsshow.h"
#include "socialhall/chatform.h"
#include "socialhall/chatseam.h"

namespace hall {

class TChatRightPanel;
class TFormQeloToolDropdownList;
class TFormBkgdIMPChat;
class TFormCSkinIMPChatShadow;
class TVekorRichEditor20;
class ChatInteraction;

// Control ids of the three views.
constexpr int kHistoryViewId = 1, kMessageViewId = 2, kInputViewId = 3;
// The longest input that is sent, in characters.
constexpr int kMaxInputChars = 4080;

// The sixteen status icons of 16 x 16 by status number (0..6 drawn).
plat::ImageList StatusIcons();
// One icon a share-message kind 0..7, on the fuchsia key.
plat::ImageList ShareKindIcons();

class TFormCSkinIMPChat : public ChatForm<IChatWindow> {
 public:
  TFormCSkinIMPChat();
  ~TFormCSkinIMPChat() override;

  // --- ChatFormBase (the rest as every chat form's)
  void Show() override { ui::Form::Show(); }

  // --- IChatWindow
  ChatWindowModel& Model() override { return m_model; }
  bool Valid() const override { return m_bValid; }
  void SetCaption(const std::string& caption) override { Caption = caption; }
  void SetCompanions(IChatShadowForm* shadow, IChatBackgroundForm* background) override;
  IChatShadowForm* Shadow() const override { return m_pShadow; }
  IChatBackgroundForm* Background() const override { return m_pBackground; }
  void SetPeer(uint16_t srvCls, const std::string& headPath, const std::string& digest, int32_t status,
               const std::string& nickname, uint64_t zvid) override;
  void SetAlphaBlend(bool on) override { ui::Form::SetAlphaBlend(on); }
  bool Active() const override;
  void FlashCaption(bool on) override;
  void FocusInput() override;
  void RemoveTailGap() override;
  void AppendChatRow(const TZvChatMsgChunk& row) override;
  void AppendNoticeRow(const ChatNotice& notice) override;
  void AddTailGap() override;
  int MessageLineCount() const override;
  bool RemoveFirstMessage() override;
  void StartShake() override;
  void SetNameLabels(const std::string& nickname, const std::string& zvidText) override;
  int NoteLabelWidth() const override;
  int LatestShareLabelWidth() const override;
  plat::Font TitleFont() const override { return PanelTitleTop->Font(); }
  void SetNoteLabel(const std::string& caption, const std::string& hint, bool showHint) override;
  void SetLatestShareLabel(bool visible, const std::string& caption, const std::string& hint,
                           bool showHint) override;
  void RepaintPeerHead() override { PaintBoxLinkHead->Invalidate(); }
  void RepaintMyHead() override { PaintBoxMyHead->Invalidate(); }
  void SkinRefresh() override { SkinRefresh(true); }
  void SetHistoryPageLabels(const std::string& pageText, const std::string& countText) override;
  bool AppendHistoryRow(const TZvChatMsgChunk& row) override;
  void ScrollHistoryToBottom() override;
  int HistoryScrollPos() const override;
  void ResizeHistory(int scrollPos) override;
  // The frames of the right panel attach here later; until then nothing.
  void ListFrameResized(ChatList list) override;
  void RepaintListFrame(ChatList list) override;
  void LoadOwnMiniPage(int page) override;
  void LoadLinkMiniPage(uint16_t srvCls, int page, uint64_t zvid) override;
  void ReloadOwnItems() override;
  void ReloadLinkItems(uint16_t srvCls, uint64_t zvid) override;
  void PaintMyShow() override;
  void PaintLinkShow(uint16_t srvCls, uint64_t zvid) override;

  // --- The form.
  void WndProc(ui::Message& message) override;
  // The corners placed and painted, the title colour, the buttons' resting
  // looks; every paint box invalidated unless told not to.
  void SkinRefresh(bool invalidate);
  // The window region for the client size (or the work area's) with the
  // companions following.
  void Reshape(bool maximised);
  const std::vector<plat::Rect>& Shape() const { return m_shape; }
  bool LoadFontNameMenu();
  bool LoadFontSizeMenu();
  void FormResize();
  void MaximiseOrRestore();
  void MinimiseWindow();
  // Sending and showing (chatsend.cpp).
  void SendChatAction(int action);
  void SendChatText();
  void ApplyInputFont();
  void ShowNoticeRow(bool mine, const std::string& name, const std::string& notice, TVekorRichEditor20& view,
                     int32_t time);
  void ShowChatRow(TVekorRichEditor20& view, const TZvChatMsgChunk& chunk);
  // The form's region before any other: a seam for the tests.
  int ShapeChanges() const { return m_nShapeChanges; }

  // Controls (see the form's table).
  ui::Panel *PanelOuterTop, *PanelLinkHead, *PanelBody, *PanelTitleTop, *PanelTabBar, *PanelSysButton, *PanelChatBox,
      *PanelChatMsgList, *PanelToolBarMiddleAddition, *PanelChatBoxBottom, *PanelMyWords, *PanelMyPlayRegion,
      *PanelRight, *PanelSeparator, *PanelSeparatorTop, *PanelChatHistory, *PanelHistoryPageBar;
  ui::Panel* PanelCorner[4];
  ui::Image* ImageCorner[4];
  // Where the right panel's frames stand until they are attached.
  TFrameIMPSnsShow* FrameIMPSnsShow;
  TFrameIMPSnsMiniPage* FrameIMPSnsMiniPage;
  TFrameSimpleMsgList* FrameSimpleMsgList[3];
  ui::PaintBox *PaintBoxLinkHead, *PaintBoxBorderTp, *PaintBoxBorderLf, *PaintBoxBorderRt, *PaintBoxBorderBt,
      *PaintBoxTitleTop, *PaintBoxTabBar, *PaintBoxChatLiveBoxScrollBar, *PaintBoxToolBarMiddleAddition,
      *PaintBoxToolBarMiddle, *PaintBoxMyWordsScrollBar, *PaintBoxChatHistoryScrollBar, *PaintBoxMyPlayRegion, *PaintBoxMyHead,
      *PaintBoxToolBarBottom, *PaintBoxSeparatorTop, *PaintBoxSeparatorClient, *PaintBoxSeparatorBottom;
  ui::Label *LabelLinkName, *LabelZVID, *LabelNotePrsn, *LabelRecentShareMsg;
  ui::Image *ImageShareMsgType, *ImageButtonMinimized, *ImageButtonMaximized, *ImageButtonClose;
  ui::Image *ImageButtonFont, *ImageButtonFace, *ImageButtonKidding, *ImageButtonMagic, *ImageButtonShockScreen,
      *ImageButtonHotTalk, *ImageButtonChatHistory;
  ui::Image *ImageButtonCancel, *ImageButtonSend, *ImageSmallDropdownSend;
  ui::Image *ImageComboBoxFontName, *ImageComboBoxFontSize, *ImageButtonFontBold, *ImageButtonFontItalic,
      *ImageButtonFontUnderline, *ImageButtonFontColor;
  ui::Edit *EditFontName, *EditFontSize;
  ui::Image *ImageTab[6], *Image7x185Separator;
  ui::Timer TimerShock, TimerShowRESelection, TimerShockUnlock;
  plat::ImageList ImageList16x16Status{16, 16};
  plat::ImageList ImageList16x16{16, 16};  // the share kinds 0..7

  // State.
  std::vector<plat::Rect> m_shape;
  bool m_bValid = false;
  bool m_bFontNameArrowDown = false, m_bFontSizeArrowDown = false;
  TFormQeloToolDropdownList *m_pFontNameList = nullptr, *m_pFontSizeList = nullptr;
  int32_t m_nFontNameChoice = 8, m_nFontSizeChoice = 1;
  IChatShadowForm* m_pShadow = nullptr;
  IChatBackgroundForm* m_pBackground = nullptr;
  bool m_bHistoryNeverRequested = true;
  bool m_bCtrlHeld = false;
  bool m_bHistoryFromButton = false;
  int32_t m_nCurrentTab = 5, m_nPreviousTab = -1;
  int32_t m_nShakeStep = 0;
  std::unique_ptr<TVekorRichEditor20> m_pInputView, m_pMessageView, m_pHistoryView;
  // The tabs, the separator, the history button and the page bar.
  std::unique_ptr<TChatRightPanel> m_pRightPanel;
  bool FontBarVisible() const { return PanelToolBarMiddleAddition->Visible(); }
  bool Maximised() const { return m_bMaximised; }

  // Where the handlers of the input, the font bar, the shake, the tabs and
  // the views' notifications attach (they are not this form's).
  std::function<void()> OnFaceButton, OnShakeButton, OnHistoryButton, OnFaceSelected;
  std::function<void(ui::Image*)> OnFontStyleButton, OnFontBoxOpened;
  std::function<void(int)> OnTabReleased;
  std::function<void(int id, ui::Message&)> OnViewNotify;
  std::function<void(intptr_t list)> OnDropdownSelected;
  // Keys, links, emoticons, shake, font bar and scroll bars (chatinput.h).
  std::unique_ptr<ChatInteraction> m_pInteraction;

 private:
  friend class ChatInteraction;
  void BuildControls();
  void Construct();
  void PlaceAtNextChatPosition();
  void PlaceCorners();
  void PlaceBottomButtons();
  void PlaceViews();
  void PaintCorners();
  void PaintPeerHead();
  void PaintMyHead();
  void PressedOnName();
  void SysButton(ui::Image* image, int kind);
  void ToolButton(ui::Image* image, int icon, const char* caption, const std::function<void()>& action);
  void BarButton(ui::Image* image, int icon, const std::function<void()>& action);
  void BottomButton(ui::Image* image, const char* caption, const std::function<void()>& action);
  void TabButton(int tab);
  void ComboBox(ui::Image* box, bool* arrowFlag);
  void Activated();
  void StartMoveOrSize(uintptr_t hit);
  void PaintRestingButtons();
  void FontButtonReleased();
  void MakeViews();

  ChatWindowModel m_model;
  int m_nShapeChanges = 0;
  bool m_bMaximised = false;
  bool m_bBuilt = false;
};

// Seams: 1 the font-name list is not usable, 2 it cannot be made; 3 and 4
// the same for the font-size list.
void FailFontMenus(int mode);
// The splash's wait (the GUI thread waits 800 ms on the platform clock).
void SetSplashWait(void (*wait)(uint32_t ms));
// The chat forms alive now (the maker frees what is left at its end).
void TrackChatForm(ui::Form* form, bool alive);

// The maker of the three forms of a conversation, the one the program
// hands the hall. It frees at its end whatever forms are still alive.
class TChatFormMaker : public IChatFormMaker {
 public:
  ~TChatFormMaker() override;
  IChatWindow* MakeChatWindow() override;
  IChatShadowForm* MakeShadow() override;
  IChatBackgroundForm* MakeBackground() override;
};

}  // namespace hall
