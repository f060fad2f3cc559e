// The picture look-ups: icons of icon groups, of link schemes and of
// providers, the cached rich-media pictures of the core, the placeholders,
// and JPEG and BMP files painted onto a caller's bitmap.
#include "skinkit/lookups.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/filename.h"
#include "common/gbktext.h"
#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/api/richmedia_exports.h"
#include "pageparse/pageparse_api.h"
#include "platform/files.h"
#include "platform/paint/canvas.h"
#include "skinkit/skinkit.h"

namespace {

constexpr uint32_t kSilver = 0xC0C0C0, kWhite = 0xFFFFFF, kFuchsia = 0xFF00FF;

const SkinPictureCategory kCategories[] = {
    {0, 32, 32, &SkinAssets::Image32x32Pict11, false, 1, 1, 1, 1},
    {1, 56, 56, &SkinAssets::Image56x56Pict11, false, 1, 1, 1, 1},
    {2, 64, 64, nullptr, true, 1, 1, 1, 1},
    {3, 100, 100, &SkinAssets::Image100x100Pict11, false, 1, 1, 1, 1},
    {4, 40, 56, &SkinAssets::Image40x56Pict34, false, 3, 4, 3, 4},
    {5, 54, 70, nullptr, true, 3, 4, 3, 4},
    {6, 84, 112, nullptr, true, 3, 4, 3, 4},
    {7, 100, 133, nullptr, true, 3, 4, 3, 4},
    {8, 75, 56, &SkinAssets::Image75x56Pict43, false, 4, 3, 4, 3},
    {9, 133, 100, nullptr, true, 4, 3, 4, 3},
    {10, 92, 56, nullptr, true, 16, 9, 16, 10},
    {11, 124, 76, nullptr, true, 16, 9, 16, 10},
    {20, 40, 40, nullptr, false, 1, 1, 0, 0},
};

// Provider codes (first..last) and the portal cell that shows them.
struct ProviderCells {
  int32_t first, last;
  int cell;
};
const ProviderCells kProviderCells[] = {
    {0, 0, 0},     {1, 1, 1},     {2, 2, 2},     {3, 3, 3},     {4, 4, 4},     {7, 7, 7},     {13, 15, 7},
    {104, 106, 7}, {8, 10, 5},    {11, 12, 6},   {84, 86, 6},   {16, 16, 17},  {17, 17, 18},  {107, 109, 18},
    {18, 22, 19},  {65, 67, 19},  {23, 23, 20},  {59, 61, 20},  {24, 24, 21},  {25, 25, 8},   {26, 26, 9},
    {27, 27, 10},  {28, 28, 11},  {29, 29, 12},  {30, 30, 13},  {31, 31, 14},  {32, 38, 22},  {39, 39, 15},
    {40, 40, 16},  {53, 55, 27},  {71, 73, 23},  {75, 77, 24},  {94, 96, 26},  {97, 99, 25},
};

// Link prefixes in the order they are tried.
struct UrlPrefix {
  const char* text;
  SkinUrlIcon icon;
};
const UrlPrefix kUrlPrefixes[] = {
    {"ed2k://", {SkinUrlIcon::SchemeCell, 0}},    {"thunder://", {SkinUrlIcon::SchemeCell, 1}},
    {"qqdl://", {SkinUrlIcon::SchemeCell, 2}},    {"flashget://", {SkinUrlIcon::SchemeCell, 3}},
    {"fs2you://", {SkinUrlIcon::SchemeCell, 4}},  {"magnet:?xt", {SkinUrlIcon::SchemeCell, 5}},
    {"http://", {SkinUrlIcon::WebPage, -1}},      {"https://", {SkinUrlIcon::WebPage, -1}},
    {"about:blank", {SkinUrlIcon::WebPage, -1}},
};

// Blanks and control characters off both ends: no byte of a double-byte
// GBK character is below 0x40.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::shared_ptr<plat::Bitmap> Find(SkinBitmap handle) { return plat::FindBitmap(handle); }

// A picture file of one kind, decoded within the loader's limit; false for
// another kind, a cut or undecodable file, or one over the limit.
bool LoadPicture(const std::string& path, bool jpeg, plat::Bitmap& out) {
  std::string data;
  if (!plat::FileExists(path) || !plat::ReadFile(path, data) || data.size() < 2) return false;
  const bool isJpeg = static_cast<unsigned char>(data[0]) == 0xFF && static_cast<unsigned char>(data[1]) == 0xD8;
  const bool isBmp = data[0] == 'B' && data[1] == 'M';
  if (jpeg ? !isJpeg : !isBmp) return false;
  return out.LoadBytes(data);
}

// Step 1 of both rich-media look-ups: size and placeholder.
void GivePlaceholder(const TFormSkinLib& lib, const SkinPictureCategory& c, plat::Bitmap& bmp) {
  if (c.placeholder) {
    bmp = lib.*c.placeholder;
    bmp.SetTransparent(false);
    if (bmp.Width() == c.width && bmp.Height() == c.height) return;
  }
  bmp.SetSize(c.width, c.height, plat::PixelFormat::Bgrx);
  if (c.silverFill) bmp.Fill(kSilver);
}

// Step 5: the picture cut to w : h around its centre over the whole bitmap.
void DrawCropped(const plat::Bitmap& pic, int w, int h, plat::Bitmap& bmp) {
  bmp.Fill(kWhite);
  plat::Rect a = SkinCentreCrop(pic.Width(), pic.Height(), w, h);
  if (a.Empty()) return;
  plat::StretchHalftone(bmp, 0, 0, bmp.Width(), bmp.Height(), pic, a.left, a.top, a.Width(), a.Height());
}

// The provider icon of a key into a bitmap: white 40x40, then the cell.
// Returns the cell, -1 for the white square.
int DrawProvider(const TFormSkinLib& lib, plat::Bitmap& bmp, const char* key) {
  int cell = SkinProviderCell(IMLParser_GetProviderCode(key ? key : ""));
  // The cell is drawn through its mask onto the white: its key colour
  // must not reach the picture, which is scaled and shown as it is.
  if (cell >= 0 && (bmp.Width() != 40 || bmp.Height() != 40)) bmp.SetSize(40, 40);
  plat::Canvas canvas(bmp);
  canvas.brush.color = kWhite;
  canvas.FillRect({0, 0, 40, 40});
  if (cell >= 0) lib.ImageList40x40Portal.Draw(canvas, 0, 0, cell);
  return cell;
}

// Lists paint the same pictures over and over: the results of the decoding
// and the half-tone stretches are kept, so that a repaint only copies them.
// A decoded file is kept while no file or folder of this process changed
// (the core downloads them); everything goes with the library form.
struct KeptPicture {
  std::string key;
  uint64_t changes = 0;
  int64_t size = 0;
  plat::Bitmap pixels{0, 0};
};
struct KeptPictures {
  std::mutex lock;
  std::vector<KeptPicture> files;   // by category and path
  std::vector<KeptPicture> scaled;  // by side and provider cell
};
KeptPictures& Kept() {
  static KeptPictures* k = new KeptPictures;
  return *k;
}
constexpr size_t kMostKept = 64;

// Copies the kept pixels of the key over what the look-up would draw.
bool CopyKept(std::vector<KeptPicture>& list, const std::string& key, uint64_t changes, int64_t size,
              plat::Bitmap& bmp) {
  for (const KeptPicture& k : list)
    if (k.key == key && k.changes == changes && k.size == size) {
      plat::CopyRect(bmp, 0, 0, k.pixels, 0, 0, k.pixels.Width(), k.pixels.Height());
      return true;
    }
  return false;
}

void Keep(std::vector<KeptPicture>& list, const std::string& key, uint64_t changes, int64_t size,
          const plat::Bitmap& from, int w, int h) {
  std::erase_if(list, [&](const KeptPicture& k) { return k.key == key; });
  if (list.size() >= kMostKept) list.erase(list.begin());
  KeptPicture k;
  k.key = key;
  k.changes = changes;
  k.size = size;
  k.pixels = plat::Bitmap(w, h);
  plat::CopyRect(k.pixels, 0, 0, from, 0, 0, w, h);
  list.push_back(std::move(k));
}

// The portal picture of an address digest into a bitmap: the provider icon,
// or the portal's cached head picture when the core holds it decoded.
bool DrawPortal(const TFormSkinLib& lib, plat::Bitmap& bmp, const uint8_t* urlMd5) {
  if (!urlMd5) return false;
  int32_t index = IPtResEnv_GetPortalResIndexByUrlMD5(urlMd5);
  if (index < 0) return false;
  auto doc = std::make_unique<PortalDocRecord>();
  std::memset(doc.get(), 0, sizeof(PortalDocRecord));
  IPtResEnv_GetChunk(index, doc.get());
  doc->Provider[sizeof(doc->Provider) - 1] = 0;
  doc->Photo[sizeof(doc->Photo) - 1] = 0;
  DrawProvider(lib, bmp, doc->Provider);
  if (doc->Photo[0] == 0) return true;
  RichMediaResRecord res;
  std::memset(&res, 0, sizeof(res));
  if (IActEnv_GetRichMediaResByFileName(doc->Photo, &res) == 0 || res.bBitmapReady == 0) return true;
  if (auto pic = plat::FindBitmap(res.pBmp40)) {
    bmp = *pic;
    bmp.SetTransparent(false);
  }
  return true;
}

// A look-up drawn in the library's 40x40 cell, then copied half-tone into
// the top-left side x side of the caller's bitmap. A look-up that draws
// nothing copies nothing: the cell still holds the last one's picture.
template <typename Draw>
int32_t ScaledFromCell(SkinBitmap handle, int side, Draw draw) {
  auto bmp = Find(handle);
  if (!bmp || !FormSkinLib) return 0;
  auto cell = plat::FindBitmap(FormSkinLib->Work(SkinWork::Icon40x40));
  if (!cell) return 0;
  if (!draw(*FormSkinLib, *cell) || cell->Empty()) return 0;
  plat::StretchHalftone(*bmp, 0, 0, side, side, *cell, 0, 0, cell->Width(), cell->Height());
  return 1;
}

void CopyPlaceholder(SkinBitmap handle, plat::Bitmap SkinAssets::*picture) {
  auto bmp = Find(handle);
  if (bmp && FormSkinLib) *bmp = (*FormSkinLib).*picture;
}

}  // namespace

const SkinPictureCategory* SkinPictureCategoryOf(RichMediaPictureCategory category) {
  for (const SkinPictureCategory& c : kCategories)
    if (c.category == category) return &c;
  return nullptr;
}

int SkinProviderCell(int32_t code) {
  for (const ProviderCells& p : kProviderCells)
    if (code >= p.first && code <= p.last) return p.cell;
  return -1;
}

SkinUrlIcon SkinUrlIconOf(std::string_view url) {
  std::string_view t = Trimmed(url);
  if (t.empty()) return {SkinUrlIcon::WebPage, -1};
  const std::string lower = zv::GbkLower(t);
  for (const UrlPrefix& p : kUrlPrefixes)
    if (lower.compare(0, std::strlen(p.text), p.text) == 0) return p.icon;
  if (lower.size() > 1 && lower.find("://", 1) != std::string::npos) return {SkinUrlIcon::DownResMsg, -1};
  return {SkinUrlIcon::WebPage, -1};
}

plat::Rect SkinCentreCrop(int sw, int sh, int w, int h) {
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return {};
  // 64 bits: a picture side times a proportion stays far inside.
  int64_t cw = sw, ch = sh;
  if (int64_t{sh} * w < int64_t{sw} * h)
    cw = int64_t{sh} * w / h;
  else if (int64_t{sw} * h < int64_t{sh} * w)
    ch = int64_t{sw} * h / w;
  if (cw < 1) cw = 1;
  if (ch < 1) ch = 1;
  int x = static_cast<int>((sw - cw) / 2), y = static_cast<int>((sh - ch) / 2);
  return {x, y, x + static_cast<int>(cw), y + static_cast<int>(ch)};
}

plat::Rect SkinFitCentred(int sw, int sh, int w, int h) {
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return {};
  int64_t dw = w, dh = h;
  if (int64_t{sw} * h > int64_t{sh} * w)
    dh = int64_t{sh} * w / sw;
  else if (int64_t{sw} * h < int64_t{sh} * w)
    dw = int64_t{sw} * h / sh;
  if (dw < 1) dw = 1;
  if (dh < 1) dh = 1;
  int x = static_cast<int>((w - dw) / 2), y = static_cast<int>((h - dh) / 2);
  return {x, y, x + static_cast<int>(dw), y + static_cast<int>(dh)};
}

int32_t ISkinEngine_GetBitmap(SkinBitmap handle, int32_t iconGroup, int32_t index) {
  auto bmp = Find(handle);
  if (!bmp || !FormSkinLib) return 0;
  switch (iconGroup) {
    case ZV_ICONGROUP_MSGENGINE_18x18:
    case ZV_ICONGROUP_MSGENGINE_12x12:
    case ZV_ICONGROUP_CASTMSG_16x16:
    case ZV_ICONGROUP_MYCAST_16x16:
    case ZV_ICONGROUP_SYSOPTION_16x16:
      break;
    default:
      return 0;
  }
  const plat::ImageList* list = FormSkinLib->IconGroup(iconGroup);
  return list && list->GetBitmap(index, *bmp) ? 1 : 0;
}

void ISkinEngine_GetUrlBitmap16x16(SkinBitmap destination, const char* url) {
  auto dst = Find(destination);
  if (!dst || !FormSkinLib) return;
  const TFormSkinLib& lib = *FormSkinLib;
  SkinUrlIcon icon = SkinUrlIconOf(url ? url : "");
  auto cell = plat::FindBitmap(lib.Work(SkinWork::Icon16x16));
  if (!cell || (Trimmed(url ? url : "").empty())) {
    *dst = lib.Image16x16WebPage;
    return;
  }
  cell->SetSize(16, 16, plat::PixelFormat::Bgrx);
  cell->Fill(kFuchsia);
  cell->SetTransparent(true);
  cell->SetTransparentColor(kFuchsia);
  switch (icon.kind) {
    case SkinUrlIcon::SchemeCell: {
      plat::Canvas canvas(*cell);
      lib.ImageList16x16UrlIcon.Draw(canvas, 0, 0, icon.cell);
      break;
    }
    case SkinUrlIcon::WebPage:
      *cell = lib.Image16x16WebPage;
      break;
    case SkinUrlIcon::DownResMsg:
      *cell = lib.Image16x16DownResMsg;
      break;
  }
  *dst = *cell;
}

int32_t ISkinEngine_GetRichMediaResBitmap20x20(SkinBitmap bitmap, const uint8_t* urlMd5) {
  return ScaledFromCell(bitmap, 20, [urlMd5](const TFormSkinLib& lib, plat::Bitmap& cell) {
    return DrawPortal(lib, cell, urlMd5);
  });
}

int32_t ISkinEngine_GetRichMediaResBitmap16x16(SkinBitmap bitmap, const uint8_t* urlMd5) {
  return ScaledFromCell(bitmap, 16, [urlMd5](const TFormSkinLib& lib, plat::Bitmap& cell) {
    return DrawPortal(lib, cell, urlMd5);
  });
}

namespace {

// The provider icon in the library's cell, scaled as ScaledFromCell does;
// the stretch of a whole 40x40 cell is kept by cell.
int32_t ScaledProvider(SkinBitmap handle, int side, const char* providerKey) {
  auto bmp = Find(handle);
  if (!bmp || !FormSkinLib) return 0;
  auto cell = plat::FindBitmap(FormSkinLib->Work(SkinWork::Icon40x40));
  if (!cell) return 0;
  const int index = DrawProvider(*FormSkinLib, *cell, providerKey);
  if (cell->Empty()) return 0;
  if (cell->Width() != 40 || cell->Height() != 40) {
    plat::StretchHalftone(*bmp, 0, 0, side, side, *cell, 0, 0, cell->Width(), cell->Height());
    return 1;
  }
  const std::string key = std::to_string(side) + ":" + std::to_string(index);
  KeptPictures& k = Kept();
  std::lock_guard<std::mutex> hold(k.lock);
  if (CopyKept(k.scaled, key, 0, 0, *bmp)) return 1;
  plat::Bitmap scaled(side, side);
  plat::StretchHalftone(scaled, 0, 0, side, side, *cell, 0, 0, 40, 40);
  Keep(k.scaled, key, 0, 0, scaled, side, side);
  plat::CopyRect(*bmp, 0, 0, scaled, 0, 0, side, side);
  return 1;
}

}  // namespace

int32_t ISkinEngine_GetProviderBitmap16x16(SkinBitmap bitmap, const char* providerKey) {
  return ScaledProvider(bitmap, 16, providerKey);
}

int32_t ISkinEngine_GetProviderBitmap32x32(SkinBitmap bitmap, const char* providerKey) {
  return ScaledProvider(bitmap, 32, providerKey);
}

int32_t ISkinEngine_GetProviderBitmap40x40(SkinBitmap bitmap, const char* providerKey) {
  auto bmp = Find(bitmap);
  if (!bmp || !FormSkinLib) return 0;
  DrawProvider(*FormSkinLib, *bmp, providerKey);
  return 1;
}

void ISkinEngine_GetRichMediaResBitmap40x40(SkinBitmap bitmap, const uint8_t* urlMd5) {
  auto bmp = Find(bitmap);
  if (bmp && FormSkinLib) DrawPortal(*FormSkinLib, *bmp, urlMd5);
}

int32_t ISkinEngine_GetRichMediaResBitmap(int32_t category, SkinBitmap bitmap, const char* fileName) {
  auto bmp = Find(bitmap);
  const SkinPictureCategory* c = SkinPictureCategoryOf(category);
  if (!bmp || !c || !FormSkinLib) return 0;
  GivePlaceholder(*FormSkinLib, *c, *bmp);
  // The name comes from records of pages and peers: only a file of the folders.
  const std::string name = fileName ? fileName : "";
  if (!zv::IsPlainFileName(name)) return 0;
  RichMediaResRecord res;
  std::memset(&res, 0, sizeof(res));
  if (IActEnv_GetRichMediaResByFileName(name.c_str(), &res) == 0) return 0;
  // Zeroed first: without an account the core writes nothing.
  auto master = std::make_unique<ActMasterRecord>();
  std::memset(master.get(), 0, sizeof(ActMasterRecord));
  IActEnv_GetActMaster(master.get());
  master->szAccountFolder[sizeof(master->szAccountFolder) - 1] = 0;
  const std::string account = master->szAccountFolder;
  std::string path = plat::ProgramFolder() + "..\\DefaultImage\\" + name;
  // Which file the name finds changes only with a file or a folder.
  const std::string key = std::to_string(category) + "|" + path + "|" + account;
  const uint64_t changes = plat::FileChangeCount();
  KeptPictures& k = Kept();
  {
    std::lock_guard<std::mutex> hold(k.lock);
    if (CopyKept(k.files, key, changes, 0, *bmp)) return 1;
  }
  if (!plat::FileExists(path)) {
    if (account.empty()) return 0;
    path = account + "Image\\" + name;
  }
  plat::Bitmap pic(1, 1);
  if (!LoadPicture(path, true, pic)) return 0;
  DrawCropped(pic, c->cropW, c->cropH, *bmp);
  std::lock_guard<std::mutex> hold(k.lock);
  Keep(k.files, key, changes, 0, *bmp, bmp->Width(), bmp->Height());
  return 1;
}

int32_t ISkinEngine_GetRichMediaResBitmap4ZVID(int32_t category, SkinBitmap bitmap, uint32_t idLow, uint32_t idHigh,
                                               const char* fileName) {
  auto bmp = Find(bitmap);
  const SkinPictureCategory* c = SkinPictureCategoryOf(category);
  if (!bmp || !c || c->userCropW == 0 || !FormSkinLib) return 0;
  GivePlaceholder(*FormSkinLib, *c, *bmp);
  const std::string name = fileName ? fileName : "";
  if (!zv::IsPlainFileName(name)) return 0;
  const uint64_t id = (uint64_t{idHigh} << 32) | idLow;
  plat::Bitmap pic(1, 1);
  if (!LoadPicture(plat::ProgramFolder() + "..\\" + std::to_string(id) + "\\Image\\" + name, true, pic)) return 0;
  if (category <= 3) {
    // Square categories show the whole picture, fitted and centred on white.
    bmp->Fill(kWhite);
    plat::Rect at = SkinFitCentred(pic.Width(), pic.Height(), bmp->Width(), bmp->Height());
    plat::StretchHalftone(*bmp, at.left, at.top, at.Width(), at.Height(), pic, 0, 0, pic.Width(), pic.Height());
  } else {
    DrawCropped(pic, c->userCropW, c->userCropH, *bmp);
  }
  return 1;
}

void ISkinEngine_GetBlankBitmap100x100(SkinBitmap bitmap) { CopyPlaceholder(bitmap, &SkinAssets::Image100x100Pict11); }
void ISkinEngine_GetBlankBitmap75x56(SkinBitmap bitmap) { CopyPlaceholder(bitmap, &SkinAssets::Image75x56Pict43); }
void ISkinEngine_GetBlankBitmap40x56(SkinBitmap bitmap) { CopyPlaceholder(bitmap, &SkinAssets::Image40x56Pict34); }
void ISkinEngine_GetBlankBitmap56x56(SkinBitmap bitmap) { CopyPlaceholder(bitmap, &SkinAssets::Image56x56Pict11); }
void ISkinEngine_GetBlankBitmap32x32(SkinBitmap bitmap) { CopyPlaceholder(bitmap, &SkinAssets::Image32x32Pict11); }

int32_t ISkinEngine_PaintOutJPEG(SkinBitmap bitmap, const char* jpegPath, uint8_t whiteIsClear) {
  auto bmp = Find(bitmap);
  if (!bmp || !jpegPath) return 0;
  plat::Bitmap pic(1, 1);
  if (!LoadPicture(jpegPath, true, pic)) return 0;
  plat::Canvas canvas(*bmp);
  if (whiteIsClear)
    canvas.DrawKeyed(0, 0, pic, kWhite);
  else
    canvas.Draw(0, 0, pic);
  return 1;
}

int32_t ISkinEngine_PaintOutBMP(SkinBitmap bitmap, const char* bmpPath, int32_t clearColour) {
  auto bmp = Find(bitmap);
  if (!bmp || !bmpPath) return 0;
  plat::Bitmap pic(1, 1);
  if (!LoadPicture(bmpPath, false, pic)) return 0;
  plat::Canvas canvas(*bmp);
  canvas.DrawKeyed(0, 0, pic, static_cast<uint32_t>(clearColour) & 0xFFFFFF);
  return 1;
}

void SkinForgetKeptPictures() {
  KeptPictures& k = Kept();
  std::lock_guard<std::mutex> hold(k.lock);
  k.files.clear();
  k.scaled.clear();
}
