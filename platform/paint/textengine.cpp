/*
 * Measures, fits, wraps and draws GBK text with Pango and Cairo, using a fixed set of font files
 * in a private Fontconfig configuration instead of the system's fonts. ForThisThread loads that
 * set once for the process and gives each thread its own engine. Measure, Fit, Wrap and Draw first
 * call State::Prepare, which converts the text to UTF-8 and sets up the engine's one layout, so
 * each call replaces what the last one left there. Pango's byte offsets are turned back into GBK
 * offsets through the map made by Convert. A font folder must be set before the first engine is
 * asked for, because the set is not loaded again.
 */
#include "platform/paint/textengine.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/files.h"
#include "platform/gbk.h"

namespace plat {

namespace {

// Names relative to the font folder. MakeConfig fails if a single one is missing, so a name added
// here must also be installed.
const std::vector<std::string> kPinned = {
    "wqy-zenhei.ttc",          "wqy-microhei.ttc",        "gbsn00lp.ttf",          "gkai00mp.ttf",
    "NotoSerifCJK-Light.ttc",  "NotoSansCJK-Light.ttc",   "DejaVuSans.ttf",        "DejaVuSans-Bold.ttf",
    "DejaVuSerif.ttf",         "DejaVuSerif-Bold.ttf",    "DejaVuSansMono.ttf",    "DejaVuSansMono-Bold.ttf",
    "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSerif-Regular.ttf",
    "LiberationSerif-Bold.ttf", "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf",
    "ComicNeue-Regular.otf",   "ComicNeue-Bold.otf",
};

// Collections of which the set takes one face only: the simplified Chinese
// one, by its index and the family it must name.
const struct {
  const char* file;
  int index;
  const char* family;
} kOneFace[] = {
    {"NotoSerifCJK-Light.ttc", 2, "Noto Serif CJK SC"},
    {"NotoSansCJK-Light.ttc", 2, "Noto Sans CJK SC"},
};

// Returns null, with index untouched, for a file whose faces are all taken; MakeConfig uses this
// to sort the files into its two passes.
const char* OneFaceFamily(const std::string& file, int& index) {
  for (const auto& f : kOneFace)
    if (file == f.file) {
      index = f.index;
      return f.family;
    }
  return nullptr;
}

// Without these Zen Hei is never bold and nothing is italic: the set has
// no bold Chinese face and no italic at all.
const char kSyntheticRules[] = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
  <match target="font">
    <test name="slant" compare="eq"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <times><name>matrix</name>
        <matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix>
      </times>
    </edit>
    <edit name="slant" mode="assign"><const>oblique</const></edit>
  </match>
</fontconfig>
)";

// Guards g_fontFolder only; the loaded set is protected by the call_once in Config.
std::mutex g_setMutex;
std::string g_fontFolder;

// The process's font set, made at the first use and destroyed at exit.
struct FontSet {
  // Stays null until Config has run, and for good if loading failed.
  FcConfig* config = nullptr;
  ~FontSet() {
    if (config) FcConfigDestroy(config);
  }
};

FontSet& Set() {
  static FontSet set;
  return set;
}

// Builds the whole set or nothing: any failure is reported on stderr and gives null, so text is
// not laid out with a partial set.
FcConfig* MakeConfig() {
  std::string folder = TextEngine::FontFolder();
  for (const std::string& f : kPinned)
    if (!FileExists(folder + f)) {
      std::fprintf(stderr, "text engine: the pinned font %s%s is missing\n", folder.c_str(), f.c_str());
      return nullptr;
    }
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  // The first rule emboldens a face of at most medium weight when bold was asked for. The second
  // slants an upright face when another slant was asked for: its 0.2 moves a point 10 units above
  // the baseline 2 units to the right.
  bool ok = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kSyntheticRules), FcTrue);
  // Whole files go first, because adding one creates the application font set that the second pass
  // fetches and appends to.
  for (const std::string& f : kPinned) {
    int index = 0;
    if (!OneFaceFamily(f, index))
      ok = ok && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>((folder + f).c_str()));
  }
  for (const std::string& f : kPinned) {
    int index = 0;
    const char* family = OneFaceFamily(f, index);
    if (!family || !ok) continue;
    int count = 0;
    // Reads just the face at this index; adding the file in the usual way would bring in every
    // face of the collection.
    FcPattern* face = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>((folder + f).c_str()), index, nullptr, &count);
    FcChar8* named = nullptr;
    FcFontSet* app = FcConfigGetFonts(config, FcSetApplication);
    // The family is checked because the index alone would silently pick another language's face if
    // the collection were ordered differently. Once FcFontSetAdd succeeds the set owns the
    // pattern, so the continue skips the destroy below.
    if (face && app && FcPatternGetString(face, FC_FAMILY, 0, &named) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(named), family) == 0 && FcFontSetAdd(app, face)) {
      continue;
    }
    if (face) FcPatternDestroy(face);
    std::fprintf(stderr, "text engine: %s%s holds no face %s at %d\n", folder.c_str(), f.c_str(), family, index);
    ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "text engine: the pinned fonts in %s could not be read\n", folder.c_str());
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

FcConfig* Config() {
  // A failure is remembered as well: later calls return null without trying again.
  static std::once_flag once;
  std::call_once(once, [] { Set().config = MakeConfig(); });
  return Set().config;
}

// GBK double-byte characters as UTF-16, made once; 0 where none.
constexpr int kTrails = 0xFF - 0x40;
// One row of 191 trails (0x40 to 0xFE) for each lead from 0x81 to 0xFE. The pair B0 A1 is at 47 *
// 191 + 97 = 9074. The slot of trail 0x7F, which GBK does not use, is kept so that the index stays
// a plain sum.
struct GbkTable {
  uint16_t code[126 * kTrails] = {};
  GbkTable() {
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        bool ok = false;
        std::u16string u = GbkToUtf16(std::string_view(pair, 2), &ok);
        // A pair that fails to convert, or needs more than one UTF-16 unit, keeps its 0.
        if (ok && u.size() == 1) code[(lead - 0x81) * kTrails + trail - 0x40] = u[0];
      }
  }
};

const GbkTable& Table() {
  static const GbkTable table;
  return table;
}

// UTF-8 of a GBK text, with the GBK offset of each UTF-8 byte offset that
// starts a character (and of the end).
struct Converted {
  std::string utf8;
  // One entry longer than utf8, so that the offset of the end can be looked up too.
  std::vector<uint32_t> gbkAt;
};

// Fills both members anew. An ASCII letter followed by a Chinese character that takes three UTF-8
// bytes gives 4 bytes of UTF-8 and the offsets 0, 1, 1, 1, 3.
void Convert(std::string_view gbk, Converted& out) {
  const GbkTable& t = Table();
  out.utf8.clear();
  out.gbkAt.clear();
  for (size_t i = 0; i < gbk.size();) {
    unsigned char c = static_cast<unsigned char>(gbk[i]);
    size_t n = 1;
    // Stays a question mark for a lead at the end of the text, a bad trail, or a pair the table
    // does not have.
    uint32_t code = '?';
    if (c < 0x80) {
      code = c;
    } else if (IsGbkLead(c) && i + 1 < gbk.size()) {
      unsigned char trail = static_cast<unsigned char>(gbk[i + 1]);
      if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
        // A well-formed pair is consumed whole even if it has no character, giving one question
        // mark. After a bad trail only the lead is consumed, and the trail is read again as a
        // character of its own.
        n = 2;
        uint16_t u = t.code[(c - 0x81) * kTrails + trail - 0x40];
        if (u) code = u;
      }
    }
    size_t at = out.utf8.size();
    PutUtf8(out.utf8, code);
    // Continuation bytes get the offset of their character as well, so an offset inside a
    // character leads to its start.
    out.gbkAt.resize(out.utf8.size(), static_cast<uint32_t>(i));
    out.gbkAt[at] = static_cast<uint32_t>(i);
    i += n;
  }
  out.gbkAt.push_back(static_cast<uint32_t>(gbk.size()));
}

// Only a is folded to lower case, so b must already be lower case. Bytes outside A to Z are
// compared as they are.
bool SameAscii(std::string_view a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

const char kZenHei[] = "WenQuanYi Zen Hei";

}  // namespace

// The Pango objects of one engine and what they are currently set to. Fit and Wrap read the
// offsets in text after Prepare, so they hold only until the next Prepare.
struct TextEngine::State {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  Converted text;
  // Cell height over character height of a family, for positive heights.
  std::map<std::string, double> cellRatio;
  // Means something only once fontSet is true.
  Font lastFont;
  bool fontSet = false;
  // The font's attributes, and whether the layout has them with Latin
  // scaled for the last text.
  PangoAttrList* base = nullptr;
  bool scaled = false;

  // The caller frees the result. The size is absolute, in units of 1/1024 pixel, so the font map's
  // resolution does not change it: 12 pixels are 12288.
  PangoFontDescription* Describe(const Font& f, int emPixels) {
    PangoFontDescription* d = pango_font_description_new();
    std::string family = FamilyOf(f.face);
    pango_font_description_set_family(d, family.c_str());
    pango_font_description_set_absolute_size(d, emPixels * PANGO_SCALE);
    pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
  }

  // Turns a font height into the em size in pixels. A negative height is the em size itself, 0
  // means 12, and a positive height is that of the whole line cell, so it is divided by the
  // family's ratio. With a ratio of 1.17 a height of 16 gives 13.7, rounded to 14.
  int EmPixels(const Font& f) {
    if (f.height < 0) return -f.height;
    if (f.height == 0) return 12;
    std::string family = FamilyOf(f.face);
    auto it = cellRatio.find(family);
    if (it == cellRatio.end()) {
      Font probe = f;
      // Measured at 100 pixels to keep rounding small, then kept by family, since asking for
      // metrics means loading the font.
      PangoFontDescription* d = Describe(probe, 100);
      PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
      double cell = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / double(PANGO_SCALE);
      pango_font_metrics_unref(m);
      pango_font_description_free(d);
      // A font without a usable cell height counts as 1.0, which keeps the division below valid.
      it = cellRatio.emplace(family, cell > 0 ? cell / 100.0 : 1.0).first;
    }
    int em = static_cast<int>(f.height / it->second + 0.5);
    return em > 0 ? em : 1;
  }

  // The layout set to the font and the text; single line unless width > 0.
  void Prepare(const Font& f, std::string_view gbk, int width) {
    // The colour is left out on purpose: Draw sets it on the Cairo context, so a change of colour
    // alone does not rebuild the font.
    if (!fontSet || !(f.face == lastFont.face && f.height == lastFont.height && f.bold == lastFont.bold &&
                      f.italic == lastFont.italic && f.underline == lastFont.underline)) {
      PangoFontDescription* d = Describe(f, EmPixels(f));
      pango_layout_set_font_description(layout, d);
      pango_font_description_free(d);
      PangoAttrList* attrs = pango_attr_list_new();
      // The system's text calls neither kern nor join letters: advances
      // then add up, and a prefix measures what it measured inside the text.
      pango_attr_list_insert(attrs, pango_attr_font_features_new("liga=0,clig=0,kern=0"));
      // A wrap inside a word or an address shows it as it is: no hyphen.
      pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
      if (f.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      // The layout takes its own reference; the one made here is kept in base and released when
      // the font changes or the engine ends.
      pango_layout_set_attributes(layout, attrs);
      if (base) pango_attr_list_unref(base);
      base = attrs;
      scaled = false;
      lastFont = f;
      fontSet = true;
    }
    Convert(gbk, text);
    // The Latin letters of a face that draws them large, scaled for this
    // text (the font's own attributes stay as they were made).
    const double latin = LatinScaleOf(f.face);
    if (latin != 1.0) {
      // Works on a copy because the ranges belong to this text; in base they would pile up and
      // apply to later texts.
      PangoAttrList* attrs = pango_attr_list_copy(base);
      ScaleLatin(attrs, text.utf8, 0, static_cast<unsigned>(text.utf8.size()), latin);
      pango_layout_set_attributes(layout, attrs);
      pango_attr_list_unref(attrs);
      scaled = true;
    } else if (scaled) {
      pango_layout_set_attributes(layout, base);
      scaled = false;
    }
    // Without a width, line breaks in the text do not start new lines, and -1 turns wrapping off.
    pango_layout_set_single_paragraph_mode(layout, width <= 0);
    pango_layout_set_width(layout, width > 0 ? width * PANGO_SCALE : -1);
    pango_layout_set_text(layout, text.utf8.data(), static_cast<int>(text.utf8.size()));
  }

  // The logical size in whole pixels, from line height and advances rather than ink. It describes
  // whatever Prepare set last.
  Size Extent() {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return {logical.width, logical.height};
  }
};

TextEngine::TextEngine() : m_state(new State) {
  State& s = *m_state;
  s.map = pango_cairo_font_map_new();
  // Set before the context is made, so that no font is looked up in the system's configuration.
  // ForThisThread has already made sure that it is not null.
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(s.map), Config());
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(s.map), 96.0);
  s.context = pango_font_map_create_context(s.map);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
  // Rounds advances and line metrics to whole pixels, so that measured and drawn widths agree.
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(s.context, o);
  cairo_font_options_destroy(o);
  s.layout = pango_layout_new(s.context);
}

TextEngine::~TextEngine() {
  // Null if the engine never prepared a text.
  if (m_state->base) pango_attr_list_unref(m_state->base);
  g_object_unref(m_state->layout);
  g_object_unref(m_state->context);
  g_object_unref(m_state->map);
  delete m_state;
}

// Returns null if the font set could not be loaded, so callers must check. The pointer belongs to
// the calling thread and ends with it; it must not be handed to another thread, as Prepare changes
// the engine without a lock.
TextEngine* TextEngine::ForThisThread() {
  if (!Config()) return nullptr;
  thread_local std::unique_ptr<TextEngine> engine(new TextEngine);
  return engine.get();
}

void TextEngine::SetFontFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(g_setMutex);
  // The slash is needed because file names are appended directly. An empty folder brings back the
  // default of FontFolder.
  g_fontFolder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string TextEngine::FontFolder() {
  std::lock_guard<std::mutex> g(g_setMutex);
  return g_fontFolder.empty() ? ProgramFolder() + "fonts/" : g_fontFolder;
}

const std::vector<std::string>& TextEngine::PinnedFiles() { return kPinned; }

// Returns a family list for Pango, the first choice in front: Arial in any case gives "Liberation
// Sans,WenQuanYi Zen Hei". Zen Hei is not listed twice for the face that maps to it, and an
// unknown face gets it alone.
std::string TextEngine::FamilyOf(std::string_view face) {
  // Each kind of face its own look, each Chinese face one font that holds
  // every GB2312 character: Song, Hei, light Hei, Kai; Debian has no
  // complete Fangsong nor rounded face, so a light Song and a light sans
  // stand in. The Latin ones by their metrics. Zen Hei last for whatever
  // is left (Chinese in a Latin face).
  static const struct {
    const char* face;
    const char* family;
  } kFaces[] = {
      {"宋体", "AR PL SungtiL GB"},        {"新宋体", "AR PL SungtiL GB"},
      {"华文中宋", "AR PL SungtiL GB"},    {"黑体", kZenHei},
      {"华文细黑", "WenQuanYi Micro Hei"}, {"楷体_GB2312", "AR PL KaitiM GB"},
      {"华文行楷", "AR PL KaitiM GB"},     {"华文新魏", "AR PL KaitiM GB"},
      {"隶书", "AR PL KaitiM GB"},         {"仿宋_GB2312", "Noto Serif CJK SC"},
      {"幼圆", "Noto Sans CJK SC"},
      {"arial", "Liberation Sans"},        {"tahoma", "DejaVu Sans"},
      {"comic sans ms", "Comic Neue"},     {"times new roman", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
  };
  // Chinese names exactly (a GBK trail byte may look like a capital).
  for (const auto& f : kFaces)
    if (face == f.face || SameAscii(face, f.face))
      return f.family == std::string_view(kZenHei) ? kZenHei : std::string(f.family) + "," + kZenHei;
  return kZenHei;
}

// At 0.85 the 10 px capital comes to 8.5, within the range of the other faces.
double TextEngine::LatinScaleOf(std::string_view face) {
  // Measured at 10 points: a capital 10 px high in these, 7 to 9 in the
  // other Chinese faces.
  return face == std::string_view("仿宋_GB2312") || face == std::string_view("幼圆") ? 0.85 : 1.0;
}

// Adds a scale attribute over each run of ASCII bytes between from and to, which are UTF-8
// offsets. For two letters, a three-byte character and one more letter the runs are 0 to 2 and 5
// to 6. Digits, spaces and punctuation are scaled too.
void TextEngine::ScaleLatin(_PangoAttrList* attrs, std::string_view utf8, unsigned from, unsigned to, double scale) {
  if (scale == 1.0) return;
  to = std::min<unsigned>(to, static_cast<unsigned>(utf8.size()));
  for (unsigned i = from; i < to;) {
    // Every byte of a multi-byte character is 0x80 or more, so stepping by single bytes cannot
    // take part of one for a letter.
    if (static_cast<unsigned char>(utf8[i]) >= 0x80) {
      ++i;
      continue;
    }
    unsigned end = i;
    while (end < to && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
    PangoAttribute* a = pango_attr_scale_new(scale);
    a->start_index = i;
    a->end_index = end;
    // The list now owns the attribute, so it is not freed here.
    pango_attr_list_insert(attrs, a);
    i = end;
  }
}

Size TextEngine::Measure(const Font& font, std::string_view gbk) {
  m_state->Prepare(font, gbk, 0);
  return m_state->Extent();
}

// Finds the longest prefix, in GBK bytes, whose right edge is within maxExtent. The size of the
// whole text is set in every case, even when nothing can fit.
void TextEngine::Fit(const Font& font, std::string_view gbk, int maxExtent, int& fitBytes, Size& whole) {
  State& s = *m_state;
  s.Prepare(font, gbk, 0);
  whole = s.Extent();
  fitBytes = 0;
  if (gbk.empty() || maxExtent < 0) return;
  // Clusters come left to right; a cluster fits when its right edge does,
  // and ends where the next one starts.
  PangoLayoutIter* it = pango_layout_get_iter(s.layout);
  int fitUtf8 = 0;
  int pendingStart = -1;
  do {
    int index = pango_layout_iter_get_index(it);
    // The cluster before fitted, and its end is known only now. With three letters of 10 px and a
    // maxExtent of 25, the third cluster sets the fit to 2 and then breaks at 30.
    if (pendingStart >= 0) fitUtf8 = index;
    pendingStart = -1;
    PangoRectangle logical;
    pango_layout_iter_get_cluster_extents(it, nullptr, &logical);
    if (PANGO_PIXELS(logical.x + logical.width) > maxExtent) break;
    pendingStart = index;
  } while (pango_layout_iter_next_cluster(it));
  // Still pending after the loop means that the last cluster fitted too, and no next one marks its
  // end.
  if (pendingStart >= 0) fitUtf8 = static_cast<int>(s.text.utf8.size());
  pango_layout_iter_free(it);
  fitBytes = static_cast<int>(s.text.gbkAt[static_cast<size_t>(fitUtf8)]);
}

int TextEngine::Wrap(const Font& font, std::string_view gbk, int width, std::vector<TextLine>& lines) {
  State& s = *m_state;
  lines.clear();
  // Prepare takes 0 as no wrapping at all, so a width of 0 or less becomes the narrowest one.
  s.Prepare(font, gbk, width > 0 ? width : 1);
  // Breaks between words, and inside a word only when it is too wide for a line.
  pango_layout_set_wrap(s.layout, PANGO_WRAP_WORD_CHAR);
  PangoLayoutIter* it = pango_layout_get_iter(s.layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    // Pango counts in UTF-8 bytes, while the caller's lines are offsets into the GBK text.
    size_t from = s.text.gbkAt[static_cast<size_t>(line->start_index)];
    size_t to = s.text.gbkAt[static_cast<size_t>(line->start_index + line->length)];
    size_t next = to;
    lines.push_back({from, next - from, PANGO_PIXELS(logical.width)});
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  // The line breaks between lines belong to the line before.
  for (size_t i = 0; i + 1 < lines.size(); ++i) lines[i].length = lines[i + 1].start - lines[i].start;
  // The last line runs to the end of the text, so the lines together cover every byte: "ab", a
  // newline and "cd" give lengths 3 and 2.
  if (!lines.empty()) lines.back().length = gbk.size() - lines.back().start;
  return s.Extent().height;
}

void TextEngine::Draw(_cairo* cr, const Font& font, std::string_view gbk, double x, double y, int width) {
  State& s = *m_state;
  s.Prepare(font, gbk, width);
  if (width > 0) pango_layout_set_wrap(s.layout, PANGO_WRAP_WORD_CHAR);
  // Takes over the target's transformation and font options; the layout must then be told, or it
  // would keep lines computed for the old ones.
  pango_cairo_update_context(cr, s.context);
  pango_layout_context_changed(s.layout);
  // The colour has red in its lowest byte, then green, then blue.
  cairo_set_source_rgb(cr, (font.color & 0xFF) / 255.0, ((font.color >> 8) & 0xFF) / 255.0,
                       ((font.color >> 16) & 0xFF) / 255.0);
  // Has to come after the context change, which discards the laid out lines, and before they are
  // shown.
  OneBaseline(s.layout);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, s.layout);
}

// Puts all runs of a layout on the same baseline by clearing their vertical offsets. It edits the
// computed lines in place, so any later change that lays the text out again undoes it.
void OneBaseline(_PangoLayout* layout) {
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next)
    for (GSList* r = static_cast<PangoLayoutLine*>(l->data)->runs; r; r = r->next)
      static_cast<PangoGlyphItem*>(r->data)->y_offset = 0;
}

// Writes at most three bytes, so c must not exceed 0xFFFF, which the 16-bit table guarantees for
// Convert. For example 0x554A becomes E5 95 8A.
void PutUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

uint32_t GbkPairToUnicode(unsigned char lead, unsigned char trail) {
  // These checks keep the index inside the table; 0 stands both for an invalid pair and for one
  // without a character.
  if (!IsGbkLead(lead) || trail < 0x40 || trail > 0xFE || trail == 0x7F) return 0;
  return Table().code[(lead - 0x81) * kTrails + trail - 0x40];
}

// The caller owns the layout and releases it with g_object_unref. It shares this engine's fonts
// and options but has no font or attributes from Prepare, and it belongs on the engine's thread.
_PangoLayout* TextEngine::NewLayout() { return pango_layout_new(m_state->context); }

}  // namespace plat
