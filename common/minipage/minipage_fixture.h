// A loader of the test's own for the mini page frame, with the light image
// library's pictures, its items, and what tells ink on a page.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/minipage/minipage.h"
#include "common/pictures/liteimages.h"

namespace minipagetest {

class TestLoader : public TMiniPageLoader {
 public:
  TestLoader() {
    std::memset(&cfg, 0, sizeof cfg);
    cfg.apptype = 1001;
  }
  MiniSpaceCfgRecord cfg;
  bool haveCfg = true;
  std::vector<ShareMsgRecord> items[kMiniPageTabs];
  bool user = true;
  std::vector<int32_t> stored;
  std::vector<std::vector<int32_t>> fallbacks;
  plat::ImageList tabs = zv::pictures::ImageList46x20TabBar();
  plat::ImageList caps = zv::pictures::ImageList3x20Strip();
  plat::ImageList middles = zv::pictures::ImageList1x20Strip();
  plat::Bitmap icon = zv::pictures::Image12x12PrsnMsg();

  bool GetMiniSpaceCfg(MiniSpaceCfgRecord& out) override {
    out = cfg;
    return haveCfg;
  }
  void FallbackModes(const int32_t (&m)[kMiniPageTabs]) override { fallbacks.emplace_back(m, m + kMiniPageTabs); }
  int32_t GetItemCount(int32_t tab) override {
    return tab >= 0 && tab < kMiniPageTabs ? static_cast<int32_t>(items[tab].size()) : 0;
  }
  bool GetItem(int32_t tab, int32_t index, ShareMsgRecord& out) override {
    if (tab < 0 || tab >= kMiniPageTabs || index < 0 || index >= GetItemCount(tab)) return false;
    out = items[tab][size_t(index)];
    return true;
  }
  bool OwnerIsUser() override { return user; }
  void StoreUserTab(int32_t tab) override { stored.push_back(tab); }
  const plat::ImageList* TabPictures() override { return &tabs; }
  const plat::ImageList* StripCaps() override { return &caps; }
  const plat::ImageList* StripMiddles() override { return &middles; }
  const plat::Bitmap* MessageIcon() override { return &icon; }
};

// A text item written for a layout, a page mode and a slot.
inline ShareMsgRecord MakeItem(int32_t layout, int32_t mode, int32_t slot, const std::string& text = "x") {
  ShareMsgRecord r{};
  ShareMsgBodyText& t = r.Body.Text;
  t.nAppType = layout;
  t.nPageMode = mode;
  t.nItemNo = slot;
  std::strncpy(t.szTitle, text.c_str(), sizeof t.szTitle - 1);
  t.clBkgd = 0xFFFFFF;
  t.nBkgdIndex = t.nFrgdIndex = -1;
  t.nFontIndex = 8;
  t.nFontSize = 9;
  return r;
}

// Whether a pixel is far from a colour in some channel (text ink).
inline bool Far(uint32_t a, uint32_t b, int by = 60) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int((a >> (8 * c)) & 0xFF) - int((b >> (8 * c)) & 0xFF)) > by) return true;
  return false;
}
// The first row and column within a rectangle that hold ink over a
// background; {-1, -1} when none does.
inline plat::Point InkStart(const plat::Bitmap& b, plat::Rect r, uint32_t background) {
  plat::Point p{-1, -1};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Far(b.Pixel(x, y), background)) {
        if (p.y < 0) p.y = y;
        if (p.x < 0 || x < p.x) p.x = x;
      }
  return p;
}

}  // namespace minipagetest
