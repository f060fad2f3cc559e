// The saved form of a document: the bytes written from its tree, and the
// writer that puts elements straight into them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <emmintrin.h>

#include <pugixml.hpp>

#include "platform/xmldoc.h"
#include "platform/xmldoc_internal.h"

namespace plat {

using namespace xmldoc_internal;

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";

// Escaping tables of the saved form: non-zero marks the end of a text (the
// zero byte) or a byte written as a reference.
struct EscapeTables {
  unsigned char text[256] = {};
  unsigned char attr[256] = {};
  EscapeTables() {
    text[0] = attr[0] = 1;
    for (unsigned char c : {'&', '<', '>', '\r'}) text[c] = attr[c] = 1;
    for (unsigned char c : {'"', '\t', '\n'}) attr[c] = 1;
  }
};
const EscapeTables kEscape;

// Whether the 16 bytes from s on lie in one page: a zero-terminated text is
// read 16 bytes a step past its end, which is safe while the bytes read are
// in the page that holds the text (the sanitizer is told so where it is).
inline bool SixteenInPage(const char* s) { return (reinterpret_cast<uintptr_t>(s) & 4095) <= 4096 - 16; }

// The reference a saved text or value writes for a byte the escape tables
// mark; empty for any other.
inline std::string_view ReferenceOf(unsigned char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return {};
  }
}

}  // namespace

// The saved form is built in place in a string grown by hand, a byte at a
// time: names and values are short, and a call for each bit would cost more
// than the copying itself. The string's room is taken in steps, so that
// what a step clears is written over while it is in the cache.
class XmlBytesWriter {
 public:
  explicit XmlBytesWriter(size_t estimate) {
    m_out.reserve(estimate < kStep ? kStep : estimate);
    m_out.resize(kStep);
    m_w = m_out.data();
    m_end = m_w + m_out.size();
  }

  void Put(char c) {
    Reserve(1);
    *m_w++ = c;
  }
  void Put(const char* s, size_t n) {
    Reserve(n);
    std::memcpy(m_w, s, n);
    m_w += n;
  }
  void Put(std::string_view s) { Put(s.data(), s.size()); }
  // Names and the texts of comments, CDATA and instructions, which hold
  // nothing to escape: up to the zero byte, 16 bytes a step.
  [[gnu::no_sanitize_address]] void PutCString(const char* s) {
    for (;;) {
      if (!SixteenInPage(s)) {
        Put(s, std::strlen(s));
        return;
      }
      Reserve(16);
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(m_w), v);
      if (unsigned zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())))) {
        m_w += __builtin_ctz(zero);
        return;
      }
      m_w += 16;
      s += 16;
    }
  }

  // Copies up to the zero byte, writing the bytes the table marks as
  // references (the text table's, or with kAttribute the attribute one's),
  // 16 bytes a step: the compares below find the bytes the tables mark.
  template <bool kAttribute>
  [[gnu::no_sanitize_address]] void PutEscaped(const char* s) {
    const unsigned char* table = kAttribute ? kEscape.attr : kEscape.text;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    for (;;) {
      Reserve(kChunk);
      char* w = m_w;
      char* stop = m_end - 24;  // room for 16 bytes or the longest reference
      while (w < stop) {
        if (SixteenInPage(reinterpret_cast<const char*>(p))) {
          __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
          __m128i marked = _mm_or_si128(
              _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
              _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))),
                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
          if (kAttribute)
            marked = _mm_or_si128(marked, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
          unsigned m = static_cast<unsigned>(_mm_movemask_epi8(marked));
          if (!m) {
            w += 16;
            p += 16;
            continue;
          }
          w += __builtin_ctz(m);
          p += __builtin_ctz(m);
        }
        unsigned char c = *p++;
        if (!table[c]) {
          *w++ = static_cast<char>(c);
          continue;
        }
        if (!c) {
          m_w = w;
          return;
        }
        const std::string_view r = ReferenceOf(c);
        w = Copy(w, r.data(), r.size());
      }
      m_w = w;
    }
  }

  // The same for a text that may not end in a zero byte (and holds none).
  void PutEscaped(std::string_view s, const unsigned char* table) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
      const char* q = p;
      while (q < end && !table[static_cast<unsigned char>(*q)]) ++q;
      Put(p, static_cast<size_t>(q - p));
      if (q == end) return;
      Put(ReferenceOf(static_cast<unsigned char>(*q)));
      p = q + 1;
    }
  }

  void PutText(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i < s.size() || s.empty()) {
      PutEscaped(s, kEscape.text);
      return;
    }
    for (char c : s) {
      Put("&#", 2);
      Put(std::to_string(static_cast<int>(c)));
      Put(';');
    }
  }

  void PutText(const char* s) {
    const char* p = s;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p || p == s) {
      PutEscaped<false>(s);
      return;
    }
    // Only whitespace: as references, or a load would drop it.
    for (p = s; *p; ++p) {
      Put("&#", 2);
      Put(std::to_string(static_cast<int>(*p)));
      Put(';');
    }
  }

  // An attribute's value as SetAttribute keeps it and a load gives it
  // back: without the bytes XML cannot hold, with '&', '<', '>', '"', tab,
  // line feed and carriage return as references. The bytes between them
  // go 16 a step, read where they lie in the value or in its page.
  [[gnu::no_sanitize_address]] void PutValue(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
      const size_t left = static_cast<size_t>(end - p);
      if (left >= 16 || SixteenInPage(p)) {
        Reserve(16);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m_w), v);
        const __m128i marked = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))),
                         _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(marked));
        if (left < 16) m = (m & ((1u << left) - 1)) | 1u << left;  // the end stops the run
        if (!m) {
          m_w += 16;
          p += 16;
          continue;
        }
        const unsigned run = static_cast<unsigned>(__builtin_ctz(m));
        m_w += run;
        p += run;
        if (p == end) return;
      }
      const unsigned char c = static_cast<unsigned char>(*p++);
      if (const std::string_view r = ReferenceOf(c); !r.empty())
        Put(r);
      else if (!IsForbiddenByte(c))
        Put(static_cast<char>(c));
    }
  }

  // What is written so far, and its bytes at at written again.
  size_t Size() const { return static_cast<size_t>(m_w - m_out.data()); }
  void PutAgain(size_t at, size_t n) {
    Reserve(n);
    std::memcpy(m_w, m_out.data() + at, n);
    m_w += n;
  }

  void PutStartTag(std::string_view name, pugi::xml_node e) {
    Put('<');
    Put(name);
    // A parsed or added attribute always has a name; the empty one ends.
    for (pugi::xml_attribute a = e.first_attribute();; a = a.next_attribute()) {
      const char* an = a.name();
      if (!*an) break;
      Put(' ');
      PutCString(an);
      Put("=\"", 2);
      PutEscaped<true>(a.value());
      Put('"');
    }
  }

  static char* Copy(char* w, const char* s, size_t n) {
    std::memcpy(w, s, n);
    return w + n;
  }

  std::string Take() {
    m_out.resize(static_cast<size_t>(m_w - m_out.data()));
    return std::move(m_out);
  }

 private:
  void Reserve(size_t n) {
    if (static_cast<size_t>(m_end - m_w) >= n) return;
    size_t used = static_cast<size_t>(m_w - m_out.data());
    m_out.resize(used + std::max(n, kStep));
    m_w = m_out.data() + used;
    m_end = m_out.data() + m_out.size();
  }

  static constexpr size_t kChunk = 256;
  static constexpr size_t kStep = 64 * 1024;
  std::string m_out;
  char* m_w;
  char* m_end;
};

namespace {

void PutLeaf(XmlBytesWriter& out, pugi::xml_node n) {
  switch (n.type()) {
    case pugi::node_pcdata: out.PutText(n.value()); break;
    case pugi::node_cdata:
      out.Put("<![CDATA[", 9);
      out.PutCString(n.value());
      out.Put("]]>", 3);
      break;
    case pugi::node_comment:
      out.Put("<!--", 4);
      out.PutCString(n.value());
      out.Put("-->", 3);
      break;
    case pugi::node_pi:
      out.Put("<?", 2);
      out.PutCString(n.name());
      if (*n.value()) {
        out.Put(' ');
        out.PutCString(n.value());
      }
      out.Put("?>", 2);
      break;
    default: break;
  }
}

void PutEndTag(XmlBytesWriter& out, pugi::xml_node e) {
  out.Put("</", 2);
  out.PutCString(e.name());
  out.Put('>');
}

}  // namespace

struct XmlNodeAccess {
  static XmlNode Of(pugi::xml_node_struct* n) { return XmlNode(n); }
  static XmlWriter WriterOf(XmlBytesWriter* out, void (*onContent)(void*), void* context, pugi::xml_node_struct* scope) {
    return XmlWriter(out, onContent, context, XmlNode(scope));
  }
};

namespace {

// The element whose children a save writes otherwise: those keep() keeps,
// then what more() writes.
struct Replaced {
  pugi::xml_node parent;
  const XmlDocument::KeepChild* keep;
  const XmlDocument::WriteMore* more;
};

void PutTree(XmlBytesWriter& out, pugi::xml_node top, const Replaced* replaced);

void PutReplaced(XmlBytesWriter& out, pugi::xml_node e, const Replaced& r) {
  std::string_view name = e.name();
  out.PutStartTag(name, e);
  bool open = false;
  auto content = [&] {
    if (!open) out.Put('>');
    open = true;
  };
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (!(*r.keep)(XmlNodeAccess::Of(c.internal_object()))) continue;
    content();
    PutTree(out, c, nullptr);
  }
  using Content = decltype(content);
  XmlWriter writer = XmlNodeAccess::WriterOf(&out, [](void* c) { (*static_cast<Content*>(c))(); }, &content,
                                             e.internal_object());
  (*r.more)(writer);
  writer.Finish();
  if (open) {
    out.Put("</", 2);
    out.Put(name);
    out.Put('>');
  } else {
    out.Put("/>", 2);
  }
}

// A node and everything below it, walked by hand: end tags are written on
// the way back up.
void PutTree(XmlBytesWriter& out, pugi::xml_node top, const Replaced* replaced) {
  pugi::xml_node n = top;
  for (;;) {
    if (n.type() == pugi::node_element) {
      if (replaced && n == replaced->parent) {
        PutReplaced(out, n, *replaced);
      } else {
        out.PutStartTag(n.name(), n);
        if (pugi::xml_node first = n.first_child()) {
          out.Put('>');
          n = first;
          continue;
        }
        out.Put("/>", 2);
      }
    } else {
      PutLeaf(out, n);
    }
    for (;;) {
      if (n == top) return;
      if (pugi::xml_node next = n.next_sibling()) {
        n = next;
        break;
      }
      n = n.parent();
      PutEndTag(out, n);
    }
  }
}

}  // namespace

std::string XmlDocument::SaveToBytes() const { return Save(nullptr); }

std::string XmlDocument::SaveToBytesReplacing(XmlNode parent, const KeepChild& keep, const WriteMore& more) const {
  if (Wrap(parent.m_node).type() != pugi::node_element) return Save(nullptr);
  Replaced r{Wrap(parent.m_node), &keep, &more};
  return Save(&r);
}

std::string XmlDocument::Save(const void* replaced) const {
  pugi::xml_document& doc = m_impl->doc;
  if (!doc.document_element()) return {};
  XmlBytesWriter out(m_impl->loadedSize + m_impl->loadedSize / 8);
  out.Put(kDeclaration);
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
    PutTree(out, c, static_cast<const Replaced*>(replaced));
  return out.Take();
}

// ---- XmlWriter ----

void XmlWriter::Start(std::string_view qualifiedName) {
  Content();
  m_out->Put('<');
  m_open.push_back({m_out->Size(), qualifiedName.size(), false, false});
  m_out->Put(qualifiedName);
}

void XmlWriter::Attribute(std::string_view name, std::string_view value) {
  m_out->Put(' ');
  m_out->Put(name);
  m_out->Put("=\"", 2);
  m_out->PutValue(value);
  m_out->Put('"');
}

void XmlWriter::Text(std::string_view text) {
  std::string clean;
  if (HasForbiddenByte(text)) text = clean = WithoutForbiddenBytes(text);
  if (text.empty()) return;
  Content();
  m_out->PutText(text);
}

void XmlWriter::End() {
  if (m_open.empty()) return;
  const Open& e = m_open.back();
  if (e.content) {
    m_out->Put("</", 2);
    m_out->PutAgain(e.nameAt, e.nameSize);
    m_out->Put('>');
  } else {
    m_out->Put("/>", 2);
  }
  if (e.declared) m_declarations.pop_back();
  m_open.pop_back();
}

void XmlWriter::EndTo(size_t depth) {
  while (m_open.size() > depth) End();
}

std::string_view XmlWriter::Resolve(std::string_view prefix) {
  for (auto it = m_declarations.rbegin(); it != m_declarations.rend(); ++it)
    if (it->prefix == prefix) return it->uri;
  if (!m_scopeKnown || m_scopePrefix != prefix) {
    m_scopePrefix = prefix;
    m_scopeUri = m_scope.NamespaceOfPrefix(prefix);
    m_scopeKnown = true;
  }
  return m_scopeUri;
}

XmlOut XmlWriter::Parent() { return XmlOut(this, 0); }

// ---- XmlOut ----

XmlName::XmlName(std::string_view name) : m_name(name) { m_valid = IsQualifiedName(m_name, &m_colon); }

XmlOut XmlOut::AddChild(std::string_view qualifiedName, std::string_view namespaceURI) {
  if (!m_writer) return XmlOut(m_node.AddChild(qualifiedName, namespaceURI));
  size_t colon = 0;
  if (!IsQualifiedName(qualifiedName, &colon)) return XmlOut();
  return AddValidChild(qualifiedName, colon, namespaceURI);
}

XmlOut XmlOut::AddChild(const XmlName& qualifiedName, std::string_view namespaceURI) {
  if (!m_writer) return XmlOut(m_node.AddChild(qualifiedName.m_name, namespaceURI));
  if (!qualifiedName.m_valid) return XmlOut();
  return AddValidChild(qualifiedName.m_name, qualifiedName.m_colon, namespaceURI);
}

XmlOut XmlOut::AddValidChild(std::string_view qualifiedName, size_t colon, std::string_view namespaceURI) {
  if (m_writer->m_open.size() < m_depth) return XmlOut();
  const std::string_view prefix = qualifiedName.substr(0, colon);
  std::string cleanUri;
  std::string_view uri = namespaceURI;
  if (HasForbiddenByte(uri)) uri = cleanUri = WithoutForbiddenBytes(uri);
  if (prefix == "xmlns" || (!prefix.empty() && uri.empty()) || (prefix == "xml" && uri != kXmlNamespace))
    return XmlOut();
  m_writer->EndTo(m_depth);
  const bool declare = m_writer->Resolve(prefix) != uri;
  m_writer->Start(qualifiedName);
  if (declare) {
    m_writer->Attribute(prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix), uri);
    m_writer->m_declarations.push_back({std::string(prefix), std::string(uri)});
    m_writer->m_open.back().declared = true;
  }
  return XmlOut(m_writer, m_depth + 1);
}

bool XmlOut::SetAttribute(std::string_view name, std::string_view value) {
  if (!m_writer) return m_node.SetAttribute(name, value);
  return IsQualifiedName(name) && SetValidAttribute(name, value);
}

bool XmlOut::SetAttribute(const XmlName& name, std::string_view value) {
  if (!m_writer) return m_node.SetAttribute(name.m_name, value);
  return name.m_valid && SetValidAttribute(name.m_name, value);
}

bool XmlOut::SetValidAttribute(std::string_view name, std::string_view value) {
  // Only while it is the element written last and holds nothing yet.
  if (m_depth == 0 || m_writer->m_open.size() != m_depth || m_writer->m_open.back().content) return false;
  m_writer->Attribute(name, value);
  return true;
}

bool XmlOut::SetText(std::string_view text) {
  if (!m_writer) return m_node.SetText(text);
  if (m_depth == 0 || m_writer->m_open.size() < m_depth) return false;
  m_writer->EndTo(m_depth);
  if (m_writer->m_open.back().content) return false;
  m_writer->Text(text);
  return true;
}

void XmlWriter::Finish() {
  while (!m_open.empty()) End();
}

void XmlWriter::Content() {
  if (m_open.empty()) {
    m_onContent(m_context);
    return;
  }
  if (!m_open.back().content) m_out->Put('>');
  m_open.back().content = true;
}

}  // namespace plat
