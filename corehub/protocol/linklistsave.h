// The save of the contact list after a package added a contact
// (ILinkList_Update2DiskCache of the link-list store). The store installs
// its save here; until one is installed nothing is written.
#pragma once

namespace zv {

using TZvLinkListSaver = bool (*)();

// Installs the save (null: none); returns the previous one.
TZvLinkListSaver SetLinkListSaver(TZvLinkListSaver fn);
// Runs the installed save; false without one.
bool SaveLinkList();

}  // namespace zv
