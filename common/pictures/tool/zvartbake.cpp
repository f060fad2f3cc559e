// zvartbake <theme folder> <emoji font> <out.cpp> <out.bin>: draws the
// artwork of artmanifest.h from the installed icon theme (librsvg) and the
// colour emoji font (cairo over FreeType) into premultiplied ARGB pieces,
// writes their pixels one after another into out.bin and their index into
// out.cpp, which takes the pixels in with the assembler's .incbin. The same
// packages give the same bytes. Exit status 2 for wrong arguments, 1 when a
// source is missing or a file cannot be written.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/pictures/artmanifest.h"

namespace mf = zv::pictures::manifest;

namespace {

std::string g_theme;
FT_Library g_ft = nullptr;
FT_Face g_face = nullptr;
cairo_font_face_t* g_emoji = nullptr;
bool g_failed = false;

struct Piece {
  std::string name;
  int width, height;
  std::vector<uint32_t> pixels;  // premultiplied ARGB, row by row
};

cairo_surface_t* NewSurface(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

std::vector<uint32_t> PixelsOf(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) std::memcpy(&out[static_cast<size_t>(y) * w], data + y * stride, size_t(w) * 4);
  return out;
}

// The emoji of a code point on a square of its strike's size; null when
// the font has none.
cairo_surface_t* EmojiGlyph(unsigned cp) {
  const FT_UInt glyph = FT_Get_Char_Index(g_face, cp);
  if (glyph == 0) return nullptr;
  const int side = 136;
  cairo_surface_t* s = NewSurface(side, side);
  cairo_t* cr = cairo_create(s);
  cairo_set_font_face(cr, g_emoji);
  cairo_set_font_size(cr, g_face->size->metrics.y_ppem);
  cairo_glyph_t g{glyph, 0, 0};
  cairo_text_extents_t e;
  cairo_glyph_extents(cr, &g, 1, &e);
  g.x = -e.x_bearing + (side - e.width) / 2;
  g.y = -e.y_bearing + (side - e.height) / 2;
  cairo_show_glyphs(cr, &g, 1);
  cairo_destroy(cr);
  return s;
}

// Draws a picture scaled into the box (x, y, size) of the target, turned by
// angle radians about the box's centre.
void DrawInto(cairo_t* cr, cairo_surface_t* src, double x, double y, double size, double angle = 0) {
  const double sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
  const double f = size / std::max(sw, sh);
  cairo_save(cr);
  cairo_translate(cr, x + size / 2, y + size / 2);
  cairo_rotate(cr, angle);
  cairo_scale(cr, f, f);
  cairo_set_source_surface(cr, src, -sw / 2, -sh / 2);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_restore(cr);
}

// A source of the manifest drawn to fit w x h, centred.
bool Draw(const std::string& source, int w, int h, std::vector<uint32_t>& out) {
  cairo_surface_t* target = NewSurface(w, h);
  cairo_t* cr = cairo_create(target);
  bool ok = false;
  if (source.rfind("U+", 0) == 0) {
    if (cairo_surface_t* g = EmojiGlyph(static_cast<unsigned>(std::stoul(source.substr(2), nullptr, 16)))) {
      const double side = std::min(w, h);
      DrawInto(cr, g, (w - side) / 2, (h - side) / 2, side);
      cairo_surface_destroy(g);
      ok = true;
    }
  } else {
    const std::string path = g_theme + source + ".svg";
    GError* error = nullptr;
    if (RsvgHandle* svg = rsvg_handle_new_from_file(path.c_str(), &error)) {
      const double side = std::min(w, h);
      RsvgRectangle box{(w - side) / 2, (h - side) / 2, side, side};
      ok = rsvg_handle_render_document(svg, cr, &box, &error);
      g_object_unref(svg);
    }
    if (error) g_error_free(error);
  }
  cairo_destroy(cr);
  if (ok) out = PixelsOf(target);
  cairo_surface_destroy(target);
  if (!ok) std::fprintf(stderr, "zvartbake: no picture for %s\n", source.c_str());
  return ok;
}

// Over white, without alpha, at most 256 colours: channels lose low bits
// until so few colours are left, so that a GIF frame holds them unchanged.
void OnWhiteFewColours(std::vector<uint32_t>& px) {
  for (uint32_t& p : px) {
    const uint32_t a = p >> 24, clear = 255 - a;
    uint32_t c = 0xFF000000u;
    for (int shift : {0, 8, 16}) c |= std::min<uint32_t>(255, ((p >> shift) & 0xFF) + clear) << shift;
    p = c;
  }
  for (int bits = 0; bits < 8; ++bits) {
    // Rounded to steps of 2^bits; white stays white.
    const uint32_t half = bits ? (1u << (bits - 1)) : 0;
    std::set<uint32_t> colours;
    std::vector<uint32_t> q(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
      uint32_t c = 0xFF000000u;
      for (int shift : {0, 8, 16})
        c |= std::min<uint32_t>(255, ((((px[i] >> shift) & 0xFF) + half) >> bits) << bits) << shift;
      q[i] = c;
      colours.insert(q[i]);
    }
    if (colours.size() <= 256) {
      px = q;
      return;
    }
  }
}

// One frame of an emoticon, 24 x 24: the picture, the second one small at
// the lower right, moved as the frame's motion says.
std::vector<uint32_t> EmoteFrame(const mf::Emote& e, int frame) {
  const int side = 24;
  cairo_surface_t* target = NewSurface(side, side);
  cairo_t* cr = cairo_create(target);
  cairo_surface_t* base = EmojiGlyph(e.base);
  cairo_surface_t* accent = e.accent ? EmojiGlyph(e.accent) : nullptr;
  if (!base || (e.accent && !accent)) {
    std::fprintf(stderr, "zvartbake: no emoji U+%X\n", !base ? e.base : e.accent);
    g_failed = true;
  }
  double x = 1, y = 1, size = 22, angle = 0;
  if (accent) size = 20, x = 0, y = 0;
  if (frame == 1) switch (e.motion) {
      case 'b': y -= 1.5, x += 0.5, size -= 1; break;
      case 't': angle = 0.2; break;
      case 'p': x += 1.5, y += 1.5, size -= 3; break;
      case 's': x -= 1.5, angle = -0.08; break;
    }
  if (base) DrawInto(cr, base, x, y, size, angle);
  if (accent) DrawInto(cr, accent, 12, 12, 12, frame == 1 ? -0.25 : 0);
  cairo_destroy(cr);
  std::vector<uint32_t> px = PixelsOf(target);
  cairo_surface_destroy(target);
  if (base) cairo_surface_destroy(base);
  if (accent) cairo_surface_destroy(accent);
  OnWhiteFewColours(px);
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: zvartbake <theme folder> <emoji font> <out.cpp> <out.bin>\n");
    return 2;
  }
  g_theme = argv[1];
  if (g_theme.back() != '/') g_theme.push_back('/');
  if (FT_Init_FreeType(&g_ft) || FT_New_Face(g_ft, argv[2], 0, &g_face) || g_face->num_fixed_sizes < 1 ||
      FT_Select_Size(g_face, 0)) {
    std::fprintf(stderr, "zvartbake: cannot open the emoji font %s\n", argv[2]);
    return 1;
  }
  g_emoji = cairo_ft_font_face_create_for_ft_face(g_face, FT_LOAD_COLOR);

  std::vector<Piece> pieces;
  auto add = [&](std::string name, int w, int h, const std::string& source) {
    Piece p{std::move(name), w, h, {}};
    if (!Draw(source, w, h, p.pixels)) g_failed = true;
    p.pixels.resize(static_cast<size_t>(w) * h);
    pieces.push_back(std::move(p));
  };
  for (const mf::Icon& i : mf::kIcons) add(i.name, i.width, i.height, i.source);
  for (const mf::List& l : mf::kLists)
    for (int c = 0; c < l.count; ++c) add(std::string(l.name) + "/" + std::to_string(c), l.width, l.height, l.cells[c]);
  for (int i = 0; i < 120; ++i)
    for (int f = 0; f < (mf::kEmotes[i].motion ? 2 : 1); ++f)
      pieces.push_back({"Emote" + std::to_string(i) + "/" + std::to_string(f), 24, 24, EmoteFrame(mf::kEmotes[i], f)});
  for (int i = 0; i < mf::kShowFigureCount; ++i) {
    char cp[16];
    std::snprintf(cp, sizeof cp, "U+%X", mf::kShowFigures[i]);
    add("Figure/" + std::to_string(i), mf::kShowFigureSide, mf::kShowFigureSide, cp);
  }
  if (g_failed) return 1;

  std::string bin;
  std::string index;
  uint64_t digest = 1469598103934665603ull;
  for (const Piece& p : pieces) {
    index += "    {\"" + p.name + "\", " + std::to_string(p.width) + ", " + std::to_string(p.height) + ", " +
             std::to_string(bin.size() / 4) + "},\n";
    for (uint32_t v : p.pixels)
      for (int b = 0; b < 4; ++b) bin.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
  }
  for (unsigned char c : bin) digest = (digest ^ c) * 1099511628211ull;
  std::string cpp =
      "// Made by zvartbake from the installed icon theme and emoji font; not edited by hand.\n"
      "#include \"common/pictures/art.h\"\n\n"
      "asm(\".section .rodata\\n.balign 16\\n.hidden zv_art_pixels\\n.globl zv_art_pixels\\nzv_art_pixels:\\n"
      ".incbin \\\"" +
      std::string(argv[4]) +
      "\\\"\\n.previous\\n\");\n"
      "extern \"C\" const uint32_t zv_art_pixels[];\n\n"
      "namespace zv::pictures::art {\n\n"
      "// The pixels' digest: a change of them changes this file.\n"
      "extern const uint64_t kDigest = " +
      std::to_string(digest) +
      "ull;\n"
      "extern const Piece kPieces[] = {\n" +
      index +
      "};\n"
      "extern const size_t kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);\n"
      "const uint32_t* Pixels() { return zv_art_pixels; }\n\n"
      "}  // namespace zv::pictures::art\n";
  for (const auto& [path, data] : {std::pair<const char*, const std::string&>{argv[4], bin}, {argv[3], cpp}}) {
    FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "zvartbake: cannot write %s\n", path);
      return 1;
    }
  }
  cairo_font_face_destroy(g_emoji);
  FT_Done_Face(g_face);
  FT_Done_FreeType(g_ft);
  return 0;
}
