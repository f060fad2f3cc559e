// The two threads that touch the UDP socket. The receive thread takes
// datagrams off the socket, sorts each into its size class by wire code and
// puts it into the hello VCO's receive ring; the send thread sends the
// send ring's packages and leaves a resend entry for those that wait for an
// answer. Each step runs under the core lock, taken with TryEnter.
#pragma once

#include <atomic>
#include <cstdint>

#include "corehub/protocol/helentries.h"
#include "platform/thread.h"

// Adaptive sleep of each thread in milliseconds: 150 and 300 when the
// thread is made, 0 while traffic flows, climbing while the socket or the
// ring stays empty.
extern std::atomic<int32_t> g_nUdpRecvInterval;
extern std::atomic<int32_t> g_nUdpSendInterval;

// A package was put into the send ring: the send thread's wait ends.
void ZvWakeSendThread();
// Datagrams the receive thread dropped because their source address had
// its share of the receive ring waiting (CVcoHello::RecvShareTaken).
uint32_t ZvRecvShareDrops();

// Size class of a received wire code (0..3), or -1 for a code the receive
// thread never takes. bSignedInOnly tells the codes taken only while the
// server sign-in flag is set.
int ZvRecvSizeClass(uint32_t ui32WireCode, bool& bSignedInOnly);

// Send-count limit of a wire code: once a package's send count reaches it,
// no resend entry follows its send.
uint16_t ZvSendCountLimit(uint32_t ui32WireCode);
// The same for a package about to go (its plain package): a server-relay
// wrapper that carries a chat has the chat's limit.
uint16_t ZvSendCountLimit(uint32_t ui32WireCode, const uint8_t* pPlain);
// Codes that never get a resend entry.
bool ZvNeverResent(uint32_t ui32WireCode);

// The interval rules (r15: one value of the 15-bit generator).
int32_t ZvNextRecvInterval(int32_t interval, int r15);
int32_t ZvNextSendInterval(int32_t interval, int r15);

class CUdpReceiveThread : public plat::Thread {
 public:
  // Made suspended (Start runs it); the lock is the core lock. Sets the
  // receive interval to 150.
  explicit CUdpReceiveThread(plat::CriticalSection* pLock);
  ~CUdpReceiveThread() override;

  // One receive step; core lock held. True when it took a datagram off the
  // socket (whether or not the datagram was kept).
  static bool ReceiveStep();
  // Steps the thread runs under one hold of the lock while datagrams keep
  // arriving; between holds it sleeps its interval.
  static constexpr int kStepsPerHold = 64;
  // The socket receive buffer the thread asks for when it is made.
  static constexpr int kSocketBufferBytes = 4 << 20;

 private:
  void Execute();
  plat::CriticalSection* m_pLock;
};

class CUdpSendThread : public plat::Thread {
 public:
  // Made suspended; sets the send interval to 300.
  explicit CUdpSendThread(plat::CriticalSection* pLock);
  ~CUdpSendThread() override;

 private:
  void Execute();
  plat::CriticalSection* m_pLock;
};
