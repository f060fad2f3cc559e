/*
 * Holds the skin's pictures and a set of work bitmaps, and answers lookups for masks and icon
 * lists. The pictures are built once, on first use, and each form initialises its own picture
 * members from that shared set. Only then does FormCreate run, recording pointers to the window
 * masks and making the work bitmaps from a table of sizes and transparency keys. The lookups
 * return pointers into the form itself, so they are good only while the form lives. FormDestroy
 * gives the bitmap handles back.
 */
#include "skinkit/formskinlib.h"

#include "common/pictures/pictures.h"

namespace pic = zv::pictures;

namespace {

using K = SkinWorkShape::Key;

// Indexed by the numeric value of SkinWork, so the rows must stand in the order of that enum. For
// example, index 0 is an opaque 10x10 corner and index 2 is the 12x12 icon cell. Several rows
// repeat a size on purpose, since each work bitmap has its own slot.
constexpr SkinWorkShape kShapes[] = {
    {10, 10, K::Opaque},     {10, 10, K::Opaque},                                                 // corners
    {12, 12, K::LowerLeft},  {16, 16, K::LowerLeft},  {18, 18, K::LowerLeft},  {24, 24, K::LowerLeft},
    {28, 18, K::LowerLeft},  {20, 20, K::LowerLeft},  {32, 32, K::LowerLeft},  {40, 40, K::Opaque},
    {28, 28, K::LowerLeft},                                                                        // icon cells
    {19, 18, K::Opaque},     {49, 18, K::Opaque},     {23, 22, K::Opaque},     {30, 22, K::Opaque},
    {59, 52, K::Opaque},     {59, 22, K::Opaque},     {13, 52, K::Opaque},     {13, 22, K::Opaque},
    {12, 18, K::Opaque},     {76, 22, K::Opaque},     {85, 22, K::Opaque},     {120, 25, K::Opaque},
    {69, 21, K::Opaque},                                                                           // fronts
    {28, 28, K::Opaque},     {19, 18, K::Opaque},     {49, 18, K::Opaque},     {23, 22, K::Opaque},
    {30, 22, K::Opaque},     {59, 52, K::Opaque},     {59, 22, K::Opaque},     {13, 52, K::Opaque},
    {13, 22, K::Opaque},     {12, 18, K::Opaque},     {76, 22, K::Opaque},     {85, 22, K::Opaque},
    {120, 25, K::Opaque},                                                                          // backs
    {26, 18, K::Opaque},     {41, 18, K::Opaque},     {26, 18, K::Opaque},     {41, 18, K::Opaque},
    {26, 18, K::White},      {41, 18, K::White},                                                   // system
    {5, 22, K::Opaque},      {1, 22, K::Opaque},      {22, 22, K::Opaque},     {4, 21, K::Opaque},
    {2, 21, K::Opaque},      {1, 21, K::Opaque},      {1, 28, K::Opaque},      {20, 20, K::Opaque},  // pieces
};
// Catches a row added or dropped without the enum following, but not two rows swapped: that would
// compile and give bitmaps of the wrong size.
static_assert(std::size(kShapes) == static_cast<size_t>(SkinWork::Count));

}  // namespace

// There is no range check, so the argument must be a real work bitmap and not SkinWork::Count,
// which lies one past the last row.
const SkinWorkShape& SkinWorkShapeOf(SkinWork which) { return kShapes[static_cast<int>(which)]; }

// Initialises a member from the picture function of the same name. The pic:: prefix is needed
// because the plain name means the member inside the constructor.
#define PIC(name) name(pic::name())

// Members are initialised in the order the class declares them, whatever the order of this list. A
// new picture needs a member and a function in pictures under exactly the same name.
SkinAssets::SkinAssets()
    : PIC(ImageTransGlobal), PIC(ImageTransToolBarMiddle), PIC(ImageTransToolBarMiddleAdd),
      PIC(ImageTransToolBarBottom), PIC(ImageTransToolBarBottomEdge), PIC(ImageTransMain),
      PIC(ImageTransMsgEgLarge), PIC(ImageTransMsgEgSmall), PIC(ImageTransLogin), PIC(ImageTransChat),
      PIC(ImageTransChatTabBar), PIC(ImageTransChatPanelRight),
      PIC(ImageTransButton19x18Hot), PIC(ImageTransButton19x18Down), PIC(ImageTransButton49x18Hot),
      PIC(ImageTransButton49x18Down), PIC(ImageTransButton23x22Hot), PIC(ImageTransButton23x22Down),
      PIC(ImageTransButton30x22Hot), PIC(ImageTransButton30x22Down), PIC(ImageTransButton59x52Hot),
      PIC(ImageTransButton59x52Down), PIC(ImageTransButton59x22Hot), PIC(ImageTransButton59x22Down),
      PIC(ImageTransButton13x52Hot), PIC(ImageTransButton13x52Down), PIC(ImageTransButton13x22Hot),
      PIC(ImageTransButton13x22Down), PIC(ImageTransButton12x18Hot), PIC(ImageTransButton12x18Down),
      PIC(ImageTransButton76x22Hot), PIC(ImageTransButton76x22Down), PIC(ImageTransButton85x22Hot),
      PIC(ImageTransButton85x22Down), PIC(ImageTransButton120x25Hot), PIC(ImageTransButton120x25Down),
      PIC(ImageTransButton26x18Hot), PIC(ImageTransButton26x18Down), PIC(ImageTransButton41x18Hot),
      PIC(ImageTransButton41x18Down), PIC(ImageTransButton28x28Hot), PIC(ImageTransButton28x28Down),
      PIC(ImageTransHead48x48), PIC(ImageTransHead56x56), PIC(ImageTransHead76x76),
      PIC(ImagePreProcRt100x10), PIC(ImagePreProcBt10x100), PIC(ImagePreProcRtBt300x300),
      PIC(ImageCornerLfTp10x10), PIC(ImageCornerRtTp10x10), PIC(ImageCornerLfBt10x10), PIC(ImageCornerRtBt10x10),
      PIC(Image1x25MainTop), PIC(Image1x20MainTop), PIC(Image60x25TabCold), PIC(Image60x25TabSelect),
      PIC(Image7x185SeparatorCollapse), PIC(Image7x185SeparatorExpand),
      PIC(ImageSystemIconMinimum), PIC(ImageSystemIconMaximum), PIC(ImageSystemIconRestore),
      PIC(ImageSystemIconClose), PIC(Image12x12Dropdown), PIC(Image12x12Expand), PIC(Image12x12Collapse),
      PIC(ImageMiniPortalNavBarHot10x20), PIC(ImageMiniPortalNavBarCold10x20), PIC(Image16x16WebPage),
      PIC(Image16x16DownResMsg), PIC(Image32x32Pict11), PIC(Image56x56Pict11), PIC(Image100x100Pict11),
      PIC(Image40x56Pict34), PIC(Image75x56Pict43),
      PIC(ImageList16x16Main), PIC(ImageList18x18Main), PIC(ImageList28x18Main), PIC(ImageList32x32MsgEngine),
      PIC(ImageList18x18MsgEngine), PIC(ImageList16x16MsgEngine), PIC(ImageList12x12MsgEngine),
      PIC(ImageList20x20Chat), PIC(ImageList16x16Chat), PIC(ImageList16x16CastMsg), PIC(ImageList16x16MyCast),
      PIC(ImageList16x16SysOption), PIC(ImageList24x24MediaLib), PIC(ImageList40x40Portal),
      PIC(ImageList16x16UrlIcon), PIC(ImageList16x16Button), PIC(ImageList69x21Button),
      PIC(ImageList5x22ComboBox), PIC(ImageList1x22ComboBox), PIC(ImageList22x22ComboBox),
      PIC(ImageList4x21Edit), PIC(ImageList2x21Edit), PIC(ImageList1x21Edit), PIC(ImageList1x30ListGroup),
      PIC(ImageList3x30ListGroup), PIC(ImageList1x23ListGroup), PIC(ImageList1x28SysTab),
      PIC(ImageList20x20SysTab) {}

#undef PIC

const SkinAssets& SkinAssets::Built() {
  // A local static is built on the first call and shared by later ones, so the pictures are not
  // produced when the library is loaded, and making a second form does not run their functions
  // again.
  static const SkinAssets assets;
  return assets;
}

// The base is complete before the body runs, which FormCreate relies on when it takes the
// addresses of the picture members.
TFormSkinLib::TFormSkinLib() : SkinAssets(Built()) { FormCreate(); }

TFormSkinLib::~TFormSkinLib() { FormDestroy(); }

void TFormSkinLib::FormCreate() {
  // References to the window masks, by window type.
  m_windowMasks = {&ImageTransGlobal,     &ImageTransToolBarMiddle, &ImageTransToolBarMiddleAdd,
                   &ImageTransToolBarBottom, &ImageTransToolBarBottomEdge, &ImageTransMain,
                   &ImageTransMsgEgLarge, &ImageTransMsgEgSmall,    &ImageTransLogin,
                   &ImageTransChat,       &ImageTransChatTabBar,    &ImageTransChatPanelRight};
  // The work bitmaps in their order, up to the first that cannot be made.
  for (int i = 0; i < static_cast<int>(SkinWork::Count); ++i) {
    const SkinWorkShape& shape = kShapes[i];
    plat::BitmapHandle h = plat::CreateBitmap(shape.width, shape.height);
    // Stopping here keeps the made bitmaps as an unbroken run from index 0. If the one at index 5
    // fails, 0 to 4 are usable and m_workMade stays at 5.
    if (!h) break;
    // Opaque bitmaps keep their defaults. LowerLeft only switches transparency on and sets no key
    // colour, while White also fixes the key to 0xFFFFFF.
    if (shape.key != K::Opaque) {
      auto b = plat::FindBitmap(h);
      b->SetTransparent(true);
      if (shape.key == K::White) b->SetTransparentColor(0xFFFFFF);
    }
    m_work[i] = h;
    // Updated on each pass, so the count is right even when the loop breaks off early.
    m_workMade = i + 1;
  }
}

// Walks the whole array instead of trusting m_workMade, and skips empty slots. Clearing each
// handle means a second call finds nothing left to destroy.
void TFormSkinLib::FormDestroy() {
  for (plat::BitmapHandle& h : m_work) {
    if (h) plat::DestroyBitmap(h);
    h = 0;
  }
  m_workMade = 0;
}

// The index follows the order in which FormCreate lists the masks: 0 gives ImageTransGlobal, 5
// gives ImageTransMain and 11 gives ImageTransChatPanelRight. A type outside the array, such as
// -1, gives null, so callers must check.
const plat::Bitmap* TFormSkinLib::WindowMask(int windowType) const {
  if (windowType < 0 || windowType >= static_cast<int>(m_windowMasks.size())) return nullptr;
  return m_windowMasks[windowType];
}

// Finds a mask by exact size, with no scaling or nearest match. When hot is false the down mask is
// returned, so 19 by 18 without hot gives ImageTransButton19x18Down.
const plat::Bitmap* TFormSkinLib::ButtonMask(int width, int height, bool hot) const {
  struct Pair {
    int w, h;
    const plat::Bitmap *hot, *down;
  };
  // Built on every call because it holds addresses of this form's own members; a static table
  // would keep pointing at the first form that asked.
  const Pair pairs[] = {
      {19, 18, &ImageTransButton19x18Hot, &ImageTransButton19x18Down},
      {49, 18, &ImageTransButton49x18Hot, &ImageTransButton49x18Down},
      {23, 22, &ImageTransButton23x22Hot, &ImageTransButton23x22Down},
      {30, 22, &ImageTransButton30x22Hot, &ImageTransButton30x22Down},
      {59, 52, &ImageTransButton59x52Hot, &ImageTransButton59x52Down},
      {59, 22, &ImageTransButton59x22Hot, &ImageTransButton59x22Down},
      {13, 52, &ImageTransButton13x52Hot, &ImageTransButton13x52Down},
      {13, 22, &ImageTransButton13x22Hot, &ImageTransButton13x22Down},
      {12, 18, &ImageTransButton12x18Hot, &ImageTransButton12x18Down},
      {76, 22, &ImageTransButton76x22Hot, &ImageTransButton76x22Down},
      {85, 22, &ImageTransButton85x22Hot, &ImageTransButton85x22Down},
      {120, 25, &ImageTransButton120x25Hot, &ImageTransButton120x25Down},
      {26, 18, &ImageTransButton26x18Hot, &ImageTransButton26x18Down},
      {41, 18, &ImageTransButton41x18Hot, &ImageTransButton41x18Down},
      {28, 28, &ImageTransButton28x28Hot, &ImageTransButton28x28Down},
  };
  for (const Pair& p : pairs)
    if (p.w == width && p.h == height) return hot ? p.hot : p.down;
  // Sizes outside the table end here. 69 by 21 is one: it has a work bitmap but no mask pair.
  return nullptr;
}

// Group numbers have gaps, so 7 to 12 and 16 to 18 give null, as does anything below 0 or above
// 21. The numbers are what callers pass in, so renumbering a case changes the icons they get.
const plat::ImageList* TFormSkinLib::IconGroup(int group) const {
  switch (group) {
    case 0: return &ImageList16x16Main;
    case 1: return &ImageList18x18Main;
    case 2: return &ImageList28x18Main;
    case 3: return &ImageList32x32MsgEngine;
    case 4: return &ImageList18x18MsgEngine;
    case 5: return &ImageList16x16MsgEngine;
    case 6: return &ImageList12x12MsgEngine;
    case 13: return &ImageList20x20Chat;
    case 14: return &ImageList16x16Chat;
    case 15: return &ImageList16x16CastMsg;
    case 19: return &ImageList16x16MyCast;
    case 20: return &ImageList16x16SysOption;
    case 21: return &ImageList24x24MediaLib;
    default: return nullptr;
  }
}
