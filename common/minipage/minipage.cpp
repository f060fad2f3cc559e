/*
 * Loads, paints and tracks the mouse over a card made of a tab bar and a page of item slots.
 * LoadMiniPage asks the loader for the configuration, settles layout, modes and skin, and
 * ReloadItems then sorts the loader's items into slots. Mouse handlers change the current, hot and
 * pressed indexes and invalidate the cells or lines concerned; the paint handlers draw from those
 * indexes. Painting must start with the background, because it records in m_backdrop and m_painted
 * what the kept hover strips may be reused on.
 */
#include "common/minipage/minipage.h"

#include <algorithm>
#include <cstring>

#include "common/chatmarkup.h"
#include "platform/files.h"
#include "platform/paint/canvas.h"
#include "platform/stringlist.h"
#include "platform/ui/form.h"
#include "players/shared/vekortexttools.h"
#include "skinkit/skinkit.h"

// Layout number, count of tabs in use, then the labels, empty past that count. The fallback layout
// must stay in the table, as its lookup is used without a null check, and the family in
// LoadMiniPage is worked out from the ranges starting at 1001, 2001 and 3001.
const TMiniPageLayout kMiniPageLayouts[18] = {
    {1001, 4, {"我说", "最新", "联系", "我秀", "", ""}},
    {1002, 6, {"最新", "爱情", "武侠", "侦探", "恐怖", "历史"}},
    {1003, 4, {"最新", "系统", "工具", "资料", "", ""}},
    {1004, 6, {"资源1", "资源2", "资源3", "资源4", "资源5", "资源6"}},
    {1005, 6, {"消息", "推荐", "股评", "公告", "持有", "提示"}},
    {1006, 6, {"我说", "商业", "小说", "资源", "软件", "炒股"}},
    {2001, 6, {"最新", "产品", "案例", "联系", "公司", "客服"}},
    {2002, 6, {"最新", "产品", "联系", "网店", "客服", "其他"}},
    {3001, 6, {"新品", "推荐", "店铺", "联系", "保修", "其他"}},
    {3002, 6, {"新品", "推荐", "评测", "产品", "公司", "联系"}},
    {3003, 6, {"最新", "产品", "评测", "客服", "公司", "联系"}},
    {3004, 6, {"最新", "产品", "评测", "客服", "公司", "联系"}},
    {3005, 6, {"最新", "产品", "评测", "客服", "公司", "联系"}},
    {3006, 6, {"最新", "产品", "售后", "公司", "联系", "其他"}},
    {3007, 6, {"最新", "产品", "建站", "案例", "公司", "联系"}},
    {3008, 6, {"产品", "建站", "IT外包", "集成", "公司", "联系"}},
    {3009, 6, {"新品", "推荐", "评测", "产品", "公司", "联系"}},
    {3010, 5, {"最新", "回收", "公司", "联系", "备注", ""}},
};

// Null for a number outside the table. The result points into the constant table, so it may be
// kept.
const TMiniPageLayout* FindMiniPageLayout(int32_t number) {
  for (const TMiniPageLayout& l : kMiniPageLayouts)
    if (l.number == number) return &l;
  return nullptr;
}

namespace {

constexpr int kTabWidth = 46;
constexpr int kBarHeight = 20;
constexpr int kLine = 20;
constexpr uint32_t kFrameColour = 0xFDFAF6;
constexpr uint32_t kPlainPage = 0xFAFAFA;
constexpr uint32_t kSlotBackground = 0xFEF8EF;
constexpr uint32_t kGrid = 0x808080;
// The word of a tab without items: a grey that reads on the plain page
// (about 6:1 against 0xFAFAFA).
constexpr const char* kEmptyPage = "暂无内容";
constexpr uint32_t kEmptyWord = 0x606060;
// In pixels. The rightmost template starts at x 141, so its lines end by 251 on a frame 276 wide.
constexpr int kGraffitiWrap = 110;
// A note's size bounds what the text engine is asked for; sizes from a
// peer's record may be anything.
constexpr int kLargestNotePoints = 96;
// What a page's background is: unknown (graffiti), plain, else a kept skin.
constexpr uint64_t kNoBackdrop = 0, kPlainBackdrop = 1;

// Where a graffiti's text goes, chosen by the item's cloud number: the starting points of up to
// three lines.
struct TemplateLines {
  int32_t number;
  plat::Point at[3];
};
constexpr TemplateLines kTemplates[] = {
    {5001, {{138, 33}, {138, 51}, {138, 69}}},
    {5002, {{141, 33}, {141, 51}, {141, 69}}},
    {5003, {{133, 27}, {133, 42}, {133, 57}}},
    {5004, {{124, 33}, {124, 50}, {124, 68}}},
};

// A record's text field, read within its width.
std::string Text(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// The face of a record's font index; one outside the table becomes 8.
int32_t& CheckedFontIndex(ShareMsgRecord& r) {
  // The corrected index is written back, so the record itself holds a usable one from then on.
  r.Body.Text.nFontIndex = zv::ChatFontFaceIndex(r.Body.Text.nFontIndex);
  return r.Body.Text.nFontIndex;
}

bool LineTopOnTable(int mode) { return mode == kMiniPageTable; }
// Table lines sit 3 pixels higher to fit under the grid lines at 20 * n + 9: slot 2 starts at 50
// in a table, just below the line at 49, and at 53 elsewhere.
int LineTop(int slot, int mode) { return kLine * slot + (LineTopOnTable(mode) ? 10 : 13); }

// A bitmap of the table for the skin library to paint on, copied out.
template <typename Paint>
bool PaintThroughHandle(plat::Bitmap& target, Paint&& paint) {
  // The skin library paints on handles, not on Bitmap objects. The target is copied in first so
  // that what was painted before shows under the new layer; without a handle the target stays as
  // it was and false is returned.
  plat::BitmapHandle h = plat::CreateBitmap(target.Width(), target.Height());
  if (!h) return false;
  std::shared_ptr<plat::Bitmap> b = plat::FindBitmap(h);
  plat::CopyRect(*b, 0, 0, target, 0, 0, target.Width(), target.Height());
  paint(h);
  plat::CopyRect(target, 0, 0, *b, 0, 0, target.Width(), target.Height());
  plat::DestroyBitmap(h);
  return true;
}

// The skin library's icon of an address, with its transparency.
plat::Bitmap UrlIcon(const std::string& url) {
  plat::Bitmap out(0, 0);
  plat::BitmapHandle h = plat::CreateBitmap(16, 16);
  if (!h) return out;
  ISkinEngine_GetUrlBitmap16x16(h, url.c_str());
  // Copied out before the handle is destroyed. Without a handle the result is an empty 0 x 0
  // bitmap.
  if (auto b = plat::FindBitmap(h)) out = *b;
  plat::DestroyBitmap(h);
  return out;
}

// A cell's first column drawn at every x of [from, to), as drawing the
// cell there one by one would: its key colour, when masked, left out.
void TileColumns(plat::Bitmap& strip, const plat::Bitmap& cell, int from, int to) {
  // One colour per row is enough because only the cell's first column counts; a row in the key
  // colour is skipped, leaving the strip's own pixels.
  const uint32_t key = cell.TransparentColor();
  for (int y = 0; y < strip.Height() && y < cell.Height(); ++y) {
    const uint32_t c = cell.Pixel(0, y);
    if (cell.Transparent() && c == key) continue;
    uint32_t* row = strip.Row(y);
    std::fill(row + std::max(from, 0), row + std::min(to, strip.Width()), plat::WordOf(c));
  }
}

// Turns the control's coordinates into the form's, as the form keeps the area to repaint. A
// control without a form has nothing to invalidate.
void InvalidateIn(ui::Control& c, const plat::Rect& inControl) {
  ui::Form* f = c.OwnerForm();
  if (!f) return;
  plat::Point o = c.ClientToForm({0, 0});
  f->InvalidateFormRect(inControl.Offset(o.x, o.y));
}

}  // namespace

// The record array is not cleared when allocated. All bits of m_written are therefore set, which
// makes the first ReloadItems treat unfilled slots as dirty and clear them whole.
TMiniPageFrame::TMiniPageFrame(ui::Control* parent, TMiniPageLoader* loader)
    : ui::Frame(parent),
      m_loader(loader),
      m_layout(FindMiniPageLayout(kMiniPageFallbackLayout)),
      m_items(new ShareMsgRecord[kMiniPageTabs * kMiniPageSlots]),
      m_written(~uint64_t(0)) {
  SetBounds(0, 0, 276, 160);
  SetColor(kFrameColour);
  plat::Font font;
  font.face = "Tahoma";
  font.SetSize(8);
  SetFont(font);
  PaintBoxTabBar = new ui::PaintBox(this);
  PaintBoxTabBar->SetBounds(0, 0, 276, kBarHeight);
  PaintBoxTabBar->SetAlign(ui::Align::Top);
  PaintBoxPage = new ui::PaintBox(this);
  // Takes what the bar leaves: 160 - 20 = 140 rows at the starting size.
  PaintBoxPage->SetAlign(ui::Align::Client);
  ReloadItems();  // no loader yet: every slot empty

  PaintBoxTabBar->OnPaint = [this](ui::Control&) { PaintBoxTabBarPaint(); };
  PaintBoxTabBar->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) { PaintBoxTabBarMouseMove(x, y); };
  PaintBoxTabBar->OnMouseLeave = [this](ui::Control&) { PaintBoxTabBarMouseLeave(); };
  PaintBoxTabBar->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintBoxTabBarMouseDown(b, x, y);
  };
  PaintBoxPage->OnPaint = [this](ui::Control&) { PaintBoxPagePaint(); };
  PaintBoxPage->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) { PaintBoxPageMouseMove(x, y); };
  PaintBoxPage->OnMouseLeave = [this](ui::Control&) { PaintBoxPageMouseLeave(); };
  PaintBoxPage->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    PaintBoxPageMouseDown(b, x, y);
  };
}

TMiniPageFrame::~TMiniPageFrame() { m_skin.Release(); }

// Clears the handle after destroying it, so a second call does nothing. The path is left alone;
// PaintSkin empties it before it rebuilds.
void TMiniPageFrame::SkinKept::Release() {
  pixels.reset();
  if (handle) plat::DestroyBitmap(handle);
  handle = 0;
}

// --- loading

void TMiniPageFrame::LoadMiniPage(int32_t page) {
  CurPage = page >= 0 && page < kMiniPageTabs ? page : 0;
  // These index the tabs and items of the page shown before, so they must not outlive it.
  HotTab = PrevTab = PrevItem = HotItem = PressedItem = -1;
  MiniSpaceCfgRecord cfg;
  std::memset(&cfg, 0, sizeof cfg);
  const bool have = m_loader && m_loader->GetMiniSpaceCfg(cfg);
  // A loader that refuses may have written part of the record. Zeroed, it leads to the default
  // skin below.
  if (!have) std::memset(&cfg, 0, sizeof cfg);
  const TMiniPageLayout* layout = have ? FindMiniPageLayout(cfg.apptype) : nullptr;
  int32_t modes[kMiniPageTabs];
  if (layout) {
    std::copy(std::begin(cfg.pgmode), std::end(cfg.pgmode), modes);
  } else {
    // Used both when there is no configuration and when its layout number is unknown. The
    // configured modes are dropped with it, and the loader is told which ones took their place.
    layout = FindMiniPageLayout(kMiniPageFallbackLayout);
    const int32_t fallback[kMiniPageTabs] = {0, 0, 0, kMiniPageGraffiti, 0, 0};
    std::copy(std::begin(fallback), std::end(fallback), modes);
    if (m_loader) m_loader->FallbackModes(fallback);
  }
  m_layout = layout;
  LayoutNumber = layout->number;
  TabCount = layout->tabs;
  // Splits the number into family and variant: 3010 gives base 3001, family 2, variant 9; 1006
  // gives base 1001, family 0, variant 5.
  const int32_t base = LayoutNumber >= 3001 ? 3001 : LayoutNumber >= 2001 ? 2001 : 1001;
  LayoutFamily = base == 3001 ? 2 : base == 2001 ? 1 : 0;
  LayoutVariant = LayoutNumber - base;
  // Tabs the layout does not use get mode 0 whatever the record says: with 3010 that is the sixth.
  for (int k = 0; k < kMiniPageTabs; ++k) PageMode[k] = k < TabCount ? modes[k] : 0;
  // Depends on the record, not on the layout: a configuration with an unknown layout number still
  // keeps its skin.
  SkinNumber = cfg.minipagebidx > 0 ? cfg.minipagebidx : kMiniPageDefaultSkin;
  ReloadItems();
}

// Only slots that may have changed are cleared whole; an empty slot that
// stayed empty gets its stamps again only when its layout or mode changed.
void TMiniPageFrame::ReloadItems() {
  std::fill(std::begin(ItemCount), std::end(ItemCount), 0);
  // One bit per tab and slot. Here it gathers the slots filled by this load; m_written marks those
  // that may hold anything but the empty stamps.
  uint64_t filled = 0;
  if (m_loader)
    for (int r = 0; r < TabCount && r < kMiniPageTabs; ++r) FillTab(r, filled);
  for (int r = 0; r < kMiniPageTabs; ++r) {
    const bool restamp = m_stampedLayout != LayoutNumber || m_stampedModes[r] != PageMode[r];
    for (int i = 0; i < kMiniPageSlots; ++i) {
      const uint64_t bit = SlotBit(r, i);
      if (filled & bit) continue;
      // Held something, or was used as a reading place by FillTab, and has no item now: wiped
      // whole so that no old text remains.
      if (m_written & bit) {
        ClearSlot(r, i);
      } else if (restamp) {
        ShareMsgBodyText& t = Slot(r, i).Body.Text;
        t.nPageMode = PageMode[r];
        t.nAppType = LayoutNumber;
      }
    }
    m_stampedModes[r] = PageMode[r];
  }
  m_stampedLayout = LayoutNumber;
  // What was dirty but unfilled has just been cleared, so the filled slots are the ones the next
  // load must wipe.
  m_written = filled;
}

void TMiniPageFrame::ClearSlot(int r, int i) {
  ShareMsgRecord& s = Slot(r, i);
  std::memset(&s, 0, sizeof s);
  ShareMsgBodyText& t = s.Body.Text;
  // Negative, so it cannot be taken for a slot number. The first slot gets -1, the value the note
  // and graffiti painters test for an empty page.
  t.nItemNo = -(i + 1);
  t.nPageNo = r;
  t.nPageMode = PageMode[r];
  t.nAppType = LayoutNumber;
  t.clBkgd = static_cast<int32_t>(kSlotBackground);
}

// One pass over the tab's source in order: the first item whose layout,
// mode and slot fit takes the slot, as a search per slot would find it.
// Each item is read straight into the lowest slot still free, the usual
// place of the next one, and moved only when it names another slot.
void TMiniPageFrame::FillTab(int r, uint64_t& filled) {
  const int mode = PageMode[r];
  // Notes and graffiti show a single item, so anything but slot 0 is refused there.
  const int slots = mode == kMiniPageNote || mode == kMiniPageGraffiti ? 1 : kMiniPageSlots;
  const int32_t n = m_loader->GetItemCount(r);
  int free = 0;
  for (int32_t idx = 0; idx < n && free < slots; ++idx) {
    ShareMsgRecord& into = Slot(r, free);
    const uint64_t bit = SlotBit(r, free);
    if (m_written & bit) {
      std::memset(&into, 0, sizeof into);
    } else {
      // The rest of an empty slot is zeros already.
      ShareMsgBodyText& t = into.Body.Text;
      t.nItemNo = t.nPageNo = t.nPageMode = t.nAppType = t.clBkgd = 0;
    }
    m_written |= bit;  // whatever the loader left there
    // The free slot stays the same and its bit is now set, so the next item finds it wiped whole
    // again.
    if (!m_loader->GetItem(r, idx, into)) continue;
    const ShareMsgBodyText& t = into.Body.Text;
    const int32_t slot = t.nItemNo;
    // Negative numbers and slots past the range are dropped, and a slot already filled keeps its
    // first item.
    if (t.nAppType != LayoutNumber || t.nPageMode != mode || slot < 0 || slot >= slots || (filled & SlotBit(r, slot)))
      continue;
    ShareMsgRecord* at = &into;
    // With items for slots 2 and 0 in that order, the first is read into slot 0 and copied to slot
    // 2. Slot 0 is still free, so the second is read over the leftover there and stays.
    if (slot != free) {
      at = &Slot(r, slot);
      std::memcpy(at, &into, sizeof into);
    }
    at->ui32Reserved[1] = at->ui32Reserved[2] = 0;  // hover and pressed marks are the frame's
    at->ui32Reserved[3] = static_cast<uint32_t>(LineTop(slot, mode));
    at->Body.Text.clBkgd = static_cast<int32_t>(kSlotBackground);
    filled |= SlotBit(r, slot);
    ++ItemCount[r];
    while (free < slots && (filled & SlotBit(r, free))) ++free;
  }
}

// --- paths

std::string TMiniPageFrame::SkinPath(int32_t number) {
  return plat::ProgramFolder() + "..\\GlobalSkin\\" + std::to_string(number) + ".jpg";
}

std::string TMiniPageFrame::GraffitiPath(int32_t number, const char* extension) {
  return plat::ProgramFolder() + "..\\GlobalGraffiti\\" + std::to_string(number) + extension;
}

// --- geometry

bool TMiniPageFrame::ValidItem(int item) const {
  // CurPage is tested first because it indexes ItemCount at the end.
  return CurPage >= 0 && CurPage < kMiniPageTabs && item >= 0 && item < kMiniPageSlots && item < ItemCount[CurPage];
}

// Pages with a single item and no hover strips. CurPage is used as an index unchecked here, so
// callers must have tested it.
bool TMiniPageFrame::QuietPage() const {
  const int m = PageMode[CurPage];
  return m == kMiniPageNote || m == kMiniPageGraffiti;
}

// The lines follow one another without gaps: y 13 to 32 is item 0, 33 to 52 item 1. The 6 pixels
// at either side hit nothing, nor do lines at or past the tab's item count.
int TMiniPageFrame::HitTest(int x, int y) const {
  if (CurPage < 0 || CurPage >= kMiniPageTabs) return -1;
  if (x <= 6 || x >= PaintBoxPage->Width() - 6) return -1;
  for (int i = 0; i < ItemCount[CurPage] && i < kMiniPageSlots; ++i)
    if (y >= kLine * i + 13 && y < kLine * i + 33) return i;
  return -1;
}

plat::Rect TMiniPageFrame::ItemRect(int item) const {
  // An invalid item stands for the whole page, so callers that want no repaint for -1 must test
  // before calling.
  if (!ValidItem(item)) return PaintBoxPage->BoundsRect();
  // From the slot, also for an empty slot below the count, which has no
  // line top of its own.
  const int top = LineTop(item, PageMode[CurPage]);
  // In the frame's coordinates, hence the bar's height: table slot 2 has its top at 50 on the page
  // and gives rows 70 to 90.
  return {0, top + kBarHeight, PaintBoxPage->Width(), top + kBarHeight + kLine};
}

void TMiniPageFrame::RepaintTabCell(int tab) {
  // Takes -1 quietly, so a caller may pass on an earlier hot tab without testing it.
  if (tab < 0 || tab >= kMiniPageTabs) return;
  InvalidateIn(*PaintBoxTabBar, {kTabWidth * tab, 0, kTabWidth * tab + kTabWidth, PaintBoxTabBar->Height()});
}

void TMiniPageFrame::RepaintItem(int item) {
  InvalidateIn(*this, ItemRect(item));
}

// --- the tab bar

void TMiniPageFrame::PaintTabBar(plat::Bitmap& bar) {
  bar.SetSize(std::max(1, PaintBoxTabBar->Width()), kBarHeight, plat::PixelFormat::Bgrx);
  bar.Fill(kFrameColour);
  plat::Canvas c(bar);
  c.font = Font();
  c.font.SetSize(8);
  c.font.color = 0;
  c.brush.style = plat::BrushStyle::Clear;
  const plat::ImageList* tabs = m_loader ? m_loader->TabPictures() : nullptr;
  for (int k = 0; k < kMiniPageTabs; ++k) {
    // The current tab outranks the hot one. Cells past the layout's tabs are drawn as well, with
    // an empty label.
    const int state = k == CurPage ? 0 : k == HotTab ? 1 : 2;
    if (tabs) tabs->Draw(c, kTabWidth * k, 0, state);
    c.TextOut(kTabWidth * k + 10, 3, Text(m_layout->labels[k], sizeof m_layout->labels[k]));
  }
}

void TMiniPageFrame::PaintBoxTabBarPaint() {
  plat::Bitmap bar(1, 1);
  PaintTabBar(bar);
  PaintBoxTabBar->Canvas().Draw(0, 0, bar);
}

void TMiniPageFrame::PaintBoxTabBarMouseMove(int x, int y) {
  (void)y;
  // Integer division rounds toward zero, so without this an x of -5 would count as tab 0.
  if (x < 0) return;
  // The last cell takes what lies to its right: x 276 gives 6, cut to 5.
  const int k = std::min(x / kTabWidth, kMiniPageTabs - 1);
  if (k >= TabCount) return;
  PrevTab = -1;
  if (k != HotTab) {
    PrevTab = HotTab;
    HotTab = k;
    RepaintTabCell(HotTab);
  }
  if (PrevTab >= 0) {
    // The current tab looks the same hot or not, so leaving it needs no repaint.
    if (PrevTab == CurPage)
      PrevTab = -1;
    else
      RepaintTabCell(PrevTab);
  }
}

void TMiniPageFrame::PaintBoxTabBarMouseLeave() {
  const int had = HotTab;
  HotTab = -1;
  RepaintTabCell(had);
}

void TMiniPageFrame::PaintBoxTabBarMouseDown(ui::MouseButton, int x, int) {
  if (x < 0) return;
  const int k = std::min(x / kTabWidth, kMiniPageTabs - 1);
  if (k >= TabCount || k == CurPage) return;
  PrevTab = CurPage;
  CurPage = k;
  // The item indexes belong to the page being left; on the new page they would mark unrelated
  // lines.
  HotTab = PrevItem = HotItem = PressedItem = -1;
  // A contact's card does not remember the tab; only the user's own choice is stored.
  if (m_loader && m_loader->OwnerIsUser()) m_loader->StoreUserTab(k);
  RepaintTabCell(CurPage);
  PaintBoxPage->Invalidate();
  RepaintTabCell(PrevTab);
}

// --- the page

void TMiniPageFrame::PaintSkin(plat::Bitmap& page, const plat::Rect& dirty) {
  const plat::Rect area = plat::Intersect(dirty, {0, 0, page.Width(), page.Height()});
  // PaintItemLine compares its line with this area to tell whether the background under it is
  // complete.
  m_painted = area;
  // Stands when the function returns early, for a missing skin file or a bitmap that could not be
  // made.
  m_backdrop = kPlainBackdrop;
  for (int y = area.top; y < area.bottom; ++y)
    std::fill(page.Row(y) + area.left, page.Row(y) + area.right, plat::WordOf(kPlainPage));
  const std::string path = SkinPath(SkinNumber);
  if (!plat::FileExists(path)) return;
  // Skins do not change while the program runs, except by a write of this
  // process, which the change count sees.
  const uint64_t changes = plat::FileChangeCount();
  SkinKept& k = m_skin;
  // The kept skin holds for one path, one change count and one page size; a difference in any of
  // them paints it afresh.
  if (k.path != path || k.changes != changes || !k.pixels || k.pixels->Width() != page.Width() ||
      k.pixels->Height() != page.Height()) {
    // Emptied before the work, so a rebuild that stops halfway is not taken for a match at the
    // next paint.
    k.path.clear();
    // One bitmap of the table for the skin library to paint on, kept.
    if (!k.pixels || k.pixels->Width() != page.Width() || k.pixels->Height() != page.Height()) {
      k.Release();
      k.handle = plat::CreateBitmap(page.Width(), page.Height());
      k.pixels = plat::FindBitmap(k.handle);
      if (!k.pixels) return;
    }
    // The plain colour stays wherever the JPEG paints nothing.
    k.pixels->Fill(kPlainPage);
    ISkinEngine_PaintOutJPEG(k.handle, path.c_str(), 0);
    k.path = path;
    k.changes = changes;
    ++m_skinGeneration;
  }
  // Doubled so that it cannot meet the two fixed values: generation 1 gives 2. A repainted skin
  // gets a new number, which outdates the strips blended over the old one.
  m_backdrop = 2 * m_skinGeneration;
  plat::CopyRect(page, area.left, area.top, *k.pixels, area.left, area.top, area.Width(), area.Height());
}

// The kept strips were blended from the former loader's pictures, so they are marked unusable.
// Items are not fetched here; that takes a LoadMiniPage.
void TMiniPageFrame::SetLoader(TMiniPageLoader* loader) {
  m_loader = loader;
  for (auto& state : m_bands)
    for (auto& line : state)
      for (BandKept& b : line) b.backdrop = kNoBackdrop;
}

void TMiniPageFrame::PaintBackground(plat::Bitmap& page, int mode, const ShareMsgRecord& first,
                                     const plat::Rect& dirty) {
  if (mode != kMiniPageGraffiti) {
    PaintSkin(page, dirty);
    return;
  }
  // A graffiti differs from item to item, so nothing blended over it may be kept.
  m_backdrop = kNoBackdrop;
  page.Fill(kPlainPage);
  const ShareMsgBodyText& t = first.Body.Text;
  // Slot 0 is empty, which leaves the plain page.
  if (t.nItemNo == -1) return;
  PaintThroughHandle(page, [&](plat::BitmapHandle h) {
    // Three layers from the bottom up: a colour or a picture, the foreground, the cloud. A
    // negative index means a colour for the first and no layer for the others; a colour outside 0
    // to 0xFFFFFF, or a missing file, leaves what lies below.
    if (t.nBkgdIndex < 0) {
      if (t.clBkgd >= 0 && t.clBkgd <= 0xFFFFFF) plat::FindBitmap(h)->Fill(static_cast<uint32_t>(t.clBkgd));
    } else {
      const std::string jpeg = GraffitiPath(t.nBkgdIndex, ".jpg");
      if (plat::FileExists(jpeg)) ISkinEngine_PaintOutJPEG(h, jpeg.c_str(), 0);
    }
    if (t.nFrgdIndex >= 0) {
      const std::string bmp = GraffitiPath(t.nFrgdIndex, ".bmp");
      if (plat::FileExists(bmp)) ISkinEngine_PaintOutBMP(h, bmp.c_str(), 0xC0C0C0);
    }
    if (t.nCloudIndex >= 0) {
      const std::string bmp = GraffitiPath(t.nCloudIndex, ".bmp");
      if (plat::FileExists(bmp)) ISkinEngine_PaintOutBMP(h, bmp.c_str(), 0xFFFFFF);
    }
  });
}

void TMiniPageFrame::PaintGraffitiText(plat::Canvas& canvas, const ShareMsgRecord& item) {
  const ShareMsgBodyText& t = item.Body.Text;
  const TemplateLines* lines = nullptr;
  for (const TemplateLines& l : kTemplates)
    if (l.number == t.nCloudIndex) lines = &l;
  // Only the clouds in the template table carry text; with another cloud number the title is not
  // drawn.
  if (!lines) return;
  plat::Font face;
  face.face = "Tahoma";
  face.SetSize(8);
  canvas.font = face;
  canvas.brush.style = plat::BrushStyle::Clear;
  plat::TextList wrapped;
  VekorTextWrapLines(canvas, kGraffitiWrap, Text(t.szTitle, sizeof t.szTitle), wrapped);
  for (int l = 0; l < 3 && l < wrapped.Count(); ++l) canvas.TextOut(lines->at[l].x, lines->at[l].y, wrapped.Strings(l));
}

void TMiniPageFrame::PaintNote(plat::Canvas& canvas, ShareMsgRecord& item, int width) {
  ShareMsgBodyText& t = item.Body.Text;
  if (t.nItemNo == -1) return;
  canvas.brush.style = plat::BrushStyle::Clear;
  canvas.font.color = static_cast<uint32_t>(t.clFont) & 0xFFFFFF;
  // The clamped size also sets the line pitch: a size of 0 counts as 1, one of 500 as 96.
  const int points = std::clamp(t.nFontSize, 1, kLargestNotePoints);
  canvas.font.SetSize(points);
  canvas.font.face = zv::ChatFontFace(t.nFontIndex);
  VekorTextSetFontStyle(canvas, t.bBold != 0, t.bItalic != 0, t.bUnderline != 0);
  plat::TextList lines;
  VekorTextWrapLines(canvas, width - 12, Text(t.szTitle, sizeof t.szTitle), lines);
  // At size 9 the pitch is 20, so the lines start at 16, 36 and so on to 116. Text past six lines
  // is dropped.
  const int lineHeight = 2 * points + 2;
  for (int l = 0; l < 6 && l < lines.Count(); ++l) canvas.TextOut(6, 16 + l * lineHeight, lines.Strings(l));
}

// Builds the strip apart and blends it over the band as one piece, so the background shows through
// evenly. State 0 is pressed, 1 hot.
void TMiniPageFrame::BlendStrip(plat::Bitmap& page, int state, const plat::Rect& band, float factor) {
  const int w = band.Width();
  plat::Bitmap strip(w, kLine);
  strip.Fill(0xFFFFFF);
  {
    plat::Canvas sc(strip);
    const plat::ImageList* caps = m_loader ? m_loader->StripCaps() : nullptr;
    const plat::ImageList* middles = m_loader ? m_loader->StripMiddles() : nullptr;
    if (caps) caps->Draw(sc, 0, 0, state);
    plat::Bitmap middle(1, 1);
    if (middles && middles->GetBitmap(state, middle)) TileColumns(strip, middle, 3, w - 3);
    // Drawn after the middle, which on a width of 276 fills x 3 to 272, where this cap begins. The
    // right caps follow the two left ones in the list, hence + 2.
    if (caps) caps->Draw(sc, w - 4, 0, state + 2);
  }
  VekorBitmapBlendRect(strip, page, band, factor);
}

void TMiniPageFrame::PaintItemLine(plat::Bitmap& page, plat::Canvas& canvas, int a, int mode) {
  const int w = page.Width();
  const bool pressed = a == PressedItem, hot = a == HotItem;
  if ((pressed || hot) && (mode == kMiniPageMessages || mode == kMiniPageAddresses || mode == kMiniPageTable)) {
    const int s = pressed ? 0 : 1;
    const int top = LineTop(a, mode);
    const plat::Rect band{0, top, w, top + kLine};
    // The blend of a line over the same background gives the same band.
    BandKept& kept = m_bands[s][a][mode == kMiniPageTable ? 1 : 0];
    // With a small dirty area part of the band may lie outside the painted background; a strip
    // blended there would keep wrong pixels, so it is kept only when the band is wholly inside.
    const bool keep = m_backdrop != kNoBackdrop && plat::Intersect(band, m_painted) == band;
    if (keep && kept.backdrop == m_backdrop && kept.pixels.Width() == w) {
      plat::CopyRect(page, 0, top, kept.pixels, 0, 0, w, kLine);
    } else {
      BlendStrip(page, s, band, pressed ? 0.65f : 0.5f);
      // Marked unusable first, so it stays so when this blend is not kept.
      kept.backdrop = kNoBackdrop;
      if (keep) {
        kept.pixels = plat::Bitmap(w, kLine);
        plat::CopyRect(kept.pixels, 0, 0, page, 0, top, w, kLine);
        kept.backdrop = m_backdrop;
      }
    }
  }
  if (a >= ItemCount[CurPage]) return;
  ShareMsgRecord& item = Item(CurPage, a);
  ShareMsgBodyText& t = item.Body.Text;
  if (mode != kMiniPageMessages && mode != kMiniPageAddresses && mode != kMiniPageTable) return;
  canvas.brush.style = plat::BrushStyle::Clear;
  canvas.font = Font();
  canvas.font.SetSize(9);
  canvas.font.face = zv::ChatFontFace(CheckedFontIndex(item));
  VekorTextSetFontStyle(canvas, t.bBold != 0, t.bItalic != 0, t.bUnderline != 0);
  // Read within the field's width, since the text may fill it without a terminating zero.
  const std::string first = Text(t.szTitle, sizeof t.szTitle);
  const int y = kLine * a;
  if (mode == kMiniPageMessages) {
    canvas.font.color = static_cast<uint32_t>(t.clFont) & 0xFFFFFF;
    // 22 pixels for the icon column and 6 of right margin make the 28: 248 of a width of 276.
    canvas.TextOut(22, y + 16, VekorTextCutWithDots(canvas, first, w - 28));
    if (const plat::Bitmap* icon = m_loader ? m_loader->MessageIcon() : nullptr)
      canvas.DrawKeyed(6, y + 16, *icon, icon->TransparentColor());
  } else if (mode == kMiniPageAddresses) {
    canvas.font.color = 0;
    canvas.TextOut(22, y + 16, VekorTextCutWithDots(canvas, first, w - 28));
    canvas.Draw(3, y + 13, UrlIcon(Text(t.szUrl, sizeof t.szUrl)));
  } else {
    canvas.font.color = 0;
    // The three texts start 10 pixels right of the grid lines at 6, 76 and 216.
    canvas.TextOut(16, y + 13, VekorTextCutWithDots(canvas, first, 70));
    canvas.TextOut(86, y + 13, VekorTextCutWithDots(canvas, Text(t.szTitle2, sizeof t.szTitle2), 140));
    canvas.TextOut(226, y + 13, VekorTextCutWithDots(canvas, Text(t.szTitle3, sizeof t.szTitle3), 55));
  }
}

void TMiniPageFrame::PaintPage(plat::Bitmap& page, const plat::Rect& dirty) {
  if (CurPage < 0 || CurPage >= kMiniPageTabs || page.Empty()) return;
  const int m = PageMode[CurPage];
  // Slot 0, the one item of a note or graffiti page; the other modes use it just as an argument.
  ShareMsgRecord& first = Item(CurPage, 0);
  PaintBackground(page, m, first, dirty);
  plat::Canvas canvas(page);
  canvas.font = Font();
  if (m == kMiniPageGraffiti) {
    if (first.Body.Text.nItemNo != -1) PaintGraffitiText(canvas, first);
    return;
  }
  if (m == kMiniPageNote) {
    PaintNote(canvas, first, page.Width());
    return;
  }
  // The background was painted only inside the dirty area, so lines that do not touch it are
  // skipped.
  for (int a = 0; a < kMiniPageSlots; ++a) {
    const int top = LineTop(a, m);
    if (plat::Intersect(dirty, {0, top, page.Width(), top + kLine}).Empty()) continue;
    PaintItemLine(page, canvas, a, m);
  }
  // Drawn after the lines, because a hover strip reaches over the grid: slot 2 covers rows 50 to
  // 69, and a grid line lies at 69. Seven horizontals enclose six rows.
  if (m == kMiniPageTable) {
    canvas.pen.color = kGrid;
    canvas.pen.style = plat::PenStyle::Solid;
    canvas.pen.width = 1;
    for (int n = 0; n <= 6; ++n) {
      canvas.MoveTo(6, kLine * n + 9);
      canvas.LineTo(271, kLine * n + 9);
    }
    for (int x : {6, 76, 216, 271}) {
      canvas.MoveTo(x, 9);
      canvas.LineTo(x, 130);
    }
  }
  // A tab without items says so, in its fourth line (inside the table's
  // middle column), rather than showing bare lines.
  if (ItemCount[CurPage] == 0) {
    canvas.brush.style = plat::BrushStyle::Clear;
    canvas.font.color = kEmptyWord;
    // Measured to centre the word: a height of 14 puts it at 69 + 3 = 72.
    const plat::Size e = canvas.TextExtent(kEmptyPage);
    canvas.TextOut((page.Width() - e.width) / 2, kLine * 3 + 9 + (kLine - e.height) / 2, kEmptyPage);
  }
}

void TMiniPageFrame::PaintBoxPagePaint() {
  const int w = PaintBoxPage->Width(), h = PaintBoxPage->Height();
  if (w <= 0 || h <= 0 || CurPage < 0 || CurPage >= kMiniPageTabs) return;
  plat::Canvas& target = PaintBoxPage->Canvas();
  plat::Bitmap page(w, h);
  // The clip limits the work to what needs repainting. The rest of the bitmap is not a full
  // picture, and the draw below relies on the same clip to keep it off the screen.
  PaintPage(page, target.Clip());
  target.Draw(0, 0, page);
}

void TMiniPageFrame::PaintBoxPageMouseMove(int x, int y) {
  if (CurPage < 0 || CurPage >= kMiniPageTabs) return;
  PrevItem = -1;
  const int hit = HitTest(x, y);
  const int before = HotItem;
  // Off the lines: the old hot line is noted for repainting and none takes its place.
  if (hit < 0) {
    PrevItem = HotItem;
    HotItem = -1;
  } else if (hit != HotItem) {
    PrevItem = HotItem;
    HotItem = hit;
    if (PrevItem >= 0) Item(CurPage, PrevItem).ui32Reserved[1] = 0;
    Item(CurPage, HotItem).ui32Reserved[1] = 1;
  }
  // Hover is tracked on these pages too, but they draw no strip, so there is nothing to repaint.
  if (QuietPage()) return;
  // Repainted only on a change, so moving within one line costs nothing. The test for -1 matters,
  // as RepaintItem would take it for the whole page.
  if (HotItem != before && HotItem >= 0) RepaintItem(HotItem);
  if (PrevItem >= 0) RepaintItem(PrevItem);
}

void TMiniPageFrame::PaintBoxPageMouseLeave() {
  if (CurPage < 0 || CurPage >= kMiniPageTabs) return;
  PrevItem = HotItem;
  HotItem = -1;
  // Without the test, leaving while no line was hot would repaint the whole page.
  if (ValidItem(PrevItem)) RepaintItem(PrevItem);
}

void TMiniPageFrame::PaintBoxPageMouseDown(ui::MouseButton button, int x, int y) {
  if (CurPage < 0 || CurPage >= kMiniPageTabs || button != ui::MouseButton::Left) return;
  if (QuietPage()) {
    // The single item counts as pressed wherever the click falls; its look does not change.
    PressedItem = 0;
    return;
  }
  HotItem = PressedItem = HitTest(x, y);
  if (PressedItem < 0) return;
  Item(CurPage, PressedItem).ui32Reserved[2] = 1;
  // One line at a time may carry marks, so those of the others are cleared and repainted; lines
  // without marks are left alone.
  for (int i = 0; i < kMiniPageSlots; ++i) {
    ShareMsgRecord& r = Item(CurPage, i);
    if (i == PressedItem || !(r.ui32Reserved[1] || r.ui32Reserved[2])) continue;
    r.ui32Reserved[1] = r.ui32Reserved[2] = 0;
    RepaintItem(i);
  }
  RepaintItem(PressedItem);
}
