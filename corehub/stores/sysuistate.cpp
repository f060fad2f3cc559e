/*
 * Reads and writes the user interface state of the system environment from one table, in which
 * each row ties an element or attribute of the document to a field, a default and a limit. Reading
 * goes through the rows by group: the whole group gets its defaults first, then the rows whose
 * element exists are read and limited. Writing ignores the groups and follows the table's order.
 * Some limits look at fields filled earlier, so the order of rows and groups is part of the
 * behaviour and not just layout.
 */
#include "corehub/stores/sysuistate.h"

#include <optional>

#include "common/gbktext.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/signin/sysenv.h"
#include "common/valuetext.h"
#include "corehub/stores/cfgdoc.h"

using namespace zvui;

namespace {

using K = EUiValue;
using C = EUiClamp;

}  // namespace

// Each macro fills the last two columns, the accessors for a number field and for a text field.
// One of them is always null, and code that uses a row must pick the one that fits its value kind.
#define W1(i) [](TZvSysEnvConfig& e) { return &e.anUiWords1[i]; }, nullptr
#define W2(i) [](TZvSysEnvConfig& e) { return &e.anUiWords2[i]; }, nullptr
#define W3(i) [](TZvSysEnvConfig& e) { return &e.anUiWords3[i]; }, nullptr
#define S(m) nullptr, [](TZvSysEnvConfig& e) { return &e.m; }

// The columns are element, attribute, value kind, read group, limit, default and the two
// accessors. A null attribute means that the value is the element's own text. Row order is the
// order in which missing elements are appended on a save. The minlen row must stay ahead of
// maxlen, and the width of defui_pos must be in an earlier group than that of defui_sysnav,
// because the later limits use the earlier values.
const TZvUiSetting kUiSettings[] = {
    {"save2book", "raw_url", K::Text, 0, C::None, 0, S(strUiText)},
    {"defui_pos", "leftx", K::Integer, 1, C::None, 0, W1(kDefUILeftX)},
    {"defui_pos", "topy", K::Integer, 1, C::None, 0, W1(kDefUITopY)},
    {"defui_pos", "width", K::Integer, 1, C::None, 1024, W1(kDefUIWidth)},
    {"defui_pos", "height", K::Integer, 1, C::None, 738, W1(kDefUIHeight)},
    {"galaxyui_pos", "leftx", K::Integer, 1, C::None, 774, W1(kGalaxyUILeftX)},
    {"galaxyui_pos", "topy", K::Integer, 1, C::None, 50, W1(kGalaxyUITopY)},
    {"galaxyui_pos", "width", K::Integer, 1, C::None, 230, W1(kGalaxyUIWidth)},
    {"galaxyui_pos", "height", K::Integer, 1, C::None, 738, W1(kGalaxyUIHeight)},
    {"galaxyui_pos", "sprite_lfx", K::Integer, 1, C::None, 337, W1(kSpriteLfx)},
    {"galaxyui_pos", "sprite_tpy", K::Integer, 1, C::None, 30, W1(kSpriteTpy)},
    {"galaxyui_pos", "sprite_exp", K::AttrFlag, 1, C::None, 1, W1(kSpriteExp)},
    {"defui_flashmsg_balloon", nullptr, K::SwitchTrue, 2, C::None, 1, W1(kFlashMsgBalloon)},
    {"defui_flashmsg_silent", nullptr, K::SwitchTrue, 3, C::None, 0, W1(kFlashMsgSilent)},
    {"defui_big_rapidbar", "left", K::Integer, 5, C::None, 11, W1(kBigRapidBarLeft)},
    {"defui_big_rapidbar", "top", K::Integer, 5, C::None, 2, W1(kBigRapidBarTop)},
    {"defui_big_rapidbar", "showcaptions", K::AttrFlag, 5, C::None, 1, W1(kBigRapidBarShowCaptions)},
    {"defui_big_browsebar", "left", K::Integer, 5, C::None, 228, W1(kBigBrowseBarLeft)},
    {"defui_big_browsebar", "top", K::Integer, 5, C::None, 2, W1(kBigBrowseBarTop)},
    {"defui_big_browsebar", "showcaptions", K::AttrFlag, 5, C::None, 1, W1(kBigBrowseBarShowCaptions)},
    {"defui_rapidbar", "left", K::Integer, 5, C::None, 11, W1(kRapidBarLeft)},
    {"defui_rapidbar", "top", K::Integer, 5, C::None, 2, W1(kRapidBarTop)},
    {"defui_rapidbar", "showcaptions", K::AttrFlag, 5, C::None, 0, W1(kRapidBarShowCaptions)},
    {"defui_browsebar", "left", K::Integer, 5, C::None, 188, W1(kBrowseBarLeft)},
    {"defui_browsebar", "top", K::Integer, 5, C::None, 2, W1(kBrowseBarTop)},
    {"defui_browsebar", "showcaptions", K::AttrFlag, 5, C::None, 1, W1(kBrowseBarShowCaptions)},
    {"defui_addressbar", "left", K::Integer, 5, C::None, 11, W1(kAddressBarLeft)},
    {"defui_addressbar", "top", K::Integer, 5, C::None, 28, W1(kAddressBarTop)},
    {"defui_addressbar", "width", K::Integer, 5, C::None, 683, W1(kAddressBarWidth)},
    {"defui_addressbar", "showcaptions", K::AttrFlag, 5, C::None, 1, W1(kAddressBarShowCaptions)},
    {"defui_searchbar", "left", K::Integer, 5, C::None, 11, W1(kSearchBarLeft)},
    {"defui_searchbar", "top", K::Integer, 5, C::None, 54, W1(kSearchBarTop)},
    {"defui_searchbar", "width", K::Integer, 5, C::None, 170, W1(kSearchBarWidth)},
    {"defui_searchbar", "showcaptions", K::AttrFlag, 5, C::None, 1, W1(kSearchBarShowCaptions)},
    {"defui_large_controlbar", "height", K::Integer, 5, C::None, 63, W1(kLargeControlBarHeight)},
    {"defui_small_controlbar", "height", K::Integer, 5, C::None, 78, W1(kSmallControlBarHeight)},
    // Read before the tool bars, written after them.
    {"defui_maximized", nullptr, K::SwitchTrue, 4, C::None, 0, W1(kMaximized)},
    {"defui_searchbar", "minlen", K::Integer, 6, C::SearchMin, 100, W1(kSearchMinLen)},
    {"defui_searchbar", "maxlen", K::Integer, 6, C::SearchMax, 500, W1(kSearchMaxLen)},
    {"defui_localpub", nullptr, K::SwitchTrue, 7, C::None, 0, W1(kLocalPub)},
    {"defui_tbplay", nullptr, K::SwitchTrue, 8, C::None, 0, W1(kTbPlay)},
    {"defui_tbview", nullptr, K::SwitchTrue, 9, C::None, 0, W1(kTbView)},
    {"defui_tbnav", nullptr, K::SwitchTrue, 10, C::None, 0, W1(kTbNav)},
    {"defui_tblarge", nullptr, K::SwitchTrue, 11, C::None, 0, W1(kTbLarge)},
    {"defui_sysnav", "visible", K::AttrFlag, 12, C::None, 1, W1(kSysNavVisible)},
    {"defui_sysnav", "width", K::Integer, 12, C::SysNavWidth, 223, W1(kSysNavWidth)},
    {"defui_linklarge", nullptr, K::SwitchFalse, 13, C::None, 1, W1(kLinkLarge)},
    {"defui_layout", "lkmode", K::Integer, 14, C::Mode, 0, W1(kLkMode)},
    {"defui_layout", "ptmode", K::Integer, 14, C::Mode, 0, W1(kPtMode)},
    {"defui_layout", "scmode", K::Integer, 14, C::Mode, 0, W1(kScMode)},
    {"defui_brandnew", nullptr, K::SwitchFalse, 15, C::None, 1, W1(kBrandNew)},
    {"defui_stopallptrecv", nullptr, K::SwitchTrue, 16, C::None, 0, W1(kStopAllPtRecv)},
    {"defui_alwaysontop", nullptr, K::SwitchFalse, 17, C::None, 1, W1(kAlwaysOnTop)},
    {"defui_relinkvisible", nullptr, K::SwitchFalse, 18, C::None, 1, W1(kRelinkVisible)},
    {"defui_inetprv", "no", K::Integer, 19, C::None, 0, W1(kInetPrvNo)},
    {"defui_cityinse", nullptr, K::City, 20, C::None, 0, S(strLocalCity)},
    {"defui_chatfont", "bold", K::ExactFlag, 21, C::None, 0, W2(kChatFontBold)},
    {"defui_chatfont", "italic", K::ExactFlag, 21, C::None, 0, W2(kChatFontItalic)},
    {"defui_chatfont", "underline", K::ExactFlag, 21, C::None, 0, W2(kChatFontUnderline)},
    {"defui_chatfont", "color", K::Integer, 21, C::Color, 0, W2(kChatFontColor)},
    {"defui_chatfont", "size", K::Integer, 21, C::Size, 9, W2(kChatFontSize)},
    {"defui_chatfont", "fontidx", K::FontIndex, 21, C::None, kChatFontDefaultIndex, S(strFontName)},
    {"defui_msgengine", "left", K::Integer, 22, C::None, 124, W3(kMsgEngineLeft)},
    {"defui_msgengine", "top", K::Integer, 22, C::None, 50, W3(kMsgEngineTop)},
    {"defui_msgengine", "width", K::Integer, 22, C::None, 650, W3(kMsgEngineWidth)},
    {"defui_msgengine", "height", K::Integer, 22, C::None, 738, W3(kMsgEngineHeight)},
    {"defui_skin", "main", K::Integer, 23, C::None, 8, W3(kSkinMain)},
};

#undef W1
#undef W2
#undef W3
#undef S

const size_t kUiSettingCount = sizeof(kUiSettings) / sizeof(kUiSettings[0]);

// The file stores a position in this list, not a name, so reordering the names would change the
// font that saved files stand for.
const char* const kChatFontNames[kChatFontCount] = {
    "仿宋_GB2312", "黑体", "华文细黑", "华文新魏", "华文行楷", "华文中宋", "楷体_GB2312", "隶书",
    "宋体",        "新宋体", "幼圆",   "Arial",    "Comic Sans MS", "Courier New", "Tahoma", "Times New Roman"};

namespace {

// Text kinds have fixed defaults here and do not use the row's nDefault; numbers and flags of all
// kinds take it from the row.
void SetDefault(const TZvUiSetting& row, TZvSysEnvConfig& e) {
  switch (row.eValue) {
    case K::Text:
      *row.Str(e) = std::string();
      break;
    case K::City:
      *row.Str(e) = kDefaultCity;
      break;
    case K::FontIndex:
      *row.Str(e) = kChatFontNames[kChatFontDefaultIndex];
      break;
    default:
      *row.Word(e) = row.nDefault;
  }
}

// Called only for elements that exist. attributeRead tells a value from the file from a default,
// and most limits leave a default alone.
void Clamp(const TZvUiSetting& row, TZvSysEnvConfig& e, bool attributeRead) {
  int32_t& v = *row.Word(e);
  switch (row.eClamp) {
    case C::SearchMin:  // whenever the element exists
      if (v < 50) v = 50;
      break;
    // Runs after minlen has been read, as its row comes first in the same group. When the minimum
    // is not below the maximum, both return to 100 and 500: with minlen 900 and maxlen 2000, the
    // maximum becomes 800, and since 900 >= 800 the pair is reset.
    case C::SearchMax:
      if (v > 800) v = 800;
      if (e.anUiWords1[kSearchMinLen] >= v) {
        e.anUiWords1[kSearchMinLen] = 100;
        v = 500;
      }
      break;
    // At most half the main window's width, which an earlier group has set: with a width of 1024,
    // a stored 600 becomes 512.
    case C::SysNavWidth:
      if (attributeRead && v > e.anUiWords1[kDefUIWidth] / 2) v = e.anUiWords1[kDefUIWidth] / 2;
      break;
    case C::Mode:
      if (attributeRead && (v < 0 || v > 2)) v = 0;
      break;
    case C::Color:
      if (attributeRead && (v < 0 || v > 16777215)) v = 0;
      break;
    // A size outside 8 to 22 becomes 8 at either end, so 40 gives 8 and not 22. A missing
    // attribute keeps the default of 9.
    case C::Size:
      if (attributeRead && (v < 8 || v > 22)) v = 8;
      break;
    case C::None:
      break;
  }
}

// Reads one row from an element that exists. The field already holds its default, so returning
// without an assignment keeps it.
void ReadRow(const TZvUiSetting& row, plat::XmlNode el, TZvSysEnvConfig& e) {
  if (!row.pAttribute) {
    if (!el.IsTextElement()) return;  // no text: the default stays
    std::string word = zv::TrimText(el.Text());
    // The two switches differ only for texts that are neither word: "yes" gives 0 for SwitchTrue
    // and 1 for SwitchFalse. The comparison is with the lower-case word.
    switch (row.eValue) {
      case K::SwitchTrue:
        *row.Word(e) = word == "true" ? 1 : 0;
        break;
      case K::SwitchFalse:
        *row.Word(e) = word == "false" ? 0 : 1;
        break;
      case K::City:
        *row.Str(e) = VekorDecodeTextByBase64(el.Text());
        break;
      default:
        break;
    }
    return;
  }
  std::optional<std::string> a = el.Attribute(row.pAttribute);
  // Handled ahead of the other kinds because a missing attribute and an index outside the list
  // both end in the default font, so the field always gets a name from the list.
  if (row.eValue == K::FontIndex) {
    int32_t index = a ? zv::FieldInt32(*a) : kChatFontDefaultIndex;
    if (index < 0 || index >= kChatFontCount) index = kChatFontDefaultIndex;
    *row.Str(e) = kChatFontNames[index];
    return;
  }
  if (a) {
    switch (row.eValue) {
      case K::Text:
        *row.Str(e) = *a;
        break;
      case K::Integer:
        *row.Word(e) = zv::FieldInt32(*a);
        break;
      // Blanks around the word are allowed here but not for ExactFlag below: " true " gives 1 here
      // and 0 there.
      case K::AttrFlag:
        *row.Word(e) = zv::TrimText(*a) == "true" ? 1 : 0;
        break;
      case K::ExactFlag:
        *row.Word(e) = *a == "true" ? 1 : 0;
        break;
      default:
        break;
    }
  }
  // Also runs without the attribute, since the search limits apply whenever the element exists.
  // Text rows have no number accessor and must not get this far into Clamp.
  if (row.Word) Clamp(row, e, a.has_value());
}

std::string WordText(const TZvUiSetting& row, TZvSysEnvConfig& e) {
  int32_t v = *row.Word(e);
  if (row.eValue == K::Integer) return std::to_string(v);
  return zv::BoolText(v != 0);
}

// A name that is not in the list is saved as the default index, so it comes back as the default
// font at the next read.
int FontIndexOf(const std::string& name) {
  for (int i = 0; i < kChatFontCount; ++i)
    if (name == kChatFontNames[i]) return i;
  return kChatFontDefaultIndex;
}

}  // namespace

namespace zv {

void ReadSysUiState(plat::XmlNode content, TZvSysEnvConfig& e) {
  uint8_t last = 0;
  for (const TZvUiSetting& row : kUiSettings) last = row.nReadGroup > last ? row.nReadGroup : last;
  // A group gets all its defaults before any of its rows is read. A limit may change a neighbour's
  // field, as maxlen does with minlen, and a default set afterwards would undo that.
  for (unsigned group = 0; group <= last; ++group) {
    for (const TZvUiSetting& row : kUiSettings)
      if (row.nReadGroup == group) SetDefault(row, e);
    for (const TZvUiSetting& row : kUiSettings) {
      if (row.nReadGroup != group) continue;
      // Without the element the defaults stand and no limit is applied. The label passed along
      // names the element and, if there is one, the attribute, for example "defui_pos leftx".
      if (plat::XmlNode el = QeloChild(content, row.pElement))
        Reading(row.pAttribute ? std::string(row.pElement) + " " + row.pAttribute : std::string(row.pElement),
                [&] { ReadRow(row, el, e); });
    }
  }
}

void WriteSysUiState(plat::XmlNode content, TZvSysEnvConfig& e) {
  for (const TZvUiSetting& row : kUiSettings) {
    // Rows with the same element name find the one that an earlier row appended, so an element
    // with several attributes is created once.
    plat::XmlNode el = QeloChildOrAppend(content, row.pElement);
    if (!el) continue;
    switch (row.eValue) {
      case K::Text:
        el.SetAttribute(row.pAttribute, *row.Str(e));
        break;
      case K::City:
        el.SetText(VekorEncodeTextByBase64(*row.Str(e)));
        break;
      case K::FontIndex:
        el.SetAttribute(row.pAttribute, std::to_string(FontIndexOf(*row.Str(e))));
        break;
      // Both kinds of switch are written as a plain true or false; they differ only in how a read
      // treats other words.
      case K::SwitchTrue:
      case K::SwitchFalse:
        el.SetText(WordText(row, e));
        break;
      default:
        el.SetAttribute(row.pAttribute, WordText(row, e));
    }
  }
}

}  // namespace zv
