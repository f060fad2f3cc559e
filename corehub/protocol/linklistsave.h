// The save of the contact list after a package added a contact
// (the link list store's save, installed by the wiring table); until one
// is installed nothing is written.
#pragma once

namespace zv {

using TZvLinkListSaver = bool (*)();

// Installs the save (null: none); returns the previous one.
TZvLinkListSaver SetLinkListSaver(TZvLinkListSaver fn);
// Runs the installed save; false without one.
bool SaveLinkList();

}  // namespace zv
