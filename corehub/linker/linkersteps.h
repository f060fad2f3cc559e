// What the handlers of the local linker share: reading and writing message
// data, the posts, the records, and the steps of the account stores.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "corehub/runtime/vekormsg.h"

class TZvAccountLog;
class TZvActEnvConfig;
class TZvSysEnvConfig;
struct TZvDevice;
class TZvUserDoc;

namespace zv::linker {

template <typename T>
T Get(const uint8_t* p, size_t offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof(T));
  return v;
}
template <typename T>
void Put(uint8_t* p, size_t offset, T v) {
  std::memcpy(p + offset, &v, sizeof(T));
}

// The VCOs the linker posts to (service, class).
struct Target {
  uint16_t ui16Service;
  uint16_t ui16Class;
};
constexpr Target kHello{0, 1};
constexpr Target kAccountPannel{1, 6};
constexpr Target kLoginSplash{1, 8};
constexpr Target kRegisterDialog{1, 9};

// A zeroed block of the type, or null after the log line.
uint8_t* TakeBlock(uint16_t type, const char* failLine);
void Post(Target to, uint32_t serviceNo, uint8_t* block, uint32_t len, uint16_t type);
// Posts the account (u16 service class at 0, u64 number at 8) in a type 1
// block; false after the log line when there is none.
bool PostAccount(Target to, uint32_t serviceNo, uint16_t srvCls, uint64_t zvid, const char* failLine);

// The records; null while the core is not built.
TZvActEnvConfig* ActEnv();
TZvUserDoc* UserDoc();
TZvSysEnvConfig* SysEnv();
TZvDevice* Device();

// The share chunks the host sets before it asks for a sign-in.
uint16_t DoingLoginServiceClass();
uint64_t DoingLoginZVID();
int32_t LoginLinkServer();

void SetJustLoginFlag(int32_t flag);

// The service class and number into the user document; with the number
// text and the account folder when folder is set.
void SetUserDocAccount(uint16_t srvCls, uint64_t zvid, bool folder);
// The account folder with its subfolders, and the five documents of a
// sign-in from the templates; false (after the box) at the first failure.
// lnkMade: the link list was made from its template.
bool MakeAccountFolder(const std::string& folder);
bool MakeAccountDocuments(const std::string& folder, bool& lnkMade);
// The account folder path of an account number (install folder, number,
// backslash).
std::string AccountFolderOf(uint64_t zvid);
void DestroyAccountVcos();
bool CreateAccountVcos();
int32_t Now();
// The system history saved (the recent-account list with it).
void SaveSysHistory();
bool IsZero(const uint8_t* p, size_t n);
// The device record's not-behind-NAT flag.
bool DeviceNotBehindNat();
// The presence objects of the account just loaded (true without a maker).
bool RunPresenceMaker();

// The steps of the account stores.
bool OpenAccountEnvironment();
bool LoadStores();
void FreeStores();
void TurnOfflineReset();
// The sign-out reset, the account panel told (110400) and, with toServer,
// the sign-out sent to the server.
void SignOutAccount(uint16_t srvCls, uint64_t zvid, bool toServer);
// The device neither online nor signed in, its session and server times gone.
void ResetDeviceOnlineState(TZvDevice* dev);
// A sign-in at the server asked while an account is open. The open
// account stays, at the server too, until the server accepts the new one;
// reset: the recent entry's check was confirmed (the stores are freed).
struct PendingSignIn {
  bool bOn = false;
  uint16_t ui16SrvCls = 0;
  uint64_t ui64ZVID = 0;
  bool bReset = true;
};
PendingSignIn& Pending();
// The accepted pending sign-in replaces the open account: that one signed
// out (panel and server told), the new one's VCOs made; false after the
// log line when they cannot be.
bool SwitchToPendingAccount(const PendingSignIn& p);

// Runs the host's pending window messages once, never a nested pass.
void LetMessageLoopRun();

}  // namespace zv::linker
