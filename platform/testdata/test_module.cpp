// A library for the loader's tests.
#include "common/export.h"

ZV_EXPORT int ZV_STDCALL TestModuleAnswer() { return 42; }
