// Verycd list page readers, also called on their own over a view of the
// caller's bytes: the items from just after the list tag on, and the page
// links of the pagination block.
#pragma once

void VerycdBase_ReadItems(const char* text, int length);
int VerycdBase_ScanPageLinks(const char* text, int length);
