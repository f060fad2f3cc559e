// Fuzz driver of the share agent across two processes: this process holds
// the dock's receiver and a sender; a second process (this program with
// --flipper) flips words of the mapping that the input picks, near the
// records the receiver and the sender read, while a clip is posted, taken
// and handed to the listener. Whatever the other process writes, nothing
// is read or written outside the mapping and no clip is longer than one
// posted (see tests/support/fuzzing.h for the bounded main).
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/kobj.h"
#include "platform/window.h"
#include "tests/support/child.h"
#include "tests/support/flipper.h"
#include "webclip/shareagent/clipsend.h"
#include "webclip/shareagent/shareheap.h"

namespace shareagent {
namespace {

constexpr char kMapping[] = "MV_SNIPVANE_OBJ::shm";
constexpr size_t kLongestClip = 64;

// The other process: "flip OFFSET WILD ..." flips those words until "stop".
int FlipperMain() {
  plat::SharedMapping mapping;
  bool existed = false;
  if (!mapping.Create(kMapping, kMappingSize, &existed)) return 1;
  std::vector<std::unique_ptr<zvtest::Flipper>> flipping;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "flip") {
      for (uint32_t off, wild; in >> off >> wild;)
        if (off % 4 == 0 && off <= kMappingSize - 4)
          flipping.push_back(std::make_unique<zvtest::Flipper>(mapping.View() + off, wild));
      std::cout << "flipping" << std::endl;
    } else if (word == "stop") {
      flipping.clear();
      std::cout << "stopped" << std::endl;
    }
  }
  return 0;
}

class Dock : public CShareAgentListener {
 public:
  Dock() : agent(kClipAgentName, kClipReceiverName, this) {}
  int32_t OnMessage(ShareAgentMsg& m, uint32_t, ShareAgentMsg*) override {
    if (m.payload.size() > longest) __builtin_trap();
    std::u16string t;
    while (m.ReadText(t)) {
    }
    return 0;
  }
  size_t longest = 0;
  CShareAgent agent;
};

struct World {
  World() {
    std::string self(PATH_MAX, '\0');
    self.resize(std::max<ssize_t>(0, ::readlink("/proc/self/exe", self.data(), self.size())));
    dock = std::make_unique<Dock>();
    bool existed = false;
    if (!view.Create(kMapping, kMappingSize, &existed) || !flipper.Start(self, {"--flipper"})) __builtin_trap();
  }
  ShareHeap Heap() { return ShareHeap(view.View(), kMappingSize); }
  bool Ask(const std::string& line, const char* answer) {
    return flipper.Send(line) && !flipper.WaitFor(answer, 30000).empty();
  }
  std::unique_ptr<Dock> dock;
  CShareAgent sender{kClipAgentName, nullptr, nullptr};
  plat::SharedMapping view;
  zvtest::Child flipper;
};

// The offset of a record an input names, read before anything flips.
uint32_t Base(ShareHeap& heap, uint32_t own, uint8_t which) {
  const uint32_t entry = heap.EntryOf(own);
  switch (which % 7) {
    case 0:
      return entry == 0 ? 0 : heap.Newest(entry + kPostedQueue);
    case 1:
      return entry == 0 ? 0 : heap.Oldest(entry + kPostedQueue);
    case 2:
      return own;
    case 3:
      return entry;
    case 4:
      return heap.Word(own + 12);  // the name text
    case 5:
      return heap.Word(kHeadBlock + 12);  // the first free block
    default:
      return kHeadBlock;
  }
}

}  // namespace
}  // namespace shareagent

using namespace shareagent;

// Input: a clip's text length, then records of 9 bytes: the record picked,
// a signed step from it (in words) and the wild value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  World& w = *world;
  if (!w.dock || w.dock->agent.RegisterResult() != 0) w.dock = std::make_unique<Dock>();
  Dock& dock = *w.dock;
  if (dock.agent.RegisterResult() != 0) __builtin_trap();
  const size_t textLength = size == 0 ? 0 : data[0] % kLongestClip;
  const std::string text(textLength, 'x');
  ClipTexts clip(1);
  clip.AddUtf8(text.data(), text.size());
  dock.longest = std::max<size_t>(dock.longest, clip.Capacity());
  // One clip waits while the words are picked; one is posted and both are
  // taken while they flip.
  SendClip(w.sender, clip);
  std::string command = "flip";
  {
    ShareHeap heap = w.Heap();
    for (size_t at = 1; at + 9 <= size && at < 1 + 3 * 9; at += 9) {
      int32_t step;
      uint32_t wild;
      std::memcpy(&step, data + at + 1, 4);
      std::memcpy(&wild, data + at + 5, 4);
      const int64_t off = int64_t(Base(heap, dock.agent.OwnNode(), data[at]) & ~3u) + 4 * (step % 16);
      if (off >= 0 && off <= int64_t(kMappingSize) - 4)
        command += " " + std::to_string(off) + " " + std::to_string(wild);
    }
  }
  if (!w.Ask(command, "flipping")) __builtin_trap();
  SendClip(w.sender, clip);
  for (int i = 0; i < 4; ++i) plat::ProcessMessages();
  w.sender.FindAgent(kClipReceiverName);
  w.sender.ReceiverAlive(w.sender.FindAgent(kClipReceiverName));
  if (!w.Ask("stop", "stopped")) __builtin_trap();
  for (int i = 0; i < 4; ++i) plat::ProcessMessages();
  // A heap left broken is formatted by the next registration.
  if (!w.Heap().Validate()) w.dock.reset();
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "tests/support/fuzzing.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--flipper") return FlipperMain();
  ::setenv("ZV_KOBJ_NS", ("fz" + std::to_string(::getpid())).c_str(), 1);
  auto record = [](uint8_t which, int32_t step, uint32_t wild) {
    std::string r(1, static_cast<char>(which));
    r += zvfuzz::Bytes(&step, 4) + zvfuzz::U32Token(wild);
    return r;
  };
  // The node's length word, a name's block size, the entry offset, a free
  // block's size: the words a reader checks and then uses.
  std::vector<std::string> seeds = {
      std::string(1, 40) + record(0, 2, 0x7FFFFFF0u),
      std::string(1, 8) + record(4, -1, 0x7FFFFFF1u) + record(1, 2, 0x10000u),
      std::string(1, 63) + record(2, 4, 0xFFFFFFF0u) + record(3, 3, 0),
      std::string(1, 1) + record(5, 1, 0x7FFFFFF0u) + record(0, 0, 0),
  };
  zvfuzz::Options o;
  for (uint32_t v : {0u, 4u, 9u, 16u, 0x7FFFFFF0u, 0xFFFFFFF0u, kMappingSize, HeapLimit(kMappingSize)})
    o.tokens.push_back(zvfuzz::U32Token(v));
  const int result = zvfuzz::Main(argc, argv, "shareagent_fuzz", seeds, o);
  plat::RemoveKobjFolder();  // the flipper ends with our end of its input
  return result;
}

#endif
