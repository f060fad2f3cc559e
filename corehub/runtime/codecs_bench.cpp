// Base64 and hexadecimal text against Crypto++'s encoders; a gzip round trip
// of a 4 KB message package (through the account's temporary files) against
// zlib's compress2/uncompress in memory; a package id against the two
// digests and random draws it is made of.
#include <crypto++/base64.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <sys/random.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/cryptowrap.h"
#include "corehub/runtime/digests.h"
#include "corehub/signin/coreglobals.h"
#include "platform/files.h"
#include "platform/netinfo.h"
#include "tests/support/benchratio.h"

namespace {

// The generator is seeded with 1 on each call, so equal lengths give equal bytes and our codec and
// the library's are timed on the same input.
std::string RandomBytes(size_t n) {
  std::mt19937 rng(1);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// A view of the string's own bytes, valid only while that string lives unchanged.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void BM_Base64Encode_Ours(benchmark::State& state) {
  std::string in = RandomBytes(static_cast<size_t>(state.range(0)));
  // Eight spare bytes cover a final partial group and the zero byte: for 1024 bytes this gives 341
  // * 4 + 8 = 1372, where 1369 are needed.
  std::vector<char> out(in.size() / 3 * 4 + 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(VekorEncodeByBase64(out.data(), Bytes(in), static_cast<int32_t>(in.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Base64Encode_CryptoPP(benchmark::State& state) {
  std::string in = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out;
    // The source pumps all its input while it is constructed, and owns the filters made with new,
    // so nothing is deleted here. The false turns line breaks off, which gives the plain unbroken
    // text our encoder writes.
    CryptoPP::StringSource(in, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(out), false));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Base64Decode_Ours(benchmark::State& state) {
  std::string in = RandomBytes(static_cast<size_t>(state.range(0)));
  std::vector<char> text(in.size() / 3 * 4 + 8);
  int32_t n = VekorEncodeByBase64(text.data(), Bytes(in), static_cast<int32_t>(in.size()));
  // The decoder writes the padding of the final group as zeros: 1024 bytes become 342 groups, so
  // 1026 bytes are written and an output of exactly in.size() would be overrun.
  std::vector<uint8_t> out(in.size() + 8);
  for (auto _ : state) benchmark::DoNotOptimize(VekorDecodeByBase64(text.data(), out.data(), n));
  // Counts the decoded bytes and not the longer Base64 text, as the library's side does, so the
  // two rates can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Base64Decode_CryptoPP(benchmark::State& state) {
  std::string in = RandomBytes(static_cast<size_t>(state.range(0))), text;
  // Encoded once outside the loop, so that only decoding is timed.
  CryptoPP::StringSource(in, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  for (auto _ : state) {
    std::string out;
    CryptoPP::StringSource(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(out)));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_HexEncode_Ours(benchmark::State& state) {
  std::string in = RandomBytes(static_cast<size_t>(state.range(0)));
  // Two digits for each byte, with no place for a zero byte after them.
  std::vector<char> out(in.size() * 2);
  for (auto _ : state) benchmark::DoNotOptimize(VekorEncdecBin2Hex(Bytes(in), static_cast<int32_t>(in.size()), out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_HexEncode_CryptoPP(benchmark::State& state) {
  std::string in = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out;
    // The false selects lower-case digits, the case our encoder writes.
    CryptoPP::StringSource(in, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_HexDecode_Ours(benchmark::State& state) {
  std::string in = RandomBytes(static_cast<size_t>(state.range(0)));
  std::string text(in.size() * 2, '\0');
  // The text to decode is prepared by our own encoder; the timed loop only reads it.
  VekorEncdecBin2Hex(Bytes(in), static_cast<int32_t>(in.size()), text.data());
  std::vector<uint8_t> out(in.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(VekorEncdecHex2Bin(text.data(), static_cast<int32_t>(text.size()), out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_HexDecode_CryptoPP(benchmark::State& state) {
  std::string in = RandomBytes(static_cast<size_t>(state.range(0))), text;
  CryptoPP::StringSource(in, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(text), false));
  for (auto _ : state) {
    std::string out;
    CryptoPP::StringSource(text, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(out)));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// The sizes become part of the registered names, such as BM_HexEncode_Ours/1024. The size strings
// in main must change together with these.
#define ZV_SIZES Arg(1024)->Arg(1 << 20)
BENCHMARK(BM_Base64Encode_Ours)->ZV_SIZES;
BENCHMARK(BM_Base64Encode_CryptoPP)->ZV_SIZES;
BENCHMARK(BM_Base64Decode_Ours)->ZV_SIZES;
BENCHMARK(BM_Base64Decode_CryptoPP)->ZV_SIZES;
BENCHMARK(BM_HexEncode_Ours)->ZV_SIZES;
BENCHMARK(BM_HexEncode_CryptoPP)->ZV_SIZES;
BENCHMARK(BM_HexDecode_Ours)->ZV_SIZES;
BENCHMARK(BM_HexDecode_CryptoPP)->ZV_SIZES;

std::string Package() {
  std::string s;
  for (int i = 0; s.size() < 4096; ++i)
    s += "<qelo:item id=\"" + std::to_string(i * 37) + "\" title=\"" + std::to_string(i * i) + "\"/>";
  // The loop stops at or beyond 4096 bytes, so the cut makes a package of exactly the largest
  // plain size and may end in the middle of an item.
  s.resize(4096);
  return s;
}

void BM_ZipRoundTrip_Ours(benchmark::State& state) {
  // Packing works through files in the account's folder, so the records and that folder are set
  // before the first pass.
  const std::string folder = zvbench::NewFolder("zip");
  zv::CreateCoreRecords(folder);
  zv::SetCoreAccountFolder(folder);
  std::string in = Package();
  uint8_t packed[1100], back[4200];
  for (auto _ : state) {
    int32_t n = 0, m = 0;
    // Unpacking runs only after packing succeeded, because n is the packed length it needs.
    bool ok = VekorZipMsgPackage(Bytes(in), 4096, packed, &n) && VekorUnzipMsgPackage(packed, n, back, &m);
    if (!ok || m != 4096) state.SkipWithError("round trip failed");
  }
  zv::DestroyCoreRecords();
}
BENCHMARK(BM_ZipRoundTrip_Ours);

void BM_ZipRoundTrip_ZlibInMemory(benchmark::State& state) {
  std::string in = Package();
  uint8_t packed[8192], back[4200];
  for (auto _ : state) {
    // compress2 and uncompress take the capacity in these variables and replace it with the
    // result's length, so both are set again in each pass.
    uLongf n = sizeof(packed), m = sizeof(back);
    bool ok = compress2(packed, &n, Bytes(in), in.size(), 6) == Z_OK && uncompress(back, &m, packed, n) == Z_OK;
    if (!ok || m != 4096) state.SkipWithError("round trip failed");
  }
}
BENCHMARK(BM_ZipRoundTrip_ZlibInMemory);

// A package id with the machine's real adapter address; the counter shows
// how often that address was read from the system per id.
void BM_PackageId_Ours(benchmark::State& state) {
  uint8_t id[32];
  // One id is made before the counter is read, which keeps whatever the first call alone has to do
  // out of the figure.
  VekorEncdecGUID32(id);
  const uint64_t reads = plat::AdapterAddressReads();
  for (auto _ : state) {
    VekorEncdecGUID32(id);
    benchmark::DoNotOptimize(id);
  }
  state.counters["adapter_reads_per_id"] =
      static_cast<double>(plat::AdapterAddressReads() - reads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PackageId_Ours);

// What an id cannot do without: two 32-byte digests, each over ten fresh
// random bytes.
void BM_PackageId_TwoDigests(benchmark::State& state) {
  // The six set bytes stand in the place of an adapter address; the bytes from 14 to 23 are drawn
  // anew for each digest and the rest stay zero.
  uint8_t input[32] = {1, 2, 3, 4, 5, 6}, id[32];
  for (auto _ : state) {
    for (int half = 0; half < 2; ++half) {
      if (getrandom(input + 14, 10, GRND_NONBLOCK) != 10) state.SkipWithError("no random bytes");
      // Each digest is 16 bytes long, so the two halves fill id at offsets 0 and 16.
      zv::crypto::Md5(input, sizeof input, id + 16 * half);
    }
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_PackageId_TwoDigests);

}  // namespace

// Pairs each of our benchmarks with its yardstick by registered name, arguments included:
// HexDecode with 1048576 gives BM_HexDecode_Ours/1048576 and BM_HexDecode_CryptoPP/1048576. The
// last two pairs have no size because those benchmarks take no argument.
int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* what : {"Base64Encode", "Base64Decode", "HexEncode", "HexDecode"})
    for (const char* size : {"1024", "1048576"})
      pairs.emplace_back(std::string("BM_") + what + "_Ours/" + size, std::string("BM_") + what + "_CryptoPP/" + size);
  pairs.emplace_back("BM_ZipRoundTrip_Ours", "BM_ZipRoundTrip_ZlibInMemory");
  pairs.emplace_back("BM_PackageId_Ours", "BM_PackageId_TwoDigests");
  return zvbench::RunWithRatios(argc, argv, pairs);
}
