// The layered shadow windows under menus and bubbles: tool windows without
// a task-bar entry that input passes through, their pixels composed from
// premultiplied ARGB pieces kept beside the program ("..\GlobalSkin\").
#pragma once

#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/geometry.h"
#include "platform/window.h"

// What both kinds of shadow window share: the window, its pieces (all or
// none) and whether it has drawn pixels yet.
class SkinShadowWindow {
 public:
  SkinShadowWindow(const SkinShadowWindow&) = delete;
  SkinShadowWindow& operator=(const SkinShadowWindow&) = delete;

  bool Valid() const { return m_window != 0; }
  plat::WndHandle Window() const { return m_window; }
  bool HasPieces() const { return m_hasPieces; }

  void Locate(int x, int y);
  // 0: the normal band; 1: stay on top; any other value: nothing.
  void FormStyle(int style);
  void Hide();

 protected:
  // A window of the class with the design size, and the pieces' files from
  // "..\GlobalSkin\".
  SkinShadowWindow(const char* className, const plat::Rect& design, const std::vector<const char*>& files);
  ~SkinShadowWindow();
  // The composed pixels given to the window at (x, y).
  void Present(int x, int y, const plat::Bitmap& pixels);

  plat::WndHandle m_window = 0;
  bool m_hasPieces = false;
  bool m_drawn = false;
  std::vector<plat::Bitmap> m_pieces;
};

// The shadow of a drop-down menu: four corners and four borders around the
// menu's rectangle, at least 22 x 22.
class TFormQeloToolCSkinMenuShadow : public SkinShadowWindow {
 public:
  // The pieces in the order of their files.
  static const std::vector<const char*>& PieceFiles();

  TFormQeloToolCSkinMenuShadow();

  void Show(int x, int y, int width, int height);
  void DoShow();
  // The pixels of a shadow of that size from the pieces.
  plat::Bitmap Compose(int width, int height) const;
};

// The shadow of a bubble: a top piece, a middle piece tiled down and a
// bottom piece. Showing it when hidden fades it in over 250 ms.
class TFormMiniPortalBubbleShadow : public SkinShadowWindow {
 public:
  static const std::vector<const char*>& PieceFiles();  // top, middle, bottom
  static constexpr uint32_t kFadeMs = 250;

  TFormMiniPortalBubbleShadow();

  void Show(int x, int y, int width, int height);
  void ShowChangeHeight(int height);
  void DoShow();
  plat::Bitmap Compose(int width, int height) const;

 private:
  // The form's OnShow: a hidden shadow fades in.
  void FormShow();
};
