// Export marker of the platform layer. The layer is one shared library that
// every program and library of the system links, so that process-wide state
// (window queues, handle tables, the clock, the program folder) exists once.
#pragma once

#define PLAT_API __attribute__((visibility("default")))
