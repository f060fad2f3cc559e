#include "corehub/protocol/relaypeerhooks.h"

#include <iterator>


namespace {
TZvRelayAckFn g_pfRelayPeerAck = nullptr;
}  // namespace

void ZvSetRelayPeerAck(TZvRelayAckFn fn) { g_pfRelayPeerAck = fn; }
TZvRelayAckFn ZvRelayPeerAck() { return g_pfRelayPeerAck; }

namespace zv {

namespace {

// Zero until the wiring installs the road.
constexpr uint32_t kFormCodes[] = {640103, 640301, 640302, 640303, 640401, 640402, 640403, 640404};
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
  if (i < 0) return false;
  g_apfForms[i] = fn;
  return true;
}

TZvRelayPeerFormFn ZvRelayPeerForm(uint32_t code) {
  int i = FormIndex(code);
  return i < 0 ? nullptr : g_apfForms[i];
}

bool ZvSetRelayedLinkCheck(uint32_t code, TZvUnpackFn fn) {
  if (code == 640107)
    g_pfCheck = fn;
  else if (code == 640108)
    g_pfReply = fn;
  else
    return false;
  return true;
}

TZvUnpackFn ZvRelayedLinkCheck(uint32_t code) {
  return code == 640107 ? g_pfCheck : code == 640108 ? g_pfReply : nullptr;
}

bool ZvInstallRelayPeerRoad(const TZvRelayPeerRoad& road) {
  bool ok = true;
  for (const TZvRelayPeerFormRow& r : road.forms) ok = ZvSetRelayPeerForm(r.ui32InnerCode, r.fn) && ok;
  ZvSetRelayPeerAck(road.ack);
  for (const TZvUnpackerRow& r : road.relayedLinkChecks) ok = ZvSetRelayedLinkCheck(r.ui32WireCode, r.fn) && ok;
  return ok;
}

}  // namespace zv
