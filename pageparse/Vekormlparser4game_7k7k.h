// The 7k7k list readers, also called on their own: each takes the page
// from just after its list tag on, as a view of the caller's bytes.
#pragma once

void Game7k7kList160_ReadItems(const char* text, int length);
void Game7k7kList140_ReadItems(const char* text, int length);
