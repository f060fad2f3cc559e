// The seam between the hall and a chat window: what the hall writes into a
// window when the host tells it about the peer (one model the chat form
// holds), the operations the hall's handlers and registry call on the chat
// form and its two companions, and the maker through which the hall makes
// the three forms of a conversation. The stand-ins at the end hold the model
// and record every call; tests use them, and so does the program until the
// real forms are connected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/msgnodes.h"
#include "common/records.h"
#include "common/sharemsg.h"
#include "platform/bitmap.h"
#include "platform/geometry.h"
#include "platform/paint/font.h"
#include "platform/stringlist.h"
#include "platform/window.h"

namespace hall {

class TFrameIMPSnsShow;
class TFrameIMPSnsMiniPage;

// The three simple lists of the right panel, by their frame.
enum ChatList : int { kListRecentUrls = 0, kListShareMsgs = 1, kListUsablePortals = 2 };

// What a chat window knows of its peer. The hall writes it; the window shows it.
struct ChatWindowModel {
  ChatWindowModel();
  ChatWindowModel(const ChatWindowModel&) = delete;
  ChatWindowModel& operator=(const ChatWindowModel&) = delete;

  uint16_t peerSrvCls = 0;
  uint64_t peerZVID = 0;
  std::string peerNickname;
  int32_t peerStatus = 0;   // 0 and 6 show the grey head
  std::string peerDigest;   // only a change matters
  std::string peerHeadPath;
  plat::Bitmap peerHead{60, 60};
  plat::Bitmap peerHeadGrey{60, 60};
  int32_t latestShareKind = 0;
  // All zero but 1001 at 28, 1205 at 100 and 2147483647 at 108 until the
  // host sends the peer's record.
  MiniSpaceCfgRecord peerMiniSpace;
  TZvShareMsgList peerMiniPages[6];  // keyed by item number in decimal
  TZvShareMsgList lists[3];          // by ChatList, keyed by the host's key
  plat::StringList<TZvChatMsgNode> historyRows;  // keyed by page in decimal
  int32_t historyPage = 0;       // 1-based
  int32_t historyPageCount = 0;
};

// What the registry needs of each of the three forms of a conversation.
class ChatFormBase {
 public:
  virtual ~ChatFormBase() = default;
  virtual plat::WndHandle Handle() const = 0;
  virtual bool Visible() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual plat::Rect Bounds() const = 0;
  virtual void MoveTo(int left, int top) = 0;
  virtual bool Minimised() const = 0;
  virtual void Restore() = 0;          // minimised or maximised to normal
  virtual void AddToolWindowStyle() = 0;
  virtual void MakeTopLevel() = 0;     // no parent window
  // Runs the form's close handling; a companion is then freed.
  virtual void Close() = 0;
  // Releases a form that never went into the registry.
  virtual void Free() = 0;
};

// The layered shadow beside a chat window.
class IChatShadowForm : public ChatFormBase {};

// The background form under a chat window.
class IChatBackgroundForm : public ChatFormBase {
 public:
  virtual void Repaint() = 0;
};

// A received notice row (a shake): whose side, the name, text and time.
// The notices of a sent and a received window shake.
constexpr char kShakeSentNotice[] = "   您发送了一个窗口抖动。";
constexpr char kShakeReceivedNotice[] = "   给您发送了一个窗口抖动。";

struct ChatNotice {
  bool mine = false;
  std::string name;
  std::string text;
  int32_t time = 0;
};

// The chat form as the hall drives it.
class IChatWindow : public ChatFormBase {
 public:
  virtual ChatWindowModel& Model() = 0;
  // Construction obtained every part.
  virtual bool Valid() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetCompanions(IChatShadowForm* shadow, IChatBackgroundForm* background) = 0;
  virtual IChatShadowForm* Shadow() const = 0;
  virtual IChatBackgroundForm* Background() const = 0;
  // The set-up for the peer, once, right after construction.
  virtual void SetPeer(uint16_t srvCls, const std::string& headPath, const std::string& digest, int32_t status,
                       const std::string& nickname, uint64_t zvid) = 0;
  virtual void SetAlphaBlend(bool on) = 0;
  // Shown active before the call (for the flash back).
  virtual bool Active() const = 0;
  virtual void FlashCaption(bool on) = 0;
  virtual void FocusInput() = 0;

  // The message list view. Append with tail gap is RemoveTailGap, the
  // append, AddTailGap (see AppendWithTailGap below); the hall trims
  // between the append and the gap.
  virtual void RemoveTailGap() = 0;
  virtual void AppendChatRow(const TZvChatMsgChunk& row) = 0;
  virtual void AppendNoticeRow(const ChatNotice& notice) = 0;
  virtual void AddTailGap() = 0;
  virtual int MessageLineCount() const = 0;
  // The oldest message; false when there is none.
  virtual bool RemoveFirstMessage() = 0;
  virtual void StartShake() = 0;

  // Labels of the title area. The name shows the nickname; the number
  // label moves 12 px right of it and shows zvidText.
  virtual void SetNameLabels(const std::string& nickname, const std::string& zvidText) = 0;
  // Width the note label may take (the body's width less its left), the
  // same for the latest-share label (less the right panel's width too), and
  // the font they are measured with (the title's).
  virtual int NoteLabelWidth() const = 0;
  virtual int LatestShareLabelWidth() const = 0;
  virtual plat::Font TitleFont() const = 0;
  virtual void SetNoteLabel(const std::string& caption, const std::string& hint, bool showHint) = 0;
  // visible false hides the icon and the label.
  virtual void SetLatestShareLabel(bool visible, const std::string& caption, const std::string& hint,
                                   bool showHint) = 0;
  virtual void RepaintPeerHead() = 0;
  virtual void RepaintMyHead() = 0;
  virtual void SkinRefresh() = 0;

  // The history view.
  virtual void SetHistoryPageLabels(const std::string& pageText, const std::string& countText) = 0;
  // False when the row could not be shown.
  virtual bool AppendHistoryRow(const TZvChatMsgChunk& row) = 0;
  virtual void ScrollHistoryToBottom() = 0;
  virtual int HistoryScrollPos() const = 0;
  virtual void ResizeHistory(int scrollPos) = 0;

  // The three simple list frames.
  virtual void ListFrameResized(ChatList list) = 0;
  virtual void RepaintListFrame(ChatList list) = 0;

  // The two mini page frames and the two show frames.
  virtual void LoadOwnMiniPage(int page) = 0;
  virtual void LoadLinkMiniPage(uint16_t srvCls, int page, uint64_t zvid) = 0;
  virtual void ReloadOwnItems() = 0;
  virtual void ReloadLinkItems(uint16_t srvCls, uint64_t zvid) = 0;
  virtual void PaintMyShow() = 0;
  virtual void PaintLinkShow(uint16_t srvCls, uint64_t zvid) = 0;
};

// Append with tail gap of the message list view.
void AppendWithTailGap(IChatWindow& window, const TZvChatMsgChunk& row);
void AppendWithTailGap(IChatWindow& window, const ChatNotice& notice);

// Makes the three forms of a conversation; nullptr when a form cannot be made.
class IChatFormMaker {
 public:
  virtual ~IChatFormMaker() = default;
  virtual IChatWindow* MakeChatWindow() = 0;
  virtual IChatShadowForm* MakeShadow() = 0;
  virtual IChatBackgroundForm* MakeBackground() = 0;
};

// A head picture path from the host is loaded only when it names a regular
// file inside the install's "GlobalActFace" folder or an account folder
// (a folder beside the program folder named by a decimal number), with ".."
// and links resolved. The resolved path, or empty when refused.
std::string AcceptedHeadPath(const std::string& path);

// ---------------------------------------------------------------------------
// Stand-ins.

// One form's recorder: its state and the calls made on it, in order.
class StandInForm {
 public:
  bool visible = false;
  bool minimised = false;
  bool freed = false;
  bool closed = false;
  bool toolWindow = false;
  bool topLevel = false;
  plat::Rect bounds{0, 0, 690, 560};
  std::vector<std::string> calls;
  // Calls whose text starts with prefix.
  int CountOf(const std::string& prefix) const;

 protected:
  void Note(const std::string& call) { calls.push_back(call); }
};

// The form calls every stand-in answers alike; a companion is freed when it
// closes.
template <typename Base>
class StandInFormOf : public Base, public StandInForm {
 public:
  explicit StandInFormOf(plat::WndHandle handle) : m_handle(handle) {}
  plat::WndHandle Handle() const override { return m_handle; }
  bool Visible() const override { return visible; }
  void Show() override { visible = true, Note("Show"); }
  void Hide() override { visible = false, Note("Hide"); }
  plat::Rect Bounds() const override { return bounds; }
  void MoveTo(int left, int top) override {
    bounds = bounds.Offset(left - bounds.left, top - bounds.top);
    Note("MoveTo " + std::to_string(left) + "," + std::to_string(top));
  }
  bool Minimised() const override { return minimised; }
  void Restore() override { minimised = false, Note("Restore"); }
  void AddToolWindowStyle() override { toolWindow = true, Note("AddToolWindowStyle"); }
  void MakeTopLevel() override { topLevel = true, Note("MakeTopLevel"); }
  void Close() override {
    Note("Close");
    closed = true;
    Free();
  }
  void Free() override {
    visible = false;
    freed = true;
    Note("Free");
  }

 private:
  plat::WndHandle m_handle;
};

using StandInShadow = StandInFormOf<IChatShadowForm>;

class StandInBackground : public StandInFormOf<IChatBackgroundForm> {
 public:
  using StandInFormOf::StandInFormOf;
  void Repaint() override { Note("Repaint"); }
};

class StandInChatWindow : public StandInFormOf<IChatWindow> {
 public:
  explicit StandInChatWindow(plat::WndHandle handle, bool valid = true) : StandInFormOf(handle), m_valid(valid) {}

  // The view as lines of text (a row is its header line and its text
  // lines), the tail gap's blank lines last.
  std::vector<std::string> messageLines;
  int tailGapLines = 0;
  std::vector<std::string> historyLines;
  std::string caption, nameLabel, zvidLabel;
  std::string noteCaption, noteHint;
  bool noteHintShown = false;
  bool latestShareShown = false;
  std::string latestShareCaption, latestShareHint;
  bool latestShareHintShown = false;
  std::string pageLabel, pageCountLabel;
  bool alphaBlend = true;
  bool active = false;
  int historyScrollPos = 0;
  int noteWidth = 400, latestShareWidth = 250;
  bool failHistoryRow = false;  // AppendHistoryRow fails
  // The right column's frames, when given: the mini page and show calls
  // reach them too.
  TFrameIMPSnsShow* showFrame = nullptr;
  TFrameIMPSnsMiniPage* miniPageFrame = nullptr;

  ChatWindowModel& Model() override { return m_model; }
  bool Valid() const override { return m_valid; }
  // The window's closing: 200000 with 0 for the peer; only when that went
  // out are the companions closed and the entry cleared (else hidden).
  void Close() override;

  void SetCaption(const std::string& text) override;
  void SetCompanions(IChatShadowForm* shadow, IChatBackgroundForm* background) override;
  IChatShadowForm* Shadow() const override { return m_shadow; }
  IChatBackgroundForm* Background() const override { return m_background; }
  void SetPeer(uint16_t srvCls, const std::string& headPath, const std::string& digest, int32_t status,
               const std::string& nickname, uint64_t zvid) override;
  void SetAlphaBlend(bool on) override;
  bool Active() const override { return active; }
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
  int NoteLabelWidth() const override { return noteWidth; }
  int LatestShareLabelWidth() const override { return latestShareWidth; }
  plat::Font TitleFont() const override;
  void SetNoteLabel(const std::string& caption, const std::string& hint, bool showHint) override;
  void SetLatestShareLabel(bool visible, const std::string& caption, const std::string& hint,
                           bool showHint) override;
  void RepaintPeerHead() override;
  void RepaintMyHead() override;
  void SkinRefresh() override;
  void SetHistoryPageLabels(const std::string& pageText, const std::string& countText) override;
  bool AppendHistoryRow(const TZvChatMsgChunk& row) override;
  void ScrollHistoryToBottom() override;
  int HistoryScrollPos() const override { return historyScrollPos; }
  void ResizeHistory(int scrollPos) override;
  void ListFrameResized(ChatList list) override;
  void RepaintListFrame(ChatList list) override;
  void LoadOwnMiniPage(int page) override;
  void LoadLinkMiniPage(uint16_t srvCls, int page, uint64_t zvid) override;
  void ReloadOwnItems() override;
  void ReloadLinkItems(uint16_t srvCls, uint64_t zvid) override;
  void PaintMyShow() override;
  void PaintLinkShow(uint16_t srvCls, uint64_t zvid) override;

 private:
  std::vector<int> m_messageStarts;  // first line of each message
  bool m_valid;
  ChatWindowModel m_model;
  IChatShadowForm* m_shadow = nullptr;
  IChatBackgroundForm* m_background = nullptr;
};

// Makes stand-ins and keeps them (so that they can be looked at after they
// were closed or freed). failAt: 0 none, 1 no chat window, 2 an invalid
// one, 3 no shadow, 4 no background.
class StandInChatMaker : public IChatFormMaker {
 public:
  int failAt = 0;
  std::vector<std::unique_ptr<StandInChatWindow>> windows;
  std::vector<std::unique_ptr<StandInShadow>> shadows;
  std::vector<std::unique_ptr<StandInBackground>> backgrounds;

  IChatWindow* MakeChatWindow() override;
  IChatShadowForm* MakeShadow() override;
  IChatBackgroundForm* MakeBackground() override;
  // The stand-in behind a window the registry holds; nullptr for another.
  StandInChatWindow* Of(IChatWindow* window) const;

 private:
  // Handles of this process that no real window takes (those count up).
  plat::WndHandle Next();
  uint32_t m_next = 0xFFFFF;
};

}  // namespace hall
