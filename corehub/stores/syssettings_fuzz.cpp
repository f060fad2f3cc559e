// Fuzz driver of the system settings store: System.cfg.zv! as found on
// disk, loaded into the system environment, written back and read again
// (see tests/support/fuzzing.h for the bounded main).
#include <cstdint>
#include <memory>
#include <string>

#include "corehub/runtime/codecs.h"
#include "corehub/stores/stores_fixture.h"
#include "corehub/stores/syssettings.h"
#include "corehub/stores/sysvocab.h"

namespace {

constexpr const char* kFile = "System.cfg.zv!";

// The stores' fixture, set up once for the whole run.
class Fixture : public sttest::StoresTest {
 public:
  // No test runner drives this fixture, so the constructor and destructor call SetUp and TearDown
  // themselves.
  Fixture() { SetUp(); }
  ~Fixture() override { TearDown(); }
  void TestBody() override {}

  void Load(const std::string& bytes) {
    std::string path = Base() + kFile;
    // A failed write stops the run, since the store would otherwise read the file of the previous
    // input.
    if (!plat::WriteFile(path, bytes)) __builtin_trap();
    IZvSysEnv store(path, Doc("g_pSystemXML"));
    store.Initial();
    // Each step runs only when the one before it succeeded, so the second LoadXML reads the
    // document as the save left it. Its result is not checked, as the file's bytes are arbitrary.
    if (store.LoadFile() && store.LoadXML() && store.Update2DiskCache()) store.LoadXML();
    // Reading appends search engines: empty the lists for the next input.
    for (TZvSearchEngineList* l : Browser().pSearchEngineLists) l->Clear();
  }
  using StoresTest::Document;
  using StoresTest::Q;
};

Fixture& TheFixture() {
  // Built on the first call and held by pointer, so no static destructor runs for it; main deletes
  // it by hand.
  static Fixture* f = new Fixture;
  return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheFixture().Load(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "tests/support/fuzzing.h"

int main(int argc, char** argv) {
  Fixture& f = TheFixture();
  if (::testing::Test::HasFailure()) return 1;
  // The nine texts go round the settings by index, so settings 0 and 9 both get "0" and setting 4
  // gets " 70000".
  const char* values[] = {"0", "1", "true", "FALSE", " 70000", "-1", "0x10", "3232235777", "abc"};
  std::string every, engines;
  for (size_t i = 0; i < kSysSettingCount; ++i)
    every += Fixture::Q(kSysSettings[i].pName, values[i % std::size(values)]);
  for (size_t c = 0; c < kSearchEngineClassCount; c += 5)
    engines += std::string("<qelo:") + kSysEngineCategories[c].pElement + "><qelo:sysse_website url=\"" +
               VekorEncodeTextByBase64("http://e/?q=") + "\" encode=\"" + VekorEncodeTextByBase64("Big5") +
               "\" default=\"true\">" + VekorEncodeTextByBase64("name") + "</qelo:sysse_website></qelo:" +
               kSysEngineCategories[c].pElement + ">";
  std::vector<std::string> seeds = {Fixture::Document(every), Fixture::Document(engines),
                                    Fixture::Document(Fixture::Q("sysag_psw", "zvp1:00ff") + Fixture::Q("chaos", "x"))};
  zvfuzz::Options o;
  for (size_t i = 0; i < kSysSettingCount; i += 3) o.tokens.emplace_back(kSysSettings[i].pName);
  for (const char* t : {"<qelo:", "</qelo:", "/>", ">", "\"", "true", "false", "zvp1:", "=="}) o.tokens.emplace_back(t);
  int rc = zvfuzz::Main(argc, argv, "syssettings_fuzz", seeds, o);
  // This runs TearDown and leaves the pointer in TheFixture dangling, so it has to come after the
  // last input.
  delete &f;
  return rc;
}

#endif
