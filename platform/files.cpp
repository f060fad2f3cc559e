/*
 * File operations over POSIX calls, which turn names that may hold backslashes and GBK characters
 * into native paths first. Content is opened through a gate that admits regular files only, with a
 * stricter form that also demands the current user's ownership and no link. A copy or a private
 * file is built under a temporary name, synced, and then published by a hard link. Process-wide
 * atomics carry the injected faults, the stop request, the creation modes and a change counter
 * that readers can compare.
 */
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

#include "platform/gbk.h"

namespace plat {
namespace {

std::mutex g_folderMutex;
std::string g_programFolder;
std::atomic<FileFaults*> g_faults{nullptr};
std::atomic<FreeSpaceProbe> g_freeSpaceProbe{nullptr};
std::atomic<uint64_t> g_fileChanges{0};
// What this program makes is its user's alone (documents, databases,
// chat histories, backups, logs), unless it makes an install's program
// files, which every user of the install reads.
std::atomic<bool> g_sharedModes{false};

// These modes are only asked for at creation: the process umask can still take bits away, and an
// existing file keeps its own.
mode_t FileMode() { return g_sharedModes.load() ? 0644 : 0600; }
mode_t FolderMode() { return g_sharedModes.load() ? 0755 : 0700; }

// Counts the change once the operation is over, whatever its result, so
// that a reader who sees the new count finds the file as it is now.
struct CountChange {
  // Operations that count declare this object first, so it is destroyed last, after their other
  // locals and on every return path.
  ~CountChange() { g_fileChanges.fetch_add(1); }
};

// Asks the installed hook whether the operation should fail. A non-zero answer is put into errno,
// so the caller fails just as it would after a system error.
bool Faulted(FileOp op, const std::string& native) {
  FileFaults* f = g_faults.load(std::memory_order_acquire);
  if (!f) return false;
  int e = f->Check(op, native);
  if (e) errno = e;
  return e != 0;
}

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}

std::string SelfFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "./";
  // readlink does not terminate the text, so the length it returned marks the end.
  std::string p(buf, static_cast<size_t>(n));
  // The slash is kept: /opt/app/tool gives /opt/app/.
  return p.substr(0, p.rfind('/') + 1);
}

bool WriteAll(int fd, std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    // write may take fewer bytes than it was offered; off then points at the rest and the loop
    // goes on from there.
    ssize_t w = ::write(fd, data.data() + off, data.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<size_t>(w);
  }
  return true;
}

// Opens a file only when it is a regular one: a FIFO, a device or a folder
// of that name is refused at once, and a FIFO without a writer or reader
// cannot hold the open. The descriptor is blocking again afterwards.
int OpenRegular(const std::string& native, int flags) {
  int fd = ::open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, FileMode());
  if (fd < 0) return -1;
  struct stat st{};
  // The check is made on the open descriptor, not on the name, so the object examined is the one
  // that will be used.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which could otherwise overwrite it.
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::atomic<bool> g_stopRequested{false};

// What stands at a name that failed to open as the user's own file, or
// did not look like one.
OwnFile Found(const std::string& native, int openErrno) {
  struct stat st{};
  // lstat describes the name itself, so a link is reported as a link and not as its target.
  if (::lstat(native.c_str(), &st) != 0) return errno == ENOENT ? OwnFile::Missing : OwnFile::Unreadable;
  if (S_ISLNK(st.st_mode)) return OwnFile::Link;
  if (!S_ISREG(st.st_mode)) return OwnFile::NotRegular;
  if (st.st_uid != ::geteuid()) return OwnFile::Stranger;
  // A plain file of ours stands here now. If the open had found nothing, the file appeared in
  // between and still counts as missing; any other error, such as a lack of permission, makes it
  // unreadable.
  return openErrno == ENOENT ? OwnFile::Missing : OwnFile::Unreadable;
}

// A regular file of ours, opened without following a link.
int OpenOwnRegular(const std::string& native, int flags, OwnFile& found) {
  // O_NOFOLLOW covers the last part of the path only; folders on the way may still be links.
  int fd = OpenRegular(native, flags | O_NOFOLLOW);
  if (fd < 0) {
    // The lstat inside Found can change errno, so the open's own error is saved and put back for
    // the caller.
    const int e = errno;
    found = Found(native, e);
    errno = e;
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    found = OwnFile::Stranger;
    errno = EPERM;
    return -1;
  }
  found = OwnFile::Ours;
  return fd;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

std::string NativePath(const std::string& path) {
  std::string out = path;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    // In the bytes B0 5C the 5C belongs to the character and stays, while a 5C on its own becomes
    // a slash.
    if (IsGbkLead(c) && i + 1 < out.size()) {
      ++i;  // the trail byte may be 0x5C and is part of the character
    } else if (c == '\\') {
      out[i] = '/';
    }
  }
  return out;
}

std::string ProgramFolder() {
  std::lock_guard<std::mutex> g(g_folderMutex);
  // Empty means not known yet. Setting an empty folder therefore makes the next call find the
  // executable's folder again.
  if (g_programFolder.empty()) g_programFolder = SelfFolder();
  return g_programFolder;
}

void SetProgramFolder(const std::string& folder) {
  CountChange counted;
  std::lock_guard<std::mutex> g(g_folderMutex);
  g_programFolder = folder.empty() ? std::string() : WithSlash(NativePath(folder));
}

std::string ParentFolder(const std::string& folder) {
  std::string f = WithSlash(NativePath(folder));
  if (f.size() <= 1) return f;
  // The search starts before the closing slash: in /opt/app/bin/ it starts at index 11, finds the
  // slash at 8 and yields /opt/app/. A name with no earlier slash comes back as it is.
  size_t cut = f.rfind('/', f.size() - 2);
  return cut == std::string::npos ? f : f.substr(0, cut + 1);
}

std::string InstallFolder() { return ParentFolder(ProgramFolder()); }

uint64_t FileChangeCount() { return g_fileChanges.load(); }

bool FileExists(const std::string& path) {
  struct stat st{};
  // stat follows links, so a link to a regular file counts as a file.
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(NativePath(path).c_str(), &st) == 0;
}

bool FolderExists(const std::string& path) {
  struct stat st{};
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path) {
  std::string n = NativePath(path);
  if (Faulted(FileOp::CreateFolder, n)) return false;
  if (::mkdir(n.c_str(), FolderMode()) == 0) return true;
  // Another thread or process may have made the folder first, which is as good as success; a file
  // of that name is not.
  return errno == EEXIST && FolderExists(n);
}

bool CreateFolders(const std::string& path) {
  std::string n = NativePath(path);
  // Starting at 1 passes over a leading slash, so the root is never created. For a/b/c the parts
  // tried are a, a/b and a/b/c.
  for (size_t i = 1; i <= n.size(); ++i) {
    if (i == n.size() || n[i] == '/') {
      std::string part = n.substr(0, i);
      if (!part.empty() && !FolderExists(part) && !CreateFolder(part)) return false;
    }
  }
  return FolderExists(n);
}

bool DeleteFile(const std::string& path) {
  CountChange counted;
  std::string n = NativePath(path);
  if (Faulted(FileOp::Delete, n)) return false;
  return ::unlink(n.c_str()) == 0;
}

bool RemoveFolder(const std::string& path) {
  std::string n = NativePath(path);
  if (Faulted(FileOp::Delete, n)) return false;
  return ::rmdir(n.c_str()) == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
  CountChange counted;
  std::string src = NativePath(from), dst = NativePath(to);
  if (Faulted(FileOp::Copy, dst)) return false;
  int in = OpenRegular(src, O_RDONLY);
  if (in < 0) return false;
  struct stat st{};
  // A piece left by a copy that was cut off goes first.
  std::string temp = dst + ".part~";
  ::unlink(temp.c_str());
  // O_EXCL refuses whatever has appeared at the temporary name since the unlink.
  int out = ::fstat(in, &st) == 0 ? ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode()) : -1;
  bool ok = out >= 0;
  char buf[1 << 16];
  int64_t copied = 0;
  while (ok) {
    // Looked at once per block of up to 64 KiB. A stop leaves the loop with ok false, so nothing
    // is published and the temporary file is removed below.
    if (g_stopRequested.load()) {
      errno = EINTR;
      ok = false;
      break;
    }
    ssize_t r = ::read(in, buf, sizeof(buf));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    ok = WriteAll(out, std::string_view(buf, static_cast<size_t>(r)));
    // The total is compared with the size taken at the start, so a source that grew or shrank
    // during the copy fails it.
    copied += r;
  }
  ::close(in);
  // The target appears whole or not at all: complete on the disk first,
  // then published by link(), which unlike rename() never replaces a file.
  ok = ok && copied == static_cast<int64_t>(st.st_size) && !Faulted(FileOp::Sync, temp) && ::fsync(out) == 0;
  // close can report a late write error, so its result counts. It stands first in the expression
  // so that it runs even when ok is already false.
  if (out >= 0) ok = (::close(out) == 0) && ok;
  ok = ok && ::link(temp.c_str(), dst.c_str()) == 0;
  // Only the temporary name goes; after a successful link the content lives on under the target
  // name.
  if (out >= 0) ::unlink(temp.c_str());
  return ok;
}

// The flag stays set until it is cleared with false, and copies begun meanwhile stop as well.
void RequestStop(bool stop) { g_stopRequested.store(stop); }

bool LinkFile(const std::string& from, const std::string& to) {
  CountChange counted;
  std::string src = NativePath(from), dst = NativePath(to);
  if (Faulted(FileOp::Copy, dst)) return false;
  struct stat st{};
  // lstat rather than stat, so a symbolic link is refused. Afterwards both names stand for one and
  // the same file.
  if (::lstat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::link(src.c_str(), dst.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  CountChange counted;
  std::string src = NativePath(from), dst = NativePath(to);
  if (Faulted(FileOp::Rename, dst)) return false;
  // rename replaces an existing target in one step and fails between two file systems.
  return ::rename(src.c_str(), dst.c_str()) == 0;
}

int64_t FileSize(const std::string& path) {
  struct stat st{};
  if (::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Matches byte by byte, remembering only the latest star. On a mismatch that star takes one more
// byte and matching resumes just after it. For a*c against abcc the star first takes nothing, then
// b, and the first c matches; a byte is still left over, so the star takes bc and the last c
// matches.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> ListFolder(const std::string& folder, const std::string& pattern,
                                    bool includeFolders) {
  std::vector<std::string> names;
  std::string n = WithSlash(NativePath(folder));
  DIR* d = ::opendir(n.c_str());
  if (!d) return names;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    // stat follows links, so a link to a folder is treated as a folder and a link without a target
    // is left out.
    if (::stat((n + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && !includeFolders) continue;
    if (WildcardMatch(pattern, name)) names.push_back(name);
  }
  ::closedir(d);
  // readdir gives no promised order; sorting by bytes makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
// Takes over the descriptor and closes it on every return path, so callers must not use or close
// it afterwards.
bool ReadAll(int fd, std::string& out) {
  // Straight into the string at the size the file has, one byte more to
  // see its end: a growing string copies a large document several times.
  // A file that grows meanwhile is still read whole.
  struct stat st{};
  // A file of 100 bytes gets room for 101: one read can take the 100, and the next finds the end
  // without a resize. A reported size of 0 starts at 65536, since some special files, such as
  // those under /proc, report 0 and still have content.
  size_t room = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536;
  size_t used = 0;
  out.resize(room);
  for (;;) {
    // A full buffer has to grow before the read, because a read of zero bytes returns 0 and would
    // pass for the end of the file.
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t r = ::read(fd, out.data() + used, out.size() - used);
    if (r < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.clear();
      return false;
    }
    if (r == 0) break;
    used += static_cast<size_t>(r);
  }
  ::close(fd);
  out.resize(used);
  return true;
}
}  // namespace

bool ReadFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = OpenRegular(NativePath(path), O_RDONLY);
  return fd >= 0 && ReadAll(fd, out);
}

// The text is delivered only with the result Ours; on any other result out is empty.
OwnFile ReadOwnFile(const std::string& path, std::string& out) {
  out.clear();
  OwnFile found = OwnFile::Missing;
  int fd = OpenOwnRegular(NativePath(path), O_RDONLY, found);
  if (fd < 0) return found;
  return ReadAll(fd, out) ? OwnFile::Ours : OwnFile::Unreadable;
}

// Judges the name without opening it, so Ours speaks of type and owner and does not promise that
// the file can be read.
OwnFile LookAtOwnFile(const std::string& path) {
  const std::string n = NativePath(path);
  struct stat st{};
  if (::lstat(n.c_str(), &st) != 0) return errno == ENOENT ? OwnFile::Missing : OwnFile::Unreadable;
  if (S_ISLNK(st.st_mode)) return OwnFile::Link;
  if (!S_ISREG(st.st_mode)) return OwnFile::NotRegular;
  return st.st_uid == ::geteuid() ? OwnFile::Ours : OwnFile::Stranger;
}

// True means that the mode was changed by this call. A link, another user's folder, or one already
// closed to group and others gives false and leaves was alone.
bool NarrowFolder(const std::string& path, mode_t* was) {
  const std::string n = NativePath(path);
  struct stat st{};
  if (::lstat(n.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0)
    return false;
  // Stored before chmod is tried, so it can be set even when the call then returns false.
  if (was) *was = st.st_mode & 07777;
  return ::chmod(n.c_str(), st.st_mode & 07700) == 0;
}

bool NarrowFile(const std::string& path) {
  const std::string n = NativePath(path);
  struct stat st{};
  if (::lstat(n.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0)
    return false;
  // The mask clears the group and other bits and keeps the rest: 0644 becomes 0600.
  return ::chmod(n.c_str(), st.st_mode & 07700) == 0;
}

void SetSharedFileModes(bool shared) { g_sharedModes.store(shared); }

bool WriteFile(const std::string& path, const std::string& data) {
  CountChange counted;
  std::string n = NativePath(path);
  if (Faulted(FileOp::Write, n)) return false;
  // An existing file is emptied and rewritten in place, so it keeps its mode, its owner and its
  // other hard links.
  int fd = OpenRegular(n, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  return (::close(fd) == 0) && ok;
}

bool AppendFile(const std::string& path, const std::string& data) {
  std::string n = NativePath(path);
  if (Faulted(FileOp::Append, n)) return false;
  // O_APPEND moves to the end of the file as part of each write. A short write is reported as a
  // failure and not continued, since a second write could land after another appender's entry.
  int fd = OpenRegular(n, O_WRONLY | O_CREAT | O_APPEND);
  if (fd < 0) return false;
  // One write so that concurrent appenders never interleave inside an entry.
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  return (::close(fd) == 0) && ok;
}

bool CreatePrivateFile(const std::string& path, const std::string& data) {
  CountChange counted;
  std::string n = NativePath(path);
  if (Faulted(FileOp::Create, n)) return false;
  // A name of this thread's own: threads of one process share the pid.
  std::string temp = n + "." + std::to_string(::getpid()) + "-" + std::to_string(::gettid()) + ".new~";
  ::unlink(temp.c_str());
  // The mode is fixed here, whatever SetSharedFileModes has chosen.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Synced before the link is made, so the final name does not appear ahead of its content.
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // link() publishes the complete file and, unlike rename(), never replaces one.
  ok = ok && ::link(temp.c_str(), n.c_str()) == 0;
  ::unlink(temp.c_str());
  return ok;
}

// The hook is borrowed and has to stay alive while it is installed; nullptr turns the faults off.
void SetFileFaults(FileFaults* faults) { g_faults.store(faults, std::memory_order_release); }

void SetFreeSpaceProbe(FreeSpaceProbe probe) { g_freeSpaceProbe.store(probe, std::memory_order_release); }

int64_t FreeSpace(const std::string& path) {
  std::string n = NativePath(path);
  if (n.empty()) return -1;
  // The nearest folder that exists: the file itself may not exist yet.
  struct stat st{};
  // Climbs one level a turn: for /srv/data/new/a.db with only /srv/data present, it tries
  // /srv/data/new and then stops at /srv/data.
  while (::stat(n.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    size_t slash = n.rfind('/');
    if (slash == std::string::npos) {
      // A relative name with no slash left lies in the current folder.
      n.assign(1, '.');
      break;
    }
    // The root would be replaced by itself for ever, so the climb ends here even if stat fails on
    // it.
    if (n == "/") break;
    n = slash == 0 ? "/" : n.substr(0, slash);
  }
  // An installed probe answers instead of the system, and it is given the folder found above, not
  // the path asked about.
  if (FreeSpaceProbe probe = g_freeSpaceProbe.load(std::memory_order_acquire)) return probe(n);
  struct statvfs vfs{};
  if (::statvfs(n.c_str(), &vfs) != 0) return -1;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // make 4096000 bytes.
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

OpenFile::~OpenFile() { Close(); }

bool OpenFile::Open(const std::string& path, Mode mode) {
  // Whatever was open is closed first, along with its lock, so a failed open leaves the object
  // closed and not on its old file.
  Close();
  std::string n = NativePath(path);
  int flags = 0;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::ReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::CreateNew:
      if (Faulted(FileOp::Create, n)) return false;
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
    case Mode::OpenOrCreate:
      if (Faulted(FileOp::Create, n)) return false;
      flags |= O_RDWR | O_CREAT;
      break;
  }
  m_fd = OpenRegular(n, flags);
  // The name is kept for the fault checks in WriteAt and Sync; the reads and writes themselves go
  // by descriptor.
  if (m_fd >= 0) m_native = n;
  return m_fd >= 0;
}

OwnFile OpenFile::OpenOwn(const std::string& path, Mode mode) {
  Close();
  std::string n = NativePath(path);
  int flags = O_RDWR;
  if (mode == Mode::Read) flags = O_RDONLY;
  if (mode == Mode::CreateNew || mode == Mode::OpenOrCreate) {
    // An injected fault is reported as Unreadable, before anything is created.
    if (Faulted(FileOp::Create, n)) return OwnFile::Unreadable;
    flags |= O_CREAT | (mode == Mode::CreateNew ? O_EXCL : 0);
  }
  OwnFile found = OwnFile::Missing;
  m_fd = OpenOwnRegular(n, flags, found);
  if (m_fd >= 0) m_native = n;
  return found;
}

// The lock belongs to this open file, so another OpenFile on the same path is kept out even within
// one process, and Close gives it up. False covers a closed object and a lock held elsewhere
// alike.
bool OpenFile::TryLockExclusive() { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

bool OpenFile::LockExclusive() {
  while (m_fd >= 0) {
    if (::flock(m_fd, LOCK_EX) == 0) return true;
    // A signal only interrupts the wait, so the lock is asked for again; other errors end it.
    if (errno != EINTR) return false;
  }
  return false;
}

void OpenFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_native.clear();
}

int64_t OpenFile::Size() const {
  struct stat st{};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t OpenFile::ReadAt(int64_t pos, void* buf, size_t n) {
  if (m_fd < 0 || pos < 0) return -1;
  size_t done = 0;
  while (done < n) {
    // pread leaves the file position alone, so each call depends only on its own pos.
    ssize_t r = ::pread(m_fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(pos + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // The end of the file gives a short count and no error: 100 bytes asked for at 950 in a file
    // of 1000 return 50.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

int64_t OpenFile::WriteAt(int64_t pos, const void* data, size_t n) {
  if (m_fd < 0 || pos < 0) return 0;
  // An empty write does not ask the fault hook.
  if (n && Faulted(FileOp::Write, m_native)) return 0;
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(m_fd, static_cast<const char*>(data) + done, n - done, static_cast<off_t>(pos + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      // The bytes written so far are still returned, so the caller has to compare the result with
      // n to notice a failure.
      break;
    }
    done += static_cast<size_t>(w);
  }
  return static_cast<int64_t>(done);
}

bool OpenFile::Sync() {
  // The open check comes first, so a closed object fails without asking the fault hook.
  if (m_fd < 0 || Faulted(FileOp::Sync, m_native)) return false;
  return ::fsync(m_fd) == 0;
}

}  // namespace plat
