// The microblog kind that has only placeholder entries: its portal holds
// nothing and its rows carry no text.
#include <string>

#include "pageparse/buffers.h"
#include "pageparse/feedkit.h"
#include "pageparse/siteentries.h"

// Zeroed, so that the caller never receives the profile of the page read
// before this one.
void TDouban_ExtractDoc4Portal(const char*, int) { feed::ZeroPortal(); }

void TDouban_ExtractMsgRow(const char*, int) {
  IMLParser_ClearBuffer();
  std::string texts[9];
  auto& count = pageparse::Buffers().msgCount;
  for (; count < 20; ++count) FillMsgNode(count, 0, 0, texts);
}
