/*
 * Gives the registry chat windows that exist only as data: calls are noted as text and their
 * results kept in fields that can be read afterwards. StandInChatMaker makes and holds the window,
 * shadow and background, and can be told to fail at a chosen step. SetPeer fills a window's model,
 * message rows go in between RemoveTailGap and AddTailGap, and Close leaves the hall's part to
 * CloseIMPChatSteps. AcceptedHeadPath decides which picture files SetPeer may load as the peer's
 * head.
 */
#include "socialhall/chatseam.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/fixedtext.h"
#include "platform/files.h"
#include "socialhall/chatregistry.h"
#include "socialhall/hall.h"
#include "socialhall/halltools.h"
#include "socialhall/snsshow.h"

namespace hall {

ChatWindowModel::ChatWindowModel() {
  // Clears the whole record first; the three values below have to follow it or they would be
  // wiped.
  std::memset(&peerMiniSpace, 0, sizeof peerMiniSpace);
  peerMiniSpace.apptype = 1001;
  peerMiniSpace.minipagebidx = 1205;
  peerMiniSpace.minipageexpdt = 2147483647;
}

// The gap is the last block of the list and a row is added at the very end, so the gap has to go
// first; otherwise the row would land below the blank lines.
void AppendWithTailGap(IChatWindow& window, const TZvChatMsgChunk& row) {
  window.RemoveTailGap();
  window.AppendChatRow(row);
  window.AddTailGap();
}

// The same order for a notice. With 3 lines and a gap of 6, the list goes from 9 to 3, then 5 with
// the notice, then 11.
void AppendWithTailGap(IChatWindow& window, const ChatNotice& notice) {
  window.RemoveTailGap();
  window.AppendNoticeRow(notice);
  window.AddTailGap();
}

namespace {

// Compares whole path components, not characters, so "/a/bc" is not taken to be inside "/a/b".
bool Inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  // Something must remain after the folder's own components: a folder does not count as inside
  // itself.
  return f != file.end();
}

// An empty string is no number, and a sign, a space or a letter anywhere refuses the string.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Returns the resolved path of an existing regular file that lies under GlobalActFace or under an
// all-digit folder of the install, and an empty string for anything else. Callers should open the
// returned path and not the one they passed in, since only the returned one was checked.
std::string AcceptedHeadPath(const std::string& path) {
  namespace fs = std::filesystem;
  // System file calls end a name at a NUL, so the path checked here would not be the file opened.
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  std::error_code ec;
  fs::path given(path);
  // Relative paths start at the program's folder, whatever the current directory is.
  if (given.is_relative()) given = fs::path(plat::ProgramFolder()) / given;
  // Resolves ".." and links before the folder checks, and fails if the file does not exist. A path
  // such as GlobalActFace/../x is therefore judged by where it really leads.
  fs::path real = fs::canonical(given, ec);
  if (ec || !fs::is_regular_file(real, ec) || ec) return {};
  // The install is the parent of the program's folder. It is resolved as well, because a link on
  // one side only would make the component comparison fail.
  fs::path install = fs::canonical(fs::path(plat::ProgramFolder()) / "..", ec);
  if (ec) return {};
  if (Inside(real, install / "GlobalActFace")) return real.string();
  // An account folder: a folder of the install named by the account's number.
  if (Inside(real, install)) {
    fs::path rest = real.lexically_relative(install);
    auto first = rest.begin();
    // For "10001/face/a.png" the first component is "10001" and more follows, so it is accepted. A
    // file named "10001" directly in the install has nothing after it and is refused.
    if (first != rest.end() && std::next(first) != rest.end() && AllDigits(first->string())) return real.string();
  }
  return {};
}

// ---------------------------------------------------------------------------

int StandInForm::CountOf(const std::string& prefix) const {
  // Matches by prefix, so "Flash" counts on and off together; a prefix ending in a number also
  // matches longer numbers.
  int n = 0;
  for (const auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

// Hides first, then lets the hall send its message. If that fails the window stays registered with
// its companions, so it can be raised or closed again.
void StandInChatWindow::Close() {
  Note("Close");
  visible = false;
  if (!CloseIMPChatSteps(*this)) return;  // only hidden
  // CloseIMPChatSteps has closed both companions by now, so the pointers are dropped and not
  // closed a second time.
  m_shadow = nullptr;
  m_background = nullptr;
  closed = true;
  Free();
}

void StandInChatWindow::SetCaption(const std::string& text) {
  caption = text;
  Note("SetCaption " + text);
}

void StandInChatWindow::SetCompanions(IChatShadowForm* shadow, IChatBackgroundForm* background) {
  m_shadow = shadow;
  m_background = background;
  Note("SetCompanions");
}

// The path is stored as given even when AcceptedHeadPath refuses it; only the accepted path is
// loaded.
void StandInChatWindow::SetPeer(uint16_t srvCls, const std::string& headPath, const std::string& digest,
                                int32_t status, const std::string& nickname, uint64_t zvid) {
  m_model.peerSrvCls = srvCls;
  m_model.peerZVID = zvid;
  m_model.peerNickname = nickname;
  m_model.peerHeadPath = headPath;
  const std::string accepted = AcceptedHeadPath(headPath);
  plat::Bitmap head(60, 60);
  // Loaded into a local bitmap, so a refused or unreadable file leaves the heads the window
  // already had. The normal and the grey head change together.
  if (!accepted.empty() && head.LoadFile(accepted) && head.Width() > 0) {  // a failure is borne
    m_model.peerHead = head;
    m_model.peerHeadGrey = head;
    hall::GreyInPlace(m_model.peerHeadGrey);
  }
  m_model.peerStatus = status;
  m_model.peerDigest = digest;
  nameLabel = nickname;
  zvidLabel = "(" + std::to_string(zvid) + ")";
  // Keeps the left edge and sets the width to 550, whatever it was before.
  bounds.right = bounds.left + 550;
  Note("SetPeer");
}

void StandInChatWindow::SetAlphaBlend(bool on) {
  alphaBlend = on;
  Note(on ? "AlphaBlend on" : "AlphaBlend off");
}

void StandInChatWindow::FlashCaption(bool on) { Note(on ? "Flash on" : "Flash off"); }
void StandInChatWindow::FocusInput() { Note("FocusInput"); }

void StandInChatWindow::RemoveTailGap() {
  Note("RemoveTailGap");
  // Without a gap tailGapLines is 0 and nothing is cut. It is set back to 0 so that a second call
  // does not take real message lines.
  messageLines.resize(messageLines.size() - tailGapLines);
  tailGapLines = 0;
}

void StandInChatWindow::AppendChatRow(const TZvChatMsgChunk& row) {
  Note("AppendChatRow");
  // Noted before the lines are added, so it is the index of the row's name line.
  m_messageStarts.push_back(static_cast<int>(messageLines.size()));
  messageLines.push_back(zv::GetText(row.szSenderName) + " " + std::to_string(row.tmSend));
  std::string text = zv::GetText(row.szText);
  size_t at = 0;
  // Splits at each "\r\n": "a\r\nb" gives two lines, an empty text gives one empty line, and a
  // break at the end gives an empty last line. A row therefore takes at least two lines with its
  // name line.
  for (;;) {
    size_t end = text.find("\r\n", at);
    messageLines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
}

// Always two lines; unlike a chat row, the text is not split at its breaks.
void StandInChatWindow::AppendNoticeRow(const ChatNotice& notice) {
  Note("AppendNoticeRow");
  m_messageStarts.push_back(static_cast<int>(messageLines.size()));
  messageLines.push_back(notice.name + " " + std::to_string(notice.time));
  messageLines.push_back(notice.text);
}

void StandInChatWindow::AddTailGap() {
  Note("AddTailGap");
  messageLines.resize(messageLines.size() + 6);
  // Set, not added to: a second gap without RemoveTailGap between would leave the first six lines
  // counted as content.
  tailGapLines = 6;
}

int StandInChatWindow::MessageLineCount() const { return static_cast<int>(messageLines.size()); }

// Drops the oldest message with all its lines and moves the remaining starts up. With starts 0 and
// 3, three lines go and the second message then starts at 0.
bool StandInChatWindow::RemoveFirstMessage() {
  if (m_messageStarts.empty()) return false;
  Note("RemoveFirstMessage");
  // The first message ends where the second starts; when it is the only one it ends at the tail
  // gap, which must stay.
  int end = m_messageStarts.size() > 1 ? m_messageStarts[1] : static_cast<int>(messageLines.size()) - tailGapLines;
  messageLines.erase(messageLines.begin(), messageLines.begin() + end);
  m_messageStarts.erase(m_messageStarts.begin());
  for (int& s : m_messageStarts) s -= end;
  return true;
}

void StandInChatWindow::StartShake() { Note("StartShake"); }

void StandInChatWindow::SetNameLabels(const std::string& nickname, const std::string& zvidText) {
  nameLabel = nickname;
  zvidLabel = zvidText;
  Note("SetNameLabels");
}

plat::Font StandInChatWindow::TitleFont() const {
  plat::Font f;
  f.face = "Tahoma";
  f.height = -11;
  return f;
}

void StandInChatWindow::SetNoteLabel(const std::string& c, const std::string& hint, bool showHint) {
  noteCaption = c;
  noteHint = hint;
  noteHintShown = showHint;
  Note("SetNoteLabel");
}

void StandInChatWindow::SetLatestShareLabel(bool shown, const std::string& c, const std::string& hint,
                                            bool showHint) {
  latestShareShown = shown;
  latestShareCaption = c;
  latestShareHint = hint;
  latestShareHintShown = showHint;
  Note("SetLatestShareLabel");
}

void StandInChatWindow::RepaintPeerHead() { Note("RepaintPeerHead"); }
void StandInChatWindow::RepaintMyHead() { Note("RepaintMyHead"); }
void StandInChatWindow::SkinRefresh() { Note("SkinRefresh"); }

void StandInChatWindow::SetHistoryPageLabels(const std::string& pageText, const std::string& countText) {
  pageLabel = pageText;
  pageCountLabel = countText;
  Note("SetHistoryPageLabels");
}

bool StandInChatWindow::AppendHistoryRow(const TZvChatMsgChunk& row) {
  // Noted before the failure check, so a refused row still counts as an attempt.
  Note("AppendHistoryRow");
  if (failHistoryRow) return false;
  historyLines.push_back(zv::GetText(row.szText));
  return true;
}

void StandInChatWindow::ScrollHistoryToBottom() { Note("ScrollHistoryToBottom"); }
void StandInChatWindow::ResizeHistory(int scrollPos) { Note("ResizeHistory " + std::to_string(scrollPos)); }
void StandInChatWindow::ListFrameResized(ChatList list) { Note("ListFrameResized " + std::to_string(list)); }
void StandInChatWindow::RepaintListFrame(ChatList list) { Note("RepaintListFrame " + std::to_string(list)); }
void StandInChatWindow::LoadOwnMiniPage(int page) {
  Note("LoadOwnMiniPage " + std::to_string(page));
  // The note is made either way; the call reaches a real frame only when a test has attached one.
  if (miniPageFrame) miniPageFrame->FrameLayoutSnsMiniPageMy->LoadOwnMiniPage(page);
}
void StandInChatWindow::LoadLinkMiniPage(uint16_t srvCls, int page, uint64_t zvid) {
  Note("LoadLinkMiniPage " + std::to_string(srvCls) + " " + std::to_string(page) + " " + std::to_string(zvid));
  if (miniPageFrame) miniPageFrame->FrameLayoutSnsMiniPageLnk->LoadLinkMiniPage(srvCls, page, zvid);
}
void StandInChatWindow::ReloadOwnItems() {
  Note("ReloadOwnItems");
  if (miniPageFrame) miniPageFrame->FrameLayoutSnsMiniPageMy->ReloadOwnItems();
}
void StandInChatWindow::ReloadLinkItems(uint16_t srvCls, uint64_t zvid) {
  Note("ReloadLinkItems " + std::to_string(srvCls) + " " + std::to_string(zvid));
  if (miniPageFrame) miniPageFrame->FrameLayoutSnsMiniPageLnk->ReloadLinkItems(srvCls, zvid);
}
void StandInChatWindow::PaintMyShow() {
  Note("PaintMyShow");
  if (showFrame) showFrame->PaintMyShow();
}
void StandInChatWindow::PaintLinkShow(uint16_t srvCls, uint64_t zvid) {
  Note("PaintLinkShow " + std::to_string(srvCls) + " " + std::to_string(zvid));
  if (showFrame) showFrame->PaintLinkShow(srvCls, zvid);
}

// ---------------------------------------------------------------------------

plat::WndHandle StandInChatMaker::Next() { return plat::WndHandle(plat::OwnWindowSlot() << 20 | m_next--); }

// With failAt 2 a window is returned but marked invalid, so the caller must check it and free it,
// not just test for null.
IChatWindow* StandInChatMaker::MakeChatWindow() {
  if (failAt == 1) return nullptr;
  windows.push_back(std::make_unique<StandInChatWindow>(Next(), failAt != 2));
  StandInChatWindow* w = windows.back().get();
  // Without a hall there is no brand mark to copy, and the heads stay as the model made them.
  if (FormVozUduzerHall) {  // the peer heads start as the brand mark
    w->Model().peerHead = FormVozUduzerHall->ImageBrandMarkRaw->Picture;
    w->Model().peerHeadGrey = w->Model().peerHead;
    // Greys the copy made just above, leaving the normal head in colour.
    hall::GreyInPlace(w->Model().peerHeadGrey);
  }
  return w;
}

IChatShadowForm* StandInChatMaker::MakeShadow() {
  // Nothing is added on failure, so after one the indexes of shadows and windows no longer match.
  if (failAt == 3) return nullptr;
  shadows.push_back(std::make_unique<StandInShadow>(Next()));
  return shadows.back().get();
}

IChatBackgroundForm* StandInChatMaker::MakeBackground() {
  if (failAt == 4) return nullptr;
  backgrounds.push_back(std::make_unique<StandInBackground>(Next()));
  return backgrounds.back().get();
}

// Compares addresses only and also finds closed windows, which stay in the list; null for a window
// of another maker.
StandInChatWindow* StandInChatMaker::Of(IChatWindow* window) const {
  for (const auto& w : windows)
    if (w.get() == window) return w.get();
  return nullptr;
}

}  // namespace hall
