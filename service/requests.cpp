/*
 * Finds how a wire code is packed and reads typed fields from fixed offsets of a package.
 * Server::Handle uses it in a set order: the clear head from the datagram, the form for its code
 * and, once the package is opened, the comparison of sub-header and head; the body readers come
 * last. Offsets count from the start of the package, and in the plain image the body begins at 212
 * whatever the size of the sub-header.
 */
#include "service/requests.h"

#include <cstring>

#include "common/wirecodes.h"

namespace zv::svc {

namespace {

// Sub-header sizes 36 and 44, body sizes and ciphers of the client kinds.
// Every kind but the sign-in and the acknowledgement needs a session.
const RequestForm kForms[] = {
    {zvwire::C2S_LoginMasterAct, "sign-in", {44, 108, true, true}, true},
    {zvwire::C2S_LoginMasterAct_FeedBack, "sign-in feedback", {44, 0, true, false}, false},
    {zvwire::C2S_PeerKeepAlive, "keep-alive", {36, 80, true, false}, false},
    {zvwire::C2S_LogoutPeer, "peer sign-out", {36, 48, true, false}, false},
    {zvwire::C2S_LogoutAct, "account sign-out", {44, 36, true, false}, false},
    {zvwire::C2S_RequestTunnel, "tunnel request", {36, 40, true, true}, false},
    {zvwire::C2S_RequestRelayPeers, "relay peers request", {44, 36, true, true}, false},
    {zvwire::C2S_Ack, "acknowledgement", {12, 8, false, false}, false},
    // Server relay: the carried package right behind the head.
    {zvwire::C2S_RelayPackage252, "server relay", {0, 162, false, false, true}, false},
    {zvwire::C2S_RelayPackage452, "server relay", {0, 362, false, false, true}, false},
    {zvwire::C2S_RelayPackage800, "server relay", {0, 712, false, false, true}, false},
    {zvwire::C2S_RelayPackage1432, "server relay", {0, 1340, false, false, true}, false},
    // Share server.
    {zvwire::C2S_PublishFile, "publish file", {44, 356, true, false}, false},
    {zvwire::C2S_Publish3Fragment, "publish 3 fragments", {44, 92, true, false}, false},
    {zvwire::C2S_Publish10Fragment, "publish 10 fragments", {44, 232, true, false}, false},
    {zvwire::C2S_Publish25Fragment, "publish 25 fragments", {44, 532, true, false}, false},
    {zvwire::C2S_Publish50Fragment, "publish 50 fragments", {44, 1032, true, false}, false},
    {zvwire::C2S_UndoPublish, "undo publish", {44, 52, true, false}, false},
    {zvwire::C2S_ReqDownload, "download request", {36, 344, true, false}, false},
    {zvwire::C2S_Event, "event", {36, 19, true, false}, false},
    {zvwire::C2S_ReqVersion, "version request", {36, 44, true, false}, false},
    // SNS server.
    {zvwire::C2S_CreateRelationship, "create relationship", {44, 72, true, true}, false},
    {zvwire::C2S_UpdateRelationship, "update relationship", {44, 100, true, true}, false},
    {zvwire::C2S_DeleteRelationship, "delete relationship", {44, 20, true, true}, false},
    {zvwire::C2S_AgreeCreateRela, "agree to a relationship", {44, 12, true, true}, false},
    {zvwire::C2S_DenyRelationship, "deny a relationship", {44, 64, true, true}, false},
    {zvwire::C2S_DownloadRelationship, "relationship list request", {44, 0, true, false}, false},
    {zvwire::C2S_DownloadActDoc, "account document request", {44, 24, true, false}, false},
    {zvwire::C2S_DownloadRank, "rank request", {44, 20, true, false}, false},
    {zvwire::C2S_RequestVsIPAddress, "address request", {44, 12, true, false}, false},
    {zvwire::C2S_QueryLinkCondition, "account search", {44, 57, true, false}, false},
};

}  // namespace

// The result points into the static table, so it stays valid for the whole run and nobody frees
// it. On null, Handle drops the datagram before it tries to open it.
const RequestForm* FindRequestForm(uint32_t code) {
  for (const RequestForm& f : kForms)
    if (f.code == code) return &f;
  return nullptr;
}

// Makes no length check of its own: Handle first sees that all kClientHead bytes are there.
RequestHead ReadRequestHead(ByteView w) {
  RequestHead h;
  h.session = w.U32(36);
  h.code = w.U32(44);
  h.sequence = w.U32(48);
  h.head52 = w.U32(52);
  h.deviceValue = w.U16(56);
  h.deviceWord1 = w.U32(60);
  h.deviceWord2 = w.U32(64);
  h.account = {w.U16(68), w.U64(72)};
  h.head80 = w.U32(80);
  h.sendCount = w.U16(84);
  return h;
}

bool SubHeaderMatchesHead(const ByteView& p, const RequestForm& f, std::string& why) {
  // Acknowledgements and relay wrappers carry no encrypted sub-header to compare, so they pass.
  if (!f.form.encrypted) return true;
  if (p.U32(100) != p.U32(44) || p.U32(104) != p.U32(48)) {
    why = "sub-header does not repeat the head";
    return false;
  }
  // A 36-byte kind is not compared by account here; Handle still holds a nonzero account in its
  // head against the session's.
  if (f.form.sub == 44 && (p.U16(114) != p.U16(68) || p.U64(116) != p.U64(72))) {
    why = "sub-header account differs from the head";
    return false;
  }
  return true;
}

// The last field ends at 302 + 16 = 318, within the 108-byte body that runs from 212 to 320. A
// field added here has to stay below that end.
SignInRequest ReadSignIn(const ByteView& p) {
  SignInRequest r{};
  p.Get(212, r.installationId, sizeof(r.installationId));
  r.founder = p.U64(228);
  r.deviceByte = p.U8(236);
  r.deviceValue = p.U16(238);
  p.Get(300, r.flags, sizeof(r.flags));
  p.Get(302, r.serverDigest, sizeof(r.serverDigest));
  return r;
}

// The body is 40 bytes, 212 to 252, and the contact's number at 244 fills its last eight. The own
// account is only what the sender claims: Server::Tunnel compares it with the session's before
// acting on it.
TunnelRequest ReadTunnel(const ByteView& p) {
  TunnelRequest r;
  r.own = {p.U16(212), p.U64(216)};
  r.word0 = p.U32(224);
  r.contactSession = p.U32(228);
  r.peerWord1 = p.U32(232);
  r.peerWord2 = p.U32(236);
  r.contact = {p.U16(240), p.U64(244)};
  return r;
}

ClientAck ReadClientAck(const ByteView& p) { return {p.U32(212), p.U32(216)}; }

}  // namespace zv::svc
