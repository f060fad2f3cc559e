/*
 * Computes MD5 and SHA-256 digests and builds on MD5 for process-unique identifiers, an
 * installation identifier and the ids in the default follow-video list. The two digest functions
 * check their arguments and pass the work to zv::crypto through WithRetry, so a failure is retried
 * briefly before it is reported as 0. The only state that changes between calls here is the atomic
 * identifier count. The list is assembled in memory from the constant tables and written with a
 * single call.
 */
#include "corehub/runtime/digests.h"

#include <sys/random.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/log.h"
#include "common/settings.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/cryptowrap.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"

namespace {

constexpr int kAttempts = 10;

// Returns 1 at the first success, or 0 after ten failures with a pause of a millisecond after
// each, so a lasting failure blocks the caller for at least ten milliseconds.
template <typename Attempt>
int32_t WithRetry(Attempt attempt) {
  for (int i = 0; i < kAttempts; ++i) {
    if (attempt()) return 1;
    plat::SleepMs(1);
  }
  return 0;
}

// Writes the low byte first whatever the byte order of the machine: 0x01020304 is stored as 04 03
// 02 01.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Only the uniqueness of each value matters, not its order relative to other memory, so relaxed
// increments are enough across threads.
std::atomic<uint64_t> g_idCount{0};

// group is an index into kVideoGroups. urlKey names the setting that may replace url. provider is
// also hashed into the entry's id, so changing it gives the entry a new identity.
struct VideoEntry {
  int group;
  const char* title;
  const char* provider;
  const char* urlKey;
  const char* url;
};

// The list-page addresses are settings of the installation; these are the
// sites' own list pages.
const VideoEntry kVideoEntries[14] = {
    {0, "优酷电视剧", "youku.list", "follow_video_url1", "http://tv.youku.com/"},
    {0, "土豆网电视剧", "tudou.list", "follow_video_url2", "http://tv.tudou.com/"},
    {0, "乐视网电视剧", "letv.list", "follow_video_url3", "http://tv.letv.com/"},
    {0, "VeryCD电视剧", "verycd.list", "follow_video_url4", "http://www.verycd.com/sto/tv/"},
    {0, "风行网电视剧", "funshion.list", "follow_video_url5", "http://www.funshion.com/tv/"},
    {1, "优酷电影", "youku.list", "follow_video_url6", "http://movie.youku.com/"},
    {1, "土豆网电影", "tudou.list", "follow_video_url7", "http://movie.tudou.com/"},
    {1, "乐视网电影", "letv.list", "follow_video_url8", "http://movie.letv.com/"},
    {1, "VeryCD电影", "verycd.list", "follow_video_url9", "http://www.verycd.com/sto/movie/"},
    {1, "风行网电影", "funshion.list", "follow_video_url10", "http://www.funshion.com/movie/"},
    {2, "土豆网动漫", "tudou.list", "follow_video_url11", "http://cartoon.tudou.com/"},
    {2, "乐视网动漫", "letv.list", "follow_video_url12", "http://comic.letv.com/"},
    {2, "VeryCD动漫", "verycd.list", "follow_video_url13", "http://www.verycd.com/sto/comic/"},
    {2, "风行网动漫", "funshion.list", "follow_video_url14", "http://www.funshion.com/cartoon/"},
};
const char* const kVideoGroups[3] = {"电视剧", "电影", "动漫"};

}  // namespace

int32_t VekorEncdecMD5(const void* data, int32_t length, uint8_t* out16) {
  // A null pointer is accepted only together with length 0; it is then replaced by kNothing, so
  // the library gets a valid address and the result is the digest of empty input.
  if (!out16 || length < 0 || (!data && length > 0)) return 0;
  static const uint8_t kNothing[1] = {0};
  return WithRetry([&] { return zv::crypto::Md5(data ? data : kNothing, static_cast<size_t>(length), out16); });
}

int32_t VekorEncdecSHA256(const void* data, int32_t length, uint8_t* out32) {
  if (!out32 || length < 0 || (!data && length > 0)) return 0;
  static const uint8_t kNothing[1] = {0};
  return WithRetry([&] { return zv::crypto::Sha256(data ? data : kNothing, static_cast<size_t>(length), out32); });
}

int32_t VekorEncdecGUID(uint8_t* out16) {
  if (!out16) return 0;
  // The 32 bytes are laid out as address 0-5, time 6-9, clock 10-13, random 14-23 and count 24-31.
  // A retry rebuilds them and takes a new count.
  return WithRetry([&] {
    // Adapter address, C time, clock, random bytes, then the count.
    uint8_t input[32] = {0};
    VekorGetHostMacAddress(input);
    PutLe32(input + 6, static_cast<uint32_t>(plat::TimeNow()));
    PutLe32(input + 10, static_cast<uint32_t>(std::clock()));
    // GRND_NONBLOCK makes the call fail rather than wait while the system's source is not ready
    // yet; a short read counts as a failure too.
    if (getrandom(input + 14, 10, GRND_NONBLOCK) != 10) {
      // Without the system's random source the count alone keeps ids apart.
      uint64_t t = static_cast<uint64_t>(plat::NowMs());
      std::memcpy(input + 14, &t, 8);
    }
    uint64_t count = g_idCount.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(input + 24, &count, 8);
    return zv::crypto::Md5(input, sizeof(input), out16);
  });
}

int32_t VekorEncdecGUID32(uint8_t* out32) {
  if (!out32) return 0;
  VekorEncdecGUID(out32);
  return VekorEncdecGUID(out32 + 16);
}

void ZvGetInstallID(uint8_t* out16) {
  if (!out16) return;
  // The first 16 bytes take the folder digest and the next 6 the adapter address, which makes the
  // 22 bytes hashed at the end. Starting from zeros gives an unreadable address a fixed value, so
  // the identifier stays the same from call to call.
  uint8_t work[30] = {0};
  std::string folder = zv::CoreInstallFolder();
  if (!VekorEncdecMD5(folder.data(), static_cast<int32_t>(folder.size()), work))
    zv::LogAppend("ZvGetInstallID() error: VekorEncdecMD5() failure loc.1");
  VekorGetHostMacAddress(work + 16);
  if (!VekorEncdecMD5(work, 22, out16)) zv::LogAppend("ZvGetInstallID() error: VekorEncdecMD5() failure loc.2");
}

int32_t VekorMakeInstallData() {
  std::string path = plat::ProgramFolder() + "..\\SysVideo.flw.txt";
  // The list is written by appending, so an old file left in place would end up holding the list
  // twice.
  if (plat::FileExists(path)) plat::DeleteFile(path);
  std::string text = "<qelo:follow-video>\n";
  int entryNo = 0;
  char line[2048];
  for (int group = 0; group < 3; ++group) {
    std::snprintf(line, sizeof(line), "<qelo:pt_group no=\"%d\" name=\"%s\" expanded=\"false\">\n", group,
                  VekorEncodeTextByBase64(kVideoGroups[group]).c_str());
    text += line;
    for (const VideoEntry& e : kVideoEntries) {
      if (e.group != group) continue;
      std::string url = zv::SettingText(e.urlKey, e.url);
      // The id depends on the plain address, not its Base64 form, so an address changed in the
      // settings changes the id as well.
      std::string keyed = std::string(e.provider) + url;
      uint8_t digest[16];
      if (!VekorEncdecMD5(keyed.data(), static_cast<int32_t>(keyed.size()), digest)) continue;
      // Maps the 15-bit draw to 60 through 239: a draw of 32767 gives 60 + 179. The product stays
      // below six million, so it fits an int.
      int interval = 60 + plat::CrtRand() * 180 / 32768;
      std::snprintf(line, sizeof(line),
                    "<qelo:video id=\"%s\" provider=\"%s\" title=\"%s\" remark=\"\" url=\"%s\" photo=\"\" "
                    "photo-url-hash=\"\" interval=\"%d\" sys-pt-id=\"%d\" auto=\"true\" recomm=\"false\" "
                    "open=\"false\"/>\n",
                    zv::HexText(digest, sizeof(digest)).c_str(), e.provider,
                    VekorEncodeTextByBase64(e.title).c_str(), VekorEncodeTextByBase64(url).c_str(), interval,
                    ++entryNo);
      text += line;
    }
    text += "</qelo:pt_group>\n";
  }
  text += "</qelo:follow-video>\n";
  return plat::AppendFile(path, text) ? 1 : 0;
}
