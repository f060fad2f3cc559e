/*
 * Composes shadow bitmaps from PNG pieces and puts them on layered windows, driven by functions
 * that act on three global forms. An Initial call creates a form, whose constructor makes the
 * window and loads the pieces once; while a form's global is null, its other calls do nothing.
 * Show composes pixels for the requested size and hands them to Present, which sets m_drawn.
 * DoShow relies on that flag to bring back the pixels already given, without composing again.
 */
#include "skinkit/shadows.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/gui/windows.h"
#include "platform/paint/canvas.h"
#include "platform/paint/picture.h"
#include "skinkit/skinkit.h"

using plat::Bitmap;

// Owned through Create and Free below. The two bubble forms share a class but each has its own
// window and pieces.
TFormQeloToolCSkinMenuShadow* FormQeloToolCSkinMenuShadow = nullptr;
TFormMiniPortalBubbleShadow* FormMiniPortalBubbleShadow = nullptr;
TFormMiniPortalBubbleShadow* FormChatBriefBubbleShadow = nullptr;

namespace {

// The two corners take 6 pixels each, so 22 leaves a run of 10 for the border between them.
constexpr int kMenuMinimum = 22;

// A tool window (no task-bar entry) that never takes input and carries
// per-pixel alpha from the start.
plat::WndHandle MakeShadowWindow(const char* className, const plat::Rect& rect) {
  // Both bubble forms use one class name, and a form can be created again, so the class may
  // already be registered.
  if (!plat::IsWindowClassRegistered(className)) {
    plat::WindowClass cls;
    cls.name = className;
    plat::RegisterWindowClass(cls);
  }
  return plat::CreateWindowEx(plat::WS_EX_TOOLWINDOW | plat::WS_EX_LAYERED | plat::WS_EX_TRANSPARENT, className,
                              plat::WS_POPUP, rect);
}

// Every piece loaded, or none: a missing file leaves the window without.
bool LoadPieces(const std::vector<const char*>& files, std::vector<Bitmap>& pieces) {
  const std::string folder = plat::ProgramFolder() + "..\\GlobalSkin\\";
  for (const char* f : files)
    if (!plat::FileExists(folder + f)) return false;
  // Filled aside and moved over at the end, so a failure halfway leaves m_pieces empty, in step
  // with m_hasPieces being false.
  std::vector<Bitmap> loaded;
  for (const char* f : files) {
    Bitmap b(1, 1, plat::PixelFormat::Argb);
    if (!plat::LoadPngFile(folder + f, b) || b.Empty()) return false;
    loaded.push_back(std::move(b));
  }
  pieces = std::move(loaded);
  return true;
}

// Copies along a line from start: n whole pieces, then the remainder
// scaled; count gives the length to fill, step the piece's own length.
template <typename Place>
void Tile(int length, int countStep, int ownStep, Place place) {
  if (length <= 0 || countStep <= 0 || ownStep <= 0) return;
  // Length 88 with both steps 10 gives n = 8 and r = 8: place gets offsets 0 to 70 with 0, then
  // (80, 8). The second argument 0 means an unscaled copy, so an empty remainder must not be
  // placed.
  const int n = length / countStep, r = length % countStep;
  for (int i = 0; i < n; ++i) place(i * ownStep, 0);
  if (r > 0) place(n * ownStep, r);
}

void MoveOnly(plat::WndHandle window, int x, int y, int width, int height) {
  plat::MoveWindow(window, {x, y, x + width, y + height}, false);
}

}  // namespace

// ---- both ----

SkinShadowWindow::SkinShadowWindow(const char* className, const plat::Rect& design,
                                   const std::vector<const char*>& files)
    : m_window(MakeShadowWindow(className, design)) {
  // A failed load does not make the form invalid: the window stays, and Show then only moves it.
  m_hasPieces = LoadPieces(files, m_pieces);
}

SkinShadowWindow::~SkinShadowWindow() {
  if (m_window) plat::DestroyWindow(m_window);
}

void SkinShadowWindow::Present(int x, int y, const Bitmap& pixels) {
  // UpdateLayeredWindow needs WS_EX_LAYERED, so the style is put back if it was cleared, with the
  // other bits kept.
  intptr_t ex = plat::GetWindowLong(m_window, plat::GWL_EXSTYLE);
  if (!(ex & plat::WS_EX_LAYERED)) plat::SetWindowLong(m_window, plat::GWL_EXSTYLE, ex | plat::WS_EX_LAYERED);
  plat::Point at{x, y};
  plat::UpdateLayeredWindow(m_window, &at, pixels, 255);
  m_drawn = true;
}

void SkinShadowWindow::Locate(int x, int y) {
  // SWP_NOSIZE makes the empty rectangle count as a position only; SWP_NOZORDER keeps the band
  // FormStyle chose.
  plat::SetWindowPos(m_window, 0, {x, y, x, y}, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

void SkinShadowWindow::FormStyle(int style) {
  if (style != 0 && style != 1) return;
  const bool top = (plat::GetWindowLong(m_window, plat::GWL_EXSTYLE) & plat::WS_EX_TOPMOST) != 0;
  // Already in the wanted band: a topmost window given 1 again would otherwise jump above the
  // other topmost ones.
  if ((style == 1) == top) return;
  plat::SetWindowPos(m_window, style == 1 ? plat::HWND_TOPMOST : plat::HWND_NOTOPMOST, {},
                     plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
}

void SkinShadowWindow::Hide() { plat::ShowWindow(m_window, plat::SW_HIDE); }

// ---- the menu shadow ----

const std::vector<const char*>& TFormQeloToolCSkinMenuShadow::PieceFiles() {
  static const std::vector<const char*> files = {"BorderTp.png",  "BorderLf.png",  "BorderRt.png",
                                                         "BorderBt.png",  "CornerLfTp.png", "CornerRtTp.png",
                                                         "CornerLfBt.png", "CornerRtBt.png"};
  return files;
}

// Indexes into m_pieces; they must follow the order of PieceFiles, which LoadPieces keeps.
enum { kBorderTp, kBorderLf, kBorderRt, kBorderBt, kCornerLfTp, kCornerRtTp, kCornerLfBt, kCornerRtBt };

TFormQeloToolCSkinMenuShadow::TFormQeloToolCSkinMenuShadow()
    : SkinShadowWindow("TFormQeloToolCSkinMenuShadow", {0, 0, 165, 244}, PieceFiles()) {}

// The offsets 6 and 5 are fixed, not read from the pieces, so the corners have to be 6 pixels
// square and the borders 5 thick to meet. For W = 100 the right corner starts at 94, the top run
// covers 6 to 93 and the right border starts at 95. The middle is never drawn and stays clear.
Bitmap TFormQeloToolCSkinMenuShadow::Compose(int width, int height) const {
  Bitmap out(width, height, plat::PixelFormat::Argb);
  if (out.Empty() || !m_hasPieces) return out;
  plat::Canvas c(out);
  const int W = width, H = height;
  const Bitmap &tp = m_pieces[kBorderTp], &lf = m_pieces[kBorderLf], &rt = m_pieces[kBorderRt],
               &bt = m_pieces[kBorderBt];
  c.DrawArgb(0, 0, m_pieces[kCornerLfTp]);
  c.DrawArgb(W - 6, 0, m_pieces[kCornerRtTp]);
  // A remainder squeezes the whole piece instead of cutting it: at = 80 and r = 8 fill columns 86
  // to 93.
  Tile(W - 12, tp.Width(), tp.Width(), [&](int at, int r) {
    if (r) c.DrawArgb({6 + at, 0, 6 + at + r, tp.Height()}, tp);
    else c.DrawArgb(6 + at, 0, tp);
  });
  Tile(H - 12, lf.Height(), lf.Height(), [&](int at, int r) {
    if (r) c.DrawArgb({0, 6 + at, lf.Width(), 6 + at + r}, lf);
    else c.DrawArgb(0, 6 + at, lf);
  });
  // The right border counts as the left one, stepping by its own height.
  Tile(H - 12, lf.Height(), rt.Height(), [&](int at, int r) {
    if (r) c.DrawArgb({W - 5, 6 + at, W - 5 + rt.Width(), 6 + at + r}, rt);
    else c.DrawArgb(W - 5, 6 + at, rt);
  });
  c.DrawArgb(0, H - 6, m_pieces[kCornerLfBt]);
  c.DrawArgb(W - 6, H - 6, m_pieces[kCornerRtBt]);
  // The bottom border counts as the top one.
  Tile(W - 12, tp.Width(), bt.Width(), [&](int at, int r) {
    if (r) c.DrawArgb({6 + at, H - 5, 6 + at + r, H - 5 + bt.Height()}, bt);
    else c.DrawArgb(6 + at, H - 5, bt);
  });
  return out;
}

void TFormQeloToolCSkinMenuShadow::Show(int x, int y, int width, int height) {
  width = std::max(width, kMenuMinimum);
  height = std::max(height, kMenuMinimum);
  // m_drawn stays false on this path, so a later DoShow does not show the window either.
  if (!m_hasPieces) {
    MoveOnly(m_window, x, y, width, height);
    return;
  }
  Present(x, y, Compose(width, height));
  // SW_SHOWNA shows without activating, so the active window keeps the focus.
  plat::ShowWindow(m_window, plat::SW_SHOWNA);
}

void TFormQeloToolCSkinMenuShadow::DoShow() {
  // A layered window without pixels shows nothing.
  if (m_drawn) plat::ShowWindow(m_window, plat::SW_SHOWNA);
}


// ---- the bubble shadows ----

const std::vector<const char*>& TFormMiniPortalBubbleShadow::PieceFiles() {
  static const std::vector<const char*> files = {"MiniPortalTp.png", "MiniPortalMd.png",
                                                         "MiniPortalBt.png"};
  return files;
}

TFormMiniPortalBubbleShadow::TFormMiniPortalBubbleShadow()
    : SkinShadowWindow("TFormMiniPortalBubbleShadow", {0, 0, 318, 200}, PieceFiles()) {}

// The width sizes only the bitmap; the pieces keep their own width. With top and bottom 40 high, a
// height of 105 leaves 25 rows for the middle, while a height of 50 leaves none and the bottom,
// drawn last from row 10, overlaps the top.
Bitmap TFormMiniPortalBubbleShadow::Compose(int width, int height) const {
  Bitmap out(width, height, plat::PixelFormat::Argb);
  if (out.Empty() || !m_hasPieces) return out;
  plat::Canvas c(out);
  const Bitmap &tp = m_pieces[0], &md = m_pieces[1], &bt = m_pieces[2];
  c.DrawArgb(0, 0, tp);
  if (height > tp.Height() + bt.Height())
    Tile(height - tp.Height() - bt.Height(), md.Height(), md.Height(), [&](int at, int r) {
      if (r) c.DrawArgb({0, tp.Height() + at, md.Width(), tp.Height() + at + r}, md);
      else c.DrawArgb(0, tp.Height() + at, md);
    });
  c.DrawArgb(0, height - bt.Height(), bt);
  return out;
}

// Without AW_HIDE the animation itself shows the window, so no ShowWindow follows. Callers first
// check that it is hidden.
void TFormMiniPortalBubbleShadow::FormShow() {
  plat::AnimateWindow(m_window, kFadeMs, plat::AW_BLEND);
}

void TFormMiniPortalBubbleShadow::Show(int x, int y, int width, int height) {
  if (!m_hasPieces || width <= 0 || height <= 0) {
    MoveOnly(m_window, x, y, std::max(width, 0), std::max(height, 0));
    return;
  }
  // The pixels go in before the visibility check: a visible window is redrawn at once, a hidden
  // one fades in with its new content.
  Present(x, y, Compose(width, height));
  if (plat::IsWindowVisible(m_window)) return;
  FormShow();
}

void TFormMiniPortalBubbleShadow::ShowChangeHeight(int height) {
  // The place comes from the window itself, so an earlier Locate is respected. A hidden shadow
  // becomes visible, as with Show.
  plat::Rect r = plat::GetWindowRect(m_window);
  Show(r.left, r.top, r.Width(), height);
}

void TFormMiniPortalBubbleShadow::DoShow() {
  if (!m_drawn || plat::IsWindowVisible(m_window)) return;
  FormShow();
}


// ---- exports ----

namespace {

// An existing form is destroyed and replaced, which reads the piece files again. Valid looks at
// the window only, so true does not mean that the pieces were loaded.
template <typename Form>
bool Create(Form*& form) {
  delete form;
  form = new Form();
  if (form->Valid()) return true;
  delete form;
  form = nullptr;
  return false;
}

template <typename Form>
void Free(Form*& form) {
  delete form;
  form = nullptr;
}

}  // namespace

bool ISkinEngine_InitialMenuShadow() { return Create(FormQeloToolCSkinMenuShadow); }
void ISkinEngine_UninitialMenuShadow() { Free(FormQeloToolCSkinMenuShadow); }
void ISkinEngine_MenuShadowShow(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (FormQeloToolCSkinMenuShadow) FormQeloToolCSkinMenuShadow->Show(x, y, width, height);
}
void ISkinEngine_MenuShadowDoShow() {
  if (FormQeloToolCSkinMenuShadow) FormQeloToolCSkinMenuShadow->DoShow();
}
void ISkinEngine_MenuShadowLocate(int32_t x, int32_t y) {
  if (FormQeloToolCSkinMenuShadow) FormQeloToolCSkinMenuShadow->Locate(x, y);
}
void ISkinEngine_MenuShadowFormStyle(int32_t style) {
  if (FormQeloToolCSkinMenuShadow) FormQeloToolCSkinMenuShadow->FormStyle(style);
}
void ISkinEngine_MenuShadowHide() {
  if (FormQeloToolCSkinMenuShadow) FormQeloToolCSkinMenuShadow->Hide();
}

bool ISkinEngine_InitialMiniPortalShadow() { return Create(FormMiniPortalBubbleShadow); }
void ISkinEngine_UninitialMiniPortalShadow() { Free(FormMiniPortalBubbleShadow); }
void ISkinEngine_MiniPortalShadowShow(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (FormMiniPortalBubbleShadow) FormMiniPortalBubbleShadow->Show(x, y, width, height);
}
void ISkinEngine_MiniPortalShadowShowChangeHeight(int32_t height) {
  if (FormMiniPortalBubbleShadow) FormMiniPortalBubbleShadow->ShowChangeHeight(height);
}
void ISkinEngine_MiniPortalShadowDoShow() {
  if (FormMiniPortalBubbleShadow) FormMiniPortalBubbleShadow->DoShow();
}
void ISkinEngine_MiniPortalShadowLocate(int32_t x, int32_t y) {
  if (FormMiniPortalBubbleShadow) FormMiniPortalBubbleShadow->Locate(x, y);
}
void ISkinEngine_MiniPortalShadowFormStyle(int32_t style) {
  if (FormMiniPortalBubbleShadow) FormMiniPortalBubbleShadow->FormStyle(style);
}
void ISkinEngine_MiniPortalShadowHide() {
  if (FormMiniPortalBubbleShadow) FormMiniPortalBubbleShadow->Hide();
}

// Uses the bubble class through a second global, so this shadow is shown, hidden and restacked
// apart from the mini portal one.
bool ISkinEngine_InitialChatBriefShadow() { return Create(FormChatBriefBubbleShadow); }
void ISkinEngine_UninitialChatBriefShadow() { Free(FormChatBriefBubbleShadow); }
void ISkinEngine_ChatBriefShadowShow(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (FormChatBriefBubbleShadow) FormChatBriefBubbleShadow->Show(x, y, width, height);
}
void ISkinEngine_ChatBriefShadowFormStyle(int32_t style) {
  if (FormChatBriefBubbleShadow) FormChatBriefBubbleShadow->FormStyle(style);
}
void ISkinEngine_ChatBriefShadowHide() {
  if (FormChatBriefBubbleShadow) FormChatBriefBubbleShadow->Hide();
}
