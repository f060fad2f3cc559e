// For tests: the agent's mapping as a third holder sees it.
#pragma once

#include <vector>

#include "platform/kernel/kobj.h"
#include "webclip/shareagent/shareheap.h"

namespace shareagent {

struct MappingView {
  MappingView() {
    bool existed = false;
    mapping.Create("MV_SNIPVANE_OBJ::shm", kMappingSize, &existed);
  }
  ShareHeap Heap() { return ShareHeap(mapping.View(), kMappingSize); }
  // The sizes of the free blocks in list order.
  std::vector<uint32_t> FreeList() {
    ShareHeap h = Heap();
    std::vector<uint32_t> out;
    for (uint32_t f = h.Word(kHeadBlock + 12); f < h.Limit() && out.size() < 100000; f = h.Word(f + 12))
      out.push_back(h.Word(f + 4));
    return out;
  }
  plat::SharedMapping mapping;
};

}  // namespace shareagent
