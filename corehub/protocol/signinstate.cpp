#include "corehub/protocol/signinstate.h"

#include <atomic>

namespace zv {
namespace {
// Written on the main thread, read by the receive thread.
std::atomic<int32_t> g_bServerSignIn{0};
}  // namespace

int32_t ServerSignInFlag() { return g_bServerSignIn.load(std::memory_order_acquire); }
void SetServerSignInFlag(int32_t bFlag) { g_bServerSignIn.store(bFlag ? 1 : 0, std::memory_order_release); }

}  // namespace zv

void VekorSetServerSignInFlag(int32_t bFlag) { zv::SetServerSignInFlag(bFlag); }
