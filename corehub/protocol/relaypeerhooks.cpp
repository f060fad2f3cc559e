/*
 * Keeps the replaceable functions for relay-peer packages in process-wide pointers: one for
 * acknowledgements, a table looked up by inner code, and two link checks. Installing a road runs
 * its rows through the same setters that can be called singly. The pointers have no lock, so
 * install before other threads look them up.
 */
#include "corehub/protocol/relaypeerhooks.h"

#include <iterator>

#include "common/wirecodes.h"

namespace {
TZvRelayAckFn g_pfRelayPeerAck = nullptr;
}  // namespace

void ZvSetRelayPeerAck(TZvRelayAckFn fn) { g_pfRelayPeerAck = fn; }
TZvRelayAckFn ZvRelayPeerAck() { return g_pfRelayPeerAck; }

namespace zv {

namespace {

// Zero until the wiring installs the road.
constexpr uint32_t kFormCodes[] = {zvwire::C2C_IMPKeepAlive,
                                   zvwire::C2C_ShortMsg,
                                   zvwire::C2C_MiddleMsg,
                                   zvwire::C2C_LongMsg,
                                   zvwire::C2C_PrsnUpdated_DateTime,
                                   zvwire::C2C_PrsnUpdated_SmallData,
                                   zvwire::C2C_PrsnUpdated_Data,
                                   zvwire::C2C_PrsnRequest_Data};
// Slot i belongs to kFormCodes[i], so both keep the same order and length.
TZvRelayPeerFormFn g_apfForms[std::size(kFormCodes)] = {};
TZvUnpackFn g_pfCheck = nullptr;  // 640107
TZvUnpackFn g_pfReply = nullptr;  // 640108

int FormIndex(uint32_t code) {
  for (size_t i = 0; i < std::size(kFormCodes); ++i)
    if (kFormCodes[i] == code) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool ZvSetRelayPeerForm(uint32_t code, TZvRelayPeerFormFn fn) {
  int i = FormIndex(code);
  // An unlisted code changes nothing; a null fn for a listed one empties its slot.
  if (i < 0) return false;
  g_apfForms[i] = fn;
  return true;
}

TZvRelayPeerFormFn ZvRelayPeerForm(uint32_t code) {
  int i = FormIndex(code);
  // Null means either an unlisted code or an empty slot.
  return i < 0 ? nullptr : g_apfForms[i];
}

bool ZvSetRelayedLinkCheck(uint32_t code, TZvUnpackFn fn) {
  if (code == zvwire::C2C_IMPCheck4Relay)
    g_pfCheck = fn;
  else if (code == zvwire::C2C_IMPReply4Relay)
    g_pfReply = fn;
  else
    return false;
  return true;
}

TZvUnpackFn ZvRelayedLinkCheck(uint32_t code) {
  return code == zvwire::C2C_IMPCheck4Relay ? g_pfCheck : code == zvwire::C2C_IMPReply4Relay ? g_pfReply : nullptr;
}

bool ZvInstallRelayPeerRoad(const TZvRelayPeerRoad& road) {
  bool ok = true;
  // The setter stands left of && so it runs even after a failure: with the second of three codes
  // unknown, the third is still installed and the result is false.
  for (const TZvRelayPeerFormRow& r : road.forms) ok = ZvSetRelayPeerForm(r.ui32InnerCode, r.fn) && ok;
  ZvSetRelayPeerAck(road.ack);
  for (const TZvUnpackerRow& r : road.relayedLinkChecks) ok = ZvSetRelayedLinkCheck(r.ui32WireCode, r.fn) && ok;
  return ok;
}

}  // namespace zv
