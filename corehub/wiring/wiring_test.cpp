// After the wiring every row of the encoder and decoder tables has its
// function, and so has every slot of the relay-peer road.
#include <gtest/gtest.h>

#include "corehub/protocol/codetables.h"
#include "corehub/protocol/relaypeerhooks.h"
#include "corehub/wiring/wiring.h"

namespace {

TEST(Wiring, FillsEveryRowOfTheTables) {
  ASSERT_TRUE(zv::WireCore());
  size_t n = 0;
  const TZvEncoderRow* enc = ZvEncoderRows(n);
  for (size_t i = 0; i < n; ++i) {
    const TZvEncoderRow& r = enc[i];
    if (r.kind == EZvEncoderKind::NoPackage || r.kind == EZvEncoderKind::RelayChat) continue;
    EXPECT_NE(ZvPacker(r.ui32ServiceNo), nullptr) << r.ui32ServiceNo << " " << r.pszName;
  }
  const TZvDecoderRow* dec = ZvDecoderRows(n);
  for (size_t i = 0; i < n; ++i) EXPECT_NE(ZvUnpacker(dec[i].ui32WireCode), nullptr) << dec[i].ui32WireCode;
  for (uint32_t code : {640103u, 640301u, 640302u, 640303u, 640401u, 640402u, 640403u, 640404u})
    EXPECT_NE(zv::ZvRelayPeerForm(code), nullptr) << code;
  for (uint32_t code : {640107u, 640108u}) EXPECT_NE(zv::ZvRelayedLinkCheck(code), nullptr) << code;
  EXPECT_NE(ZvRelayPeerAck(), nullptr);
}

}  // namespace
