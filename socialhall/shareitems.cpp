/*
 * Turns a shared message into what its list shows: the text, link, picture and state label for its
 * kind of body, and the painted row. PaintItem copies the node into a record, asks BuildItemText
 * and GetItemPicture for text and layout, has PictureOf, ProviderIcon or Face supply pixels, and
 * draws into a row bitmap that goes to the target in one step. Its backgrounds come from the image
 * lists that DrawShareListPictures fills once. These calls share small work bitmaps, so a picture
 * is copied out before the next is fetched; loaded pictures also stay in m_kept.
 */
#include "socialhall/shareitems.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/calendar.h"
#include "common/filename.h"
#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "platform/files.h"
#include "skinkit/skinkit.h"
#include "socialhall/hall.h"
#include "socialhall/halltools.h"
#include "socialhall/sharelist.h"

namespace hall {

// Indexed by a record's nPrsnType, whose range PaintItem checks first. A name has 15 bytes at most
// plus its zero, which leaves room for seven double-byte characters.
const char kShareCategoryName[kShareCategoryNames][16] = {
    "数码产品", "DIY硬件",   "企业用品",   "家电",     "机票/酒店/旅游", "虚拟商品",     "化妆品",
    "服装",     "配饰",      "食品",       "音乐资源", "游戏资源",       "软件资源",     "资料下载",
    "杂志下载", "文学",      "流行畅销书", "文化书籍", "生活书籍",       "经济管理书籍", "科技书籍",
    "美容/美体/婚纱", "餐馆/美食", "休闲娱乐场所", "新浪", "和讯", "搜狐", "百度", "腾讯", "凤凰网"};

namespace {

// One flat run of labels, cut into categories by kLabelStart: category 0 has 0 to 9, 手机 to 上网本,
// and category 1 begins at 10 with CPU. A repeated label is a separate entry, because its place is
// what selects it. Putting one in shifts the starts of the categories after it, so both tables
// must change together.
const char kLabels[249][16] = {
    "手机", "数码相机", "摄像机", "MP3/MP4", "家电/高清", "GPS", "移动存储", "笔记本", "台式机", "上网本", "CPU", "内存", "硬盘", "显示器",
    "显卡", "摄像头", "机箱电源散热", "主板", "音频", "键鼠耳麦", "光驱", "服务器", "网络设备", "办公设备", "打印机", "投影机", "3G通信", "液晶彩电",
    "冰箱", "空调", "洗衣机", "油烟机", "热水器", "净水器", "风扇", "加湿机", "榨汁机", "电吹风", "电热水壶", "电磁炉", "剃须刀", "按摩", "足浴器",
    "其他", "机票", "酒店", "门票", "特色客栈", "旅游", "充值卡", "网游", "QQ相关", "彩票", "IP卡", "网络电话", "Skype", "手机号码", "游戏币",
    "护肤精华", "爽肤水", "面膜", "精油", "香水", "粉饼", "粉底", "眼影", "腮红", "女装", "男装", "内衣", "运动服", "女鞋", "男鞋", "运动鞋", "童装",
    "肩包", "钱包", "旅行箱包", "男包", "珠宝饰品", "手表", "围巾", "帽子", "皮带", "项链", "耳饰", "发饰", "戒指", "手链", "太阳镜", "眼镜架",
    "烟具", "面包点心", "零食", "饮料", "健康", "其他", "华语", "MV", "演唱会", "欧美音乐", "日韩音乐", "原声音乐", "经典音乐", "其他", "光盘映像",
    "硬盘版", "TV游戏", "其他游戏", "操作系统", "应用软件", "网络软件", "系统工具", "联络聊天", "多媒体类", "图形图像", "行业软件", "编程开发", "安全相关",
    "管理营销", "外语教程", "计算机教程", "图书杂志", "体育健身", "纪录片", "有声读物", "其他资料", "影音娱乐", "时尚生活", "动漫游戏", "体育竞技", "学习天地",
    "政治经济", "科学技术", "其它杂志", "小说", "散文", "随笔", "童话", "诗歌", "名著", "港台", "其他", "漫画", "绘本", "青春", "推理", "武侠",
    "科幻", "奇幻", "言情", "历史", "哲学", "传记", "设计", "建筑", "回忆录", "旅行", "励志", "职场", "教育", "美食", "健康", "心灵修养", "家居装修",
    "管理", "经济学", "金融", "商业", "营销", "理财", "股票", "企业史", "科普", "编程", "互联网", "算法", "通信", "建筑", "其他", "美发",
    "美容/SPA", "减肥", "美甲", "健身", "瑜伽", "舞蹈", "艺术写真", "整形", "齿科", "婚纱/婚庆", "粤菜", "川菜", "湘菜", "东北菜", "新疆/清真",
    "茶餐厅/快餐", "火锅", "自助餐", "小吃", "西餐", "日韩", "东南亚", "其他", "足疗", "按摩", "桑拿水会", "KTV", "网吧电玩", "酒吧", "桌球室",
    "咖啡厅", "茶室", "微博", "微博", "微博", "i 贴吧", "微博", "微博", "微博", "微博", "视频", "新片", "热播榜", "影视", "电影", "读书", "用户",
    "游戏", "视频", "预告片", "综艺", "视频", "视频", "团购", "团购", "团购", "团购", "团购", "团购", "团购", "RSS订阅", "RSS订阅", "RSS订阅",
    "RSS订阅", "RSS订阅", "RSS订阅", "RSS订阅", "电子商务",
};
// Where each category's labels start; one more for the end.
const uint16_t kLabelStart[55] = {
    0, 10, 21, 27, 44, 49, 58, 67, 75, 92, 97, 105, 109, 119, 127, 135, 143, 151, 157, 165, 173, 180, 191,
    204, 213, 214, 215, 216, 217, 218, 219, 220, 221, 224, 225, 228, 229, 232, 233, 234, 235, 236, 237, 238,
    239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249,
};

constexpr uint32_t kOddBack = 0xFAFAFA;  // RGB(250,250,250)
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kSilver = plat::Rgb(192, 192, 192);
constexpr uint32_t kStateBlue = plat::Rgb(22, 112, 235);
// Marks the pixels to leave out: images are added to the lists, and icons drawn, with this as
// their transparent colour.
constexpr uint32_t kMagenta = plat::Rgb(255, 0, 255);
constexpr uint32_t kSunken = plat::Rgb(10, 36, 106), kRaised = plat::Rgb(246, 250, 253);

std::string Trim(const std::string& s) { return zv::TrimText(s); }
template <size_t N>
std::string Trimmed(const char (&field)[N]) {
  return Trim(zv::GetText(field));
}

int YearOf(int32_t seconds) {
  zv::CalendarTime t;
  if (!zv::DecodeDateTime(UnixTimeToDateTime(seconds), t)) return 0;
  return t.year;
}

const char* PortalTypeName(int32_t type) {
  switch (type) {
    case 0: return "微博";
    case 1: return "影视资源";
    case 2: return "在线视频资源";
    case 3: return "团购";
    case 4: return "RSS订阅";
    default: return "未知";
  }
}

const char* ShortcutTypeName(int32_t type) {
  switch (type) {
    case 1: return "在线视频";
    case 2: return "小游戏";
    case 7: return "小说";
    case 8: return "漫画";
    default: return "未知";
  }
}

// A picture name field counts when it holds something other than zeros in
// its first 32 characters.
template <size_t N>
bool Usable(const char (&field)[N]) {
  const size_t n = strnlen(field, N);
  if (n == 0) return false;
  for (size_t i = 0; i < n && i < 32; ++i)
    if (field[i] != '0') return true;
  return false;
}

// A bitmap of the table, sized on demand and kept by its owner.
plat::Bitmap* Work(plat::BitmapHandle& h, int w, int ht) {
  // The handle is written back through the reference, so later calls reuse the bitmap. Callers ask
  // for different sizes on the same handle (40 x 40 for a face, 32 x 32 for an icon), hence the
  // resize. The pixels last until the next caller draws there.
  if (!h) h = plat::CreateBitmap(w, ht);
  auto b = plat::FindBitmap(h);
  if (!b) return nullptr;
  if (b->Width() != w || b->Height() != ht) b->SetSize(w, ht, plat::PixelFormat::Bgrx);
  return b.get();
}

struct Pen {
  plat::Canvas& c;
  void Put(int x, int y, const std::string& s, uint32_t colour) {
    c.font.color = colour;
    c.brush.style = plat::BrushStyle::Clear;
    c.TextOut(x, y, s);
  }
};

}  // namespace

std::string ShareCategoryLabel(int32_t category, int32_t sub) {
  if (category < 0 || category >= kShareLabelCategories) return {};
  // A negative sub counts as the first label. Category 1, sub 2 gives 10 + 2 = 12, 硬盘; its count
  // is 21 - 10 = 11, so sub 11 gives nothing instead of the next category's label.
  if (sub < 0) sub = 0;
  const int first = kLabelStart[category], count = kLabelStart[category + 1] - first;
  if (sub >= count) return {};
  return kLabels[first + sub];
}

// The recast type is looked at before the list kind: a record of recast type 1 in list 27 reads
// 转发, not 收到. The second value is an icon number, -1 for no icon.
ShareItemState ShareItemStateOf(const ShareMsgRecord& r) {
  if (r.nRecastType == 1) return {"转发", 3};
  if (r.nRecastType == 2) return {"转晒", 1};
  switch (r.nListKind) {
    case 9: return {"晒晒", 1};
    case 27: return {"收到", 3};
    case 28: return {"发送", 4};
    default: return {"", -1};
  }
}

std::string ShareLinkText(const ShareMsgRecord& r) {
  const ShareMsgBody& b = r.Body;
  switch (r.nBodyKind) {
    case kShareBodyText: return Trimmed(b.Text.szUrl);
    case kShareBodyMicroBlog: return Trimmed(b.MicroBlog.szUrl0);
    case kShareBodyFilm: return Trimmed(b.Film.szDetailUrl);
    case kShareBodyPortalDoc: return Trimmed(b.PortalDoc.szUrl);
    case kShareBodyShortcutDoc: return Trimmed(b.ShortcutDoc.szUrl);
    case kShareBodyGroupBuy: return Trimmed(b.GroupBuy.szLink);
    case kShareBodyRss: return Trimmed(b.Rss.szLink);
    default: return {};
  }
}

// Decides whether the row offers its link. A portal document has an address but is offered through
// ShareAddText instead, and a shortcut has a link for kinds 1 and 2 alone.
bool ShareLinkShown(const ShareMsgRecord& r) {
  switch (r.nBodyKind) {
    case kShareBodyPortalDoc: return false;
    case kShareBodyShortcutDoc:
      if (r.Body.ShortcutDoc.nScKind != 1 && r.Body.ShortcutDoc.nScKind != 2) return false;
      break;
    default: break;
  }
  return !ShareLinkText(r).empty();
}

// For a film this is szVideoUrl, while ShareLinkText reads szDetailUrl; for the two document kinds
// both functions read the same field.
std::string ShareAddText(const ShareMsgRecord& r) {
  switch (r.nBodyKind) {
    case kShareBodyFilm: return Trimmed(r.Body.Film.szVideoUrl);
    case kShareBodyPortalDoc: return Trimmed(r.Body.PortalDoc.szUrl);
    case kShareBodyShortcutDoc: return Trimmed(r.Body.ShortcutDoc.szUrl);
    default: return {};
  }
}

// From 10000 on the number is split before its last two digits, without padding: 12345 gives
// L123-45-C.bmp and 10005 gives L100-5-C.bmp.
std::string ShareFaceFileName(uint32_t level) {
  if (level < 10000) return "L" + std::to_string(level) + "-C.bmp";
  return "L" + std::to_string(level / 100) + "-" + std::to_string(level % 100) + "-C.bmp";
}

// Asks for 32 hexadecimal digits, in either case. The width is checked first because the loop
// reads 32 characters; a zero byte is no digit, so a shorter name fails. What follows the 32nd
// character is not looked at.
bool IsPictureBaseName(const char* field, size_t width) {
  if (width < 32) return false;
  for (size_t i = 0; i < 32; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(field[i]))) return false;
  return true;
}

// --- texts and pictures of a record

std::string TFrameSimpleMsgList::BuildItemText(const ShareMsgRecord& r) {
  const ShareMsgBody& b = r.Body;
  std::string t;
  t.reserve(512);
  switch (r.nBodyKind) {
    case kShareBodyText: {
      t = zv::GetText(b.Text.szTitle);
      // In list 2 the separators appear as soon as the second or third title holds text, so if one
      // of these is empty its " || " still stands.
      if (r.nListKind == 2) {
        std::string t2 = Trimmed(b.Text.szTitle2), t3 = Trimmed(b.Text.szTitle3);
        if (!t2.empty() || !t3.empty()) t = Trim(t) + " || " + t2 + " || " + t3;
      }
      break;
    }
    case kShareBodyRankList:
      for (int i = 0; i < 10; ++i) {
        const ShareMsgRankEntry& e = b.RankList.aEntries[i];
        std::string name = Trimmed(e.szTitle);
        // The ranking ends at the first empty title, even if later entries are filled. Two entries
        // read "[1]a (x) 评价5 || [2]b (y) 评价4".
        if (name.empty()) break;
        if (i) t += " || ";
        t += "[" + std::to_string(i + 1) + "]";
        t += name;
        t += " (";
        t += Trimmed(e.szRemark);
        t += ") 评价";
        t += std::to_string(e.nScore);
      }
      break;
    case kShareBodyMicroBlog:
      t = zv::GetText(b.MicroBlog.szContent);
      break;
    case kShareBodyFilm: {
      const ShareMsgBodyFilm& f = b.Film;
      t += zv::GetText(f.szName);
      t += " [";
      t += zv::GetText(f.szType);
      t += "][";
      t += zv::GetText(f.szShortComment);
      t += "][";
      t += zv::GetText(f.szCastOfChar);
      t += " 主演][";
      t += zv::GetText(f.szRegion);
      t += "][";
      t += std::to_string(YearOf(f.tmReleased));
      t += "年][评价 ";
      t += std::to_string(f.nScore);
      t += "] 简介：";
      t += zv::GetText(f.szSummary);
      break;
    }
    case kShareBodyPortalDoc: {
      const ShareMsgBodyPortalDoc& p = b.PortalDoc;
      t += zv::GetText(r.szRecastComment);
      t += zv::GetText(p.szName);
      t += " [";
      t += PortalTypeName(p.nPortalType);
      t += "][";
      t += zv::GetText(r.szProvider);
      t += "][访问周期";
      t += std::to_string(p.nInterval);
      t += "分钟]";
      break;
    }
    case kShareBodyShortcutDoc: {
      const ShareMsgBodyShortcutDoc& s = b.ShortcutDoc;
      t += zv::GetText(r.szRecastComment);
      t += zv::GetText(s.szTitle);
      t += " [";
      t += ShortcutTypeName(s.nScKind);
      t += "][";
      t += zv::GetText(r.szProvider);
      t += "][";
      t += zv::GetText(s.szType);
      t += "]";
      if (s.nScKind == 1) {
        const auto& v = s.Kind.Video;
        t += "[";
        t += zv::GetText(v.szComment);
        t += "][";
        t += zv::GetText(v.szCastOfChar);
        t += " 主演][";
        t += zv::GetText(v.szRegion);
        t += "][";
        t += std::to_string(YearOf(v.tmReleased));
        t += "年]";
      }
      t += " 简介：";
      t += zv::GetText(s.szIntro);
      break;
    }
    case kShareBodyGroupBuy:
      t += "[";
      t += zv::GetText(b.GroupBuy.szCity);
      t += "] ";
      t += zv::GetText(b.GroupBuy.szTitle);
      break;
    case kShareBodyRss:
      t += "《";
      t += zv::GetText(b.Rss.szTitle);
      t += "》";
      t += zv::GetText(b.Rss.szDescription);
      break;
    default:
      break;
  }
  return Trim(t);
}

// Chooses the picture field by body kind and returns the width the row keeps free for it, 0 for no
// picture. It writes the layout into r.nReserved, where PaintItem reads it, so a caller passes a
// record it may change. The name stays empty when the provider's icon is to be shown.
int32_t TFrameSimpleMsgList::GetItemPicture(ShareMsgRecord& r, bool large, std::string& name) {
  name.clear();
  int32_t layout = 0, width = 0;
  const char* field = nullptr;
  size_t fieldWidth = 0;
  // The width is the picture's own plus 7 pixels on either side: a film's 40 gives 54. The large
  // form, used for a forwarded item, adds 6 more and gives 60. The lambda is generic because
  // sizeof must see the array and not a pointer.
  auto take = [&](const auto& f, int32_t l, int32_t small) {
    if (Usable(f)) {
      field = f;
      fieldWidth = sizeof f;
      layout = l;
      width = large ? small + 6 : small;
    }
  };
  const ShareMsgBody& b = r.Body;
  switch (r.nBodyKind) {
    case kShareBodyRankList: take(b.RankList.szPictUrlMD5, 3, 54); break;
    case kShareBodyMicroBlog: take(b.MicroBlog.szPictUrlMD5, 2, 70); break;
    case kShareBodyFilm: take(b.Film.szCoverUrlMD5, 3, 54); break;
    case kShareBodyGroupBuy: take(b.GroupBuy.szPictUrlMD5, 4, 89); break;
    case kShareBodyPortalDoc:
    case kShareBodyShortcutDoc: {
      const bool shortcut = r.nBodyKind == kShareBodyShortcutDoc;
      const auto& f = shortcut ? b.ShortcutDoc.szPhotoUrlMD5 : b.PortalDoc.szPhotoUrlMD5;
      int32_t l = 1, small = 46;
      if (shortcut && b.ShortcutDoc.nScKind == 1) l = 3, small = 54;
      if (shortcut && b.ShortcutDoc.nScKind == 2) l = 4, small = 89;
      take(f, l, small);
      if (!layout) {  // the provider's icon stands in
        layout = 1;
        width = large ? 52 : 46;
        field = nullptr;
      }
      break;
    }
    default:
      break;
  }
  // Only a name of the downloads' shape reaches a path; any other shows the
  // provider's icon.
  if (layout && field && IsPictureBaseName(field, fieldWidth))
    name = std::string(field, 32) + ".jpg";
  r.nReserved = layout;
  return width;
}

std::string TFrameSimpleMsgList::GetCategoryLabel(int32_t category, int32_t sub) {
  return ShareCategoryLabel(category, sub);
}

// --- the hall's pictures of the lists

void DrawShareListPictures(TFormVozUduzerHall& h) {
  // Filled once; later calls find the images there and return, which keeps the indexes PaintItem
  // uses in place.
  if (h.ImageList5x70.Count() > 0) return;
  struct Look {
    uint32_t edge, top, bottom;
  } const looks[2] = {{plat::Rgb(132, 176, 226), plat::Rgb(226, 239, 253), plat::Rgb(201, 224, 250)},
                      {plat::Rgb(190, 214, 240), plat::Rgb(244, 249, 254), plat::Rgb(230, 240, 251)}};
  auto mix = [](uint32_t a, uint32_t b, int i, int n) {
    // Straight blend from one colour to the other: dividing by n - 1 makes the last row exactly
    // the second colour, and the test on n avoids a division by zero. Red 226 to 201 at row 35 of
    // 70 is 226 - 12 = 214.
    auto ch = [&](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (y - x) * i / (n > 1 ? n - 1 : 1)); };
    return plat::Rgb(ch(plat::RedOf(a), plat::RedOf(b)), ch(plat::GreenOf(a), plat::GreenOf(b)),
                     ch(plat::BlueOf(a), plat::BlueOf(b)));
  };
  for (int height : {70, 140}) {
    // Caps: selected left, hovered left, selected right, hovered right.
    plat::Bitmap caps(20, height), middle(2, height);
    for (int k = 0; k < 4; ++k) {
      const Look& l = looks[k % 2];
      const bool right = k >= 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < 5; ++x) {
          const int edgeX = right ? 4 : 0;
          uint32_t c = mix(l.top, l.bottom, y, height);
          if (x == edgeX || y == 0 || y == height - 1) c = l.edge;
          // The outer corners get the key colour, so they come out transparent and the row looks
          // rounded.
          const bool corner = (y == 0 || y == height - 1) && x == edgeX;
          caps.SetPixel(k * 5 + x, y, corner ? kMagenta : c);
        }
    }
    for (int k = 0; k < 2; ++k)
      for (int y = 0; y < height; ++y)
        middle.SetPixel(k, y, y == 0 || y == height - 1 ? looks[k].edge : mix(looks[k].top, looks[k].bottom, y, height));
    (height == 70 ? h.ImageList5x70 : h.ImageList5x140).Add(caps, kMagenta);
    (height == 70 ? h.ImageList1x70 : h.ImageList1x140).Add(middle, kMagenta);
  }
  // The source strip of a forwarded item: rounded caps on black, a band.
  const uint32_t edge = plat::Rgb(205, 218, 230), fill = plat::Rgb(240, 244, 248);
  plat::Bitmap strip(6, 66);
  for (int k = 0; k < 2; ++k)
    for (int y = 0; y < 66; ++y)
      for (int x = 0; x < 3; ++x) {
        // Distance from the outer side, mirrored for the right cap. Together with fromEnd it cuts
        // three pixels from a corner, (0,0), (1,0) and (0,1), whose sums are below 2; they become
        // black, the strip's transparent colour.
        const int fromEdge = k == 0 ? x : 2 - x;
        const int fromEnd = std::min(y, 65 - y);
        uint32_t c = fromEdge == 0 || fromEnd == 0 ? edge : fill;
        if (fromEdge + fromEnd < 2) c = 0;  // outside the rounded corner
        strip.SetPixel(k * 3 + x, y, c);
      }
  h.ImageList3x66.Add(strip, 0);
  plat::Bitmap band(1, 66);
  for (int y = 0; y < 66; ++y) band.SetPixel(0, y, y == 0 || y == 65 ? edge : fill);
  h.Image1x66ReCastSrc->Picture = band;
}

// --- painting one item

plat::Bitmap TFrameSimpleMsgList::Face(const ShareMsgRecord& r) {
  TFormVozUduzerHall* h = FormVozUduzerHall;
  // The picture returned when nothing better is found; further down a provider's icon may take its
  // place. A numbered face is preferred, and the provider with its named picture file is tried
  // when there is no number.
  plat::Bitmap face = h ? h->ImageBrandMark->Picture : plat::Bitmap(40, 40);
  const uint32_t level = r.ui16RecastPhotoID;
  const std::string provider = zv::GetText(r.szProvider);
  const std::string folder = plat::ProgramFolder() + "../";
  std::string file;
  if (level > 0) {
    file = folder + "GlobalActFace/" + ShareFaceFileName(level);
  } else if (!provider.empty()) {
    if (plat::Bitmap* icon = Work(m_hPicture, 40, 40)) {
      icon->Fill(kWhite);
      if (ISkinEngine_GetProviderBitmap40x40(m_hPicture, provider.c_str())) face = *icon;
    }
    // The name comes from peers' records: only a plain name makes a path.
    const std::string name = zv::GetText(r.szHeadPhotoUrlMD5).substr(0, 32);
    if (zv::IsPlainFileName(name)) {
      file = folder + "DefaultFace/" + name + ".bmp";
      // The shared folder comes first, then the user's own, whose name is the 64-bit id joined
      // from two halves. The casts to uint32_t keep a negative low half from filling the upper
      // bits with ones.
      if (!plat::FileExists(file)) {
        const uint64_t own = h ? (uint64_t{static_cast<uint32_t>(h->m_MyZVID[1])} << 32) |
                                     static_cast<uint32_t>(h->m_MyZVID[0])
                               : 0;
        file = folder + std::to_string(own) + "/CustomFace/" + name + ".bmp";
      }
    }
  }
  if (file.empty()) return face;
  const int64_t size = plat::FileSize(file);
  if (size < 0) return face;
  // The prefix keeps these keys apart from PictureOf's, which begin with a layout number. A file
  // that failed to load is kept too, so it is not decoded again until its size changes or the
  // entry drops out.
  const std::string key = "face|" + file;
  if (const KeptPicture* k = FindKept(key, size)) return k->found ? k->pixels : face;
  plat::Bitmap loaded(1, 1);
  bool found = loaded.LoadFile(file);
  if (found && level > 0) {
    plat::Bitmap scaled = face;
    plat::StretchHalftone(scaled, 0, 0, 40, 40, loaded, 0, 0, 60, 60);
    loaded = scaled;
  }
  Keep(key, size, found, loaded);
  return found ? loaded : face;
}

bool TFrameSimpleMsgList::PictureOf(int32_t layout, const std::string& name,
                                    plat::Bitmap& out) {
  if (name.empty()) return false;
  // Indexed by layout, with entry 0 unused. The widths are those GetItemPicture reserves less 14:
  // 32, 56, 40 and 75 against 46, 70, 54 and 89.
  struct Cat {
    int32_t category, w, h;
  } const cats[5] = {{0, 0, 0}, {0, 32, 32}, {1, 56, 56}, {4, 40, 56}, {8, 75, 56}};
  if (layout < 1 || layout > 4) return false;
  const Cat& c = cats[layout];
  plat::Bitmap* pic = Work(m_hPicture, c.w, c.h);
  if (!pic) return false;
  TFormVozUduzerHall* h = FormVozUduzerHall;
  const uint32_t low = h ? static_cast<uint32_t>(h->m_MyZVID[0]) : 0;
  const uint32_t high = h ? static_cast<uint32_t>(h->m_MyZVID[1]) : 0;
  const std::string id = std::to_string((uint64_t{high} << 32) | low);
  // The file the look-up reads.
  const int64_t size = plat::FileSize(plat::ProgramFolder() + "../" + id + "/Image/" + name);
  const std::string key = std::to_string(layout) + "|" + id + "|" + name;
  const KeptPicture* k = FindKept(key, size);
  if (!k) {
    const bool loaded = ISkinEngine_GetRichMediaResBitmap4ZVID(c.category, m_hPicture, low, high, name.c_str()) != 0;
    Keep(key, size, loaded, *pic);
    k = FindKept(key, size);
  }
  // After a failed look-up layout 1 reports false and the caller can fall back to the provider's
  // icon; the other layouts return what the look-up left in the bitmap.
  if (!k || (!k->found && layout == 1)) return false;
  out = k->pixels;
  return true;
}

// The pointer leads into m_kept and is good until the next Keep, which may move or erase entries.
const TFrameSimpleMsgList::KeptPicture* TFrameSimpleMsgList::FindKept(const std::string& key, int64_t size) const {
  for (const KeptPicture& k : m_kept)
    if (k.size == size && k.key == key) return &k;
  return nullptr;
}

void TFrameSimpleMsgList::Keep(const std::string& key, int64_t size, bool found, const plat::Bitmap& pixels) {
  // An entry for the same key with another size goes first, so a key is held once. At 64 the
  // oldest entry is dropped, counted from when it was stored and not from its last use.
  std::erase_if(m_kept, [&](const KeptPicture& k) { return k.key == key; });
  if (m_kept.size() >= 64) m_kept.erase(m_kept.begin());
  m_kept.push_back({key, size, found, pixels});
}

void TFrameSimpleMsgList::DrawPicture(plat::Canvas& item, const plat::Bitmap& pic, int left, int top) {
  item.Draw(left, top, pic);
  const uint32_t rings[4] = {plat::Rgb(243, 246, 247), plat::Rgb(231, 237, 241), plat::Rgb(215, 227, 232), kWhite};
  for (int k = 0; k < 4; ++k) {
    // The rings go from the outside in, at 4, 3, 2 and 1 pixels, and so fit in the 7 pixels of
    // margin beside the picture.
    const int g = 4 - k;
    item.brush.style = plat::BrushStyle::Solid;
    item.brush.color = rings[k];
    item.FrameRect({left - g, top - g, left + pic.Width() + g, top + pic.Height() + g});
  }
}

// The look-up's result is not examined: true means that there was a bitmap to draw in. The white
// fill clears what an earlier picture left.
bool TFrameSimpleMsgList::ProviderIcon(const ShareMsgRecord& r, plat::Bitmap& out) {
  plat::Bitmap* icon = Work(m_hPicture, 32, 32);
  if (!icon) return false;
  icon->Fill(kWhite);
  ISkinEngine_GetProviderBitmap32x32(m_hPicture, zv::GetText(r.szProvider).c_str());
  out = *icon;
  return true;
}

void TFrameSimpleMsgList::PaintButton(plat::Canvas& item, int control, int32_t itemTop) {
  PaintIconButton(item, control, itemTop, 18, ZV_ICONGROUP_MSGENGINE_18x18, m_hWork18);
}

void TFrameSimpleMsgList::PaintSmallButton(plat::Canvas& item, int control, int32_t itemTop) {
  PaintIconButton(item, control, itemTop, 12, ZV_ICONGROUP_MSGENGINE_12x12, m_hWork12);
}

void TFrameSimpleMsgList::PaintIconButton(plat::Canvas& item, int control, int32_t itemTop, int s, int group,
                                          plat::BitmapHandle& work) {
  TZvInnerControl* c = m_pInnerControls ? m_pInnerControls->Objects(control) : nullptr;
  if (!c) return;
  // Controls keep their top in the list's coordinates, while the canvas starts at the item: a top
  // of 193 in an item at 140 is drawn at 53.
  const int y = c->top - itemTop;
  if (c->icon >= 0) {
    if (plat::Bitmap* b = Work(work, s, s)) {
      b->Fill(kMagenta);
      b->SetTransparent(true);
      b->SetTransparentColor(kMagenta);
      ISkinEngine_GetBitmap(work, group, c->icon);
      item.Draw(c->left, y, *b);
    }
  }
  if (c != m_pHoverControl) return;
  const uint32_t a = c->pressed ? kSunken : kRaised, b = c->pressed ? kRaised : kSunken;
  item.pen.style = plat::PenStyle::Solid;
  item.pen.width = 1;
  item.pen.mode = plat::PenMode::Copy;
  item.pen.color = a;
  item.MoveTo(c->left - 2, y - 2);
  item.LineTo(c->left + s, y - 2);
  item.MoveTo(c->left - 2, y - 2);
  item.LineTo(c->left - 2, y + s);
  item.pen.color = b;
  item.MoveTo(c->left + s, y + s);
  item.LineTo(c->left - 2, y + s);
  item.MoveTo(c->left + s, y + s);
  item.LineTo(c->left + s, y - 2);
}

void TFrameSimpleMsgList::PaintReCastSource(plat::Canvas& item, const plat::Bitmap& face) {
  TFormVozUduzerHall* h = FormVozUduzerHall;
  const int W = item.Target().Width();
  if (h) {
    h->ImageList3x66.Draw(item, 49, 71, 0);
    const plat::Bitmap& band = h->Image1x66ReCastSrc->Picture;
    // The band fills from the left cap's end at 49 + 3 = 52 to the right cap at W - 13. In a row
    // too narrow for that it is left out, as nothing would remain to stretch over.
    if (W - 14 >= 52 && !band.Empty()) item.StretchDraw({52, 71, W - 13, 71 + band.Height()}, band);
    h->ImageList3x66.Draw(item, W - 13, 71, 1);
  }
  Pen{item}.Put(10, 80, "原文：", 0);
  item.Draw(55, 77, face);
}

void TFrameSimpleMsgList::PaintItem(plat::Canvas& target, int32_t top, int index) {
  TZvShareMsgNode* node = Item(index);
  if (!node) return;
  TFormVozUduzerHall* h = FormVozUduzerHall;
  ShareMsgRecord r;
  // Work goes on in a copy: GetItemPicture changes the record, and the layout that should last is
  // written back to the node further down.
  ShareMsgNode2Record(node, &r);
  const bool forwarded = r.nRecastType != 0;
  const int W = PaintBoxMsgList->Width();
  const int H = forwarded ? 140 : 70;
  // Belongs to this one call and is released at the end, unlike the work bitmaps, which stay for
  // the next item.
  const plat::BitmapHandle handle = plat::CreateBitmap(W, H);
  auto bmp = plat::FindBitmap(handle);
  if (!bmp) return;  // nothing is drawn for it
  plat::Canvas c(*bmp);
  c.font = PaintBoxMsgList->Font();
  c.font.face = "Tahoma";
  c.font.SetSize(8);
  plat::Canvas& dc = target;  // texts are measured on the list box
  dc.font = PaintBoxMsgList->Font();
  dc.font.SetSize(8);
  Pen pen{c};
  bmp->Fill(index % 2 ? kOddBack : kWhite);

  const bool selected = index == m_nSelected, hovered = index == m_nHovered;
  // The inner controls are placed for one item, m_nControlsItem. Without this test a hovered item
  // could show buttons at another item's positions.
  const bool ownControls = hovered && m_nControlsItem == index && m_pInnerControls;
  if (h && (selected || hovered)) {
    const plat::ImageList& caps = forwarded ? h->ImageList5x140 : h->ImageList5x70;
    const plat::ImageList& middle = forwarded ? h->ImageList1x140 : h->ImageList1x70;
    // Selection wins over hovering. Image k is the left cap and k + 2 the right one, in the order
    // DrawShareListPictures draws them.
    const int k = selected ? 0 : 1;
    caps.Draw(c, 0, 0, k);
    plat::Bitmap cell(1, 1);
    if (W - 6 >= 5 && middle.GetBitmap(k, cell)) c.StretchDraw({5, 0, W - 5, H}, cell);
    caps.Draw(c, W - 6, 0, k + 2);
  }
  std::string text;
  int32_t w = 0;
  std::string name;
  if (forwarded) {
    // The upper half of a forwarded item shows the comment made on forwarding; w stays 0, so this
    // text has the full width. The original message follows below.
    text = zv::GetText(r.szRecastComment);
    PaintReCastSource(c, Face(r));
  } else {
    text = BuildItemText(r);
    w = GetItemPicture(r, false, name);
    if (w > 0) {
      node->nReserved = r.nReserved;
      plat::Bitmap pic(1, 1);
      if (PictureOf(r.nReserved, name, pic) || ProviderIcon(r, pic)) DrawPicture(c, pic, W - w + 7, 7);
    }
  }

  // The item's own text in two lines.
  const int avail = W - 9 - w;
  int fit = 0, used = 0;
  pen.Put(9, 9, CutTextToFit(dc, text, avail - 6, fit), 0);
  if (static_cast<size_t>(fit) < text.size()) {
    const std::string rest = text.substr(static_cast<size_t>(fit));
    const std::string line2 = CutTextToWidth(dc, rest, avail - 6, used);
    pen.Put(9, 30, line2, 0);
    // The "more" control belongs to the item it was made for.
    const int more = m_pInnerControls ? m_pInnerControls->IndexOf("SpeedButtonMore") : -1;
    if (line2.size() < rest.size() && more >= 0 && ownControls) PaintButton(c, more, top);
  }

  if (forwarded) {
    int32_t w2 = GetItemPicture(r, true, name);
    plat::Bitmap pic(1, 1);
    if (w2 > 0) {
      node->nReserved = r.nReserved;
      if (!PictureOf(r.nReserved, name, pic)) {
        // An author known only by the provider shows no picture.
        if (r.ui16RecastPhotoID == 0 && r.szProvider[0] && r.ui64RecastZVID == 0)
          w2 = 0;
        else
          ProviderIcon(r, pic);
      }
      if (w2 > 0) DrawPicture(c, pic, W - w2 + 7, 77);
    }
    const std::string source = BuildItemText(r);
    // With a picture, w2 already includes the margin on the right; without one, 10 pixels are kept
    // free.
    const int right = w2 == 0 ? W - 10 : W;
    const int avail2 = right - 107 - w2;
    fit = 0;
    pen.Put(107, 79, CutTextToFit(dc, source, avail2 - 6, fit), 0);
    if (static_cast<size_t>(fit) < source.size())
      pen.Put(107, 100, CutTextToWidth(dc, source.substr(static_cast<size_t>(fit)), avail2 - 6, used), 0);
    std::string author = Trimmed(r.szRecastName);
    if (author.empty()) author = std::to_string(r.ui64RecastZVID);
    pen.Put(129, 123, CutTextToWidth(c, author, 72, used), kSilver);
    char when[32];
    UnixTimeToText(r.tmRecastSrcDate, when);
    pen.Put(201, 123, when, kSilver);
    if (hovered) {
      if (r.nPrsnType >= 0 && r.nPrsnType < kShareCategoryNames)
        pen.Put(329, 123, FitTextWithDots(c, kShareCategoryName[r.nPrsnType], 72), kSilver);
      // ShareCategoryLabel reads a negative sub as 0, so it is tested here to show no label
      // instead of the category's first.
      const std::string label = r.nPrsnSubType >= 0 ? GetCategoryLabel(r.nPrsnType, r.nPrsnSubType) : "";
      if (!label.empty()) pen.Put(406, 123, label, kSilver);
    }
  }

  const ShareItemState state = ShareItemStateOf(r);
  if (selected || hovered) pen.Put(26, 53, state.label, kStateBlue);
  if (ownControls) {
    const int k = m_pInnerControls->IndexOf("SpeedButtonPrsnClass");
    if (TZvInnerControl* pc = m_pInnerControls->Objects(k)) {
      pc->icon = state.icon;
      PaintSmallButton(c, k, top);
    }
  }
  if (state.icon >= 0) {
    if (plat::Bitmap* b = Work(m_hWork12, 12, 12)) {
      b->Fill(kMagenta);
      b->SetTransparent(true);
      b->SetTransparentColor(kMagenta);
      ISkinEngine_GetBitmap(m_hWork12, ZV_ICONGROUP_MSGENGINE_12x12, state.icon);
      c.Draw(9, 53, *b);
    }
  }
  char when[32];
  UnixTimeToText(r.tmMsgDtTm, when);
  pen.Put(82, 53, when, kSilver);

  if (ownControls) {
    // An icon of -2 means that the control keeps the one it has, since -1 already stands for no
    // icon.
    auto button = [&](const char* name, int32_t icon = -2) {
      const int k = m_pInnerControls->IndexOf(name);
      TZvInnerControl* b = m_pInnerControls->Objects(k);
      if (!b) return;
      if (icon != -2) b->icon = icon;
      PaintButton(c, k, top);
    };
    if (r.ui64ZVID != 0) button("SpeedButtonReply");
    button("SpeedButtonForward");
    button("SpeedButtonReCast");
    const bool shortcut = r.nBodyKind == kShareBodyShortcutDoc;
    // Read before the body kind is tested, so the value counts only together with shortcut below.
    const int32_t scKind = r.Body.ShortcutDoc.nScKind;
    if (ShareLinkShown(r)) button("SpeedButtonHyperLink", shortcut && scKind == 1 ? 6 : shortcut && scKind == 2 ? 7 : 3);
    if (!ShareAddText(r).empty()) button("SpeedButtonAdd", shortcut ? 8 : 4);
    button("SpeedButtonDetail");
  }

  target.Draw(0, top, *bmp);
  plat::DestroyBitmap(handle);
}

}  // namespace hall
