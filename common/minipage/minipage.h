// The mini page frame: a person's small home page, a bar of six tab cells
// over one page of up to six items in the page kind of the chosen tab
// (message list, note, table, address list, graffiti or blank). One paint
// and mouse algorithm for the presence card and the hall's chat windows;
// what differs between them (where the configuration, the items, the owner
// and the pictures come from) is a TMiniPageLoader. The skin library is
// reached through its exports only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/records.h"
#include "common/sharemsg.h"
#include "platform/bitmap.h"
#include "platform/paint/imagelist.h"
#include "platform/ui/control.h"

// Page modes of a tab.
enum : int32_t {
  kMiniPageMessages = 0,
  kMiniPageNote = 1,
  kMiniPageTable = 2,
  kMiniPageAddresses = 3,
  kMiniPageGraffiti = 4,  // 5 and any other value: blank
};

constexpr int kMiniPageTabs = 6;
constexpr int kMiniPageSlots = 6;
constexpr int32_t kMiniPageFallbackLayout = 1001;
constexpr int32_t kMiniPageDefaultSkin = 1205;

// One layout of the fixed table: its number, tab count and six labels
// (8-byte GB2312 fields; empty labels stay empty).
struct TMiniPageLayout {
  int32_t number;
  int32_t tabs;
  char labels[kMiniPageTabs][8];
};
// The 18 layouts, 1001-1006, 2001-2002, 3001-3010 in that order.
extern const TMiniPageLayout kMiniPageLayouts[18];
// The layout of a number; null for one outside the tables.
const TMiniPageLayout* FindMiniPageLayout(int32_t number);

// What the frame's owner gives it. The frame asks while it loads (the
// configuration, the items of a tab), on a tab press (the owner check and
// the store) and while it paints (the pictures).
class TMiniPageLoader {
 public:
  virtual ~TMiniPageLoader() = default;
  // The owner's configuration; false when there is none, which loads like
  // a layout outside the tables with no items.
  virtual bool GetMiniSpaceCfg(MiniSpaceCfgRecord& cfg) = 0;
  // The configuration's layout was outside the tables: the frame uses 1001
  // with these modes (an owner that keeps a copy may write them back).
  virtual void FallbackModes(const int32_t (&)[kMiniPageTabs]) {}
  // The number of items the owner holds for a tab 0-5 and item i of them;
  // false leaves the record out. The record arrives zeroed.
  virtual int32_t GetItemCount(int32_t tab) = 0;
  virtual bool GetItem(int32_t tab, int32_t index, ShareMsgRecord& out) = 0;
  // Whether the frame shows the user's own page; a tab pressed there is
  // handed to StoreUserTab.
  virtual bool OwnerIsUser() = 0;
  virtual void StoreUserTab(int32_t) {}
  // The pictures, null when there are none: 46 x 20 tab cells (0 current,
  // 1 hot, 2 normal), the 3 x 20 strip caps (0 left pressed, 1 left hot,
  // 2 right pressed, 3 right hot), the 1 x 20 strip middles (0 pressed,
  // 1 hot), the 12 x 12 message icon (drawn keyed by its transparent
  // colour).
  virtual const plat::ImageList* TabPictures() = 0;
  virtual const plat::ImageList* StripCaps() = 0;
  virtual const plat::ImageList* StripMiddles() = 0;
  virtual const plat::Bitmap* MessageIcon() = 0;
};

class TMiniPageFrame : public ui::Frame {
 public:
  explicit TMiniPageFrame(ui::Control* parent, TMiniPageLoader* loader = nullptr);
  ~TMiniPageFrame() override;

  ui::PaintBox* PaintBoxTabBar;  // top, 276 x 20
  ui::PaintBox* PaintBoxPage;    // the rest, 276 x 140

  int32_t CurPage = 0;
  int32_t HotTab = -1, PrevTab = -1;
  int32_t HotItem = -1, PrevItem = -1, PressedItem = -1;
  int32_t LayoutNumber = 0;
  int32_t TabCount = 0;  // 0 until a load: no tab reacts
  int32_t PageMode[kMiniPageTabs] = {};
  int32_t SkinNumber = kMiniPageDefaultSkin;
  int32_t LayoutFamily = 0, LayoutVariant = 0;
  int32_t ItemCount[kMiniPageTabs] = {};
  // The frame's own copies, tab by slot. A slot handed out for writing is
  // cleared whole by the next load.
  ShareMsgRecord& Item(int tab, int slot) {
    m_written |= SlotBit(tab, slot);
    return Slot(tab, slot);
  }
  const ShareMsgRecord& Item(int tab, int slot) const { return m_items[size_t(tab * kMiniPageSlots + slot)]; }
  // The labels in use (layout 1001's until a load finds another).
  const TMiniPageLayout& Layout() const { return *m_layout; }

  TMiniPageLoader* Loader() const { return m_loader; }
  void SetLoader(TMiniPageLoader* loader);

  // The whole load from the loader, with the page to show (0 when outside
  // 0-5); and its item part alone, for the configuration loaded before. A
  // load does not repaint.
  void LoadMiniPage(int32_t page);
  void ReloadItems();

  // The events, in the paint box's coordinates.
  void PaintBoxTabBarPaint();
  void PaintBoxPagePaint();
  void PaintBoxTabBarMouseMove(int x, int y);
  void PaintBoxTabBarMouseLeave();
  void PaintBoxTabBarMouseDown(ui::MouseButton button, int x, int y);
  void PaintBoxPageMouseMove(int x, int y);
  void PaintBoxPageMouseLeave();
  void PaintBoxPageMouseDown(ui::MouseButton button, int x, int y);

  // The pictures the paint events copy: the tab bar, and the page in a
  // bitmap of the page's size, of which only what meets `dirty` (page
  // coordinates) is drawn on a skin page.
  void PaintTabBar(plat::Bitmap& bar);
  void PaintPage(plat::Bitmap& page, const plat::Rect& dirty);
  // The item under a point of the page, -1 for none.
  int HitTest(int x, int y) const;
  // The line of a valid item of the current page in frame coordinates;
  // else the page paint box's bounds.
  plat::Rect ItemRect(int item) const;
  // The paths of the pictures (program folder, folder, number in decimal).
  static std::string SkinPath(int32_t number);
  static std::string GraffitiPath(int32_t number, const char* extension);

 private:
  void PaintBackground(plat::Bitmap& page, int mode, const ShareMsgRecord& first, const plat::Rect& dirty);
  void PaintSkin(plat::Bitmap& page, const plat::Rect& dirty);
  void PaintItemLine(plat::Bitmap& page, plat::Canvas& canvas, int a, int mode);
  void BlendStrip(plat::Bitmap& page, int state, const plat::Rect& band, float factor);
  void PaintNote(plat::Canvas& canvas, ShareMsgRecord& item, int width);
  void PaintGraffitiText(plat::Canvas& canvas, const ShareMsgRecord& item);
  bool ValidItem(int item) const;
  bool QuietPage() const;  // note or graffiti: mouse moves repaint nothing
  void RepaintTabCell(int tab);
  void RepaintItem(int item);
  static uint64_t SlotBit(int tab, int slot) { return uint64_t(1) << (tab * kMiniPageSlots + slot); }
  ShareMsgRecord& Slot(int tab, int slot) { return m_items[size_t(tab * kMiniPageSlots + slot)]; }
  void ClearSlot(int tab, int slot);
  void FillTab(int tab, uint64_t& filled);

  TMiniPageLoader* m_loader;
  const TMiniPageLayout* m_layout;
  std::unique_ptr<ShareMsgRecord[]> m_items;
  // Slots that may differ from an empty slot's zeros and stamps: filled by
  // the last load or handed out for writing. The others hold the stamps of
  // the layout and tab modes they were last stamped with.
  uint64_t m_written = 0;
  int32_t m_stampedLayout = 0;
  int32_t m_stampedModes[kMiniPageTabs] = {};
  // The skin as the skin library painted it, while its file and the page
  // size stay the same.
  struct SkinKept {
    std::string path;
    uint64_t changes = 0;
    plat::BitmapHandle handle = 0;
    std::shared_ptr<plat::Bitmap> pixels;
    void Release();
  } m_skin;
  uint64_t m_skinGeneration = 0;
  // The last page's background and the area it was painted in.
  uint64_t m_backdrop = 0;
  plat::Rect m_painted;
  // Hot and pressed lines as blended over a background, by state, line and
  // table or not.
  struct BandKept {
    uint64_t backdrop = 0;
    plat::Bitmap pixels{0, 0};
  } m_bands[2][kMiniPageSlots][2];
};
