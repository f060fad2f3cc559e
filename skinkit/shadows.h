// The layered shadow windows under menus and bubbles: tool windows without
// a task-bar entry that input passes through, their pixels composed from
// premultiplied ARGB pieces kept beside the program ("..\GlobalSkin\").
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/geometry.h"
#include "platform/window.h"

// The shadow of a drop-down menu: four corners and four borders around the
// menu's rectangle, at least 22 x 22.
class TFormQeloToolCSkinMenuShadow {
 public:
  // The pieces in the order of their files: BorderTp, BorderLf, BorderRt,
  // BorderBt, CornerLfTp, CornerRtTp, CornerLfBt, CornerRtBt.
  static constexpr int kPieces = 8;
  static const std::array<const char*, kPieces>& PieceFiles();

  TFormQeloToolCSkinMenuShadow();
  ~TFormQeloToolCSkinMenuShadow();
  TFormQeloToolCSkinMenuShadow(const TFormQeloToolCSkinMenuShadow&) = delete;
  TFormQeloToolCSkinMenuShadow& operator=(const TFormQeloToolCSkinMenuShadow&) = delete;

  bool Valid() const { return m_window != 0; }
  plat::WndHandle Window() const { return m_window; }
  bool HasPieces() const { return m_hasPieces; }

  void Show(int x, int y, int width, int height);
  void DoShow();
  void Locate(int x, int y);
  void FormStyle(int style);
  void Hide();

  // The pixels of a shadow of that size from the pieces.
  plat::Bitmap Compose(int width, int height) const;

 private:
  plat::WndHandle m_window = 0;
  bool m_hasPieces = false;
  bool m_drawn = false;
  std::vector<plat::Bitmap> m_pieces;
};

// The shadow of a bubble: a top piece, a middle piece tiled down and a
// bottom piece. Showing it when hidden fades it in over 250 ms.
class TFormMiniPortalBubbleShadow {
 public:
  static constexpr int kPieces = 3;  // MiniPortalTp, MiniPortalMd, MiniPortalBt
  static const std::array<const char*, kPieces>& PieceFiles();
  static constexpr uint32_t kFadeMs = 250;

  TFormMiniPortalBubbleShadow();
  ~TFormMiniPortalBubbleShadow();
  TFormMiniPortalBubbleShadow(const TFormMiniPortalBubbleShadow&) = delete;
  TFormMiniPortalBubbleShadow& operator=(const TFormMiniPortalBubbleShadow&) = delete;

  bool Valid() const { return m_window != 0; }
  plat::WndHandle Window() const { return m_window; }
  bool HasPieces() const { return m_hasPieces; }

  void Show(int x, int y, int width, int height);
  void ShowChangeHeight(int height);
  void DoShow();
  void Locate(int x, int y);
  void FormStyle(int style);
  void Hide();

  plat::Bitmap Compose(int width, int height) const;

 private:
  // The form's OnShow: a hidden shadow fades in.
  void FormShow();

  plat::WndHandle m_window = 0;
  bool m_hasPieces = false;
  bool m_drawn = false;
  std::vector<plat::Bitmap> m_pieces;
};
