#include "corehub/protocol/redowatch.h"

#include <cstring>

#include "common/log.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"

bool CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure(const THelSendEntry& entry) {
  const uint8_t* p = entry.pPackagePlain;
  if (!p || entry.ui16SizeClass >= c_ui16SizeClassCount) return true;  // nothing to tell
  auto* b = static_cast<uint8_t*>(VekorAllocMem(7));
  if (!b) {
    zv::LogAppend("CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure() error: pcemsg8out == NULL");
    return false;
  }
  PkgPutU16(b, 12, PkgU16(p, 114));
  PkgPutU64(b, 20, PkgU64(p, 116));
  std::memcpy(b + 28, p + 212, 6);
  b[35] = p[219];
  // The text as a received chat lays it out, read only inside the block.
  const uint32_t plainSize = PlainSize(entry.ui16SizeClass);
  switch (entry.ui32WireCode) {
    case 640301:
      zv::PutPlainTextRecord40(p + 220, b + 36);
      break;
    case 640302:
      if (220 + 220 <= plainSize) std::memcpy(b + 36, p + 220, 220);
      break;
    case 640303:
      if (220 + 1024 <= plainSize) std::memcpy(b + 36, p + 220, 1024);
      break;
    default:
      break;
  }
  VekorPostMessage2(c_ui16SrvWidget, 4, 0, 0, 101500, b, 1048, 7);
  return true;
}
