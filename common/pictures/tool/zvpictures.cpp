// zvpictures <folder> [<contact sheet>]: writes the picture folders an
// install keeps beside its program folder into the folder, the list of the
// folders it made into "picturefolders.txt" there, and a contact sheet of
// the skin library's built-in pictures (by default "pictures/
// builtin-pictures.png" in the folder). Every run writes the same bytes.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
// jpeglib.h wants size_t and FILE declared before it.
#include <gif_lib.h>
#include <jpeglib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/pictures/art.h"
#include "common/pictures/emoticons.h"
#include "common/pictures/liteimages.h"
#include "common/pictures/playerpictures.h"
#include "common/pictures/minipagepictures.h"
#include "common/pictures/pictures.h"
#include "common/pictures/shapes.h"
#include "platform/files.h"
#include "platform/paint/canvas.h"
#include "platform/paint/picture.h"

namespace pic = zv::pictures;

// Under the sanitizers: fontconfig's own caches (the labels' text engine)
// are the one leak passed.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // LeakSanitizer calls this hook by its name and parses the text as one rule a line. A leak is
  // passed when a frame of its allocation stack matches the pattern, here the library's file name.
  return "leak:libfontconfig.so\n";
}

namespace {

// Compresses the bitmap in memory through libjpeg, one RGB row at a time, and replaces what out
// held. Width and height must be above zero, since libjpeg refuses an empty image.
bool EncodeJpeg(const plat::Bitmap& b, int quality, std::string& out) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // Set before jpeg_create_compress, which already reports through it. The standard handler prints
  // a message and exits the process on a fatal error, so no libjpeg call below has its own failure
  // branch.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With buf null, libjpeg allocates the output and grows it as needed. buf and size hold their
  // final values only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(b.Width());
  c.image_height = static_cast<JDIMENSION>(b.Height());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults are picked from in_color_space, so the colour space has to be set before this
  // call, and the quality after it, or the defaults would overwrite it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(b.Width()) * 3);
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      uint32_t p = b.Pixel(x, y);
      row[size_t(x) * 3] = plat::RedOf(p);
      row[size_t(x) * 3 + 1] = plat::GreenOf(p);
      row[size_t(x) * 3 + 2] = plat::BlueOf(p);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  out.assign(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  // jpeg_destroy_compress leaves the memory destination's buffer to the caller, so it is freed
  // here, after out has taken its copy.
  free(buf);
  return !out.empty();
}

// A plain 24-bit BMP, bottom row first, rows padded to four bytes.
std::string EncodeBmp(const plat::Bitmap& b) {
  // Rounds the row up to a multiple of four: 5 pixels are 15 bytes, and (15 + 3) & ~3 gives 16,
  // one byte of padding. A row of 60 pixels is 180 bytes and needs none.
  const uint32_t rowBytes = (uint32_t(b.Width()) * 3 + 3) & ~3u;
  const uint32_t pixels = rowBytes * uint32_t(b.Height());
  std::string out;
  // Appends the low bytes of v, lowest first, as BMP fields are little-endian: put(54, 4) writes
  // 54, 0, 0, 0.
  auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  out += "BM";
  // The whole file's size: a 14-byte file header and a 40-byte info header make 54, then the
  // pixels. A 60 x 60 picture has 180 * 60 = 10800 pixel bytes, so 10854 is written.
  put(54 + pixels, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(uint32_t(b.Width()), 4);
  // A positive height tells readers that the rows run from bottom to top, which the loop below
  // must match.
  put(uint32_t(b.Height()), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(pixels, 4);
  // Pixels per metre across and then down; 2835 is 72 dots per inch.
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = b.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < b.Width(); ++x) {
      uint32_t p = b.Pixel(x, y);
      out.push_back(char(plat::BlueOf(p)));
      out.push_back(char(plat::GreenOf(p)));
      out.push_back(char(plat::RedOf(p)));
    }
    out.append(rowBytes - uint32_t(b.Width()) * 3, '\0');
  }
  return out;
}

// An animated GIF that loops for ever, each frame whole with its own
// colour table (the frames hold at most 256 colours, so no colour is lost).
bool EncodeGif(const std::vector<plat::Bitmap>& frames, const std::vector<int>& delaysMs, std::string& out) {
  out.clear();
  if (frames.empty()) return false;
  // giflib's output callback: it appends to the string handed to EGifOpen as user data and returns
  // the count taken, since any other count means a failed write. out must therefore outlive gif.
  auto put = [](GifFileType* g, const GifByteType* data, int n) {
    static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), size_t(n));
    return n;
  };
  int error = 0;
  GifFileType* gif = EGifOpen(&out, put, &error);
  if (!gif) return false;
  // Extension blocks need GIF89a, and the version goes out with the screen descriptor, so it is
  // chosen before that call.
  EGifSetGifVersion(gif, true);
  // The first frame sets the size for all; later frames are read with the same w and h, so they
  // must be as large.
  const int w = frames[0].Width(), h = frames[0].Height();
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, nullptr) == GIF_OK;
  // The loop block's data: sub-block number 1, then a 16-bit repeat count, low byte first, where 0
  // means without end.
  static const GifByteType kLoop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, kLoop) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  for (size_t f = 0; f < frames.size() && ok; ++f) {
    const plat::Bitmap& b = frames[f];
    std::vector<uint32_t> colours;
    std::vector<GifPixelType> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h && ok; ++y)
      for (int x = 0; x < w; ++x) {
        // Colours are told apart by the whole 32-bit value and numbered in order of first
        // appearance, which keeps the output the same from run to run.
        uint32_t c = b.Pixel(x, y);
        size_t i = size_t(std::find(colours.begin(), colours.end(), c) - colours.begin());
        if (i == colours.size()) colours.push_back(c);
        // An index must fit one byte. The 257th distinct colour gets index 256 and fails the whole
        // GIF; the break leaves only the inner loop, and ok stops the outer ones.
        if (i > 255) {
          ok = false;
          break;
        }
        pixels[size_t(y) * size_t(w) + size_t(x)] = GifPixelType(i);
      }
    if (!ok) break;
    // GifMakeMapObject takes only powers of two. Five colours give a table of 8 with three black
    // entries at the end, and a single colour still gets 2.
    int size = 2;
    while (size < int(colours.size())) size *= 2;
    std::vector<GifColorType> table(size_t(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i)
      table[i] = {plat::RedOf(colours[i]), plat::GreenOf(colours[i]), plat::BlueOf(colours[i])};
    ColorMapObject* map = GifMakeMapObject(size, table.data());
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    // GIF counts delays in hundredths of a second, so 120 ms becomes 12. A frame without an entry
    // in delaysMs gets 10, a tenth of a second.
    gcb.DelayTime = f < delaysMs.size() ? delaysMs[f] / 10 : 10;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = map && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, w, h, false, map) == GIF_OK;
    for (int y = 0; y < h && ok; ++y) ok = EGifPutLine(gif, pixels.data() + size_t(y) * size_t(w), w) == GIF_OK;
    // EGifPutImageDesc keeps its own copy of the table, so this one is freed in each round, on
    // failure too.
    GifFreeMapObject(map);
  }
  // The close stands first in the condition so that it runs, and releases gif, even when a step
  // before it failed.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  return ok;
}

// The user's own head picture, 60 x 60: a person on a soft blue ground.
plat::Bitmap MyHead() {
  namespace sh = pic::shapes;
  plat::Bitmap b(60, 60);
  // Dividing by 59, not 60, lets the factor run from exactly 0 in the top row to exactly 1 in the
  // bottom one.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) b.SetPixel(x, y, sh::Mix(plat::Rgb(214, 232, 252), plat::Rgb(150, 190, 236), y / 59.0));
  pic::art::DrawOver(b, "Head60", 5, 8);
  return b;
}

// A file name in "GlobalSkin" and the function that draws its picture.
struct PngPiece {
  const char* name;
  plat::Bitmap (*make)();
};
const PngPiece kSkinFolderPngs[] = {
    {"BorderTp.png", pic::BorderTp},         {"BorderLf.png", pic::BorderLf},
    {"BorderRt.png", pic::BorderRt},         {"BorderBt.png", pic::BorderBt},
    {"CornerLfTp.png", pic::CornerLfTp},     {"CornerRtTp.png", pic::CornerRtTp},
    {"CornerLfBt.png", pic::CornerLfBt},     {"CornerRtBt.png", pic::CornerRtBt},
    {"MiniPortalTp.png", pic::MiniPortalTp}, {"MiniPortalMd.png", pic::MiniPortalMd},
    {"MiniPortalBt.png", pic::MiniPortalBt}, {"HeadPhotoHot.png", pic::HeadPhotoHot},
};

// Lays pictures out in rows on a sheet, a gap between them, each with its
// name below it.
class Sheet {
 public:
  static constexpr int kWidth = 1400, kGap = 8, kLabel = 13;
  // Places a picture at the current position and moves on by the wider of picture and label. With
  // 128-pixel thumbnails and shorter labels, x goes 8, 144, 280 and so on; the tenth stands at
  // 1232, and the eleventh, at 1368, would pass 1392 and starts a new row. The test for m_x > kGap
  // keeps an overwide picture from being moved on from a row that is still empty.
  void Add(plat::Bitmap b, std::string name) {
    const int w = std::max(b.Width(), LabelWidth(name));
    if (m_x + w > kWidth - kGap && m_x > kGap) NewRow();
    m_items.push_back({m_x, m_y, std::move(b), std::move(name)});
    m_x += w + kGap;
    // Read from the stored item, because b has been moved from by now.
    m_rowHeight = std::max(m_rowHeight, m_items.back().picture.Height() + kLabel);
  }
  // Does nothing on an empty row, so callers may ask for a new row twice without leaving a blank
  // one. After a row of 96-pixel pictures at y 8, the next starts at 8 + 96 + 13 + 16 = 133.
  void NewRow() {
    if (m_x == kGap) return;
    m_y += m_rowHeight + kGap * 2;
    m_x = kGap;
    m_rowHeight = 0;
  }
  // Closing the last row first makes m_y the lower edge of everything placed, from which the
  // sheet's height follows. The drawing waits until here because that height isn't known earlier.
  bool Write(const std::string& path) {
    NewRow();
    plat::Bitmap sheet(kWidth, m_y + kGap);
    sheet.Fill(plat::Rgb(150, 156, 164));
    plat::Canvas canvas(sheet);
    canvas.font = LabelFont();
    canvas.brush.style = plat::BrushStyle::Clear;
    for (const Item& it : m_items) {
      if (it.picture.Format() == plat::PixelFormat::Argb) {
        // A checker board under pictures with alpha shows what is clear.
        for (int y = 0; y < it.picture.Height(); ++y)
          for (int x = 0; x < it.picture.Width(); ++x)
            sheet.SetPixel(it.x + x, it.y + y, ((x / 4 + y / 4) % 2) ? 0xFFFFFF : plat::Rgb(204, 204, 204));
        canvas.DrawArgb(it.x, it.y, it.picture);
      } else {
        canvas.Draw(it.x, it.y, it.picture);
      }
      canvas.TextOut(it.x, it.y + it.picture.Height() + 1, it.name);
    }
    return plat::WritePng(sheet, path);
  }

 private:
  static plat::Font LabelFont() {
    plat::Font f;
    f.face = "Tahoma";
    f.height = -10;
    f.color = plat::Rgb(16, 20, 28);
    return f;
  }
  // Measures in the font that Write draws with, so neighbouring labels don't overlap. The
  // one-pixel bitmap is there only because a canvas needs one.
  int LabelWidth(const std::string& name) {
    plat::Bitmap scratch(1, 1);
    plat::Canvas c(scratch);
    c.font = LabelFont();
    return c.TextWidth(name);
  }
  struct Item {
    int x, y;
    plat::Bitmap picture;
    std::string name;
  };
  std::vector<Item> m_items;
  int m_x = kGap, m_y = kGap, m_rowHeight = 0;
};

// An image list's cells side by side, in lines that fit the sheet, drawn
// with their masks over white.
plat::Bitmap Cells(const plat::ImageList& list) {
  // Two pixels more than a cell, so that neighbours stay apart.
  int stepX = list.Width() + 2, stepY = list.Height() + 2;
  // Cells 16 wide step by 18, and 1384 / 18 gives 76 a line. A cell wider than the sheet still
  // gets a line of its own.
  int perLine = std::max(1, (Sheet::kWidth - 2 * Sheet::kGap) / stepX);
  // An empty list counts as one cell, which gives a blank white picture instead of one of zero
  // size. 100 cells at 76 a line take (100 + 75) / 76 = 2 lines.
  int n = std::max(1, list.Count()), lines = (n + perLine - 1) / perLine;
  plat::Bitmap b(std::min(n, perLine) * stepX, lines * stepY);
  b.Fill(0xFFFFFF);
  plat::Canvas canvas(b);
  for (int i = 0; i < list.Count(); ++i) list.Draw(canvas, i % perLine * stepX, i / perLine * stepY, i);
  return b;
}

// The built-in pictures, a row a group.
void AddBuiltIns(Sheet& s) {
  int group = 0;
  for (const pic::BuiltIn& b : pic::BuiltIns()) {
    // A row breaks wherever the group number changes, so entries of one group must stand together
    // in the table.
    if (b.group != group) s.NewRow();
    group = b.group;
    // An entry draws either one picture or an image list; list is called only when picture is
    // null.
    s.Add(b.picture ? b.picture() : Cells(b.list()), b.name);
  }
  s.NewRow();
}

bool Write(const std::string& path, const std::string& data) {
  if (plat::WriteFile(path, data)) return true;
  std::fprintf(stderr, "zvpictures: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when a step failed and 0 otherwise. ok carries the first
// failure onward: later writes are skipped, while the sheet and the folder list may still be
// filled, as neither is written unless ok holds.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: zvpictures <folder> [<contact sheet>]\n");
    return 2;
  }
  // The install's program files: every user of the install reads them.
  plat::SetSharedFileModes(true);
  std::string root = argv[1];
  // The paths below are built by appending to root, so "out" has to become "out/" first.
  if (root.back() != '/') root.push_back('/');
  std::string sheetPath = argc > 2 ? std::string(argv[2]) : root + "pictures/builtin-pictures.png";
  std::vector<std::string> folders;
  bool ok = true;
  Sheet sheet;
  AddBuiltIns(sheet);

  // "GlobalSkin": the skins and the pieces of the shadow windows.
  const std::string skin = root + "GlobalSkin/";
  ok = plat::CreateFolders(skin) && ok;
  folders.push_back("GlobalSkin");
  for (int i = 0; i < pic::kSkinCount && ok; ++i) {
    plat::Bitmap b = pic::Skin(i);
    std::string jpeg;
    ok = EncodeJpeg(b, 90, jpeg) && Write(skin + pic::kSkinNames[i], jpeg);
    plat::Bitmap thumb(128, 96);
    // Scales the whole skin to 128 x 96 whatever its proportions; the file itself was written at
    // full size.
    plat::StretchHalftone(thumb, 0, 0, 128, 96, b, 0, 0, b.Width(), b.Height());
    sheet.Add(std::move(thumb), pic::kSkinNames[i]);
  }
  sheet.NewRow();
  for (const PngPiece& p : kSkinFolderPngs) {
    if (!ok) break;
    plat::Bitmap b = p.make();
    ok = plat::WritePng(b, skin + p.name);
    // WritePng doesn't pass through Write above, so the message is printed here.
    if (!ok) std::fprintf(stderr, "zvpictures: cannot write %s%s\n", skin.c_str(), p.name);
    sheet.Add(std::move(b), p.name);
  }

  // "GlobalActFace": the user's own head picture.
  const std::string face = root + "GlobalActFace/";
  ok = ok && plat::CreateFolders(face);
  folders.push_back("GlobalActFace");
  if (ok) {
    plat::Bitmap head = MyHead();
    ok = Write(face + "L0-C.bmp", EncodeBmp(head));
    sheet.Add(std::move(head), "L0-C.bmp");
  }

  // "GlobalEmote": the emoticons, row by row, their first frames on the
  // sheet.
  const std::string emote = root + "GlobalEmote/";
  ok = ok && plat::CreateFolders(emote);
  folders.push_back("GlobalEmote");
  sheet.NewRow();
  for (int i = 0; i < pic::kEmoteCount && ok; ++i) {
    // Emoticon numbers run along the rows: the quotient picks the row and the remainder the
    // column.
    const std::string name = pic::kEmoteFileNames[i / pic::kEmoteColumns][i % pic::kEmoteColumns];
    std::vector<plat::Bitmap> frames;
    std::vector<int> delays;
    for (int f = 0; f < pic::EmoteFrameCount(i); ++f) {
      frames.push_back(pic::EmoteFrame(i, f));
      delays.push_back(pic::EmoteFrameDelayMs(i, f));
    }
    std::string data;
    // The file name decides the format. The size test comes first, so that size() - 4 can't wrap
    // round on a short name.
    const bool jpeg = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
    // A JPEG holds only the first frame; the GIF takes all of them with their delays.
    ok = (jpeg ? EncodeJpeg(frames[0], 95, data) : EncodeGif(frames, delays, data)) && Write(emote + name, data);
    sheet.Add(frames[0], name.substr(0, name.size() - 4));
  }
  sheet.NewRow();
  // The lambda fixes the quality at 90, so that EncodeJpeg fits an encoder taking just a bitmap
  // and a string.
  ok = ok && pic::WriteMiniPageFolders(root, folders, [](const plat::Bitmap& b, std::string& out) { return EncodeJpeg(b, 90, out); }, EncodeBmp);
  for (const pic::FolderPicture& p : pic::MiniPageFolderPictures()) sheet.Add(p.picture, std::string(p.folder) + "/" + p.name);
  // The other built-in pictures: the light image library's, the players',
  // the chat window's presence and share-kind marks and the message box's
  // icons.
  sheet.NewRow();
  // The temporary vector lives until the loop ends, so the references to its names and lists stay
  // valid in the body.
  for (const auto& [name, list] : std::vector<std::pair<const char*, plat::ImageList>>{
           {"ImageList16x16Status", pic::ImageList16x16Status()},
           {"ImageList16x16ShareKind", pic::ImageList16x16ShareKind()}, {"ImageList16x16Level", pic::ImageList16x16Level()},
           {"ImageList46x20TabBar", pic::ImageList46x20TabBar()}, {"ImageList3x20Strip", pic::ImageList3x20Strip()},
           {"ImageList1x20Strip", pic::ImageList1x20Strip()}, {"ImageList13x14VScrollBar", pic::ImageList13x14VScrollBar()},
           {"ImageList13x11VScrollBar", pic::ImageList13x11VScrollBar()},
           {"ImageList16x16WallIcon", pic::ImageList16x16WallIcon()},
           {"ImageList12x12PrsnCastColor", pic::ImageList12x12PrsnCastColor()}})
    sheet.Add(Cells(list), name);
  for (const auto& [name, picture] : std::vector<std::pair<const char*, plat::Bitmap>>{
           {"Image12x12PrsnMsg", pic::Image12x12PrsnMsg()}, {"ImageThumb54x70", pic::ImageThumb54x70()},
           {"ImageHeadBackup", pic::ImageHeadBackup()}, {"ImageCommentLf", pic::ImageCommentLf()},
           {"ImageCommentRt", pic::ImageCommentRt()}, {"MsgBoxInfoIcon", pic::MsgBoxIcon(0)},
           {"MsgBoxWarningIcon", pic::MsgBoxIcon(1)}, {"MsgBoxAttentionIcon", pic::MsgBoxIcon(2)}})
    sheet.Add(picture, name);

  std::string list;
  // One name a line, in the order the folders were added, with a line end after the last too. The
  // file is written only after every earlier write succeeded.
  for (const std::string& f : folders) list += f + "\n";
  ok = ok && Write(root + "picturefolders.txt", list);
  // Without a slash, rfind returns npos, and npos + 1 wraps to 0: "sheet.png" gives an empty
  // folder and nothing is created, while "a/sheet.png" gives "a/".
  std::string sheetFolder = sheetPath.substr(0, sheetPath.rfind('/') + 1);
  if (ok && !sheetFolder.empty()) plat::CreateFolders(sheetFolder);
  if (ok && !sheet.Write(sheetPath)) {
    std::fprintf(stderr, "zvpictures: cannot write %s\n", sheetPath.c_str());
    ok = false;
  }
  return ok ? 0 : 1;
}
