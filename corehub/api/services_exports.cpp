#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/vekorservice.h"

// Services still in the table are destroyed first (with their VCOs and
// queued messages), so calling this twice leaks nothing. Stops at the first
// service that cannot be made or whose lists are missing, keeping the ones
// made before.
bool ISysEnv_CreateAllServices() { return VekorCreateServices(); }

void ISysEnv_DestroyAllServices() { VekorFreeServices(); }
