/*
 * Keeps one replaceable save function, so package code can have the link list written without
 * knowing which store does it.
 */
#include "corehub/protocol/linklistsave.h"

namespace zv {

namespace {
TZvLinkListSaver g_pfLinkListSaver = nullptr;
}  // namespace

TZvLinkListSaver SetLinkListSaver(TZvLinkListSaver fn) {
  TZvLinkListSaver previous = g_pfLinkListSaver;
  g_pfLinkListSaver = fn;
  return previous;
}

bool SaveLinkList() { return g_pfLinkListSaver ? g_pfLinkListSaver() : false; }

}  // namespace zv
