// The user-interface state kept in SysHistory.cfg.zv!: window positions and
// sizes, the tool bars, switches of panes and buttons, the layout modes,
// the city, the chat font, the message window and the skin, and one
// remembered address. The values live in the system environment (its UI
// words, strUiText, strLocalCity and strFontName).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xmldoc.h"

class TZvSysEnvConfig;

// Places of the UI values in the environment's three blocks of UI words.
namespace zvui {
enum Words1 : int {
  kDefUILeftX, kDefUITopY, kDefUIWidth, kDefUIHeight,
  kUnusedWord5, kUnusedWord6, kUnusedWord7,
  kSearchMinLen, kSearchMaxLen,
  kLocalPub, kTbPlay, kTbView, kTbNav, kTbLarge, kSysNavVisible,
  kMaximized, kLinkLarge,
  kLkMode, kPtMode, kScMode,
  kSysNavWidth,
  kGalaxyUILeftX, kGalaxyUITopY, kGalaxyUIWidth, kGalaxyUIHeight,
  kSpriteLfx, kSpriteTpy, kSpriteExp,
  kFlashMsgBalloon, kFlashMsgSilent,
  kBigRapidBarLeft, kBigRapidBarTop, kBigRapidBarShowCaptions,
  kBigBrowseBarLeft, kBigBrowseBarTop, kBigBrowseBarShowCaptions,
  kRapidBarLeft, kRapidBarTop, kRapidBarShowCaptions,
  kBrowseBarLeft, kBrowseBarTop, kBrowseBarShowCaptions,
  kAddressBarLeft, kAddressBarTop, kAddressBarWidth, kAddressBarShowCaptions,
  kSearchBarLeft, kSearchBarTop, kSearchBarWidth, kSearchBarShowCaptions,
  kLargeControlBarHeight, kSmallControlBarHeight,
  kBrandNew, kStopAllPtRecv, kAlwaysOnTop, kRelinkVisible,
  kInetPrvNo,
  kWords1Count
};
enum Words2 : int { kChatFontBold, kChatFontItalic, kChatFontUnderline, kChatFontSize, kChatFontColor, kWords2Count };
enum Words3 : int { kMsgEngineLeft, kMsgEngineTop, kMsgEngineWidth, kMsgEngineHeight, kSkinMain, kWords3Count };
}  // namespace zvui

enum class EUiValue : uint8_t {
  Text,         // raw_url: the text unchanged
  Integer,      // decimal; a text that is no integer stops the read
  AttrFlag,     // "true" after trimming
  ExactFlag,    // exactly "true"
  SwitchTrue,   // element text: "true" after trimming gives 1, another text 0
  SwitchFalse,  // element text: "false" after trimming gives 0, another text 1
  City,         // element text in Base64
  FontIndex,    // an index into the font table
};

enum class EUiClamp : uint8_t { None, SearchMin, SearchMax, SysNavWidth, Mode, Color, Size };

struct TZvUiSetting {
  const char* pElement;
  const char* pAttribute;  // null: the element's text
  EUiValue eValue;
  // Reading runs group by group; a group's defaults are all set before
  // its first element is read.
  uint8_t nReadGroup;
  EUiClamp eClamp;
  int32_t nDefault;
  int32_t* (*Word)(TZvSysEnvConfig&);     // numbers and flags
  std::string* (*Str)(TZvSysEnvConfig&);  // texts
};

// In the order in which the writer handles them.
extern const TZvUiSetting kUiSettings[];
extern const size_t kUiSettingCount;

inline constexpr int kChatFontCount = 16;
inline constexpr int kChatFontDefaultIndex = 8;
extern const char* const kChatFontNames[kChatFontCount];
inline constexpr const char* kDefaultCity = "广州";

namespace zv {

// Reads the UI elements of seg_content; an integer attribute that is no
// integer throws EConvertError, leaving what was read before in place.
void ReadSysUiState(plat::XmlNode content, TZvSysEnvConfig& e);
// Writes them, appending missing elements as the last children.
void WriteSysUiState(plat::XmlNode content, TZvSysEnvConfig& e);

}  // namespace zv
