// The document's tree and its load: the nodes, the attribute slots, and
// the parse with the checks the parser leaves.
#include "platform/xmldoc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <iconv.h>
#include <immintrin.h>

#include <pugixml.hpp>

#include "platform/gbk.h"
#include "platform/xmldoc_internal.h"

namespace plat {

using namespace xmldoc_internal;

namespace {

// pugixml is told the bytes are UTF-8 so that it converts nothing. It
// decodes the five named entities only when nothing else is referenced;
// otherwise all references are decoded here, numeric ones into GBK. As a
// fragment it keeps the text outside the root element (which it would drop
// unseen) as nodes, so that the load can refuse it; the DOCTYPE is a node
// to check and drop.
constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                 pugi::parse_declaration | pugi::parse_doctype | pugi::parse_eol |
                                 pugi::parse_wconv_attribute | pugi::parse_fragment;

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

constexpr bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
constexpr bool IsNameByte(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Bit 1: may start a name part; bit 2: may stand inside one. Made by the
// compiler: names checked while statics are made read it too.
struct NameTable {
  unsigned char bits[256] = {};
  constexpr NameTable() {
    for (int c = 0; c < 256; ++c)
      bits[c] = static_cast<unsigned char>((IsNameStart(static_cast<unsigned char>(c)) ? 1 : 0) |
                                           (IsNameByte(static_cast<unsigned char>(c)) ? 2 : 0));
  }
};
constexpr NameTable kNameTable;

// What XML 1.0 lets a character be in a name, by the classes of letters,
// ideographs, combining marks and extenders of its second edition (which
// XML readers still name by): 2 it may start a name, 1 only stand in one,
// 0 neither. Only the blocks GBK takes its characters from are listed.
int XmlNameClass(uint32_t cp) {
  static constexpr struct {
    uint32_t first, last;
    int cls;
  } kRanges[] = {
      {0x00B7, 0x00B7, 1}, {0x00C0, 0x00D6, 2}, {0x00D8, 0x00F6, 2}, {0x00F8, 0x0131, 2}, {0x0134, 0x013E, 2},
      {0x0141, 0x0148, 2}, {0x014A, 0x017E, 2}, {0x0180, 0x01C3, 2}, {0x01CD, 0x01F0, 2}, {0x01F4, 0x01F5, 2},
      {0x01FA, 0x0217, 2}, {0x0250, 0x02A8, 2}, {0x02BB, 0x02C1, 2}, {0x02D0, 0x02D1, 1}, {0x0386, 0x0386, 2},
      {0x0387, 0x0387, 1}, {0x0388, 0x038A, 2}, {0x038C, 0x038C, 2}, {0x038E, 0x03A1, 2}, {0x03A3, 0x03CE, 2},
      {0x03D0, 0x03D6, 2}, {0x0401, 0x040C, 2}, {0x040E, 0x044F, 2}, {0x0451, 0x045C, 2}, {0x045E, 0x0481, 2},
      {0x3005, 0x3005, 1}, {0x3007, 0x3007, 2}, {0x3021, 0x3029, 2}, {0x302A, 0x302F, 1}, {0x3031, 0x3035, 1},
      {0x3041, 0x3094, 2}, {0x3099, 0x309A, 1}, {0x309D, 0x309E, 1}, {0x30A1, 0x30FA, 2}, {0x30FC, 0x30FE, 1},
      {0x3105, 0x312C, 2}, {0x4E00, 0x9FA5, 2},
  };
  for (const auto& r : kRanges)
    if (cp >= r.first && cp <= r.last) return r.cls;
  return 0;
}

// The class of each double-byte GBK character, by its lead byte less 0x80
// and its trail byte; 0 where GBK has no character. Made at the first name
// that holds a byte of 0x80 or more.
const uint8_t* GbkNameClasses() {
  static const std::unique_ptr<uint8_t[]> table = [] {
    auto t = std::make_unique<uint8_t[]>(0x8000);
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[4] = {};
        char* from = in;
        char* to = reinterpret_cast<char*>(out);
        size_t inLeft = 2, outLeft = 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &from, &inLeft, &to, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) continue;
        const uint32_t cp = out[0] | out[1] << 8 | out[2] << 16 | uint32_t{out[3]} << 24;
        t[(lead - 0x80) << 8 | trail] = static_cast<uint8_t>(XmlNameClass(cp));
      }
    iconv_close(cd);
    return t;
  }();
  return table.get();
}

}  // namespace

// The parser takes any byte of 0x80 or more in a name, and any name byte
// after its colon: a character of those bytes stands where XML lets it,
// and the part after the colon (at colon; 0 none) starts as a name does.
// A byte that leads no character (0x80, 0xFF, a lead without its trail)
// stands in no name.
bool xmldoc_internal::NameCharactersFit(std::string_view name, size_t colon) {
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const size_t n = name.size();
  if (colon && colon + 1 < n && p[colon + 1] < 0x80 && !(kNameTable.bits[p[colon + 1]] & 1)) return false;
  unsigned char any = 0;
  for (size_t i = 0; i < n; ++i) any |= p[i];
  if (!(any & 0x80)) return true;
  const uint8_t* classes = GbkNameClasses();
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < 0x80) continue;
    if (!IsGbkLead(p[i]) || i + 1 == n) return false;
    const int need = i == 0 || (colon && i == colon + 1) ? 2 : 1;
    if (classes[(p[i] - 0x80) << 8 | p[i + 1]] < need) return false;
    ++i;
  }
  return true;
}

bool xmldoc_internal::IsQualifiedName(std::string_view name, size_t* colonAt) {
  size_t colon = 0;
  unsigned need = 1;  // a part starts
  unsigned char high = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    high |= c;
    if (c == ':') {
      if (need == 1 || colon) return false;
      colon = i;
      need = 1;
    } else if (kNameTable.bits[c] & need) {
      need = 2;
    } else {
      return false;
    }
  }
  if (need != 2 || ((high & 0x80) && !NameCharactersFit(name, colon))) return false;
  if (colonAt) *colonAt = colon;
  return true;
}

namespace {

// Whether the byte at at, in a text that starts a character at begin, is
// the trail byte of a GBK character: the lead bytes before it pair off,
// the run of them starting a character.
bool EndsCharacter(const char* begin, const char* at) {
  size_t leads = 0;
  while (at - leads > begin && IsGbkLead(static_cast<unsigned char>(at[-1 - static_cast<ptrdiff_t>(leads)]))) ++leads;
  return (leads & 1) != 0;
}

// A trail byte that the parser reads as markup stands in its place as a
// digit, which follows no lead byte in GBK (see MarkupTrails).
constexpr char kTrailsAsDigits[] = "@[\\]^`{|}~";
inline char TrailAsDigit(char c) { return static_cast<char>('0' + (std::strchr(kTrailsAsDigits, c) - kTrailsAsDigits)); }
inline char DigitAsTrail(char c) { return kTrailsAsDigits[c - '0']; }

std::string_view LocalOf(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// The namespace bound to prefix ("" for the default one) at node, through
// the xmlns attributes of node and its ancestors; empty when none.
std::string_view ResolvePrefix(pugi::xml_node node, std::string_view prefix) {
  if (prefix == "xml") return kXmlNamespace;
  for (; node && node.type() == pugi::node_element; node = node.parent()) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      const char* name = a.name();
      // Most are no declarations: measured only when they are.
      if (name[0] != 'x' || std::strncmp(name, "xmlns", 5) != 0) continue;
      std::string_view rest(name + 5);
      if (prefix.empty() ? rest.empty()
                         : (rest.size() == 1 + prefix.size() && rest[0] == ':' && rest.substr(1) == prefix))
        return a.value();
    }
  }
  return {};
}

std::string_view ElementNamespace(pugi::xml_node element) {
  return ResolvePrefix(element, PrefixOf(element.name()));
}

// Bumped by everything that frees nodes: the memory of a removed element
// may come back as another one.
std::atomic<uint64_t> g_nodesFreed{1};

void NodesFreed() { g_nodesFreed.fetch_add(1, std::memory_order_relaxed); }

// Of the length and the first and last bytes (up to eight each): names
// differ there as a rule, and equal hashes only cost a walk over the names.
uint32_t NameHash(std::string_view name) {
  uint64_t head = 0, tail = 0;
  const size_t n = name.size();
  const char* p = name.data();
  // Fixed-size loads only: a copy of n bytes into a word and the read of
  // the word after it stall the names' hashing.
  if (n >= 8) {
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    head = a | uint64_t{b} << 32;
  } else if (n) {
    head = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
           static_cast<unsigned char>(p[n - 1]) << 16;
  }
  uint64_t h = (head * 0x9E3779B97F4A7C15u) ^ (tail * 0xC2B2AE3D27D4EB4Fu) ^ n;
  return static_cast<uint32_t>(h ^ (h >> 29) ^ (h >> 47));
}

// A stored name (zero-terminated) against a name asked for. A name holding
// a zero byte matches none, as the names stored hold none.
inline bool NameIs(const char* stored, std::string_view name) {
  return !name.empty() && *stored == name[0] && std::strncmp(stored, name.data(), name.size()) == 0 &&
         !std::memchr(name.data(), 0, name.size()) && stored[name.size()] == 0;
}

// The attributes of the element this thread used last, in a hash table of
// their names: the rows of the stores are written one new attribute after
// another and read one field after another, and a walk over the names for
// each would cost the square of their number. Attributes are only ever
// added to an element, so the index holds while the element's last
// attribute is the one seen here and no node was freed since. An element
// of a few attributes is walked instead: most elements read are asked for
// one or two of a few.
class AttributeIndex {
 public:
  constexpr AttributeIndex() = default;

  // The attribute named name, or the null one. Not inlined, so that the
  // caller looks the thread's index up once, not after every call.
  [[gnu::noipa]] pugi::xml_attribute Find(pugi::xml_node e, std::string_view name, uint32_t hash) {
    pugi::xml_attribute last = e.last_attribute();
    if (e.internal_object() != m_element || last.internal_object() != m_last ||
        m_freed != g_nodesFreed.load(std::memory_order_relaxed)) {
      // The empty name of the null attribute ends the list.
      pugi::xml_attribute a = e.first_attribute();
      for (size_t k = 0; k < kWalked; ++k, a = a.next_attribute()) {
        const char* an = a.name();
        if (!*an || NameIs(an, name)) return a;
      }
      Build(e, last);
    }
    if (!m_element) return Walk(e, name);
    for (size_t s = hash & kSlotMask; m_slots[s]; s = (s + 1) & kSlotMask) {
      size_t i = m_slots[s] - 1u;
      if (m_hashes[i] != hash) continue;
      pugi::xml_attribute a(m_attrs[i]);
      if (NameIs(a.name(), name)) return a;
    }
    return {};
  }
  // After a name Find did not find was appended to e.
  [[gnu::noipa]] void Appended(pugi::xml_node e, pugi::xml_attribute a, uint32_t hash) {
    if (!m_element || e.internal_object() != m_element) return;
    if (m_count == kMost) {
      m_element = nullptr;
      return;
    }
    Insert(a.internal_object(), hash);
    m_last = a.internal_object();
  }

 private:
  // The empty name of the null attribute ends the list: a parsed or added
  // attribute always has a name.
  static pugi::xml_attribute Walk(pugi::xml_node e, std::string_view name) {
    for (pugi::xml_attribute a = e.first_attribute();; a = a.next_attribute()) {
      const char* an = a.name();
      if (!*an || NameIs(an, name)) return a;
    }
  }

  void Build(pugi::xml_node e, pugi::xml_attribute last) {
    m_element = e.internal_object();
    m_last = last.internal_object();
    m_freed = g_nodesFreed.load(std::memory_order_relaxed);
    m_count = 0;
    std::memset(m_slots, 0, sizeof m_slots);
    for (pugi::xml_attribute a = e.first_attribute();; a = a.next_attribute()) {
      const char* an = a.name();
      if (!*an) return;
      if (m_count == kMost) {
        m_element = nullptr;  // too many: walked each time
        return;
      }
      Insert(a.internal_object(), NameHash(an));
    }
  }

  // Open addressing: the table is never more than half full.
  void Insert(pugi::xml_attribute_struct* a, uint32_t hash) {
    size_t s = hash & kSlotMask;
    while (m_slots[s]) s = (s + 1) & kSlotMask;
    m_slots[s] = static_cast<uint8_t>(m_count + 1);
    m_hashes[m_count] = hash;
    m_attrs[m_count++] = a;
  }

  static constexpr size_t kWalked = 8;
  static constexpr size_t kMost = 64;
  static constexpr size_t kSlotMask = 2 * kMost - 1;
  const pugi::xml_node_struct* m_element = nullptr;
  const pugi::xml_attribute_struct* m_last = nullptr;
  uint64_t m_freed = 0;
  size_t m_count = 0;
  uint32_t m_hashes[kMost] = {};
  pugi::xml_attribute_struct* m_attrs[kMost] = {};
  uint8_t m_slots[2 * kMost] = {};  // index + 1 into the two above; 0 free
};

constinit thread_local AttributeIndex t_attributes;

pugi::xml_attribute FindAttribute(pugi::xml_node n, std::string_view name) {
  if (n.type() != pugi::node_element) return {};
  return t_attributes.Find(n, name, NameHash(name));
}

// A name with its zero byte for the parser's calls, short ones without an
// allocation.
class ZeroTerminated {
 public:
  explicit ZeroTerminated(std::string_view name) {
    if (name.size() < sizeof(m_short)) {
      std::memcpy(m_short, name.data(), name.size());
      m_short[name.size()] = 0;
    } else {
      m_long = name;
    }
  }
  const char* c_str() const { return m_long.empty() ? m_short : m_long.c_str(); }

 private:
  char m_short[64];
  std::string m_long;
};

// Unicode code point as UTF-8 bytes.
std::string Utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return s;
}

bool IsXmlChar(uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Decodes the references of a text or attribute value into out; false with
// error set on a reference that is malformed, unknown or not GBK.
bool DecodeReferences(const char* s, std::string& out, std::string& error) {
  out.clear();
  for (;;) {
    const char* amp = std::strchr(s, '&');
    if (!amp) {
      out.append(s);
      return true;
    }
    out.append(s, static_cast<size_t>(amp - s));
    const char* semi = std::strchr(amp + 1, ';');
    std::string_view ref(amp + 1, semi ? static_cast<size_t>(semi - amp - 1) : 0);
    if (!semi || ref.empty() || ref.size() > 12) {
      error = "'&' that starts no reference";
      return false;
    }
    if (ref[0] != '#') {
      static constexpr struct {
        std::string_view name;
        char c;
      } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      bool known = false;
      for (const auto& n : kNamed)
        if (ref == n.name) {
          out.push_back(n.c);
          known = true;
        }
      if (!known) {
        error = "unknown entity &" + std::string(ref) + ";";
        return false;
      }
    } else {
      bool hex = ref.size() > 1 && ref[1] == 'x';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      uint32_t cp = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0 || cp > 0x10FFFF) {
          ok = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      }
      if (!ok || !IsXmlChar(cp)) {
        error = "character reference &" + std::string(ref) + "; is no XML character";
        return false;
      }
      if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
      } else {
        bool converted = false;
        std::string gbk = Utf8ToGbk(Utf8Of(cp), &converted);
        if (!converted || gbk.empty()) {
          error = "character reference &" + std::string(ref) + "; has no GBK form";
          return false;
        }
        out += gbk;
      }
    }
    s = semi + 1;
  }
}

// At most one colon, not at either end; length and colon (0: none) get
// their positions. The library's search goes many bytes a step, a loop
// here one (and mispredicts the end of every name).
bool SplitName(const char* name, size_t* length, size_t* colon) {
  const char* c = strchrnul(name, ':');
  *colon = 0;
  if (!*c) {
    *length = static_cast<size_t>(c - name);
    return c != name;
  }
  const char* end = strchrnul(c + 1, ':');
  *length = static_cast<size_t>(end - name);
  *colon = static_cast<size_t>(c - name);
  return c != name && c[1] && !*end;
}

bool IsCommentFault(std::string_view v) {
  return v.find("--") != std::string_view::npos || (!v.empty() && v.back() == '-');
}

// A name as a document holds it: at most one colon, between two parts
// that start as names do, and GBK characters where XML lets them stand
// (whatever their trail bytes).
bool IsNameAsRead(std::string_view name, size_t* colonAt) {
  size_t colon = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsGbkLead(c) && i + 1 < name.size()) {
      ++i;
    } else if (c == ':') {
      if (colon || i == 0 || i + 1 == name.size()) return false;
      colon = i;
    } else if (!(kNameTable.bits[c] & (i == 0 || (colon && i == colon + 1) ? 1 : 2))) {
      return false;
    }
  }
  *colonAt = colon;
  return !name.empty() && NameCharactersFit(name, colon);
}

// A processing instruction's target is a name without a colon, and not
// "xml" in any case.
bool IsPiTarget(std::string_view target) {
  size_t colon = 0;
  return IsNameAsRead(target, &colon) && colon == 0 && !IEquals(target, "xml");
}

// The checks of an element's name and attributes, one after another in the
// order of the document, for both readers of a load (the walk over the
// tree and the reading of the bytes), so that both name the same fault
// first: the element's name, each attribute's name, repetition and
// declaration, then the prefixes in scope.
class ElementRules {
 public:
  explicit ElementRules(std::string& error) : m_error(error) { m_names.reserve(64); }

  bool Element(std::string_view name, bool wellFormed, size_t colon) {
    if (!wellFormed || !NameCharactersFit(name, colon)) return Fail("bad element name ", name);
    m_element = name;
    m_colon = colon;
    m_prefixedAttributes = false;
    std::memset(m_seen, 0, sizeof m_seen);
    m_names.clear();
    return true;
  }

  // The attribute's name: well formed (when not, name is all of it, for
  // the message) and not seen before on the element.
  bool AttributeName(std::string_view name, bool wellFormed, size_t colon) {
    if (!wellFormed || !NameCharactersFit(name, colon)) return Fail("bad attribute name ", name);
    // Names are compared only when their first and last bytes and their
    // lengths meet.
    const uint32_t key = static_cast<uint32_t>(name.size() << 16) |
                         static_cast<uint32_t>(static_cast<unsigned char>(name.back()) << 8) |
                         static_cast<unsigned char>(name[0]);
    const uint32_t slot = (key * 0x9E3779B1u) >> 24;
    uint64_t& bits = m_seen[slot >> 6];
    const uint64_t bit = uint64_t{1} << (slot & 63);
    if ((bits & bit) && Repeated(name, key)) return Fail("attribute ", name, " repeated on ", m_element);
    bits |= bit;
    m_names.push_back({name, key});
    return true;
  }

  // After AttributeName: the prefix an xmlns:p attribute declares, or
  // nullopt for any other attribute; false when the declaration is bad.
  bool Declaration(std::string_view name, size_t colon, bool emptyValue, std::optional<std::string_view>* declared) {
    declared->reset();
    if (colon == 5 && name.compare(0, 5, "xmlns") == 0) {
      std::string_view p = name.substr(6);
      if (p == "xmlns" || emptyValue) return Fail("bad declaration ", name);
      *declared = p;
    } else {
      m_prefixedAttributes |= colon != 0;
    }
    return true;
  }

  // Once the element's declarations are in scope: declared(prefix) tells.
  template <typename Declared>
  bool Prefixes(const Declared& declared) {
    if (m_colon && !declared(m_element.substr(0, m_colon))) return Fail("undeclared prefix on ", m_element);
    if (m_prefixedAttributes) {
      for (const SeenName& seen : m_names) {
        if (seen.name.substr(0, 6) != "xmlns:" && !declared(PrefixOf(seen.name)))
          return Fail("undeclared prefix on attribute ", seen.name);
      }
    }
    return true;
  }

  [[gnu::cold, gnu::noinline]] bool Fail(std::string_view a, std::string_view b = {}, std::string_view c = {},
                                         std::string_view d = {}) {
    m_error.assign(a).append(b).append(c).append(d);
    return false;
  }

 private:
  bool Repeated(std::string_view name, uint32_t key) const {
    for (const SeenName& seen : m_names)
      if (seen.key == key && seen.name == name) return true;
    return false;
  }

  std::string& m_error;
  std::string_view m_element;
  size_t m_colon = 0;
  bool m_prefixedAttributes = false;
  uint64_t m_seen[4] = {};
  struct SeenName {
    std::string_view name;
    uint32_t key;
  };
  std::vector<SeenName> m_names;
};

// Whether prefix is bound among the bindings [begin, end) in scope.
template <typename It, typename PrefixOfBinding, typename Same>
bool IsDeclared(std::string_view prefix, It begin, It end, PrefixOfBinding prefixOf, Same same) {
  if (prefix.empty() || prefix == "xml") return true;
  while (end != begin) {
    std::string_view bound = prefixOf(*--end);
    if (bound.size() == prefix.size() && same(bound.data(), prefix.data(), prefix.size())) return true;
  }
  return false;
}

struct Binding {
  std::string_view prefix;
  int depth;
};

// What the parser leaves to check or do: references, prefixes, repeated
// attributes. It runs over every node of a load that the reading of the
// bytes leaves to it, so it keeps the calls into the parser's tree few
// (the walk is the parser's own).
class LoadChecker : public pugi::xml_tree_walker {
 public:
  // With decodeReferences the values are still as the bytes hold them, at
  // their places from base on.
  LoadChecker(bool decodeReferences, const char* base, std::string& error)
      : m_refs(decodeReferences), m_base(base), m_error(error), m_rules(error) {}

  bool for_each(pugi::xml_node& n) override {
    switch (n.type()) {
      case pugi::node_element: return Element(n);
      case pugi::node_pcdata:
        if (!m_refs) return true;
        if (HasCdataEnd(n.value())) return m_rules.Fail("']]>' in the text at byte ", Place(n.value()));
        return Decode(n);
      case pugi::node_comment:
        if (IsCommentFault(n.value())) return m_rules.Fail("'--' in a comment");
        return true;
      case pugi::node_pi:
        if (!IsPiTarget(n.name())) return m_rules.Fail("bad processing instruction target ", n.name());
        return true;
      default: return true;
    }
  }

 private:
  bool Element(pugi::xml_node e) {
    // The root's declarations (depth 0) stay to the end: the walk's depth
    // is asked for only when others are in scope or made.
    int depth = -1;
    if (!m_scope.empty() && m_scope.back().depth > 0) {
      depth = this->depth();
      while (!m_scope.empty() && m_scope.back().depth >= depth) m_scope.pop_back();
    }
    const char* name = e.name();
    size_t length = 0, colon = 0;
    bool wellFormed = SplitName(name, &length, &colon);
    if (!m_rules.Element(std::string_view(name, wellFormed ? length : std::strlen(name)), wellFormed, colon))
      return false;
    // A parsed attribute always has a name; the empty one ends the list.
    for (pugi::xml_attribute a = e.first_attribute();; a = a.next_attribute()) {
      const char* an = a.name();
      if (!*an) break;
      size_t aLength = 0, aColon = 0;
      bool aWellFormed = SplitName(an, &aLength, &aColon);
      std::string_view view(an, aWellFormed ? aLength : std::strlen(an));
      if (!m_rules.AttributeName(view, aWellFormed, aColon)) return false;
      if (m_refs && std::strchr(a.value(), '<'))
        return m_rules.Fail("'<' in the value of attribute ", view, " at byte ", Place(a.value()));
      if (m_refs && !Decode(a)) return false;
      std::optional<std::string_view> declared;
      if (!m_rules.Declaration(view, aColon, !*a.value(), &declared)) return false;
      if (declared) {
        if (depth < 0) depth = this->depth();
        m_scope.push_back({*declared, depth});
      }
    }
    return m_rules.Prefixes([this](std::string_view prefix) {
      return IsDeclared(prefix, m_scope.begin(), m_scope.end(), [](const Binding& b) { return b.prefix; },
                        [](const char* a, const char* b, size_t n) { return std::memcmp(a, b, n) == 0; });
    });
  }

  template <typename T>
  bool Decode(T item) {
    const char* v = item.value();
    if (!std::strchr(v, '&')) return true;
    if (!DecodeReferences(v, m_buffer, m_error)) return false;
    item.set_value(m_buffer.data(), m_buffer.size());
    return true;
  }

  std::string Place(const char* value) const { return std::to_string(value - m_base); }

  // "]]>" ends no text; a ']' that is a GBK character's trail byte starts
  // none.
  static bool HasCdataEnd(const char* v) {
    for (const char* at = std::strstr(v, "]]>"); at; at = std::strstr(at + 1, "]]>"))
      if (!EndsCharacter(v, at)) return true;
    return false;
  }

  bool m_refs;
  const char* m_base;
  std::string& m_error;
  ElementRules m_rules;
  std::vector<Binding> m_scope;
  std::string m_buffer;
};

// ---- the load's scan and the checks read from the bytes ----

constexpr size_t kScanBlock = 4096;

// What the scan of a block of a load's bytes finds, a bit a byte, 64 bytes
// a word: so that the reading of the bytes takes its tokens by bit
// operations, not byte by byte.
struct ScanMasks {
  enum Kind {
    kLt,
    kName,  // what ends a name or a part of it: a byte up to 0x20, '=', '>', '/', ':'
    kQuote,  // '"'
    kAmp,
    kColon,
    kGt,
    kLead,  // a GBK lead byte, 0x81..0xFE
    kHigh,  // a byte of 0x80 or more
    kKinds
  };
  static constexpr size_t kWords = kScanBlock / 64;
  const char* base = nullptr;
  size_t length = 0;
  uint64_t bits[kKinds][kWords + 1];  // past the last word, one with every bit set
};

// 16 bytes from p on; past end (fewer left) zero bytes.
inline __m128i Load16(const char* p, const char* end) {
  if (end - p >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  alignas(16) char tail[16] = {};
  std::memcpy(tail, p, static_cast<size_t>(end - p));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
}

inline __m128i NameEnds(__m128i v) {
  const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
  return _mm_or_si128(_mm_or_si128(blank, _mm_cmpeq_epi8(v, _mm_set1_epi8('='))),
                      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))),
                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(':'))));
}

// The scan of one 16-byte part of a word of masks: bits gets the part's
// bits at shift, bad the control bytes; valid marks the document's bytes.
inline void ScanPart(__m128i v, __m128i valid, uint64_t* bits, unsigned shift, __m128i& bad) {
  const __m128i c20 = _mm_set1_epi8(0x20);
  const __m128i blank = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, c20), v), valid);
  const __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, c20), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
  bad = _mm_or_si128(bad, _mm_andnot_si128(allowed, blank));
  auto put = [&](ScanMasks::Kind kind, __m128i found) {
    bits[kind] |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_and_si128(found, valid)))} << shift;
  };
  put(ScanMasks::kLt, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
  put(ScanMasks::kName, NameEnds(v));
  put(ScanMasks::kQuote, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
  put(ScanMasks::kAmp, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
  put(ScanMasks::kColon, _mm_cmpeq_epi8(v, _mm_set1_epi8(':')));
  put(ScanMasks::kGt, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
  const __m128i x = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
  put(ScanMasks::kLead, _mm_and_si128(_mm_cmpgt_epi8(x, _mm_setzero_si128()), _mm_cmpgt_epi8(_mm_set1_epi8(0x7F), x)));
  put(ScanMasks::kHigh, v);
}

// The whole 64-byte words of n bytes from from, copied to to (unless
// null); the bytes they hold.
size_t ScanWords(const char* from, char* to, size_t n, ScanMasks& m, bool& bad) {
  const __m128i all = _mm_set1_epi8(-1);
  __m128i control = _mm_setzero_si128();
  size_t at = 0;
  for (; at + 64 <= n; at += 64) {
    uint64_t bits[ScanMasks::kKinds] = {};
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + k * 16));
      if (to) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + k * 16), v);
      ScanPart(v, all, bits, k * 16, control);
    }
    for (int kind = 0; kind < ScanMasks::kKinds; ++kind) m.bits[kind][at / 64] = bits[kind];
  }
  bad = _mm_movemask_epi8(control) != 0;
  return at;
}

// The same 32 bytes a step, where the processor has the wider vectors. A
// few bytes whose low four bits differ are found by one table look-up: a
// byte's low four bits pick the table's byte, and the byte is one of them
// when it is the one picked (where the table has none it holds 0xFF, and a
// byte of 0x80 or more picks 0: neither is ever the byte that picked).
__attribute__((target("avx2"))) size_t ScanWordsWide(const char* from, char* to, size_t n, ScanMasks& m, bool& bad) {
  constexpr char x = -1;
  // The blanks XML takes, and what ends a name besides the blanks.
  const __m256i blanks = _mm256_setr_epi8(' ', x, x, x, x, x, x, x, x, '\t', '\n', x, x, '\r', x, x,  //
                                          ' ', x, x, x, x, x, x, x, x, '\t', '\n', x, x, '\r', x, x);
  const __m256i nameEnds = _mm256_setr_epi8(x, x, x, x, x, x, x, x, x, x, ':', x, x, '=', '>', '/',  //
                                            x, x, x, x, x, x, x, x, x, x, ':', x, x, '=', '>', '/');
  const __m256i c20 = _mm256_set1_epi8(0x20), lt = _mm256_set1_epi8('<'), gt = _mm256_set1_epi8('>'),
                colon = _mm256_set1_epi8(':'), quote = _mm256_set1_epi8('"'), amp = _mm256_set1_epi8('&'),
                firstLead = _mm256_set1_epi8(static_cast<char>(0x81)), leads = _mm256_set1_epi8(0xFE - 0x81);
  __m256i control = _mm256_setzero_si256();
  size_t at = 0;
  for (; at + 64 <= n; at += 64) {
    uint64_t bits[ScanMasks::kKinds] = {};
    for (unsigned k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at + k * 32));
      if (to) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at + k * 32), v);
      const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(v, c20), v);
      const __m256i allowed = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(blanks, v), v);
      control = _mm256_or_si256(control, _mm256_andnot_si256(allowed, blank));
      const __m256i isGt = _mm256_cmpeq_epi8(v, gt), isColon = _mm256_cmpeq_epi8(v, colon);
      const __m256i ends = _mm256_or_si256(blank, _mm256_cmpeq_epi8(_mm256_shuffle_epi8(nameEnds, v), v));
      // (A lambda would not take the function's target.)
      const unsigned shift = k * 32;
      bits[ScanMasks::kLt] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lt)))} << shift;
      bits[ScanMasks::kName] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(ends))} << shift;
      bits[ScanMasks::kQuote] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, quote)))}
                                 << shift;
      bits[ScanMasks::kAmp] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, amp)))}
                               << shift;
      bits[ScanMasks::kColon] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(isColon))} << shift;
      bits[ScanMasks::kGt] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(isGt))} << shift;
      // 0x81..0xFE, counted from 0x81.
      const __m256i fromLead = _mm256_sub_epi8(v, firstLead);
      const __m256i lead = _mm256_cmpeq_epi8(_mm256_min_epu8(fromLead, leads), fromLead);
      bits[ScanMasks::kLead] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(lead))} << shift;
      bits[ScanMasks::kHigh] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(v))} << shift;
    }
    for (int kind = 0; kind < ScanMasks::kKinds; ++kind) m.bits[kind][at / 64] = bits[kind];
  }
  bad = !_mm256_testz_si256(control, control);
  return at;
}

const bool kWideScan = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// Copies the n bytes (at most a block) at from to to (unless null) and
// gives their masks; true when a control byte is among them.
bool ScanBlock(const char* from, char* to, size_t n, ScanMasks& m) {
  m.base = from;
  m.length = n;
  bool bad = false;
  size_t at = kWideScan ? ScanWordsWide(from, to, n, m, bad) : ScanWords(from, to, n, m, bad);
  if (at < n) {
    // The last word, its last part cut short.
    uint64_t bits[ScanMasks::kKinds] = {};
    if (to) std::memcpy(to + at, from + at, n - at);
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i control = _mm_setzero_si128();
    for (unsigned k = 0; at + k * 16 < n; ++k) {
      const size_t left = n - at - k * 16;
      const __m128i valid =
          left >= 16 ? _mm_set1_epi8(-1) : _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(left)), lanes);
      ScanPart(Load16(from + at + k * 16, from + n), valid, bits, k * 16, control);
    }
    for (int kind = 0; kind < ScanMasks::kKinds; ++kind) m.bits[kind][at / 64] = bits[kind];
    bad |= _mm_movemask_epi8(control) != 0;
    at += 64;
  }
  // Past the last word, a word that ends every search.
  for (int kind = 0; kind < ScanMasks::kKinds; ++kind) m.bits[kind][at / 64] = ~uint64_t{0};
  return bad;
}

// Every '&' of the block starts one of the five named entities, which may
// reach past the block (rest: the bytes from the block on).
bool OnlyNamedEntities(const ScanMasks& m, std::string_view rest) {
  for (size_t w = 0; w * 64 < m.length; ++w) {
    for (uint64_t amps = m.bits[ScanMasks::kAmp][w]; amps; amps &= amps - 1) {
      const size_t at = w * 64 + static_cast<size_t>(__builtin_ctzll(amps)) + 1;
      uint64_t ref = 0;  // the five bytes after the '&', as far as there are
      std::memcpy(&ref, rest.data() + at, std::min<size_t>(5, rest.size() - at));
      const uint64_t three = ref & 0xFFFFFF, four = ref & 0xFFFFFFFF, five = ref & 0xFFFFFFFFFF;
      auto word = [](const char* s, size_t n) {
        uint64_t v = 0;
        std::memcpy(&v, s, n);
        return v;
      };
      if (four != word("amp;", 4) && three != word("lt;", 3) && three != word("gt;", 3) && five != word("quot;", 5) &&
          five != word("apos;", 5))
        return false;
    }
  }
  return true;
}

// What ends a name or a part of it, as the scan's name mask has it.
inline bool IsNameEndByte(char c) {
  return static_cast<unsigned char>(c) <= 0x20 || c == '=' || c == '>' || c == '/' || c == ':';
}

// The first c from p on, or end.
inline const char* FindChar(const char* p, const char* end, char c) {
  const void* found = p < end ? std::memchr(p, c, static_cast<size_t>(end - p)) : nullptr;
  return found ? static_cast<const char*>(found) : end;
}

// The checks of LoadChecker (without references) made while the load scans
// the bytes, so that the walk over the parsed tree is left out. The bytes
// are read as the parser reads them, only so far as this reading is sure
// to agree: its outcome counts only for a document the parser takes, and
// whatever it does not read the same (a DOCTYPE, a processing instruction
// after the declaration, bytes the parser would refuse) leaves the checks
// to the walk. Faults are found in the walk's order, the document's.
//
// In a document the load takes, the bytes up to 0x20 are the four blanks,
// and a name ends at its first blank, '=', '>' or '/': the parser takes a
// name to its first byte outside the name bytes, and takes the document
// only when that byte is one of these.
//
// The steps give the place after what they read, or null once there is an
// outcome.
class ByteChecker {
 public:
  enum class Outcome { Reading, Passed, Failed, Unsure };

  ByteChecker(std::string_view bytes, std::string& error)
      : m_begin(bytes.data()), m_p(m_begin), m_end(m_begin + bytes.size()), m_rules(error) {
    m_open.reserve(32);
    m_scope.reserve(16);
  }

  // Reads on with the masks of the block scanned last, until past it or to
  // an outcome.
  void ReadTo(const ScanMasks& masks) {
    m_masks = &masks;
    m_base = masks.base;
    m_length = masks.length;
    const char* stop = masks.base + masks.length;
    const char* p = m_p;
    if (p == m_begin && m_outcome == Outcome::Reading && !(p = Declaration())) return;
    while (p < stop) {
      p = Next(ScanMasks::kLt, p);
      if (p >= stop) break;
      if (!(p = Tag(p))) return;
    }
    m_p = p;
  }

  // Once all is read.
  Outcome Finish() {
    if (m_outcome == Outcome::Reading) m_outcome = m_open.empty() && m_p == m_end ? Outcome::Passed : Outcome::Unsure;
    return m_outcome;
  }

  // Once passed: the trail bytes the parser would read as markup, in names
  // and before "]>" in CDATA sections (see MarkupTrails).
  std::vector<size_t>& NameTrails() { return m_nameTrails; }
  std::vector<size_t>& CdataTrails() { return m_cdataTrails; }

 private:
  struct Open {
    std::string_view name;
    size_t scope;  // bindings in scope outside it
    bool trails = false;  // its name holds trail bytes the parser ends names at
  };
  struct Name {
    size_t length;
    size_t colon;  // the first colon; 0: none
    bool wellFormed;  // as SplitName tells
  };

  static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

  const char* SkipBlanks(const char* p) const {
    while (p < m_end && IsBlank(*p)) ++p;
    return p;
  }

  // [a, a + n) and [b, b + n), both before the end, are the same: names
  // of up to 8 bytes by one load each.
  bool Same(const char* a, const char* b, size_t n) const {
    if (n <= 8 && m_end - a >= 8 && m_end - b >= 8) {
      uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      return n == 0 || ((x ^ y) << (64 - 8 * n)) == 0;
    }
    return std::memcmp(a, b, n) == 0;
  }

  // The first byte of kind from p on, by the masks while they reach.
  const char* Next(ScanMasks::Kind kind, const char* p) const {
    const size_t i = static_cast<size_t>(p - m_base);
    if (i < m_length) {
      const uint64_t* bits = m_masks->bits[kind] + (i >> 6);
      if (uint64_t word = *bits >> (i & 63)) {
        p += __builtin_ctzll(word);
      } else {
        // The word past the last ends the search.
        uint64_t next;
        do next = *++bits;
        while (!next);
        p = m_base + ((bits - m_masks->bits[kind]) << 6) + __builtin_ctzll(next);
      }
      if (p < m_base + m_length) return p;
    }
    return NextPastMasks(kind, p);
  }

  // Past the block (a tag its edge cuts), from the bytes.
  [[gnu::noinline]] const char* NextPastMasks(ScanMasks::Kind kind, const char* p) const {
    p = std::max(p, m_base + m_length);
    switch (kind) {
      case ScanMasks::kLt: return FindChar(p, m_end, '<');
      case ScanMasks::kQuote: return FindChar(p, m_end, '"');
      default:
        while (p < m_end && !IsNameEndByte(*p)) ++p;
        return std::min(p, m_end);
    }
  }

  Name ReadName(const char* p) const {
    Name n{0, 0, false};
    size_t colons = 0;
    const char* e = Next(ScanMasks::kName, p);
    for (; e < m_end && *e == ':'; e = Next(ScanMasks::kName, e + 1))
      if (colons++ == 0) n.colon = static_cast<size_t>(e - p);
    n.length = static_cast<size_t>(e - p);
    n.wellFormed = colons == 0 ? n.length > 0 : colons == 1 && n.colon > 0 && n.colon + 1 < n.length;
    if (colons != 1) n.colon = 0;
    return n;
  }

  // The declaration the load takes, only at the start.
  const char* Declaration() {
    const char* p = m_begin;
    if (m_end - p < 5 || std::memcmp(p, "<?xml", 5) != 0) return p;
    p += 5;
    if (m_end - p >= 2 && p[0] == '?' && p[1] == '>') return p + 2;
    if (p < m_end && IsBlank(*p)) return Attributes(p, true, nullptr);
    return Unsure();
  }

  // The tag, comment or CDATA section at p.
  const char* Tag(const char* p) {
    if (p + 1 == m_end) return Unsure();
    switch (p[1]) {
      case '/': return EndTag(p + 2);
      case '!': return Markup(p + 2);
      case '?': return Unsure();
      default:
        if (const char* after = PlainStartTag(p + 1)) return after;
        return StartTag(p + 1);
    }
  }

  // A start tag that is certainly without fault: an element name of bytes
  // below 0x80, without a colon or with a prefix the last tags found in
  // scope, then attributes name="value" without colons or bytes of 0x80 or
  // more in their names and none repeated, read from the masks of their
  // words at once (past the block, masks made from the bytes): the quotes'
  // running parity tells the values, the first '>' outside them ends the
  // tag, and the runs of bytes outside the values that end no name are the
  // names. Null leaves the tag to the exact reading, which also takes an
  // element name that the block's edge cuts.
  const char* PlainStartTag(const char* p) {
    const char* e = Next(ScanMasks::kName, p);
    if (e < m_end && *e == ':') {
      const size_t colon = static_cast<size_t>(e - p);
      if (colon == 0 || colon != m_knownPrefix.size() || m_knownVersion != m_scopeVersion ||
          !Same(p, m_knownPrefix.data(), colon))
        return nullptr;
      e = Next(ScanMasks::kName, e + 1);
      if (e == p + colon + 1 || (e < m_end && *e == ':') ||
          !(kNameTable.bits[static_cast<unsigned char>(p[colon + 1])] & 1))
        return nullptr;
    }
    if (e == p || e == m_end || HighIn(p, e)) return nullptr;
    const Open open{std::string_view(p, static_cast<size_t>(e - p)), m_scope.size()};
    if (*e == '>') {
      m_open.push_back(open);
      return e + 1;
    }
    const size_t i = static_cast<size_t>(e - m_base);
    if (i >= m_length) return nullptr;
    bool known = false;
    std::unique_ptr<RowNames>& row = RowOf(open.name, known);
    RowRead read = RowRead::Other;
    const char* gt = nullptr;
    if (known) read = AttributesOfRow(e, i, *row, gt);
    if (read == RowRead::Other) read = AttributesByMasks(i, open.name, row, gt);
    if (read != RowRead::Ended) return nullptr;
    if (gt[-1] != '/') m_open.push_back(open);
    return gt + 1;
  }

  // Whether a byte of 0x80 or more stands in [p, e), by the masks where
  // they reach.
  bool HighIn(const char* p, const char* e) const {
    const size_t stop = std::min(static_cast<size_t>(e - m_base), m_length);
    for (size_t i = static_cast<size_t>(p - m_base); i < stop; i = (i | 63) + 1) {
      uint64_t word = m_masks->bits[ScanMasks::kHigh][i >> 6] >> (i & 63);
      if (stop - i < 64 - (i & 63)) word &= (uint64_t{1} << (stop - i)) - 1;
      if (word) return true;
    }
    for (p = std::max(p, m_base + m_length); p < e; ++p)
      if (static_cast<unsigned char>(*p) >= 0x80) return true;
    return false;
  }

  static constexpr size_t kMostAttributes = 64;

  // The attribute names of a start tag read whole, for the tags of the same
  // element after it: rows repeat their names in the same order, and a tag
  // whose names are those of the list, in its order, has none twice. Each
  // name is compared with the bytes from the one before it (which ends a
  // name) to the '="' after it, as the tag had them.
  struct RowNames {
    std::string_view element;
    size_t count = 0;
    // Past the last name, one that no bytes match ends the list.
    size_t length[kMostAttributes + 1];
    unsigned mask[kMostAttributes + 1];  // the pattern's bytes compared
    __m128i pattern[kMostAttributes + 1];
  };
  static constexpr size_t kLongestRowName = 16 - 3;
  static constexpr size_t kRows = 64;

  // The row of the element's name (known), or the place for one: a free
  // place, else the one its name's hash picks.
  std::unique_ptr<RowNames>& RowOf(std::string_view element, bool& known) {
    constexpr size_t kTries = 4;
    const size_t home = NameHash(element) & (kRows - 1);
    for (size_t t = 0; t < kTries; ++t) {
      std::unique_ptr<RowNames>& row = m_rows[(home + t) & (kRows - 1)];
      known = row && row->element.size() == element.size() && Same(row->element.data(), element.data(), element.size());
      if (!row || known) return row;
    }
    return m_rows[home];
  }

  enum class RowRead { Ended, Unsure, Other };

  // A word of the attributes of a start tag, from the end of its element
  // name on: the names outside the values, where their runs start and
  // stop, and the '>' outside the values.
  struct TagWord {
    const char* word;
    uint64_t starts, stops, ends;
  };
  struct TagState {
    uint64_t live;  // the word's bytes from the tag's on
    uint64_t quoted = 0;  // all set while a value goes on past a word
    uint64_t nameBefore = 0;  // 1 while a name goes on past a word
  };

  // False leaves the tag to the exact reading.
  [[gnu::always_inline]] bool ReadTagWord(size_t w, TagState& state, TagWord& out) const {
    const ScanMasks& m = *m_masks;
    const char* const word = m_base + (w << 6);
    // Past the block, the word's masks from its bytes: a tag cut by the
    // block's edge is read on, not left to the exact reading.
    uint64_t quoteBits, gtBits, colonBits, nameBits, ltBits, highBits;
    if (w << 6 < m_length) {
      quoteBits = m.bits[ScanMasks::kQuote][w];
      gtBits = m.bits[ScanMasks::kGt][w];
      colonBits = m.bits[ScanMasks::kColon][w];
      nameBits = m.bits[ScanMasks::kName][w];
      ltBits = m.bits[ScanMasks::kLt][w];
      highBits = m.bits[ScanMasks::kHigh][w];
    } else {
      if (word >= m_end) return false;
      uint64_t past[ScanMasks::kKinds];
      WordMasks(word, past);
      quoteBits = past[ScanMasks::kQuote];
      gtBits = past[ScanMasks::kGt];
      colonBits = past[ScanMasks::kColon];
      nameBits = past[ScanMasks::kName];
      ltBits = past[ScanMasks::kLt];
      highBits = past[ScanMasks::kHigh];
    }
    const uint64_t live = state.live;
    const uint64_t quotes = quoteBits & live;
    uint64_t inside = quotes;  // from an opening quote to its closing one
    if (inside) {
      inside ^= inside << 1;
      inside ^= inside << 2;
      inside ^= inside << 4;
      inside ^= inside << 8;
      inside ^= inside << 16;
      inside ^= inside << 32;
    }
    inside ^= state.quoted;
    const uint64_t ends = gtBits & live & ~inside;
    const uint64_t before = (ends & -ends) - 1;  // all set without an end
    const uint64_t names = ~(nameBits & ~colonBits) & ~inside & ~quotes & live & before;
    // A colon or a byte of 0x80 or more in a name, or a '<' in a value
    // (which the walk names); the values lie from the tag's bytes on.
    if ((names & (colonBits | highBits)) | (ltBits & inside & before)) return false;
    out.word = word;
    out.starts = names & ~((names << 1) | state.nameBefore);
    out.stops = ~names & ((names << 1) | state.nameBefore) & live;
    out.ends = ends;
    state.live = ~uint64_t{0};
    state.quoted = inside >> 63 ? ~uint64_t{0} : 0;
    state.nameBefore = names >> 63;
    return true;
  }

  // The attributes from e on (in the word at i) when their names are the
  // row's first ones in its order; gt gets the tag's '>'. A name stops two
  // bytes past e at the earliest, so its pattern starts at most 12 bytes
  // before e (and then holds a byte of the row's name where e, a byte that
  // ends names, stands: no match), and it ends at most 15 bytes past the
  // word of the name's stop.
  RowRead AttributesOfRow(const char* e, size_t i, const RowNames& row, const char*& gt) const {
    if (e - m_begin < static_cast<ptrdiff_t>(kLongestRowName) - 1) return RowRead::Other;
    TagState state{~uint64_t{0} << (i & 63)};
    size_t next = 0;
    for (size_t w = i >> 6;; ++w) {
      TagWord t;
      if (!ReadTagWord(w, state, t)) return RowRead::Unsure;
      if (t.stops && m_end - t.word < 64 + 15) return RowRead::Other;
      for (uint64_t stops = t.stops; stops; stops &= stops - 1) {
        const char* a = t.word + __builtin_ctzll(stops);
        const char* from = a - row.length[next] - 1;
        const unsigned same = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), row.pattern[next])));
        if (~same & row.mask[next]) return RowRead::Other;
        ++next;
      }
      if (t.ends) {
        gt = t.word + __builtin_ctzll(t.ends);
        return RowRead::Ended;
      }
    }
  }

  // The attributes from the word at i on, each name compared only with
  // those before it whose keys meet its own; the names go to row when they
  // fit one.
  RowRead AttributesByMasks(size_t i, std::string_view element, std::unique_ptr<RowNames>& row,
                            const char*& gt) {
    TagState state{~uint64_t{0} << (i & 63)};
    const char* run = nullptr;  // the start of the name being read
    uint32_t keys[kMostAttributes];
    const char* named[kMostAttributes];
    const char* nameEnds[kMostAttributes];
    uint64_t seen[16] = {};  // a bit a key's slot: the names are compared only when slots meet
    size_t count = 0;
    for (size_t w = i >> 6;; ++w) {
      TagWord t;
      if (!ReadTagWord(w, state, t)) return RowRead::Unsure;
      uint64_t starts = t.starts, stops = t.stops;
      for (;;) {
        if (!run) {
          if (!starts) break;
          run = t.word + __builtin_ctzll(starts);
          starts &= starts - 1;
        }
        if (!stops) break;  // the name goes on in the next word
        const char* s = run;
        const char* a = t.word + __builtin_ctzll(stops);
        stops &= stops - 1;
        run = nullptr;
        if (m_end - a < 2 || a[0] != '=' || a[1] != '"' || count == kMostAttributes) return RowRead::Unsure;
        // The length, the first and last bytes and the one before the last:
        // rows name fields such as "name" and "note" alike in the first three.
        const size_t length = static_cast<size_t>(a - s);
        const uint32_t key = static_cast<uint32_t>(length << 24) |
                             static_cast<uint32_t>(static_cast<unsigned char>(a[-1]) << 16) |
                             static_cast<uint32_t>(static_cast<unsigned char>(*s) << 8) |
                             (length >= 2 ? static_cast<unsigned char>(a[-2]) : 0u);
        const uint32_t slot = (key * 0x9E3779B1u) >> 22;
        const uint64_t bit = uint64_t{1} << (slot & 63);
        if (seen[slot >> 6] & bit) {
          for (size_t k = 0; k < count; ++k)
            if (keys[k] == key && Same(named[k], s, length)) return RowRead::Unsure;
        }
        seen[slot >> 6] |= bit;
        named[count] = s;
        nameEnds[count] = a;
        keys[count++] = key;
      }
      if (t.ends) {
        gt = t.word + __builtin_ctzll(t.ends);
        KeepRow(row, element, named, nameEnds, count);
        return RowRead::Ended;
      }
    }
  }

  // The names of a tag read whole as the row of its element, when each
  // fits a pattern that the bytes hold.
  void KeepRow(std::unique_ptr<RowNames>& row, std::string_view element, const char* const* named,
               const char* const* nameEnds, size_t count) {
    if (count == 0) return;
    for (size_t k = 0; k < count; ++k)
      if (static_cast<size_t>(nameEnds[k] - named[k]) > kLongestRowName || m_end - (named[k] - 1) < 16) return;
    if (!row) row.reset(new RowNames);
    row->element = element;
    row->count = count;
    for (size_t k = 0; k < count; ++k) {
      const size_t length = static_cast<size_t>(nameEnds[k] - named[k]);
      row->length[k] = length;
      row->mask[k] = (1u << (length + 3)) - 1;
      row->pattern[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(named[k] - 1));
    }
    row->length[count] = 0;
    row->mask[count] = 1u << 16;  // past a compare's 16 bits
    row->pattern[count] = _mm_setzero_si128();
  }

  // The masks of the 64 bytes at word, as the scan makes them, those past
  // the end clear. Its control bytes are the scan's to find.
  void WordMasks(const char* word, uint64_t* bits) const {
    std::fill(bits, bits + ScanMasks::kKinds, uint64_t{0});
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i control = _mm_setzero_si128();
    for (unsigned k = 0; k < 4 && word + k * 16 < m_end; ++k) {
      const char* p = word + k * 16;
      const size_t left = static_cast<size_t>(m_end - p);
      const __m128i valid = left >= 16 ? _mm_set1_epi8(-1) : _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(left)), lanes);
      ScanPart(Load16(p, m_end), valid, bits, k * 16, control);
    }
  }

  void PopScope(size_t size) {
    if (size < m_scope.size()) {
      m_scope.resize(size);
      ++m_scopeVersion;
    }
  }

  const char* StartTag(const char* p) {
    const Name n = ReadName(p);
    if (n.length == 0) return Unsure();
    std::string_view name(p, n.length);
    if (!m_rules.Element(name, n.wellFormed, n.colon)) return Failed();
    const size_t scope = m_scope.size();
    const bool trails = NoteTrails(p, n.length);
    bool empty = false;
    const char* after = Attributes(p + n.length, false, &empty);
    if (!after) return nullptr;
    bool declared = m_rules.Prefixes([this](std::string_view prefix) {
      return IsDeclared(prefix, m_scope.begin(), m_scope.end(), [](std::string_view b) { return b; },
                        [this](const char* a, const char* b, size_t k) { return Same(a, b, k); });
    });
    if (!declared) return Failed();
    if (n.colon) {
      m_knownPrefix = name.substr(0, n.colon);
      m_knownVersion = m_scopeVersion;
    }
    if (empty)
      PopScope(scope);
    else
      m_open.push_back({name, scope, trails});
    return after;
  }

  // The attributes up to the tag's end (">", "/>", or "?>" of the
  // declaration).
  const char* Attributes(const char* p, bool declaration, bool* empty) {
    for (;;) {
      if (p == m_end) return Unsure();
      if (IsBlank(*p)) {
        p = SkipBlanks(p + 1);
        if (p == m_end) return Unsure();
        if (*p != '>' && *p != '/' && *p != '?') {
          if (!(p = Attribute(p, declaration))) return nullptr;
          continue;
        }
      }
      if (*p == '>' && !declaration) return p + 1;
      if (m_end - p >= 2 && p[1] == '>' && *p == (declaration ? '?' : '/')) {
        if (empty) *empty = true;
        return p + 2;
      }
      return Unsure();
    }
  }

  // name = "value" at p.
  const char* Attribute(const char* p, bool declaration) {
    const Name n = ReadName(p);
    const char* q = p + n.length;
    if (n.length == 0 || q == m_end) return Unsure();
    if (*q != '=') {
      q = SkipBlanks(q);
      if (q == m_end || *q != '=') return Unsure();
    }
    if (++q == m_end) return Unsure();
    if (*q != '"' && *q != '\'') {
      q = SkipBlanks(q);
      if (q == m_end || (*q != '"' && *q != '\'')) return Unsure();
    }
    const char* value = q + 1;
    const char* close = *q == '"' ? Next(ScanMasks::kQuote, value) : FindChar(value, m_end, '\'');
    if (close == m_end || std::memchr(value, '<', static_cast<size_t>(close - value))) return Unsure();
    if (declaration) return close + 1;
    std::string_view name(p, n.length);
    if (!m_rules.AttributeName(name, n.wellFormed, n.colon)) return Failed();
    NoteTrails(p, n.length);
    if (n.colon) {
      std::optional<std::string_view> declared;
      if (!m_rules.Declaration(name, n.colon, close == value, &declared)) return Failed();
      if (declared) m_scope.push_back(*declared);
    }
    return close + 1;
  }

  // The parser took the document only if the end tag names the element
  // open last: its name is read as that one.
  const char* EndTag(const char* p) {
    if (m_open.empty()) return Unsure();
    const Open& open = m_open.back();
    const size_t length = open.name.size();
    if (static_cast<size_t>(m_end - p) <= length || !Same(p, open.name.data(), length)) return Unsure();
    const char* e = p + length;
    if (*e != '>') {
      if (!IsBlank(*e)) return Unsure();
      e = SkipBlanks(e);
      if (e == m_end || *e != '>') return Unsure();
    }
    if (open.trails) NoteTrails(p, length);
    PopScope(open.scope);
    m_open.pop_back();
    return e + 1;
  }

  // After "<!": a comment or a CDATA section; anything else (a DOCTYPE)
  // is the walk's.
  const char* Markup(const char* p) {
    std::string_view rest(p, static_cast<size_t>(m_end - p));
    if (rest.substr(0, 2) == "--") {
      size_t close = rest.find("-->", 2);
      if (close == std::string_view::npos) return Unsure();
      if (IsCommentFault(rest.substr(2, close - 2))) {
        m_rules.Fail("'--' in a comment");
        return Failed();
      }
      return p + close + 3;
    }
    if (rest.substr(0, 7) == "[CDATA[") {
      size_t close = rest.find("]]>", 7);
      for (; close != std::string_view::npos && EndsCharacter(p + 7, p + close); close = rest.find("]]>", close + 1))
        m_cdataTrails.push_back(static_cast<size_t>(p + close - m_begin));
      if (close == std::string_view::npos) return Unsure();
      return p + close + 3;
    }
    return Unsure();
  }

  // Notes the trail bytes of a name that end names for the parser; true
  // when there are.
  bool NoteTrails(const char* p, size_t length) {
    if (!HighIn(p, p + length)) return false;
    const size_t before = m_nameTrails.size();
    for (size_t i = 0; i + 1 < length; ++i) {
      if (!IsGbkLead(static_cast<unsigned char>(p[i]))) continue;
      if (!(kNameTable.bits[static_cast<unsigned char>(p[i + 1])] & 2))
        m_nameTrails.push_back(static_cast<size_t>(p + i + 1 - m_begin));
      ++i;
    }
    return m_nameTrails.size() != before;
  }

  // An outcome ends the reading.
  const char* Unsure() {
    m_outcome = Outcome::Unsure;
    m_p = m_end;
    return nullptr;
  }
  const char* Failed() {
    m_outcome = Outcome::Failed;
    m_p = m_end;
    return nullptr;
  }

  const char* m_begin;
  const char* m_p;  // where the next block's reading starts
  const char* m_end;
  const ScanMasks* m_masks = nullptr;
  const char* m_base = nullptr;  // of the masks
  size_t m_length = 0;
  Outcome m_outcome = Outcome::Reading;
  ElementRules m_rules;
  std::vector<Open> m_open;
  std::vector<std::string_view> m_scope;
  uint64_t m_scopeVersion = 0;  // bumped when bindings leave the scope
  // A prefix found in scope since the scope last lost bindings.
  std::string_view m_knownPrefix;
  uint64_t m_knownVersion = ~uint64_t{0};
  // The rows by their element's name, made as they are first read: a
  // document's rows are of a few dozen elements at most, each found in the
  // few places after the one its name's hash picks.
  std::unique_ptr<RowNames> m_rows[kRows];
  std::vector<size_t> m_nameTrails, m_cdataTrails;
};

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The declaration at the start, as XML 1.0 writes it: version, then an
// encoding and a standalone, each optional, in this order. The parser
// reads any attributes there. Empty when it is well formed, else the fault.
std::string DeclarationFault(std::string_view bytes) {
  size_t p = 5;  // after "<?xml"
  auto fault = [&] { return "bad XML declaration at byte " + std::to_string(p); };
  auto blanks = [&] {
    size_t from = p;
    while (p < bytes.size() && IsXmlBlank(bytes[p])) ++p;
    return p > from;
  };
  // name = 'value' with the value's bytes allowed by ok.
  auto pseudoAt = [&](std::string_view name, auto ok) {
    if (bytes.substr(p, name.size()) != name) return false;
    p += name.size();
    blanks();
    if (p >= bytes.size() || bytes[p] != '=') return false;
    ++p;
    blanks();
    if (p >= bytes.size() || (bytes[p] != '"' && bytes[p] != '\'')) return false;
    const char quote = bytes[p];
    const size_t close = bytes.find(quote, p + 1);
    if (close == std::string_view::npos || !ok(bytes.substr(p + 1, close - p - 1))) return false;
    p = close + 1;
    return true;
  };
  auto pseudo = [&](std::string_view name, auto ok) {
    const size_t from = p;
    if (pseudoAt(name, ok)) return true;
    p = from;  // the fault is named where its part starts
    return false;
  };
  // Letters, digits, '.', '_' and '-', as expat reads a version (an
  // empty one too).
  auto version = [](std::string_view v) {
    for (char c : v)
      if (!(((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))
        return false;
    return true;
  };
  auto encoding = [](std::string_view v) {
    if (v.empty() || !((v[0] | 0x20) >= 'a' && (v[0] | 0x20) <= 'z')) return false;
    for (char c : v)
      if (!(((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))
        return false;
    return true;
  };
  auto standalone = [](std::string_view v) { return v == "yes" || v == "no"; };
  if (!blanks() || !pseudo("version", version)) return fault();
  bool blank = blanks();
  if (blank && bytes.substr(p, 8) == "encoding") {
    if (!pseudo("encoding", encoding)) return fault();
    blank = blanks();
  }
  if (blank && bytes.substr(p, 10) == "standalone") {
    if (!pseudo("standalone", standalone)) return fault();
    blanks();
  }
  if (bytes.substr(p, 2) != "?>") return fault();
  return {};
}

// The bytes between "<!DOCTYPE" and its '>': a blank, the root's name, an
// external identifier if any, and an internal subset if any. The load reads
// no DTD, so the subset may hold only blanks, comments and processing
// instructions: a declaration (an entity, a default attribute) would be
// read without its meaning.
bool IsDoctype(std::string_view s) {
  size_t p = 0;
  auto blanks = [&] {
    const size_t from = p;
    while (p < s.size() && IsXmlBlank(s[p])) ++p;
    return p > from;
  };
  auto literal = [&](bool pubid) {
    if (p >= s.size() || (s[p] != '"' && s[p] != '\'')) return false;
    const size_t close = s.find(s[p], p + 1);
    if (close == std::string_view::npos) return false;
    if (pubid) {
      for (size_t i = p + 1; i < close; ++i) {
        const char c = s[i];
        if (!(((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '\r' ||
              c == '\n' || std::strchr("-'()+,./:=?;!*#@$_%", c)))
          return false;
      }
    }
    p = close + 1;
    return true;
  };
  if (!blanks()) return false;
  const size_t name = p;
  while (p < s.size() && !IsXmlBlank(s[p]) && s[p] != '[')
    p += IsGbkLead(static_cast<unsigned char>(s[p])) && p + 1 < s.size() ? 2 : 1;
  size_t colon = 0;
  if (!IsNameAsRead(s.substr(name, p - name), &colon)) return false;
  bool blank = blanks();
  if (blank && (s.substr(p, 6) == "SYSTEM" || s.substr(p, 6) == "PUBLIC")) {
    const bool pub = s[p] == 'P';
    p += 6;
    if (!blanks() || (pub && (!literal(true) || !blanks())) || !literal(false)) return false;
    blanks();
  }
  if (p < s.size() && s[p] == '[') {
    for (++p;;) {
      blanks();
      if (p >= s.size()) return false;
      if (s[p] == ']') break;
      if (s.substr(p, 4) == "<!--") {
        const size_t close = s.find("-->", p + 4);
        if (close == std::string_view::npos || IsCommentFault(s.substr(p + 4, close - p - 4))) return false;
        p = close + 3;
      } else if (s.substr(p, 2) == "<?") {
        const size_t close = s.find("?>", p + 2);
        if (close == std::string_view::npos) return false;
        size_t end = p + 2;
        while (end < close && !IsXmlBlank(s[end])) ++end;
        if (!IsPiTarget(s.substr(p + 2, end - p - 2))) return false;
        p = close + 2;
      } else {
        return false;
      }
    }
    ++p;
    blanks();
  }
  return p == s.size();
}

// The GBK characters are read by runs of lead bytes (0x81..0xFE): a run
// starts a character (the byte before it is no lead), its bytes pair off,
// and only the last byte of a run of odd length needs a trail from outside
// the run (0x40..0x7E or 0x80). So the check goes by the scan's masks, a
// word of 64 bytes a step, the runs a few ops each. A byte of 0x80 or more
// that is no lead (0x80, 0xFF) is the trail of such a run or no character.
class GbkRuns {
 public:
  explicit GbkRuns(std::string_view bytes) : m_bytes(bytes) {}

  // The block of masks after the blocks before it: the place of a byte of
  // no whole character, or npos.
  size_t Check(const ScanMasks& m) {
    const size_t start = static_cast<size_t>(m.base - m_bytes.data());
    const uint64_t* words = m.bits[ScanMasks::kLead];
    const uint64_t* highs = m.bits[ScanMasks::kHigh];
    for (size_t w = start; w < start + m.length; w += 64) {
      uint64_t rest = *words++;
      if (const uint64_t others = *highs++ & ~rest) {
        if (size_t at = Strays(w, others); at != kNone) return at;
      }
      if (m_open != kNone) {
        // A run goes on from the word before.
        const uint64_t others = ~rest;
        if (!others) continue;
        const unsigned e = static_cast<unsigned>(__builtin_ctzll(others));
        if (size_t at = Ends(m_open, w + e); at != kNone) return at;
        m_open = kNone;
        rest &= ~uint64_t{0} << e;  // e < 64
      }
      while (rest) {
        const unsigned s = static_cast<unsigned>(__builtin_ctzll(rest));
        const uint64_t after = ~rest & (~uint64_t{0} << s);
        if (!after) {
          m_open = w + s;
          break;
        }
        const unsigned e = static_cast<unsigned>(__builtin_ctzll(after));
        if (size_t at = Ends(w + s, w + e); at != kNone) return at;
        rest &= ~uint64_t{0} << e;
      }
    }
    return kNone;
  }

  // Once every block is checked.
  size_t Finish() { return m_open == kNone ? kNone : Ends(m_open, m_bytes.size()); }

  // Whether a trail byte stands that the parser reads as markup or as the
  // end of a name ('@', '[', '\\', ']', '^', '`', '{', '|', '}', '~').
  bool HasMarkupTrails() const { return m_markupTrails; }

  static constexpr size_t kNone = std::string_view::npos;

 private:
  // The run [s, e) of lead bytes ends whole, or gives the place of its last.
  size_t Ends(size_t s, size_t e) {
    if (((e - s) & 1) == 0) return kNone;
    if (e < m_bytes.size()) {
      const unsigned char t = static_cast<unsigned char>(m_bytes[e]);
      if (t >= 0x40 && t <= 0x7E) {
        m_markupTrails |= !(kNameTable.bits[t] & 2);
        return kNone;
      }
      if (t == 0x80) return kNone;
    }
    return e - 1;
  }

  // The bytes 0x80 and 0xFF of the word at w: each 0x80 must end a run of
  // odd length (its lead bytes are counted back), 0xFF never stands.
  size_t Strays(size_t w, uint64_t bits) const {
    for (; bits; bits &= bits - 1) {
      const size_t at = w + static_cast<size_t>(__builtin_ctzll(bits));
      if (static_cast<unsigned char>(m_bytes[at]) == 0xFF) return at;
      size_t leads = 0;
      while (leads < at && IsGbkLead(static_cast<unsigned char>(m_bytes[at - leads - 1]))) ++leads;
      if ((leads & 1) == 0) return at;
    }
    return kNone;
  }

  std::string_view m_bytes;
  size_t m_open = kNone;  // where a run that goes on into the next word starts
  bool m_markupTrails = false;
};

// Of the trail bytes of a document that the parser would read as markup,
// those it must read as part of a character: in an
// element, attribute or processing instruction name, anywhere in a DOCTYPE
// (whose brackets it counts), and a ']' before "]>" in a CDATA section,
// which it would end there. The load puts a digit in their place for the
// parse (names and the DOCTYPE stay where they stand, so the bytes are put
// back there; a CDATA section may move, its nodes are mended). Read plainly,
// as XML is written: only documents with such characters come here, and
// only when the reading of the bytes did not read them all. A malformed
// construct ends the reading; the parse refuses what follows.
void MarkupTrails(std::string_view s, std::vector<size_t>& names, std::vector<size_t>& cdata) {
  const size_t n = s.size();
  std::vector<size_t> trails;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!IsGbkLead(static_cast<unsigned char>(s[i]))) continue;
    if (static_cast<unsigned char>(s[i + 1]) < 0x80 && !(kNameTable.bits[static_cast<unsigned char>(s[i + 1])] & 2))
      trails.push_back(i + 1);
    ++i;
  }
  auto isTrail = [&](size_t i) { return std::binary_search(trails.begin(), trails.end(), i); };
  auto take = [&](size_t from, size_t to) {
    for (auto it = std::lower_bound(trails.begin(), trails.end(), from); it != trails.end() && *it < to; ++it)
      names.push_back(*it);
  };
  // A name goes to the first blank or delimiter; no trail byte is one.
  auto nameEnd = [&](size_t i) {
    while (i < n && static_cast<unsigned char>(s[i]) > 0x20 && !std::strchr("=>/?\"'<", s[i])) ++i;
    return i;
  };
  auto blanks = [&](size_t i) {
    while (i < n && IsXmlBlank(s[i])) ++i;
    return i;
  };
  const size_t last = trails.empty() ? 0 : trails.back();
  size_t i = 0;
  while (i <= last) {
    const size_t lt = s.find('<', i);
    if (lt == std::string_view::npos || lt >= last) return;
    std::string_view rest = s.substr(lt);
    if (rest.substr(0, 4) == "<!--") {
      i = s.find("-->", lt + 4);
      if (i == std::string_view::npos) return;
      i += 3;
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = s.find("]]>", lt + 9);
      for (; i != std::string_view::npos && isTrail(i); i = s.find("]]>", i + 1)) cdata.push_back(i);
      if (i == std::string_view::npos) return;
      i += 3;
    } else if (rest.substr(0, 9) == "<!DOCTYPE") {
      // To its '>' outside literals, comments, instructions and brackets.
      char quote = 0;
      int depth = 0;
      for (i = lt + 9; i < n; ++i) {
        const char c = s[i];
        if (isTrail(i)) {
          names.push_back(i);
        } else if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (s.substr(i, 4) == "<!--" || s.substr(i, 2) == "<?") {
          const size_t close = s.find(s[i + 1] == '?' ? "?>" : "-->", i + 2);
          if (close == std::string_view::npos) return;
          take(i, close);
          i = close;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      ++i;
    } else if (rest.substr(0, 2) == "<?") {
      const size_t target = lt + 2;
      take(target, nameEnd(target));
      i = s.find("?>", target);
      if (i == std::string_view::npos) return;
      i += 2;
    } else if (rest.substr(0, 2) == "</") {
      const size_t name = lt + 2;
      take(name, nameEnd(name));
      i = s.find('>', name);
      if (i == std::string_view::npos) return;
      ++i;
    } else if (rest.substr(0, 2) == "<!") {
      return;
    } else {
      size_t at = nameEnd(lt + 1);
      take(lt + 1, at);
      for (;;) {
        at = blanks(at);
        if (at >= n) return;
        if (s[at] == '>') break;
        if (s[at] == '/') {
          ++at;
          break;
        }
        const size_t end = nameEnd(at);
        if (end == at) return;
        take(at, end);
        at = blanks(end);
        if (at >= n || s[at] != '=') return;
        at = blanks(at + 1);
        if (at >= n || (s[at] != '"' && s[at] != '\'')) return;
        at = s.find(s[at], at + 1);
        if (at == std::string_view::npos) return;
        ++at;
      }
      i = at + 1;
    }
  }
}

// The CDATA sections whose trail bytes stood as digits for the parse get
// them back.
struct CdataMender : pugi::xml_tree_walker {
  bool for_each(pugi::xml_node& n) override {
    if (n.type() != pugi::node_cdata) return true;
    char* v = const_cast<char*>(n.value());
    for (size_t i = 0; v[i]; ++i) {
      if (!IsGbkLead(static_cast<unsigned char>(v[i])) || !v[i + 1]) continue;
      if (v[i + 1] >= '0' && v[i + 1] <= '9') v[i + 1] = DigitAsTrail(v[i + 1]);
      ++i;
    }
    return true;
  }
};

// Whether "]]>" starts in bytes (and the two bytes after them): only then
// may a text hold it.
bool HasCdataEndBytes(std::string_view bytes) {
  for (size_t i = bytes.find(']'); i != std::string_view::npos; i = bytes.find(']', i + 1))
    if (bytes.substr(i, 3) == "]]>") return true;
  return false;
}

}  // namespace

// ---- XmlNode ----

XmlNodeType XmlNode::NodeType() const {
  switch (Wrap(m_node).type()) {
    case pugi::node_document: return XmlNodeType::Document;
    case pugi::node_element: return XmlNodeType::Element;
    case pugi::node_pcdata: return XmlNodeType::Text;
    case pugi::node_cdata: return XmlNodeType::CData;
    case pugi::node_comment: return XmlNodeType::Comment;
    case pugi::node_pi: return XmlNodeType::ProcessingInstruction;
    default: return XmlNodeType::Null;
  }
}

std::string_view XmlNode::NodeName() const {
  pugi::xml_node n = Wrap(m_node);
  switch (n.type()) {
    case pugi::node_element:
    case pugi::node_pi: return n.name();
    case pugi::node_document: return "#document";
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    default: return {};
  }
}

std::string_view XmlNode::LocalName() const {
  pugi::xml_node n = Wrap(m_node);
  return n.type() == pugi::node_element ? LocalOf(n.name()) : std::string_view();
}

std::string_view XmlNode::NamespaceURI() const {
  pugi::xml_node n = Wrap(m_node);
  return n.type() == pugi::node_element ? ElementNamespace(n) : std::string_view();
}

std::string_view XmlNode::NamespaceOfPrefix(std::string_view prefix) const {
  pugi::xml_node n = Wrap(m_node);
  return n.type() == pugi::node_element ? ResolvePrefix(n, prefix) : std::string_view();
}

bool XmlNode::DeclaresNamespaces() const {
  pugi::xml_node n = Wrap(m_node);
  if (n.type() != pugi::node_element) return false;
  // A parsed or added attribute always has a name; the empty one ends.
  for (pugi::xml_attribute a = n.first_attribute();; a = a.next_attribute()) {
    const char* name = a.name();
    if (!*name) return false;
    if (name[0] == 'x' && std::strncmp(name, "xmlns", 5) == 0 && (name[5] == 0 || name[5] == ':')) return true;
  }
}

bool XmlNode::HasChildNodes() const { return m_node && Wrap(m_node).first_child(); }

XmlNode XmlNode::FirstChild() const { return XmlNode(Wrap(m_node).first_child().internal_object()); }

XmlNode XmlNode::NextSibling() const { return XmlNode(Wrap(m_node).next_sibling().internal_object()); }

XmlNode XmlNode::FindNode(std::string_view localName, std::string_view namespaceURI) const {
  for (pugi::xml_node c = Wrap(m_node).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && LocalOf(c.name()) == localName &&
        ElementNamespace(c) == namespaceURI)
      return XmlNode(c.internal_object());
  }
  return XmlNode();
}

bool XmlNode::IsTextElement() const {
  pugi::xml_node n = Wrap(m_node);
  if (n.type() != pugi::node_element) return false;
  pugi::xml_node c = n.first_child();
  return c && (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && !c.next_sibling();
}

std::string XmlNode::Text() const {
  pugi::xml_node n = Wrap(m_node);
  switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi: return n.value();
    case pugi::node_element: break;
    default: return {};
  }
  std::string out;
  pugi::xml_node c = n.first_child();
  while (c) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    if (c.type() == pugi::node_element && c.first_child()) {
      c = c.first_child();
      continue;
    }
    while (c != n && !c.next_sibling()) c = c.parent();
    c = c == n ? pugi::xml_node() : c.next_sibling();
  }
  return out;
}

bool XmlNode::SetText(std::string_view text) {
  pugi::xml_node n = Wrap(m_node);
  std::string clean;
  if (HasForbiddenByte(text)) {
    clean = WithoutForbiddenBytes(text);
    text = clean;
  }
  switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata: return n.set_value(text.data(), text.size());
    case pugi::node_element: break;
    default: return false;
  }
  if (n.first_child()) {
    n.remove_children();
    NodesFreed();
  }
  if (text.empty()) return true;
  return n.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
}

std::optional<std::string> XmlNode::Attribute(std::string_view name) const {
  std::optional<std::string_view> v = AttributeView(name);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

std::optional<std::string_view> XmlNode::AttributeView(std::string_view name) const {
  pugi::xml_attribute a = FindAttribute(Wrap(m_node), name);
  return a ? std::optional<std::string_view>(a.value()) : std::nullopt;
}

bool XmlNode::HasAttribute(std::string_view name) const { return bool(FindAttribute(Wrap(m_node), name)); }

void XmlNode::ForEachAttribute(AttributeVisit visit, void* context) const {
  pugi::xml_node n = Wrap(m_node);
  if (n.type() != pugi::node_element) return;
  // A parsed or added attribute always has a name; the empty one ends.
  for (pugi::xml_attribute a = n.first_attribute();; a = a.next_attribute()) {
    const char* name = a.name();
    if (!*name) return;
    visit(context, name, a.value());
  }
}

bool XmlNode::SetAttribute(std::string_view name, std::string_view value) {
  pugi::xml_node n = Wrap(m_node);
  if (n.type() != pugi::node_element || !IsQualifiedName(name)) return false;
  std::string clean;
  if (HasForbiddenByte(value)) {
    clean = WithoutForbiddenBytes(value);
    value = clean;
  }
  const uint32_t hash = NameHash(name);
  AttributeIndex& index = t_attributes;
  if (pugi::xml_attribute a = index.Find(n, name, hash)) return a.set_value(value.data(), value.size());
  pugi::xml_attribute added = n.append_attribute(ZeroTerminated(name).c_str());
  index.Appended(n, added, hash);
  return added.set_value(value.data(), value.size());
}

XmlNode XmlNode::AddChild(std::string_view qualifiedName, std::string_view namespaceURI) {
  pugi::xml_node n = Wrap(m_node);
  if (n.type() == pugi::node_document) {
    if (n.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; })) return XmlNode();
  } else if (n.type() != pugi::node_element) {
    return XmlNode();
  }
  std::string_view prefix = PrefixOf(qualifiedName);
  std::string cleanUri;
  std::string_view uri = namespaceURI;
  if (HasForbiddenByte(uri)) uri = cleanUri = WithoutForbiddenBytes(uri);
  if (!IsQualifiedName(qualifiedName) || prefix == "xmlns" || (!prefix.empty() && uri.empty()))
    return XmlNode();
  std::string_view inScope = ResolvePrefix(n, prefix);
  if (prefix == "xml" && uri != kXmlNamespace) return XmlNode();
  pugi::xml_node child = n.append_child(ZeroTerminated(qualifiedName).c_str());
  if (inScope != uri) {
    std::string decl = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    child.append_attribute(decl.c_str()).set_value(uri.data(), uri.size());
  }
  return XmlNode(child.internal_object());
}

bool XmlNode::RemoveChild(XmlNode child) {
  if (!m_node || !child.m_node) return false;
  bool removed = Wrap(m_node).remove_child(Wrap(child.m_node));
  NodesFreed();
  return removed;
}

bool XmlNode::RemoveFirstChild(std::string_view localName, std::string_view namespaceURI) {
  XmlNode c = FindNode(localName, namespaceURI);
  return c && RemoveChild(c);
}

// ---- XmlAttributeSlots ----

XmlAttributeSlots::XmlAttributeSlots(std::vector<std::string_view> names) : m_names(std::move(names)) {
  // Open addressing, the table never more than half full; longer lists
  // are cut (no reader has such).
  if (m_names.size() > kSlots / 2) m_names.resize(kSlots / 2);
  m_firstPlace.assign(m_names.size(), 0);
  m_zeroEnded.assign(m_names.begin(), m_names.end());
  for (size_t i = 0; i < m_names.size(); ++i) {
    size_t s = Hash(m_names[i]);
    bool listed = false;
    for (; m_slots[s]; s = (s + 1) % kSlots) listed |= m_names[m_slots[s] - 1u] == m_names[i];
    if (!listed) m_slots[s] = static_cast<uint16_t>(i + 1);
    // A name holding a zero byte is found by the table only (and by no name).
    m_firstPlace[i] = !listed && m_names[i].find('\0') == std::string_view::npos;
  }
}

size_t XmlAttributeSlots::Hash(std::string_view n) {
  if (n.empty()) return 0;
  return (n.size() * 31 + static_cast<unsigned char>(n[0]) * 7 + static_cast<unsigned char>(n[n.size() / 2]) * 3 +
          static_cast<unsigned char>(n.back()) * 131) % kSlots;
}

void XmlAttributeSlots::Read(XmlNode element, std::optional<std::string_view>* values) const {
  // Held apart: the values written could be these members, as far as the
  // compiler knows, which would read them again for every value.
  const size_t count = m_names.size();
  const uint8_t* firstPlace = m_firstPlace.data();
  const std::string* zeroEnded = m_zeroEnded.data();
  for (size_t i = 0; i < count; ++i) values[i].reset();
  pugi::xml_node n = Wrap(element.m_node);
  if (n.type() != pugi::node_element) return;
  // Writers put a row's attributes in the order of the list as a rule: the
  // place after the last one found is tried before the table.
  size_t next = 0;
  // A parsed or added attribute always has a name; the empty one ends.
  for (pugi::xml_attribute a = n.first_attribute();; a = a.next_attribute()) {
    const char* name = a.name();
    if (!*name) return;
    size_t place = count;
    // The library's compare, which goes many bytes a step and stops at the
    // stored name's end.
    if (next < count && firstPlace[next] && std::strcmp(name, zeroEnded[next].c_str()) == 0) {
      place = next;
    } else {
      std::string_view view(name);
      for (size_t s = Hash(view); m_slots[s]; s = (s + 1) % kSlots) {
        size_t i = m_slots[s] - 1u;
        if (view == m_names[i]) {
          place = i;
          break;
        }
      }
      if (place == count) continue;
    }
    if (!values[place]) values[place] = std::string_view(a.value());  // a repeated name: the first counts
    next = place + 1;
  }
}

// ---- XmlDocument ----

XmlDocument::XmlDocument() : m_impl(std::make_unique<Impl>()) {}
XmlDocument::~XmlDocument() { NodesFreed(); }

const std::string& XmlDocument::LastError() const { return m_impl->error; }

void XmlDocument::Clear() {
  m_impl->doc.reset();
  std::string().swap(m_impl->bytes);
  NodesFreed();
  m_impl->loadedSize = 0;
}

XmlNode XmlDocument::DocumentNode() const { return XmlNode(m_impl->doc.internal_object()); }

XmlNode XmlDocument::DocumentElement() const {
  return XmlNode(m_impl->doc.document_element().internal_object());
}

bool XmlDocument::LoadFromBytes(std::string_view bytes) { return Load(bytes, nullptr); }

bool XmlDocument::LoadInPlace(std::string&& bytes) {
  if (bytes.size() > kXmlMaxBytes) return Load(bytes, nullptr);
  // Cleared first: the parser's tree points into the kept bytes.
  Clear();
  m_impl->bytes = std::move(bytes);
  return Load(m_impl->bytes, &m_impl->bytes);
}

bool XmlDocument::Load(std::string_view bytes, std::string* kept) {
  std::string& error = m_impl->error;
  error.clear();
  if (bytes.size() > kXmlMaxBytes) {
    error = "document larger than " + std::to_string(kXmlMaxBytes) + " bytes";
    return false;
  }
  if (!kept) Clear();
  auto fail = [&](std::string text) {
    error = std::move(text);
    Clear();
    return false;
  };
  if (bytes.substr(0, 2) == "\xFE\xFF" || bytes.substr(0, 2) == "\xFF\xFE")
    return fail("byte order mark of UTF-16");
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return fail("byte order mark of UTF-8");
  const bool declarationFirst = bytes.compare(0, 5, "<?xml") == 0;

  // What the parser lets through: control bytes anywhere. And with only
  // the five named entities the parser decodes them itself; otherwise every
  // text and attribute value is decoded here.
  // The parser works in the kept bytes, or in its own copy, made here
  // block by block so that each block is scanned while it is in the cache.
  const size_t size = bytes.size();
  std::unique_ptr<char, pugi::deallocation_function> copy(nullptr, pugi::get_memory_deallocation_function());
  char* buffer = kept ? kept->data() : nullptr;
  if (!kept) {
    copy.reset(static_cast<char*>(pugi::get_memory_allocation_function()(size ? size : 1)));
    if (!copy) return fail("out of memory");
    buffer = copy.get();
  }
  if (declarationFirst && (size == 5 || IsXmlBlank(bytes[5]) || bytes[5] == '?')) {
    std::string fault = DeclarationFault(bytes);
    if (!fault.empty()) return fail(std::move(fault));
  }
  bool decodeHere = false;
  ByteChecker byteChecker(bytes, error);
  ScanMasks masks;
  GbkRuns gbk(bytes);
  bool cdataEnd = false;  // "]]>" stands somewhere
  for (size_t start = 0; start < size; start += kScanBlock) {
    const size_t n = std::min(kScanBlock, size - start);
    if (ScanBlock(bytes.data() + start, kept ? nullptr : buffer + start, n, masks)) {
      size_t i = start;
      while (!IsForbiddenByte(static_cast<unsigned char>(bytes[i]))) ++i;
      return fail("control character at byte " + std::to_string(i));
    }
    if (size_t broken = gbk.Check(masks); broken != GbkRuns::kNone)
      return fail("broken GBK character at byte " + std::to_string(broken));
    if (!cdataEnd) cdataEnd = HasCdataEndBytes(bytes.substr(start, n + 2));
    if (!decodeHere) decodeHere = !OnlyNamedEntities(masks, bytes.substr(start));
    if (!decodeHere) byteChecker.ReadTo(masks);
  }
  if (size_t broken = gbk.Finish(); broken != GbkRuns::kNone)
    return fail("broken GBK character at byte " + std::to_string(broken));
  // Trail bytes the parser would read as markup stand as digits for the
  // parse; what the reading of the bytes read whole it has found.
  std::vector<size_t> ownNames, ownCdata;
  std::vector<size_t>* nameTrails = &ownNames;
  std::vector<size_t>* cdataTrails = &ownCdata;
  if (!decodeHere && byteChecker.Finish() == ByteChecker::Outcome::Passed) {
    nameTrails = &byteChecker.NameTrails();
    cdataTrails = &byteChecker.CdataTrails();
  } else if (gbk.HasMarkupTrails()) {
    MarkupTrails(bytes, ownNames, ownCdata);
  }
  for (size_t at : *nameTrails) buffer[at] = TrailAsDigit(buffer[at]);
  for (size_t at : *cdataTrails) buffer[at] = TrailAsDigit(buffer[at]);
  // What the reading of the bytes is not sure of, or a "]]>" that a text
  // may hold, the walk checks in the values as the bytes hold them.
  if (!decodeHere && (byteChecker.Finish() == ByteChecker::Outcome::Unsure || cdataEnd))
    decodeHere = true;
  // Past the root only blanks and markup may stand, which all end in '>'.
  // The parser does not see the last byte as text: a last byte that ends
  // no markup is text.
  size_t last = size;
  while (last > 0 && IsXmlBlank(bytes[last - 1])) --last;
  bool lastIsText = last > 0 && bytes[last - 1] != '>';
  if (!lastIsText && last == size && last > 1) {
    size_t before = last - 1;
    while (before > 0 && IsXmlBlank(bytes[before - 1])) --before;
    lastIsText = before > 0 && bytes[before - 1] == '>';
  }
  const unsigned flags = decodeHere ? kParseFlags : kParseFlags | pugi::parse_escapes;

  pugi::xml_parse_result r =
      kept ? m_impl->doc.load_buffer_inplace(buffer, size, flags, pugi::encoding_utf8)
           : m_impl->doc.load_buffer_inplace_own(copy.release(), size, flags, pugi::encoding_utf8);
  if (!r) return fail(std::string(r.description()) + " at byte " + std::to_string(r.offset));
  // The parse ends a malformed construct where the plain reading may not
  // have (a DOCTYPE never closed): a place it overwrote is left as it is,
  // in a document refused for that construct.
  for (size_t at : *nameTrails)
    if (buffer[at] >= '0' && buffer[at] <= '9') buffer[at] = DigitAsTrail(buffer[at]);
  if (!cdataTrails->empty()) {
    CdataMender mender;
    m_impl->doc.traverse(mender);
  }

  // The places of the nodes outside the root, in the parsed bytes.
  auto at = [buffer](const char* p, ptrdiff_t back) { return " at byte " + std::to_string(p - buffer - back); };
  pugi::xml_node root;
  bool first = true, doctype = false;
  for (pugi::xml_node c = m_impl->doc.first_child(); c; first = false) {
    pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_pcdata) {
      return fail((root ? "text after the root element" : "text before the root element") + at(c.value(), 0));
    } else if (c.type() == pugi::node_cdata) {
      return fail("CDATA section outside the root element" + at(c.value(), 9));
    } else if (c.type() == pugi::node_declaration) {
      if (!first || !declarationFirst)
        return fail("declaration not at the start" + at(c.name(), 2));
      std::string_view enc = c.attribute("encoding").value();
      if (!enc.empty() && !IEquals(enc, "GB2312") && !IEquals(enc, "GBK"))
        return fail("declared encoding " + std::string(enc) + " is not GB2312");
      m_impl->doc.remove_child(c);
      NodesFreed();
    } else if (c.type() == pugi::node_element) {
      if (root) return fail("more than one root element" + at(c.name(), 1));
      root = c;
    } else if (c.type() == pugi::node_doctype) {
      // The bytes from "<!DOCTYPE" to where its '>' stood.
      const char* v = c.value();
      const char* lt = v;
      while (lt > buffer && std::strncmp(lt, "<!DOCTYPE", 9) != 0) --lt;
      const std::string place = at(lt, 0);
      if (root) return fail("DOCTYPE after the root element" + place);
      if (doctype) return fail("more than one DOCTYPE" + place);
      if (!IsDoctype(std::string_view(lt + 9, static_cast<size_t>(v + std::strlen(v) - lt - 9))))
        return fail("bad DOCTYPE" + place);
      doctype = true;
      m_impl->doc.remove_child(c);
      NodesFreed();
    }
    c = next;
  }
  if (!root) return fail("no root element");
  if (lastIsText) return fail("text after the root element at byte " + std::to_string(last - 1));
  // The walk checks only what the reading of the bytes leaves to it.
  if (!decodeHere) {
    switch (byteChecker.Finish()) {
      case ByteChecker::Outcome::Passed: m_impl->loadedSize = size; return true;
      case ByteChecker::Outcome::Failed: return fail(error);
      default: break;
    }
  }
  error.clear();
  LoadChecker checker(decodeHere, buffer, error);
  if (!m_impl->doc.traverse(checker)) return fail(error);
  m_impl->loadedSize = size;
  return true;
}

}  // namespace plat
