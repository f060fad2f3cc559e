/*
 * Lets callers count, read, change, add and remove the browser's search engines, which the system
 * configuration keeps in one list per engine class. Every call first looks up the list of its
 * class and then works on it by index. Data crosses in records with fixed-width texts. Without a
 * list, a call returns 0 or false or does nothing.
 */
#include <new>
#include <string>

#include "common/fixedtext.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace {

// The class is checked against 0 to kSearchEngineClassCount - 1 before it indexes the array, and
// both configuration pointers before they are followed; callers need only test for null.
TZvSearchEngineList* Engines(int32_t engineClass) {
  if (engineClass < 0 || engineClass >= kSearchEngineClassCount || !g_pZvSysEnvConfig ||
      !g_pZvSysEnvConfig->pBrowserConfig)
    return nullptr;
  return g_pZvSysEnvConfig->pBrowserConfig->pSearchEngineLists[engineClass];
}

TZvSearchEngine* Engine(int32_t engineClass, int32_t index) {
  TZvSearchEngineList* list = Engines(engineClass);
  return list ? list->Objects(index) : nullptr;
}

}  // namespace

int32_t ISysEnv_GetSearchEngineCount(int32_t engineClass) {
  TZvSearchEngineList* list = Engines(engineClass);
  return list ? list->Count() : 0;
}

bool ISysEnv_GetSearchEngineChunk(int32_t engineClass, int32_t index, SearchEngineRecord* r) {
  const TZvSearchEngine* e = Engine(engineClass, index);
  if (!e || !r) return false;
  zv::PutText(r->szName, e->strName);
  zv::PutText(r->szUrl, e->strUrl);
  // Only the low eight bits of the encoding fit the record.
  r->chEncode = static_cast<uint8_t>(e->nEncode);
  r->bDefault = e->bDefault;
  zv::PutText(r->szClassName, e->strClassName);
  return true;
}

bool ISysEnv_SetSearchEngineChunk(int32_t engineClass, int32_t index, const SearchEngineRecord* r) {
  TZvSearchEngine* e = Engine(engineClass, index);
  if (!e || !r) return false;
  e->strName = zv::GetText(r->szName);
  e->strUrl = zv::GetText(r->szUrl);
  e->nEncode = r->chEncode;
  e->bDefault = r->bDefault;
  e->strClassName = zv::GetText(r->szClassName);
  return true;
}

// The item's key is the list's length before the add; keys are never
// looked up and may repeat after deletions.
bool ISysEnv_AddSearchEngine(int32_t engineClass, const SearchEngineRecord* r) {
  TZvSearchEngineList* list = Engines(engineClass);
  if (!list || !r) return false;
  auto* e = new (std::nothrow) TZvSearchEngine(zv::GetText(r->szName), zv::GetText(r->szUrl), r->chEncode,
                                               r->bDefault, zv::GetText(r->szClassName));
  if (!e) return false;
  // With keys "0", "1" and "2", deleting one item leaves two, so the next add uses "2" again.
  list->AddObject(std::to_string(list->Count()), e);
  return true;
}

void ISysEnv_DeleteSearchEngine(int32_t engineClass, int32_t index) {
  if (TZvSearchEngineList* list = Engines(engineClass)) list->Delete(index);
}

void ISysEnv_ClearSearchEngine(int32_t engineClass) {
  if (TZvSearchEngineList* list = Engines(engineClass)) list->Clear();
}
