// The one place that composes the core: it puts the layers' pieces into the
// seams of the layers below them. It runs once while the library loads,
// before the host or a test reaches anything.
#pragma once

namespace zv {

// Installs everything (again: it is idempotent); false when a table refused
// a row, which means the tables and the families disagree.
bool WireCore();

}  // namespace zv
