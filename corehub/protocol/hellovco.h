// The hello VCO (class 1 of the Environment service): the one door between
// the rest of the core and the network. It holds the hello queue (requests
// of VCOs and ready send entries waiting to be packed and encrypted), the
// receive ring (datagrams the receive thread took off the socket) and the
// send ring (encrypted datagrams for the send thread), the resend schedule
// and the session check of received peer packages.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "corehub/protocol/helentries.h"
#include "corehub/runtime/vekorservice.h"

struct LinkChunkRecord;

class CVcoHello : public TVekorEnvironmentSrv {
 public:
  // Ring capacities from the pool table (pools 8 and 9); the rings live in
  // those pools' spaces, which must exist.
  CVcoHello();
  // Deletes the hello-queue nodes; blocks they or the rings still hold go
  // with the pools.
  ~CVcoHello() override;

  // Queues the message's payload as a request; the queue owns it from then on.
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

  // Appends a copy of the node. When no node can be made the payload (types
  // 0..7) is freed and the caller's pointer cleared; a send entry stays the
  // caller's.
  int PutHelloMsgQueue(THelMsgEntry& node);
  // Moves the oldest node into out; 0 when the queue is empty.
  int GetHelloMsgQueue(THelMsgEntry& out);
  uint32_t HelloQueueCount() const { return m_ui32HelloCount; }

  // Receive ring. A full ring frees the entry's package block.
  int PutUdpRecvQueue(THelRecvEntry& entry);
  int GetUdpRecvQueue(THelRecvEntry& out);
  // Each source address has a share of the ring, so that one that floods
  // cannot hold back the packages of the others for more than a few passes:
  // true when the address has its share waiting. The hello server's share
  // is larger: its replies come in bursts. A contact's share holds what its
  // passes send while ours are held up on a busy machine (two packages a
  // pass, over 300 ms at the floor); a package over it is lost until its
  // resend seconds later.
  static constexpr uint32_t c_ui32RecvShare = 128;
  static constexpr uint32_t c_ui32ServerRecvShare = 256;
  bool RecvShareTaken(uint32_t ip, uint16_t port) const;
  uint32_t RecvWaitingFrom(uint32_t ip, uint16_t port) const;
  // Send ring. A full ring frees the entry's plain and wire blocks (the
  // record itself stays the caller's); the ring keeps its own copy.
  int PutUdpSendQueue(THelSendEntry& entry);
  int PeekUdpSendQueue(THelSendEntry& out) const;
  void DropUdpSendQueueHead();

  // Freeing by size class; each clears the pointer it frees.
  static void FreeRecvPackage(THelRecvEntry& entry, uint16_t ui16SizeClass);
  static void FreeSendWirePackage(THelSendEntry& entry, uint16_t ui16SizeClass);
  static void FreeSendPlainPackage(THelSendEntry& entry, uint16_t ui16SizeClass);
  // The plain block and the pool-10 entry itself (no wire block yet).
  static void FreeSendEntryPlain(THelSendEntry* pEntry, uint16_t ui16SizeClass);
  // Plain block, wire block and the pool-10 entry.
  static void FreeSendEntry(THelSendEntry* pEntry, uint16_t ui16SizeClass);

  // 1 when a received peer package belongs to this client's session: the
  // account is signed in at the server, the package is addressed to the
  // signed-in account (relay packages excepted), and it names no sender,
  // or its sender is a contact that it came from by one of the contact's
  // roads (the relay link checks also through a relay of the contact's
  // slots, not through an own relay peer the slots do not name), or its
  // sender is no contact and of a kind a stranger may send. A contact's
  // keep-alive from elsewhere asks the server where the contact is.
  int CheckInClientSession(uint32_t ui32SrcIP, uint16_t ui16SrcPort, uint32_t bDirect, uint16_t ui16SenderSrvCls,
                           uint64_t ui64SenderZVID, uint16_t ui16DestSrvCls, uint64_t ui64DestZVID,
                           uint32_t ui32WireCode, uint32_t ui32SessionNo);
  // 0 new, 1 repeated; bReAck is set for a repeated package that earns
  // another acknowledgement.
  int CheckDupUdpPackage(const THelRecvEntry& entry, int& bReAck);
  // The same in the peer table, the package's key made with the given
  // address in place of its source's.
  int CheckDupC2CPackageAs(uint32_t ui32IP, uint16_t ui16Port, const THelRecvEntry& entry, int& bReAck);

  // Service-number and wire-code tables (see codetables.h).
  int MsgEncoder(THelMsgEntry& node, THelSendEntry& entry);
  void MsgDecoder(uint32_t ui32Passphrase, const THelRecvEntry& entry);
  // The logout reset.
  void ResetActEnv();

  // Encapsulation (see encapsule.h): builds the wire package of the entry.
  int HelVcoMsgEncapsule(THelSendEntry& entry);

  // Direct acknowledgements.
  // The peer acknowledgement 640201 of a received package for its sender;
  // 1 when the entry holds a direct acknowledgement to queue, 0 when there
  // is none or it went through relays.
  int PackC2C_Ack(const uint8_t* pRecvPackage, uint16_t ui16SenderSrvCls, uint32_t ui32SenderZVIDLow,
                  uint32_t ui32SenderZVIDHigh, THelSendEntry& entry);
  // A received 640201: stops the resends of the package it acknowledges.
  void UnpackC2C_Ack(const THelRecvEntry& entry);
  // The server acknowledgement 630403 of a received server package.
  int PackC2S_Ack(const uint8_t* pRecvPackage, THelSendEntry& entry);
  // A received 630401: stops the resends of the request it acknowledges.
  void UnpackS2C_Ack(const THelRecvEntry& entry);

  // One step of the send thread (see udpthreads.h); core lock held.
  void UdpSendThread();

  // Ring state, in the order of the record.
  uint32_t m_ui32RecvWrite = 0;
  uint32_t m_ui32RecvRead = 0;
  uint32_t m_ui32RecvCount = 0;
  uint32_t m_ui32RecvCapacity = 0;
  uint32_t m_ui32SendWrite = 0;
  uint32_t m_ui32SendRead = 0;
  uint32_t m_ui32SendCount = 0;
  uint32_t m_ui32SendCapacity = 0;
  THelMsgEntry* m_pHelloHead = nullptr;
  THelMsgEntry* m_pHelloTail = nullptr;
  // Resend delays in seconds by send count; only 0 and 1 are read.
  int32_t ResendSchedule[50] = {1, 2};

  // For tests: the next n hello-queue nodes cannot be made.
  static int s_nFailNodeAllocs;

 private:
  THelRecvEntry* RecvSlot(uint32_t i) const;
  std::unordered_map<uint64_t, uint32_t> m_recvWaiting;  // ring entries by source address
  THelSendEntry* SendSlot(uint32_t i) const;
  uint32_t m_ui32HelloCount = 0;
  // When the server was last asked where a contact is, by account key.
  std::unordered_map<std::string, int32_t> m_addressAsked;
};

// The hello VCO, or null while it does not exist (or is not this class).
CVcoHello* ZvHelloVco();
// The maker of the hello VCO (class 1).
TVekorVcoLogEntry* ZvMakeHelloVco(uint16_t ui16ClassNo, uint16_t ui16SrvCls, uint64_t ui64ZVID);

// Service-number and wire-code access for the family files: the contact
// record of an account, as ILink_GetChunk copies it; false when absent.
bool ZvGetContactChunk(uint16_t ui16SrvCls, uint64_t ui64ZVID, LinkChunkRecord& out);
// True when the address is on one of the contact's roads: its LAN or public
// address, the hello server, or the relay of a usable relay slot.
bool ZvOnContactRoad(uint16_t ui16SrvCls, uint64_t ui64ZVID, uint32_t ip, uint16_t port);
// True when the address is the relay of a usable relay slot of a contact,
// the address of an active relay-to entry, or an own relay peer that
// answered (a device relay slot in state 2).
bool ZvFromRelayPeer(uint32_t ip, uint16_t port);
