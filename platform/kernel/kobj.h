// Named kernel objects of one user: shared mappings and robust mutexes as
// files in a private folder (/run/user/<euid>/zv-<ns>/ or
// /dev/shm/zv-<euid>-<ns>/, a fallback of ours when another user or a link
// holds that name). Each holder keeps a
// shared flock on its file, so an object that no live process holds is
// absent: a killed program never looks like a running one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/api.h"

namespace plat {

// The namespace folder with a trailing '/', made 0700 on first use, the
// same for every process of the user whatever its environment: a live
// fallback recorded in <home>/.zv-kobj-<ns> (home from the password
// database) first, else in /run/user/<euid> when that is a private folder
// of ours, else in /dev/shm, where a predictable name that is not a private
// directory of ours (a symlink, another user's) gives way to a fallback of
// a random name, then recorded. Empty when none can be had (logged). The
// name part comes from ZV_KOBJ_NS (bytes outside [A-Za-z0-9_.-] hashed) or
// a hash of the install folder.
PLAT_API std::string KobjFolder();
// Removes the folder and what it holds (tests' namespaces), and the record
// of a fallback once its folder is gone.
PLAT_API void RemoveKobjFolder();
// Where the users' runtime folders are ("/run/user"); tests point it at a
// folder of their own, "" for none.
PLAT_API void SetKobjRuntimeRoot(const std::string& root);
// The file name of an object: prefix and name, bytes outside
// [A-Za-z0-9_.-] as %XX.
PLAT_API std::string KobjFileName(const char* prefix, const std::string& name);

// Where the layer's kernel pieces say what they refused or dropped;
// standard error unless a program installs its log.
using KernelLogSink = std::function<void(const std::string& line)>;
PLAT_API void SetKernelLogSink(KernelLogSink sink);
PLAT_API void KernelLog(const std::string& line);

// The start time of a process (clock ticks after boot, /proc), 0 when none
// or when it has ended and waits to be reaped.
PLAT_API uint64_t ProcessStartTime(pid_t pid);

// A named shared mapping. Create opens it, or makes it when nobody holds it
// (a file left by the dead counts as new: emptied and given a fresh header);
// the last holder's Close removes it.
class PLAT_API SharedMapping {
 public:
  SharedMapping() = default;
  ~SharedMapping() { Close(); }
  SharedMapping(SharedMapping&& other) noexcept;
  SharedMapping& operator=(SharedMapping&& other) noexcept;
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  // size > 0; an existing mapping must be at least that large. False on any
  // failure (nothing held then).
  bool Create(const std::string& name, size_t size, bool* existed);
  void Close();
  bool Valid() const { return m_view != nullptr; }
  uint8_t* View() const { return static_cast<uint8_t*>(m_view); }
  size_t Size() const { return m_size; }

 private:
  friend class NamedMutex;
  bool CreateAs(const char* prefix, const std::string& name, size_t size, bool* existed,
                const std::function<void(uint8_t*)>& initNew);
  int m_fd = -1;
  void* m_view = nullptr;
  size_t m_size = 0;
  std::string m_path;
};

// The creator of a mapping while it lives (its start time checked), else 0.
PLAT_API pid_t MappingCreator(const std::string& name, uint64_t* startTime = nullptr);

enum class LockResult { Acquired, Abandoned, TimedOut, Failed };
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// A robust process-shared mutex in a small mapping of its own, set up by
// its creator. A lock whose holder died is taken and told as Abandoned.
class PLAT_API NamedMutex {
 public:
  bool Create(const std::string& name, bool* existed = nullptr);
  LockResult Lock(uint32_t ms = kWaitForever);
  bool Unlock();
  void Close() { m_mapping.Close(); }
  bool Valid() const { return m_mapping.Valid(); }

 private:
  SharedMapping m_mapping;
};

}  // namespace plat
