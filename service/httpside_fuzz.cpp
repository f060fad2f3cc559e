// Fuzz driver of the HTTP side's request reader: one POST body into
// AnswerSnsRequest (see tests/support/fuzzing.h for the bounded main). The
// first input byte set makes the check value right, so that mutations
// reach the parameter's keys.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "service/httpside.h"
#include "tests/support/fuzzing.h"

namespace {

std::string Body(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  zv::svc::SnsRequest r;
  if ((data[0] & 1) && zv::svc::ReadSnsRequest(body, r)) {
    int32_t check = zv::svc::SnsCheckValue(r);
    std::memcpy(&body[88], &check, 4);
  }
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zv::svc::AccountTable accounts;
  zv::svc::AnswerSnsRequest(Body(data, size), accounts);
  return 0;
}

#ifdef ZV_FUZZ_MAIN
int main(int argc, char** argv) {
  std::vector<std::string> seeds;
  for (uint32_t no : {300100u, 300200u, 300302u, 300304u, 300411u, 301101u}) {
    std::string b(97, '\0');
    b[0] = 1;
    std::memcpy(&b[1], &no, 4);
    for (const char* p : {"", "count=4", "answer=800404&count=2", "omit=ui16PhotoID@0&text=strName@1", "count=9999&"})
      seeds.push_back(b + p);
  }
  zvfuzz::Options o;
  for (const char* t : {"count=", "answer=", "omit=", "text=", "@", "&", "=", "800404", "2000"}) o.tokens.push_back(t);
  return zvfuzz::Main(argc, argv, "httpside_fuzz", seeds, o);
}
#endif
