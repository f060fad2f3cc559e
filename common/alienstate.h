// What the host and the watchdog exchange: the window messages of the
// watchdog's link and the 68-byte state record the watchdog keeps for the
// host (the host's bytes; the watchdog reads only the two values).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t WM_ALIEN_HANDSHAKE = 2374;          // to the host
constexpr uint32_t WM_ALIEN_MSG_TO_PLATFORM = 2375;    // to the host: the state is in the ring
constexpr uint32_t WM_ALIEN_CLEAR_STATE = 2376;        // from the host
constexpr uint32_t WM_ALIEN_SEND_STATE = 2377;         // from the host
constexpr uint32_t WM_ALIEN_KEEPALIVE = 2378;          // from the host
constexpr uint32_t WM_ALIEN_MSG_FROM_PLATFORM = 2379;  // from the host: states are in the ring
constexpr uint32_t WM_ALIEN_PLATFORM_QUIT = 2380;      // from the host

constexpr int32_t ALIENMSG_STATE = 0;  // the code of every slot, never looked at

struct TAlienState {
  uint8_t bytes0[16];
  int32_t i32Value16;  // a value of the host's; the state is sent back only when it or the next is set
  int32_t i32Value20;
  uint8_t bytes24[44];
};
static_assert(sizeof(TAlienState) == 68);
static_assert(offsetof(TAlienState, i32Value16) == 16 && offsetof(TAlienState, i32Value20) == 20);
