#include "pageparse/siteentries.h"

#include <iterator>
#include <type_traits>

// Until a site's parser is built its entries read nothing: a fill entry
// leaves the buffers as the dispatch cleared them and a page-count entry
// gives its fixed count or none. A parser's own definition takes the place
// of these weak ones.
#define PAGEPARSE_PENDING_ENTRY(name, R, none) \
  __attribute__((weak)) R name(const char*, int) { return static_cast<R>(none); }
PAGEPARSE_SITE_ENTRIES(PAGEPARSE_PENDING_ENTRY)
#undef PAGEPARSE_PENDING_ENTRY

namespace pageparse {
namespace {

using EntryProc = int (*)(const char* page, int length);

template <auto F>
int Invoke(const char* page, int length) {
  if constexpr (std::is_void_v<decltype(F(page, length))>) {
    F(page, length);
    return 0;
  } else {
    return F(page, length);
  }
}

const EntryProc kEntries[] = {
    nullptr,
#define PAGEPARSE_ENTRY_PROC(name, R, none) &Invoke<name>,
    PAGEPARSE_SITE_ENTRIES(PAGEPARSE_ENTRY_PROC)
#undef PAGEPARSE_ENTRY_PROC
};
static_assert(std::size(kEntries) == static_cast<size_t>(SiteEntry::kCount));

const char* const kNames[] = {
    "",
#define PAGEPARSE_ENTRY_NAME(name, R, none) #name,
    PAGEPARSE_SITE_ENTRIES(PAGEPARSE_ENTRY_NAME)
#undef PAGEPARSE_ENTRY_NAME
};

SiteEntryHook g_hook = nullptr;

bool Valid(SiteEntry e) { return e > SiteEntry::kNone && e < SiteEntry::kCount; }

}  // namespace

const char* SiteEntryName(SiteEntry entry) { return Valid(entry) ? kNames[static_cast<int>(entry)] : ""; }

int CallSiteEntry(SiteEntry entry, const char* page, int length) {
  if (!Valid(entry)) return 0;
  if (g_hook) return g_hook(entry, page, length);
  return kEntries[static_cast<int>(entry)](page, length);
}

void SetSiteEntryHook(SiteEntryHook hook) { g_hook = hook; }

}  // namespace pageparse
