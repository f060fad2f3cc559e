#include "corehub/stores/cfgdoc.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/gbktext.h"
#include "common/log.h"
#include "common/valuetext.h"
#include "corehub/runtime/protect.h"
#include "corehub/runtime/coretools.h"
#include "platform/stringlist.h"

namespace zv {

plat::XmlNode FindSegContent(const plat::XmlDocument* doc) {
  if (!doc) return {};
  plat::XmlNode root = doc->FindNode("RDF", kRdfNamespace);
  if (!root || !root.HasChildNodes()) return {};
  plat::XmlNode content = QeloChild(root, "seg_content");
  if (!content || !content.HasChildNodes()) return {};
  return content;
}

plat::XmlNode AppendQelo(plat::XmlNode parent, std::string_view localName) {
  return parent.AddChild("qelo:" + std::string(localName), kQeloNamespace);
}

plat::XmlNode QeloChildOrAppend(plat::XmlNode parent, std::string_view localName) {
  plat::XmlNode n = QeloChild(parent, localName);
  return n ? n : AppendQelo(parent, localName);
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void FillFromHex(std::string_view text, size_t maxChars, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = 0;
  size_t n = text.size() < maxChars ? text.size() : maxChars;
  if (n / 2 > size) n = size * 2;
  for (size_t i = 0; i < n; ++i)
    if (HexValue(text[i]) < 0) return;
  for (size_t i = 0; i + 1 < n; i += 2)
    out[i / 2] = static_cast<uint8_t>(HexValue(text[i]) << 4 | HexValue(text[i + 1]));
}

std::string NormalisedWord(std::string_view text) { return plat::FoldKey(TrimText(std::string(text))); }

namespace {

thread_local std::string t_place;

// The text last read or written at each place; refused: a text that did
// not open, read as blank, kept while the value stays blank.
struct Placed {
  std::string text;
  bool refused = false;
};
std::mutex g_placedLock;
std::unordered_map<std::string, Placed> g_placed;

std::string PlaceOf(const char* what) { return t_place.empty() ? std::string() : t_place + what; }

void Place(const std::string& place, std::string_view text, bool refused = false) {
  if (place.empty()) return;
  std::lock_guard<std::mutex> hold(g_placedLock);
  g_placed[place] = Placed{std::string(text), refused};
}

bool Blank(std::string_view plain) {
  return std::all_of(plain.begin(), plain.end(), [](char c) { return c == '\0'; });
}

// The text at the place when it still stands for the plain value: it opens
// to it, or it was refused and the value is still the blank it was read as.
bool PlacedText(const std::string& place, std::string_view plain, ProtectForm form, std::string& out, bool& refused) {
  refused = false;
  if (place.empty()) return false;
  {
    std::lock_guard<std::mutex> hold(g_placedLock);
    auto it = g_placed.find(place);
    if (it == g_placed.end()) return false;
    out = it->second.text;
    refused = it->second.refused;
  }
  if (refused) {
    if (Blank(plain)) return true;
    out.clear();
    return false;
  }
  std::string opened;
  bool same = UnprotectValue(out, form, opened) && opened == plain;
  std::fill(opened.begin(), opened.end(), '\0');
  if (!same) out.clear();
  return same;
}

// Whatever text was last at the place, for a value that cannot be sealed.
std::string LastText(const std::string& place) {
  std::lock_guard<std::mutex> hold(g_placedLock);
  auto it = place.empty() ? g_placed.end() : g_placed.find(place);
  return it == g_placed.end() ? std::string() : it->second.text;
}

}  // namespace

SecretPlace::SecretPlace(std::string_view part) : m_outer(t_place.size()) {
  t_place.append(part);
  t_place.push_back('\n');
}
SecretPlace::~SecretPlace() { t_place.resize(m_outer); }

SecretRead OpenSecret(std::string_view text, bool hexForm, std::string& out, const char* who, const char* what) {
  out.clear();
  if (!IsProtectedText(text)) return SecretRead::Plain;
  if (UnprotectValue(text, hexForm ? ProtectForm::Hex : ProtectForm::Base64, out)) {
    Place(PlaceOf(what), text);
    return SecretRead::Opened;
  }
  LogAppendF("%s error: the protected value of %s is refused", who, what);
  Place(PlaceOf(what), text, true);
  return SecretRead::Refused;
}

std::string SealSecret(std::string_view plain, bool hexForm, const char* who, const char* what) {
  const ProtectForm form = hexForm ? ProtectForm::Hex : ProtectForm::Base64;
  const std::string place = PlaceOf(what);
  std::string out;
  bool refused = false;
  if (PlacedText(place, plain, form, out, refused)) {
    if (refused) LogAppendF("%s: %s could not be opened and is kept as it stands", who, what);
    return out;
  }
  if (plain.empty()) return std::string();
  if (ProtectValue(plain, form, out)) {
    Place(place, out);
    return out;
  }
  // The stored text, whatever it holds, is worth more than an empty one.
  out = LastText(place);
  LogAppendF(out.empty() ? "%s error: %s cannot be protected and is written empty"
                         : "%s error: %s cannot be protected; the stored value is kept",
             who, what);
  return out;
}

int32_t ReadDocNumber(plat::XmlNode node, const TZvDocNumber& f) {
  std::optional<std::string> v = node.Attribute(f.pName);
  if (!v) return f.nDefault;
  return Reading(std::string(f.pElement) + " " + f.pName, [&] {
    if (!f.bUnsigned16) return StrictInt32(*v);
    int64_t n = StrictInt64(*v);
    if (n < 0 || n > 65535) throw EConvertError("'" + *v + "' is not a 16-bit number");
    return static_cast<int32_t>(n);
  });
}

}  // namespace zv
