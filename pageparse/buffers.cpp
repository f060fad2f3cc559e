/*
 * Keeps the last parse's records for the whole process and hands them out by value. The fillers
 * turn a list of texts and numbers into one fixed-width record, with the shortcut kinds sharing a
 * common head before their own body. The getters copy whole records out, so a caller's copy
 * survives the next clear, while the buffers themselves hold just one parse at a time.
 */
#include "pageparse/buffers.h"

#include <cstring>

#include "pageparse/Vekormlparserlib.h"
#include "platform/gbk.h"

namespace pageparse {

// Built and zeroed on the first call, then kept until the process ends, so references to it stay
// valid.
ResultBuffers& Buffers() {
  static ResultBuffers buffers{};
  return buffers;
}

}  // namespace pageparse

using namespace pageparse;

namespace {

// The view points into f's own string, so it must be used before that element is changed.
std::string_view Field(std::span<std::string> f, size_t i) { return i < f.size() ? std::string_view(f[i]) : ""; }

// At most N - 1 bytes are copied, which leaves a zero at the end. Four two-byte characters into a
// char[8] have a limit of 7 and give three characters, 6 bytes.
template <size_t N>
void Put(char (&dst)[N], std::string_view text) {
  std::memset(dst, 0, N);
  std::memcpy(dst, text.data(), plat::GbkCutLength(text, N - 1));
}

// The head all four shortcut fillers write; false for an index outside
// 0..last.
ShortcutDocRecord* ShortcutHead(int i, int last, int32_t kind, std::string_view key, std::span<std::string> f) {
  if (i < 0 || i > last) return nullptr;
  ShortcutDocRecord& r = Buffers().shortcut[i];
  // A clear stops at the first 36 records, so goods and games at higher indexes rely on this wipe
  // to lose their old content.
  std::memset(&r, 0, sizeof r);
  Put(r.Provider, key);
  Put(r.Url, Field(f, 1));
  // Decoding comes before the cut, so "&amp;" counts as one byte and no entity is cut in two.
  std::string title = DecodeEntities(Field(f, 0));
  std::string description = DecodeEntities(Field(f, 3));
  Put(r.Name, title);
  Put(r.PhotoUrl, Field(f, 2));
  Put(r.SubType, Field(f, 4));
  Put(r.Description, description);
  // Moved only after Put has copied the texts, and only into elements that exist.
  if (f.size() > 0) f[0] = std::move(title);
  if (f.size() > 3) f[3] = std::move(description);
  r.DocKind = kind;
  return &r;
}

}  // namespace

void FillMsgNode(int i, int32_t t1, int32_t t2, std::span<std::string> f) {
  if (i < 0 || i >= kMsgNodes) return;
  ShareMsgRecord& r = Buffers().msg[i];
  std::memset(&r, 0, sizeof r);
  r.nBodyKind = kShareBodyMicroBlog;
  Put(r.szMsgID, Field(f, 0));
  ShareMsgBodyMicroBlog& body = r.Body.MicroBlog;
  // The source author decides the layout: without one, t2, f7 and f8 are ignored and the recast
  // fields stay zero.
  if (Field(f, 6).empty()) {
    Put(body.szContent, Field(f, 1));
  } else {
    Put(r.szPtScUrl, Field(f, 8));
    Put(r.szRecastComment, Field(f, 1));
    Put(body.szContent, Field(f, 7));
    Put(r.szRecastName, Field(f, 6));
    r.tmRecastSrcDate = t2;
  }
  Put(body.szUrl0, Field(f, 3));
  Put(body.szUrl1, Field(f, 4));
  Put(body.szUrl2, Field(f, 5));
  r.tmMsgDtTm = t1;
  body.tmReleased = t1;
}

void FillVideoShortcutNode(int i, int32_t a, int32_t b, std::string_view key, std::span<std::string> f) {
  ShortcutDocRecord* r = ShortcutHead(i, 35, 1, key, f);
  if (!r) return;
  auto& v = r->Body.Video;
  Put(v.szRegion, Field(f, 10));
  Put(v.szDirector, Field(f, 9));
  Put(v.szCastOfChar, Field(f, 8));
  Put(v.szComment, Field(f, 7));
  v.nScore = a;
  Put(v.szCommentUrl, Field(f, 6));
  v.nReleaseYear = b;
  Put(v.szGeneralType, Field(f, 5));
}

void FillAppShortcutNode(int i, int32_t a, int32_t b, std::string_view key, std::span<std::string> f) {
  ShortcutDocRecord* r = ShortcutHead(i, 9, 0, key, f);
  if (!r) return;
  auto& t = r->Body.Tool;
  Put(t.szGeneralType, Field(f, 5));
  t.nScore = a;
  t.nUseCount = b;
  Put(t.szUseCountUnit, Field(f, 6));
}

void FillGameShortcutNode(int i, std::string_view key, std::span<std::string> f) {
  ShortcutDocRecord* r = ShortcutHead(i, kShortcutNodes - 1, 2, key, f);
  if (!r) return;
  auto& g = r->Body.Game;
  Put(g.szGeneralType, Field(f, 5));
  Put(g.szManualUrl, Field(f, 6));
  Put(g.szOfficialUrl, Field(f, 7));
}

void FillGoodsShortcutNode(int i, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, std::string_view key,
                           std::span<std::string> f) {
  ShortcutDocRecord* r = ShortcutHead(i, 44, 3, key, f);
  if (!r) return;
  auto& g = r->Body.Goods;
  Put(g.szGeneralType, Field(f, 5));
  Put(g.szEShopName, Field(f, 7));
  Put(g.szEShopUrl, Field(f, 8));
  g.anValue[0] = a;
  g.anValue[1] = b;
  g.anValue[2] = c;
  g.anValue[3] = d;
  Put(g.szService, Field(f, 9));
  g.nLikeCount = e;
  Put(g.szCommentUrl, Field(f, 6));
  Put(g.szShareUserName, Field(f, 10));
  Put(g.szShareUserUrl, Field(f, 11));
  Put(g.szSharePhotoUrl, Field(f, 12));
}

bool IMLParser_Initial() {
  InitUnixEpoch();
  IMLParser_ClearBuffer();
  return true;
}

void IMLParser_Uninitial() { IMLParser_ClearBuffer(); }

void IMLParser_ClearBuffer() {
  ResultBuffers& b = Buffers();
  std::memset(b.msg, 0, sizeof b.msg);
  std::memset(b.res, 0, sizeof b.res);
  // Later records keep their bytes, but the zeroed count hides them from the getter.
  std::memset(b.shortcut, 0, sizeof(ShortcutDocRecord) * kClearedShortcutNodes);
  std::memset(&b.portal, 0, sizeof b.portal);
  b.msgCount = b.resCount = b.shortcutCount = 0;
}

int32_t IMLParser_GetMsgCount() {
  ResultBuffers& b = Buffers();
  // The clamp is stored too: a count of 35 becomes 30 for later readers.
  if (b.msgCount > kMsgNodes) b.msgCount = kMsgNodes;
  return b.msgCount;
}

namespace {

// One whole record of a list into the caller's, for an index below the
// count; false and out untouched otherwise.
template <typename R, size_t N>
bool CopyNode(int32_t index, int32_t count, const R (&nodes)[N], R* out) {
  // The array size is tested besides the count, because a count can be raised past the records:
  // with 200 counted shortcuts, index 170 is still refused.
  if (!out || index < 0 || index >= count || index >= static_cast<int32_t>(N)) return false;
  std::memcpy(out, &nodes[index], sizeof *out);
  return true;
}

}  // namespace

bool IMLParser_GetMsgNodeByIndex(int32_t index, ShareMsgRecord* out) {
  return CopyNode(index, IMLParser_GetMsgCount(), Buffers().msg, out);
}

int32_t IMLParser_GetResListCount() { return Buffers().resCount; }

bool IMLParser_GetResMsgNodeByIndex(int32_t index, ParsedResNode* out) {
  return CopyNode(index, Buffers().resCount, Buffers().res, out);
}

int32_t IMLParser_GetShortcutCount() { return Buffers().shortcutCount; }

bool IMLParser_GetShortcutNodeByIndex(int32_t index, ShortcutDocRecord* out) {
  return CopyNode(index, Buffers().shortcutCount, Buffers().shortcut, out);
}
