// Window messages between processes, inside the platform library: a handle
// is slot << 20 | local id, a process claims its slot (1..2047) by a lock
// file and receives on the datagram socket of the slot, where the kernel
// tells each sender's credentials.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace plat::xposts {

constexpr int kSlotShift = 20;
constexpr uint32_t kLocalMask = (1u << kSlotShift) - 1;
constexpr uint32_t kSlots = 2047;

inline uint32_t SlotOf(uint32_t handle) { return handle >> kSlotShift; }

// The process's slot, claimed and its receiver started on the first call;
// 0 when none could be had (posts stay inside the process then).
uint32_t OwnSlot();

// To a window of another slot: false at once when no process receives
// there, or when the datagram could not go within 50 ms.
bool Send(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Asks the slot's process about the window, 200 ms at most: its pid when
// the window lives there, else 0.
pid_t Probe(uint32_t window);

// Given by the window layer: a post from another process into a window of
// this one, and whether a window lives here.
bool DeliverLocal(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t senderPid);
bool LocalWindowExists(uint32_t window);

}  // namespace plat::xposts
