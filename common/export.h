// Marks the exported functions of the system's libraries: undecorated C
// names, visible outside the library. The Windows calling convention they
// were declared with has no meaning on x86-64 Linux.
#pragma once

#define ZV_EXPORT extern "C" __attribute__((visibility("default")))
#define ZV_STDCALL
