/*
 * Turns share-message records into tagged GBK text of the form "<tag>value</tag>" and back. Tables
 * of items, with tag, offset, width and form, drive both directions: common items first, then
 * those of the body kind. Writing appends whole elements up to a size limit. Reading goes through
 * CastItemReader, which moves forward only, so items are found in table order and a missing one is
 * passed over without losing the place. The values go to a sink that writes bytes at record
 * offsets. ReadPrsnItems uses the same reader with a table that also carries defaults and ranges.
 */
#include "corehub/api/castcontent.h"

#include <algorithm>
#include <cstring>

#include "common/gbktext.h"
#include "common/valuetext.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "platform/gbk.h"

namespace zv {

namespace {

const char* At(const ShareMsgRecord& r, uint16_t offset) { return reinterpret_cast<const char*>(&r) + offset; }

template <typename T>
T ValueAt(const ShareMsgRecord& r, uint16_t offset) {
  T v;
  // Copied as bytes, because an offset from the table need not suit the alignment of T.
  std::memcpy(&v, At(r, offset), sizeof(T));
  return v;
}

// The full flag is shared by the calls for one record. Once an element does not fit, neither a
// shorter one after it nor the next table is added, so the text ends on a whole element and has no
// gaps in the middle.
template <size_t N>
void Append(std::string& out, const TZvCastItem (&items)[N], const ShareMsgRecord& r, bool& full) {
  for (const TZvCastItem& item : items) {
    if (full) return;
    std::string e = CastItemElement(item, r);
    if (out.size() + e.size() > kCastContentMax) {
      full = true;
      return;
    }
    out += e;
  }
}

char* FieldAt(void* record, uint16_t offset) { return static_cast<char*>(record) + offset; }

template <typename T>
void Store(void* record, uint16_t offset, T value) {
  std::memcpy(FieldAt(record, offset), &value, sizeof(T));
}

// Zero-fills width + 1 bytes and writes at most width bytes of whole
// characters.
void StoreText(void* record, uint16_t offset, uint16_t width, std::string_view text) {
  char* field = FieldAt(record, offset);
  // The field must have width + 1 bytes, one more than the table's width, so that a terminator
  // remains after the longest text.
  std::memset(field, 0, width + 1u);
  if (size_t n = plat::GbkCutLength(text, width)) std::memcpy(field, text.data(), n);
}

std::string Unescaped(const std::string& value) {
  // "&amp;" must come last. The escaped text "&amp;lt;" then gives "&lt;", as it was written; the
  // other order would go on and turn it into "<".
  return VekorReplaceText(VekorReplaceText(value, "&lt;", "<"), "&amp;", "&");
}

// A text's bytes: at most width of whole characters, zeros to its end.
void PutText(CastFieldSink& sink, const TZvCastItem& item, std::string_view text) {
  const size_t n = text.empty() ? 0 : plat::GbkCutLength(text, item.ui16Width);
  // Bytes and zeros together cover width + 1: with width 10 and 4 bytes of text, 7 zeros follow.
  sink.Put(item.ui16Offset, text.substr(0, n), static_cast<uint16_t>(item.ui16Width + 1u - n));
}

template <typename T>
void PutValue(CastFieldSink& sink, const TZvCastItem& item, T value) {
  // The bytes live in this local only during the call, so a sink has to copy what it is given.
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  sink.Put(item.ui16Offset, std::string_view(bytes, sizeof(T)), 0);
}

template <size_t N>
void ReadItems(CastItemReader& reader, const TZvCastItem (&items)[N], CastFieldSink& sink) {
  for (const TZvCastItem& item : items) {
    std::string_view value;
    // When the tag is missing, value stays empty: a text field is then zeroed, not left as it was.
    // A date looks at found and takes the default.
    bool found = reader.Next(item.pszTag, value);
    switch (item.eForm) {
      case ZvCastItemForm::Text:
        // Most texts have nothing escaped: those go in as they stand.
        if (value.find('&') == std::string_view::npos)
          PutText(sink, item, value);
        else
          PutText(sink, item, Unescaped(std::string(value)));
        break;
      case ZvCastItemForm::Plain:
        PutText(sink, item, value);
        break;
      case ZvCastItemForm::UInt16:
        PutValue(sink, item, static_cast<uint16_t>(LeadingInt(value)));
        break;
      case ZvCastItemForm::DateTime:
        PutValue(sink, item, found ? VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(value)) : DefaultCastDate());
        break;
    }
  }
}

// Writes each field into the record as it comes.
class RecordSink final : public CastFieldSink {
 public:
  explicit RecordSink(ShareMsgRecord& r) : m_record(reinterpret_cast<char*>(&r)) {}
  void Put(uint16_t offset, std::string_view bytes, uint16_t zeros) override {
    char* field = m_record + offset;
    // An empty view may have a null data pointer, which must not be passed to memcpy.
    if (!bytes.empty()) std::memcpy(field, bytes.data(), bytes.size());
    std::memset(field + bytes.size(), 0, zeros);
  }

 private:
  char* m_record;
};

}  // namespace

std::string CastItemElement(const TZvCastItem& item, const ShareMsgRecord& r) {
  std::string value;
  switch (item.eForm) {
    case ZvCastItemForm::Text:
    case ZvCastItemForm::Plain:
      // The width bounds the search, so a field without a terminator is not read beyond it.
      value.assign(At(r, item.ui16Offset), strnlen(At(r, item.ui16Offset), item.ui16Width));
      if (item.eForm == ZvCastItemForm::Text)
        value = VekorReplaceText(VekorReplaceText(TrimText(value), "&", "&amp;"), "<", "&lt;");
      break;
    case ZvCastItemForm::UInt16:
      value = std::to_string(ValueAt<uint16_t>(r, item.ui16Offset));
      break;
    case ZvCastItemForm::DateTime: {
      char text[32] = {};
      VekorEncdecAnsiCppDt2CBDtString(ValueAt<int32_t>(r, item.ui16Offset), text);
      value = text;
      break;
    }
  }
  std::string element("<");
  element.append(item.pszTag).append(">").append(value).append("</").append(item.pszTag).append(">");
  return element;
}

std::string BuildCastContent(const ShareMsgRecord& r) {
  std::string out;
  bool full = false;
  Append(out, kCastCommonItems, r, full);
  // Kinds other than these two carry the common items alone.
  if (r.nBodyKind == kCastKindMicroBlog)
    Append(out, kCastMicroBlogItems, r, full);
  else if (r.nBodyKind == kCastKindRss)
    Append(out, kCastRssItems, r, full);
  return out;
}

std::string_view CutCastContent(std::string_view content) {
  return content.substr(0, plat::GbkCutLength(content, kCastContentMax));
}

CastItemReader::CastItemReader(std::string_view content) : m_content(content) {
  m_marks.reserve(32);  // a cast's items and their closing tags
  size_t close = 0;
  for (size_t i = content.find('<'); i != std::string_view::npos; i = content.find('<', i + 1)) {
    // Notes the name length up to the next '>', which is looked up again only once it has been
    // passed. In "<a<b>" both marks share the '>' at 4 and get the lengths 3 and 1. Without a
    // further '>' no later mark can be complete, so the scan ends.
    if (close <= i && (close = content.find('>', i + 1)) == std::string_view::npos) break;
    m_marks.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(close - i - 1)});
  }
}

// Looks for a whole tag name from the current mark on without moving the reader. Prefix 0 finds an
// opening tag, '/' a closing one. Comparing lengths first keeps a tag from matching a longer one
// that starts the same way.
int CastItemReader::Find(char prefix, std::string_view tag) const {
  size_t len = tag.size() + (prefix ? 1 : 0);
  for (size_t k = m_next; k < m_marks.size(); ++k) {
    const Mark& m = m_marks[k];
    if (m.len != len) continue;
    const char* name = m_content.data() + m.pos + 1;
    if (prefix && *name++ != prefix) continue;
    if (tag.empty() || (name[0] == tag[0] && std::memcmp(name, tag.data(), tag.size()) == 0))
      return static_cast<int>(k);
  }
  return -1;
}

void CastItemReader::SkipTo(size_t pos) {
  m_rest = pos;
  while (m_next < m_marks.size() && m_marks[m_next].pos < pos) ++m_next;
}

// For "<a>xy</a>" the opening mark is at 0 and the value starts at 0 + 1 + 2 = 3; the closing mark
// at 5 ends it, and the reader goes on at 5 + 1 + 3 = 9. A missing opening tag moves nothing. A
// missing closing tag gives false too, but the reader stays behind the opening one. In both cases
// value is unchanged.
bool CastItemReader::Next(const char* tag, std::string_view& value) {
  std::string_view name(tag);
  int open = Find(0, name);
  if (open < 0) return false;
  SkipTo(m_marks[open].pos + name.size() + 2);
  int close = Find('/', name);
  if (close < 0) return false;
  size_t end = m_marks[close].pos;
  value = m_content.substr(m_rest, end - m_rest);
  SkipTo(end + name.size() + 3);
  return true;
}

bool CastItemReader::Next(const char* tag, std::string& value) {
  std::string_view view;
  if (!Next(tag, view)) return false;
  value.assign(view);
  return true;
}

int32_t DefaultCastDate() {
  // Worked out on the first call and kept for later ones.
  static const int32_t kDate = VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt("2011/09/01"));
  return kDate;
}

int32_t ReadCastDate(CastItemReader& reader, const char* tag) {
  std::string value;
  // The default stands in for a missing item only; text that is present goes to the conversion as
  // it is.
  if (!reader.Next(tag, value)) return DefaultCastDate();
  return VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(value));
}

std::string ReadCastText(CastItemReader& reader, const char* tag, size_t width) {
  std::string value;
  if (!reader.Next(tag, value)) return {};
  value = Unescaped(value);
  // Cut after unescaping, so the width counts real bytes and no escape is split: "&lt;" fits a
  // width of 1.
  value.resize(plat::GbkCutLength(value, width));
  return value;
}

void ReadPrsnItems(CastItemReader& reader, const TZvPrsnItem* items, size_t count, void* record) {
  for (size_t i = 0; i < count; ++i) {
    const TZvPrsnItem& item = items[i];
    if (item.eForm == ZvPrsnItemForm::Text) {
      std::string value;
      // A missing text leaves the field as the caller had it, whereas a missing number below is
      // set to its default.
      if (reader.Next(item.pszTag, value)) StoreText(record, item.ui16Offset, item.ui16Width, Unescaped(value));
      continue;
    }
    if (item.eForm == ZvPrsnItemForm::Int32UnlessPageMode4) {
      int32_t mode;
      // The mode is read from the record being filled, so it must be there before this item's
      // turn, from the caller or from an earlier item.
      std::memcpy(&mode, FieldAt(record, kMiniPageModeOffset), sizeof(mode));
      if (mode == 4) continue;  // the item stays unread for the next ones
    }
    std::string value;
    bool found = reader.Next(item.pszTag, value);
    int32_t v = item.nDefault;
    if (item.eForm == ZvPrsnItemForm::Flag) {
      // Anything but "T" gives the default, which need not be 0.
      v = found && value == "T" ? 1 : item.nDefault;
    } else if (found) {
      int32_t parsed;
      // Text that is not a strict integer keeps the default.
      if (TryStrictInt32(value, parsed)) v = parsed;
    }
    // A low bound above the high one switches the check off. Otherwise it covers defaults and
    // flags too: with a range of 0 to 3 and nOutside 1, both a read 7 and a default of 7 are
    // stored as 1.
    if (item.nLow <= item.nHigh && (v < item.nLow || v > item.nHigh)) v = item.nOutside;
    if (item.eForm == ZvPrsnItemForm::Int16)
      Store(record, item.ui16Offset, static_cast<uint16_t>(v));
    else
      Store(record, item.ui16Offset, v);
  }
}

void ReadCastContent(std::string_view content, int32_t kind, CastFieldSink& sink) {
  // Applies the writer's limit before parsing, so an item that runs past it counts as missing.
  CastItemReader reader(CutCastContent(content));
  ReadItems(reader, kCastCommonItems, sink);
  if (kind == kCastKindMicroBlog)
    ReadItems(reader, kCastMicroBlogItems, sink);
  else if (kind == kCastKindRss)
    ReadItems(reader, kCastRssItems, sink);
}

void ReadCastContent(std::string_view content, ShareMsgRecord& r) {
  RecordSink sink(r);
  // The body kind is taken from the record before a field is written, so the caller must set it
  // first.
  ReadCastContent(content, r.nBodyKind, sink);
}

}  // namespace zv
