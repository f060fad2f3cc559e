// The host's duties to its companion programs (socialhall, httptasks,
// sentinel in its program folder): each started with "1" or, when it runs
// already, linked from its queue; the handshake pins its process; the ring
// to the host drained into the program's handler after each data-waiting
// message; keep-alives on a timer of the main form; at the end the quit
// messages, a wait on the process descriptors, and a kill of what is left.
// One found dead at a keep-alive is started again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/platformlink.h"
#include "platform/kernel/process.h"
#include "platform/window.h"

namespace zvhost {

// What the host does with a slot a program sent; the default tells its code.
using CompanionHandler = std::function<void(const std::string& program, const uint8_t* slot, size_t size)>;
// Installs the handler of a program ("socialhall", "httptasks", "sentinel");
// an empty one restores the default.
void SetCompanionHandler(const std::string& program, CompanionHandler handler);

// Told when a linked program's data-waiting message comes, before its ring
// is drained.
using DataWaitingHandler = std::function<void(const std::string& program)>;
void SetDataWaitingHandler(const std::string& program, DataWaitingHandler handler);

// Pairs of hexadecimal digits as bytes; false for an odd count or another
// character.
bool HexBytes(const std::string& hex, std::string& bytes);

class Companions {
 public:
  // Timer ids from firstTimer on, one per program, on the main form.
  Companions(plat::WndHandle mainForm, uint32_t firstTimer);
  ~Companions();  // Stop()
  Companions(const Companions&) = delete;
  Companions& operator=(const Companions&) = delete;

  // Starts or links each program present in the program folder; an absent
  // one is left out without a word.
  void Start();
  // A link message or a keep-alive tick of the main form; true when it was.
  bool OnWindowMessage(const plat::WindowMessage& m);
  // "companions", "companion NAME slot CODE HEX", "companion NAME quit";
  // false for another line.
  bool Command(const std::string& line);
  // Quit messages in the order socialhall, httptasks, sentinel, up to 10 s
  // for them to end, then a kill of what is left; each end told.
  void Stop();
  // A linked program's queue writer, for the handlers that answer.
  bool Write(const std::string& program, const void* slot);
  // A message to a linked program.
  bool Post(const std::string& program, uint32_t message);
  bool Linked(const std::string& program);
  // The process of a program started or pinned here while it runs, else null.
  plat::Process* ProcessOf(const std::string& program);
  // Told of each program's handshake, after its process was pinned.
  std::function<void(const std::string& program)> onHandshake;

 private:
  struct Companion;
  Companion* Find(const std::string& program);
  void OnHandshake(Companion& c, pid_t pid);
  // Starts the program with "1"; false (told) when it cannot start.
  bool Launch(Companion& c);
  // At its keep-alive: a program whose running mapping lost its creator
  // and whose process ended is started again; true when it was dead.
  bool Revive(Companion& c);
  plat::WndHandle m_form;
  uint32_t m_firstTimer;
  std::vector<std::unique_ptr<Companion>> m_companions;
  bool m_stopped = false;
};

}  // namespace zvhost
