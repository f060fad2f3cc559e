#include "corehub/api/castcontent.h"

#include <cstring>

#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"

namespace zv {

namespace {

const char* At(const ShareMsgRecord& r, uint16_t offset) { return reinterpret_cast<const char*>(&r) + offset; }

template <typename T>
T ValueAt(const ShareMsgRecord& r, uint16_t offset) {
  T v;
  std::memcpy(&v, At(r, offset), sizeof(T));
  return v;
}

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

}  // namespace

std::string CastItemElement(const TZvCastItem& item, const ShareMsgRecord& r) {
  std::string value;
  switch (item.eForm) {
    case ZvCastItemForm::Text:
    case ZvCastItemForm::Plain:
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
  return "<" + std::string(item.pszTag) + ">" + value + "</" + item.pszTag + ">";
}

std::string BuildCastContent(const ShareMsgRecord& r) {
  std::string out;
  bool full = false;
  Append(out, kCastCommonItems, r, full);
  if (r.nBodyKind == kCastKindMicroBlog)
    Append(out, kCastMicroBlogItems, r, full);
  else if (r.nBodyKind == kCastKindRss)
    Append(out, kCastRssItems, r, full);
  return out;
}

}  // namespace zv
