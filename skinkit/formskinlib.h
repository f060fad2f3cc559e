// The skin library's asset holder: every built-in picture, mask and image
// list the painters read, by name, and the work bitmaps they reuse. A plain
// object, never a window; FormCreate fills it, FormDestroy frees the work
// bitmaps.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bitmap.h"
#include "platform/paint/imagelist.h"

// The work bitmaps, in the order FormCreate makes them.
enum class SkinWork : int {
  // Corner composition: result and second layer.
  Corner10x10, CornerLayer10x10,
  // Icon cells, transparent by their lower-left pixel; the 40x40 is not.
  Icon12x12, Icon16x16, Icon18x18, Icon24x24, Icon28x18, Icon20x20, Icon32x32, Icon40x40, Front28x28,
  // Button fronts, the picture handed to the control.
  Front19x18, Front49x18, Front23x22, Front30x22, Front59x52, Front59x22, Front13x52, Front13x22, Front12x18,
  Front76x22, Front85x22, Front120x25, Front69x21,
  // Button backs, the skin-blended background.
  Back28x28, Back19x18, Back49x18, Back23x22, Back30x22, Back59x52, Back59x22, Back13x52, Back13x22, Back12x18,
  Back76x22, Back85x22, Back120x25,
  // System buttons and their icon cells (transparent, white the key).
  SysFront26x18, SysFront41x18, SysBack26x18, SysBack41x18, SysIcon26x18, SysIcon41x18,
  // Pieces of combo boxes, edit boxes and system tabs.
  ComboBox5x22, ComboBox1x22, ComboBox22x22, Edit4x21, Edit2x21, Edit1x21, SysTab1x28, SysTab20x20,
  Count
};

struct SkinWorkShape {
  int width, height;
  enum Key { Opaque, LowerLeft, White } key;
};
// Size and transparency of each work bitmap.
const SkinWorkShape& SkinWorkShapeOf(SkinWork which);

// The built-in pictures, masks and image lists by name.
struct SkinAssets {
  // Made once a process, at the first use: each form takes a copy, as a
  // form would read them from its resources.
  static const SkinAssets& Built();

  // Window masks.
  plat::Bitmap ImageTransGlobal, ImageTransToolBarMiddle, ImageTransToolBarMiddleAdd, ImageTransToolBarBottom,
      ImageTransToolBarBottomEdge, ImageTransMain, ImageTransMsgEgLarge, ImageTransMsgEgSmall, ImageTransLogin,
      ImageTransChat, ImageTransChatTabBar, ImageTransChatPanelRight;
  // Button masks of the fourteen kept sizes and the 28x28 pair.
  plat::Bitmap ImageTransButton19x18Hot, ImageTransButton19x18Down, ImageTransButton49x18Hot,
      ImageTransButton49x18Down, ImageTransButton23x22Hot, ImageTransButton23x22Down, ImageTransButton30x22Hot,
      ImageTransButton30x22Down, ImageTransButton59x52Hot, ImageTransButton59x52Down, ImageTransButton59x22Hot,
      ImageTransButton59x22Down, ImageTransButton13x52Hot, ImageTransButton13x52Down, ImageTransButton13x22Hot,
      ImageTransButton13x22Down, ImageTransButton12x18Hot, ImageTransButton12x18Down, ImageTransButton76x22Hot,
      ImageTransButton76x22Down, ImageTransButton85x22Hot, ImageTransButton85x22Down, ImageTransButton120x25Hot,
      ImageTransButton120x25Down, ImageTransButton26x18Hot, ImageTransButton26x18Down, ImageTransButton41x18Hot,
      ImageTransButton41x18Down, ImageTransButton28x28Hot, ImageTransButton28x28Down;
  // Head masks.
  plat::Bitmap ImageTransHead48x48, ImageTransHead56x56, ImageTransHead76x76;
  // Shading pieces.
  plat::Bitmap ImagePreProcRt100x10, ImagePreProcBt10x100, ImagePreProcRtBt300x300;
  // Corners, strips, tabs, separators, system icons, arrows, bars, link icons.
  plat::Bitmap ImageCornerLfTp10x10, ImageCornerRtTp10x10, ImageCornerLfBt10x10, ImageCornerRtBt10x10;
  plat::Bitmap Image1x25MainTop, Image1x20MainTop, Image60x25TabCold, Image60x25TabSelect;
  plat::Bitmap Image7x185SeparatorCollapse, Image7x185SeparatorExpand;
  plat::Bitmap ImageSystemIconMinimum, ImageSystemIconMaximum, ImageSystemIconRestore, ImageSystemIconClose;
  plat::Bitmap Image12x12Dropdown, Image12x12Expand, Image12x12Collapse;
  plat::Bitmap ImageMiniPortalNavBarHot10x20, ImageMiniPortalNavBarCold10x20;
  plat::Bitmap Image16x16WebPage, Image16x16DownResMsg;
  // Placeholders.
  plat::Bitmap Image32x32Pict11, Image56x56Pict11, Image100x100Pict11, Image40x56Pict34, Image75x56Pict43;
  // Image lists.
  plat::ImageList ImageList16x16Main, ImageList18x18Main, ImageList28x18Main, ImageList32x32MsgEngine,
      ImageList18x18MsgEngine, ImageList16x16MsgEngine, ImageList12x12MsgEngine, ImageList20x20Chat,
      ImageList16x16Chat, ImageList16x16CastMsg, ImageList16x16MyCast, ImageList16x16SysOption,
      ImageList24x24MediaLib, ImageList40x40Portal, ImageList16x16UrlIcon, ImageList16x16Button,
      ImageList69x21Button, ImageList5x22ComboBox, ImageList1x22ComboBox, ImageList22x22ComboBox,
      ImageList4x21Edit, ImageList2x21Edit, ImageList1x21Edit, ImageList1x30ListGroup, ImageList3x30ListGroup,
      ImageList1x23ListGroup, ImageList1x28SysTab, ImageList20x20SysTab;


 private:
  SkinAssets();
};

class TFormSkinLib : public SkinAssets {
 public:
  TFormSkinLib();
  ~TFormSkinLib();
  TFormSkinLib(const TFormSkinLib&) = delete;
  TFormSkinLib& operator=(const TFormSkinLib&) = delete;

  // The mask of a window type 0..11; null for any other value.
  const plat::Bitmap* WindowMask(int windowType) const;
  // The hot or pressed mask of a kept button size; null for another size.
  const plat::Bitmap* ButtonMask(int width, int height, bool hot) const;
  // The image list of an icon group; null for a group without one.
  const plat::ImageList* IconGroup(int group) const;
  // A work bitmap; 0 when it was not made.
  plat::BitmapHandle Work(SkinWork which) const { return m_work[static_cast<int>(which)]; }
  // How many work bitmaps were made (all of them unless one failed).
  int WorkMade() const { return m_workMade; }

 private:
  void FormCreate();
  void FormDestroy();

  std::array<const plat::Bitmap*, 12> m_windowMasks{};
  std::array<plat::BitmapHandle, static_cast<int>(SkinWork::Count)> m_work{};
  int m_workMade = 0;
};
