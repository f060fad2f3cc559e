// Fuzz driver of the settings file: zvsettings.ini as an installation may
// hold it, read through the lookups of every caller (see
// tests/support/fuzzing.h for the bounded main).
#include <cstdint>
#include <string>

#include "common/settings.h"
#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

const char* const kKeys[] = {"udp_fixed_passphrase", "session_key_offset", "session_key_decrement",
                             "hello_server_port", "k", "", "=", "#k"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zvtest::TempInstall install;
  if (!plat::WriteFile(zv::SettingsPath(), std::string(reinterpret_cast<const char*>(data), size))) __builtin_trap();
  for (const char* key : kKeys) {
    std::string text = zv::SettingText(key, "fallback");
    uint32_t n = zv::SettingU32(key, 7);
    // The same file gives the same answers.
    if (zv::SettingText(key, "fallback") != text || zv::SettingU32(key, 7) != n) __builtin_trap();
  }
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "tests/support/fuzzing.h"

int main(int argc, char** argv) {
  std::vector<std::string> seeds = {
      "udp_fixed_passphrase=0x11223344\nsession_key_offset = 1\r\n# comment=1\nsession_key_decrement=11\n",
      "hello_server_port=8001\nk=  value with blanks  \nk=later\nnoequals\n=empty key\n",
      "udp_fixed_passphrase=4294967296\nsession_key_offset=0xFFFFFFFF\nsession_key_decrement=0x\n"};
  zvfuzz::Options o;
  for (const char* t : {"=", "\n", "\r\n", "#", "0x", " ", "\t", "udp_fixed_passphrase", "k"}) o.tokens.emplace_back(t);
  return zvfuzz::Main(argc, argv, "settings_fuzz", seeds, o);
}

#endif
