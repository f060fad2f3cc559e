#include "platform/kernel/kobj.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/random.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/files.h"

namespace plat {
namespace {

constexpr size_t kHeaderSize = 4096;
constexpr char kMagic[8] = {'Z', 'V', 'K', 'O', 'B', 'J', '1', 0};

struct Header {
  char magic[8];
  int32_t creatorPid;
  uint32_t zero;
  uint64_t creatorStart;
  uint64_t size;
};

std::mutex g_logMutex;
KernelLogSink g_log;

bool PlainByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string NamespaceName() {
  const char* env = std::getenv("ZV_KOBJ_NS");
  std::string ns = env ? env : "";
  bool plain = !ns.empty() && ns.size() <= 40;
  for (unsigned char c : ns) plain = plain && PlainByte(c);
  if (plain) return ns;
  std::string basis = ns;
  if (basis.empty()) {
    std::string install = InstallFolder();
    char real[PATH_MAX];
    basis = ::realpath(install.c_str(), real) ? real : install;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%012llx", static_cast<unsigned long long>(Fnv1a(basis) & 0xFFFFFFFFFFFFull));
  return hex;
}

bool OursAndRegular(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// A directory of ours without group or other bits; a link is not one.
bool PrivateDir(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Made when missing; whether it is (now) a private folder of ours.
bool MakePrivate(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return PrivateDir(path);
}

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A folder line is logged once while it repeats: the folder is looked up
// on every open, and a refusal would otherwise fill the log.
void FolderLog(const std::string& line) {
  static std::mutex m;
  static std::string* last = new std::string;  // outlives the exit's destructors
  {
    std::lock_guard<std::mutex> g(m);
    if (line == *last) return;
    *last = line;
  }
  KernelLog(line);
}

std::mutex g_runtimeMutex;
std::string g_runtimeRoot = "/run/user";

// The user's own runtime folder (<root>/<euid>, made by the login manager)
// when it is a private folder of ours: nobody else can make anything in it.
// Not $XDG_RUNTIME_DIR: every process of the user must find the same folder
// whatever its environment says.
std::string RuntimeFolder() {
  std::string root;
  {
    std::lock_guard<std::mutex> g(g_runtimeMutex);
    root = g_runtimeRoot;
  }
  if (root.empty() || root[0] != '/') return {};
  std::string dir = Trimmed(root) + "/" + std::to_string(::geteuid());
  if (PrivateDir(dir)) return dir;
  struct stat st;
  if (::lstat(dir.c_str(), &st) == 0)
    FolderLog("kernel objects: " + dir + " is not a private folder of ours; not used");
  return {};
}

// The user's home from the password database, not $HOME, which differs
// between processes of one user.
std::string HomeFolder() {
  std::vector<char> buf(16384);
  passwd pw;
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir[0] == '/')
    return Trimmed(found->pw_dir);
  return {};
}

// The predictable folder in /dev/shm, which another user can make first.
std::string SharedMemoryFolder() {
  return "/dev/shm/zv-" + std::to_string(::geteuid()) + "-" + NamespaceName();
}

// The file of the home folder that names the fallback of a squatted
// predictable folder.
std::string FallbackRecord() {
  std::string home = HomeFolder();
  return home.empty() ? home : home + "/.zv-kobj-" + NamespaceName();
}

// Whether a record names a fallback of the predictable folder that lives.
bool LiveFallback(const std::string& named, const std::string& predictable) {
  return named.rfind(predictable + ".", 0) == 0 && named.find('/', predictable.size()) == std::string::npos &&
         PrivateDir(named);
}

std::string ReadRecord(int fd) {
  char buf[PATH_MAX];
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// The fallback that the record names while it lives, else empty. Looked at
// before anything else, so that a process started after the squatter left
// still joins those that moved.
std::string RecordedFallback(const std::string& predictable) {
  const std::string record = FallbackRecord();
  if (record.empty()) return {};
  int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  std::string folder;
  if (OursAndRegular(fd) && ::flock(fd, LOCK_SH) == 0) {
    std::string named = ReadRecord(fd);
    if (LiveFallback(named, predictable)) folder = named;
  }
  ::close(fd);
  return folder;
}

// When the predictable folder is not ours (another user made it first, or
// it is a link or open to others): a folder of a name nobody can guess,
// made with mkdir (which fails on anything there) and named in a private
// file of the home folder, so that every process of ours finds the same.
std::string FallbackFolder(const std::string& predictable) {
  const std::string record = FallbackRecord();
  if (record.empty()) {
    FolderLog("kernel objects: " + predictable +
              " is not a private folder of ours, and the password database names no home for a fallback; refused");
    return {};
  }
  int fd = ::open(record.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    FolderLog("kernel objects: " + predictable + " is not a private folder of ours, and " + record +
              " cannot be written (" + std::strerror(errno) + "); refused");
    return {};
  }
  std::string folder;
  if (OursAndRegular(fd) && ::flock(fd, LOCK_EX) == 0) {
    std::string named = ReadRecord(fd);
    if (LiveFallback(named, predictable)) {
      folder = named;  // made by another process of ours meanwhile
    } else {
      for (int tries = 0; tries < 16 && folder.empty(); ++tries) {
        uint64_t r = 0;
        if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) break;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r));
        std::string candidate = predictable + "." + hex;
        if (::mkdir(candidate.c_str(), 0700) == 0 && PrivateDir(candidate)) folder = candidate;
      }
      if (!folder.empty() && (::ftruncate(fd, 0) != 0 || ::pwrite(fd, folder.data(), folder.size(), 0) !=
                                                              static_cast<ssize_t>(folder.size()))) {
        ::rmdir(folder.c_str());
        folder.clear();
      }
      FolderLog("kernel objects: " + predictable + " is not a private folder of ours; " +
                (folder.empty() ? std::string("no other could be made; refused") : "using " + folder));
    }
  } else {
    FolderLog("kernel objects: " + record + " is not a private file of ours; refused");
  }
  ::close(fd);
  return folder;
}

// Every process keeps, while it runs, a shared lock on the ".live" file of
// each folder it used (an open file description's lock: one process's two
// opens conflict, a fork shares it, an exec or the end drops it). A folder
// whose ".live" lock is held is where live processes of ours meet.
std::mutex g_liveMutex;
std::vector<std::pair<std::string, int>>* g_live = new std::vector<std::pair<std::string, int>>;  // outlives exit

bool LockLive(int fd, short type, int cmd) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, cmd, &fl) != 0) return false;
  return cmd != F_OFD_GETLK || fl.l_type != F_UNLCK;
}

// Asked without taking a lock, so that one process's look never makes
// another's folder look used.
bool InUse(const std::string& folder) {
  if (!PrivateDir(folder)) return false;
  int fd = ::open((folder + "/.live").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool used = OursAndRegular(fd) && LockLive(fd, F_WRLCK, F_OFD_GETLK);
  ::close(fd);
  return used;
}

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string Used(const std::string& folder) {
  if (folder.empty()) return folder;
  const std::string live = folder + "/.live";
  std::lock_guard<std::mutex> g(g_liveMutex);
  for (auto it = g_live->begin(); it != g_live->end(); ++it) {
    if (it->first != folder) continue;
    if (SameFile(it->second, live)) return folder;
    ::close(it->second);  // the folder was removed and made again
    g_live->erase(it);
    break;
  }
  int fd = ::open(live.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return folder;
  if (OursAndRegular(fd) && LockLive(fd, F_RDLCK, F_OFD_SETLK)) g_live->emplace_back(folder, fd);
  else ::close(fd);
  return folder;
}

// Without a trailing '/'; empty when no private folder can be had. A
// recorded fallback that lives comes first; then a folder where live
// processes of ours already meet, the runtime one before /dev/shm (a
// runtime folder that appears at a login, or goes at the last logout,
// under running processes must not split them); then the user's runtime
// folder, then the predictable one in /dev/shm.
std::string FolderPath() {
  std::string predictable = SharedMemoryFolder();
  std::string recorded = RecordedFallback(predictable);
  if (!recorded.empty()) return Used(recorded);
  std::string runtime = RuntimeFolder();
  std::string inRuntime = runtime.empty() ? runtime : runtime + "/zv-" + NamespaceName();
  if (!inRuntime.empty() && InUse(inRuntime)) return Used(inRuntime);
  if (InUse(predictable)) return Used(predictable);
  if (!inRuntime.empty()) {
    if (MakePrivate(inRuntime)) return Used(inRuntime);
    FolderLog("kernel objects: " + inRuntime + " is not a private folder of ours; refused");
    return {};
  }
  if (MakePrivate(predictable)) return Used(predictable);
  return Used(FallbackFolder(predictable));
}

// Held while objects are made, opened and closed, so that the test "does
// anyone hold it" and the set-up or removal that follows are one step.
class Guard {
 public:
  explicit Guard(const std::string& folder) {
    m_fd = ::open((folder + ".guard").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~Guard() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace

void SetKobjRuntimeRoot(const std::string& root) {
  std::lock_guard<std::mutex> g(g_runtimeMutex);
  g_runtimeRoot = root;
}

void SetKernelLogSink(KernelLogSink sink) {
  std::lock_guard<std::mutex> g(g_logMutex);
  g_log = std::move(sink);
}

void KernelLog(const std::string& line) {
  std::lock_guard<std::mutex> g(g_logMutex);
  if (g_log) g_log(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

std::string KobjFolder() {
  std::string folder = FolderPath();
  return folder.empty() ? folder : folder + "/";
}

void RemoveKobjFolder() {
  std::string folder = FolderPath();
  if (folder.empty()) return;
  const bool fallback = folder.rfind(SharedMemoryFolder() + ".", 0) == 0;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      ::unlink((folder + "/" + e->d_name).c_str());
    }
    ::closedir(d);
  }
  // The record goes with its folder, never before it.
  if (::rmdir(folder.c_str()) == 0 && fallback) ::unlink(FallbackRecord().c_str());
}

std::string KobjFileName(const char* prefix, const std::string& name) {
  std::string out = prefix;
  for (unsigned char c : name) {
    if (PlainByte(c)) {
      out += static_cast<char>(c);
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return out;
}

uint64_t ProcessStartTime(pid_t pid) {
  if (pid <= 0) return 0;
  std::string stat;
  if (!ReadFile("/proc/" + std::to_string(pid) + "/stat", stat)) return 0;
  // The name in parentheses may hold anything: count fields after its end.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  const char* p = stat.c_str() + close + 1;
  // Field 3 (state) is the first after the name; the start time is field 22.
  // A zombie has ended: nothing it held is held any more.
  while (*p == ' ') ++p;
  if (*p == 'Z' || *p == 'X' || *p == 'x') return 0;
  for (int field = 3; field < 22; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
    if (!*p) return 0;
  }
  return std::strtoull(p, nullptr, 10);
}

SharedMapping::SharedMapping(SharedMapping&& o) noexcept
    : m_fd(o.m_fd), m_view(o.m_view), m_size(o.m_size), m_path(std::move(o.m_path)) {
  o.m_fd = -1;
  o.m_view = nullptr;
  o.m_size = 0;
}

SharedMapping& SharedMapping::operator=(SharedMapping&& o) noexcept {
  if (this != &o) {
    Close();
    m_fd = o.m_fd;
    m_view = o.m_view;
    m_size = o.m_size;
    m_path = std::move(o.m_path);
    o.m_fd = -1;
    o.m_view = nullptr;
    o.m_size = 0;
  }
  return *this;
}

bool SharedMapping::Create(const std::string& name, size_t size, bool* existed) {
  return CreateAs("m.", name, size, existed, nullptr);
}

bool SharedMapping::CreateAs(const char* prefix, const std::string& name, size_t size, bool* existed,
                             const std::function<void(uint8_t*)>& initNew) {
  Close();
  if (existed) *existed = false;
  std::string folder = KobjFolder();
  std::string file = KobjFileName(prefix, name);
  if (folder.empty() || size == 0 || size > (size_t(1) << 40) || file.size() > NAME_MAX) return false;
  std::string path = folder + file;
  Guard guard(folder);
  if (!guard.Held()) return false;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  auto fail = [&] {
    ::close(fd);
    return false;
  };
  if (!OursAndRegular(fd)) {
    KernelLog("kernel objects: " + path + " is not a private file of ours; refused");
    return fail();
  }
  bool fresh = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fresh) {
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.creatorPid = ::getpid();
    h.creatorStart = ProcessStartTime(::getpid());
    h.size = size;
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(kHeaderSize + size)) != 0 ||
        ::pwrite(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h))
      return fail();
  } else {
    struct stat st;
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kHeaderSize + size) return fail();
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(kHeaderSize));
  if (view == MAP_FAILED) return fail();
  if (fresh && initNew) initNew(static_cast<uint8_t*>(view));
  // Every holder keeps a shared lock; the exclusive one of the set-up turns
  // into it while the guard keeps others out.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::munmap(view, size);
    return fail();
  }
  m_fd = fd;
  m_view = view;
  m_size = size;
  m_path = path;
  if (existed) *existed = !fresh;
  return true;
}

void SharedMapping::Close() {
  if (m_fd < 0) return;
  std::string folder = m_path.substr(0, m_path.rfind('/') + 1);
  Guard guard(folder);
  ::munmap(m_view, m_size);
  // The last holder removes the file.
  if (guard.Held() && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0) ::unlink(m_path.c_str());
  ::close(m_fd);
  m_fd = -1;
  m_view = nullptr;
  m_size = 0;
  m_path.clear();
}

pid_t MappingCreator(const std::string& name, uint64_t* startTime) {
  if (startTime) *startTime = 0;
  std::string folder = KobjFolder();
  if (folder.empty()) return 0;
  Guard guard(folder);  // a probe's lock must not look like a holder to a Create
  int fd = ::open((folder + KobjFileName("m.", name)).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  pid_t pid = 0;
  Header h{};
  // Nobody holding a shared lock means nobody holds the mapping.
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (held && OursAndRegular(fd) && ::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) &&
      std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 && h.creatorPid > 0 && h.creatorStart != 0 &&
      ProcessStartTime(h.creatorPid) == h.creatorStart) {
    pid = h.creatorPid;
    if (startTime) *startTime = h.creatorStart;
  }
  ::close(fd);  // also drops the probe's lock
  return pid;
}

namespace {
struct MutexCell {
  pthread_mutex_t mutex;
};
}  // namespace

bool NamedMutex::Create(const std::string& name, bool* existed) {
  return m_mapping.CreateAs("x.", name, sizeof(MutexCell), existed, [](uint8_t* view) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&reinterpret_cast<MutexCell*>(view)->mutex, &a);
    pthread_mutexattr_destroy(&a);
  });
}

LockResult NamedMutex::Lock(uint32_t ms) {
  if (!Valid()) return LockResult::Failed;
  pthread_mutex_t* m = &reinterpret_cast<MutexCell*>(m_mapping.View())->mutex;
  int r;
  if (ms == kWaitForever) {
    r = pthread_mutex_lock(m);
  } else {
    timespec until;
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    r = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &until);
  }
  if (r == 0) return LockResult::Acquired;
  if (r == EOWNERDEAD) {
    pthread_mutex_consistent(m);
    return LockResult::Abandoned;
  }
  return r == ETIMEDOUT ? LockResult::TimedOut : LockResult::Failed;
}

bool NamedMutex::Unlock() {
  return Valid() && pthread_mutex_unlock(&reinterpret_cast<MutexCell*>(m_mapping.View())->mutex) == 0;
}

}  // namespace plat
