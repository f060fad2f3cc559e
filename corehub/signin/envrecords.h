// The records' side of the runtime's environment fields: the user document
// of the account record and the device of the system record.
#pragma once

#include "corehub/runtime/coreenv.h"

namespace zv {

extern const TZvCoreEnvAccess c_ZvRecordEnvAccess;

}  // namespace zv
