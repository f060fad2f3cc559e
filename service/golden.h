// Golden-byte helpers of the packer tests: the plain image a server package
// must have, written from the clients' reading tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "service/testclient.h"
#include "service/wire.h"

namespace zvsvctest {

using zv::svc::ServerHead;
using zv::svc::ServerPackage;

inline ServerHead TestHead(uint32_t session, uint32_t head52) {
  ServerHead h;
  for (int i = 0; i < 32; ++i) h.ids[i] = uint8_t(i + 1);
  h.session = session;
  h.sequence = 0x01020304;
  h.head52 = head52;
  return h;
}

// The expected plain image: head 0-59 of the server form, sub-header at 88
// (92 wire code, 96 sequence; S36 adds 104 class and 108 account), body at 212.
inline std::vector<uint8_t> Expected(uint32_t code, size_t wireSize, uint32_t session, uint32_t head52, int sub,
                                     uint16_t cls = 0, uint64_t account = 0) {
  std::vector<uint8_t> e(wireSize + 212, 0);
  for (int i = 0; i < 32; ++i) e[i] = uint8_t(i + 1);
  Put16(e, 32, uint16_t(wireSize));
  Put32(e, 36, session);
  Put32(e, 44, code);
  Put32(e, 48, 0x01020304);
  Put32(e, 52, head52);
  if (sub) {
    Put32(e, 92, code);
    Put32(e, 96, 0x01020304);
  }
  if (sub == 36) {
    Put16(e, 104, cls);
    Put64(e, 108, account);
  }
  return e;
}

inline void ExpectSame(const std::vector<uint8_t>& want, const ServerPackage& p) {
  ASSERT_TRUE(p.plain.ok());
  const std::vector<uint8_t>& got = p.plain.bytes();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "package " << p.code << " offset " << i;
}

}  // namespace zvsvctest
