// Files and folders. Paths in the system are GBK byte strings written the
// Windows way ("..\GlobalSkin\", "Template\Account.lnk.zv!"); every function
// here takes such a system path and turns it into a Linux path itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api.h"

namespace plat {

// Turns a system path into a Linux path: each backslash that is a separator
// becomes '/', while a 0x5C that is the trail byte of a GBK character stays.
PLAT_API std::string NativePath(const std::string& path);

// The program folder: the folder of the running host program, or the one
// the host was told; always with a trailing '/'.
PLAT_API std::string ProgramFolder();
PLAT_API void SetProgramFolder(const std::string& folder);
// The install folder: the program folder's parent, with a trailing '/'.
PLAT_API std::string InstallFolder();
// The folder part of a folder path with its last component removed, keeping
// the trailing separator ("/a/b/" gives "/a/", "/Mv/" gives "/").
PLAT_API std::string ParentFolder(const std::string& folder);

// Goes up after each change of the program folder and each whole-file
// change made here (write, private create, copy, rename, delete; not
// appends nor writes through OpenFile): a cache of a file's content that
// this process may change stays valid while the count stays the same.
PLAT_API uint64_t FileChangeCount();

PLAT_API bool FileExists(const std::string& path);  // regular files only
PLAT_API bool PathExists(const std::string& path);  // an entry of any kind
PLAT_API bool FolderExists(const std::string& path);
// What the program makes is its user's alone: files 0600, folders 0700
// (before the umask), whatever it copies them from. A program that makes
// an install's program files (the pictures tool) asks for 0644 and 0755.
PLAT_API void SetSharedFileModes(bool shared);
// Creates one folder; true when it exists afterwards.
PLAT_API bool CreateFolder(const std::string& path);
// A folder of ours (not a link) open to the group or others is closed to
// them (0700 and whatever of the owner's bits it had); true when it was
// narrowed now, its mode before in was.
PLAT_API bool NarrowFolder(const std::string& path, mode_t* was = nullptr);
// The same for a regular file of ours (a log that names contacts).
PLAT_API bool NarrowFile(const std::string& path);
// Creates a folder and its missing parents.
PLAT_API bool CreateFolders(const std::string& path);
PLAT_API bool DeleteFile(const std::string& path);
PLAT_API bool RemoveFolder(const std::string& path);  // empty folders only
// Copies a regular file; refuses when the target exists. The bytes go to
// the target's name followed by ".part~", reach the disk and only then
// appear under the target's name: a copy that fails, is stopped or is
// killed leaves no partial target.
PLAT_API bool CopyFile(const std::string& from, const std::string& to);
// The program's stop signal: a copy under way gives up at its next block,
// and later copies fail until it is cleared (a signal handler may call it).
PLAT_API void RequestStop(bool stop = true);
// A second name for a regular file (a hard link): the bytes are shared, so
// it stands for a copy only of a file that is replaced whole, never written
// in place. Refuses when the target exists or the file system has no links;
// the fault seam takes it as a copy.
PLAT_API bool LinkFile(const std::string& from, const std::string& to);
PLAT_API bool RenameFile(const std::string& from, const std::string& to);  // replaces
PLAT_API int64_t FileSize(const std::string& path);  // -1 when absent
// Bytes the caller may still write on the file system that holds the path
// (its nearest existing folder when the path does not exist yet); -1 when
// unknown.
PLAT_API int64_t FreeSpace(const std::string& path);
// Seam for tests: a probe answers FreeSpace in place of the file system; it
// gets the Linux path of the folder asked about. nullptr restores it.
using FreeSpaceProbe = int64_t (*)(const std::string& nativeFolder);
PLAT_API void SetFreeSpaceProbe(FreeSpaceProbe probe);

// Names (not paths) of the entries of a folder whose names match a pattern
// with '*' and '?', compared without regard to ASCII case, in name order.
PLAT_API std::vector<std::string> ListFolder(const std::string& folder, const std::string& pattern,
                                             bool includeFolders = false);
PLAT_API bool WildcardMatch(const std::string& pattern, const std::string& name);

// Files are opened by name only when they are regular files: a FIFO, a
// device or a folder of that name fails the call at once.
PLAT_API bool ReadFile(const std::string& path, std::string& out);
// What stands at a name that must be the user's own regular file (a key,
// its lock, a backup): a link is never followed, another user's file never
// taken.
enum class OwnFile { Ours, Missing, Link, Stranger, NotRegular, Unreadable };
PLAT_API OwnFile LookAtOwnFile(const std::string& path);
// Reads the whole file only when it is ours (Ours), opened without
// following a link; out is empty otherwise.
PLAT_API OwnFile ReadOwnFile(const std::string& path, std::string& out);
// Writes the whole file (created or truncated).
PLAT_API bool WriteFile(const std::string& path, const std::string& data);
// Opens for append, writes, closes.
PLAT_API bool AppendFile(const std::string& path, const std::string& data);
// Makes a new file that only its owner may read and write (mode 0600) with
// the whole data in it, or nothing: the bytes reach the disk under a
// temporary name before the file appears. False when the file exists
// already or a step failed.
PLAT_API bool CreatePrivateFile(const std::string& path, const std::string& data);

// Seam for tests: a fault hook is asked before each changing operation and
// may fail it with an errno value (for example ENOSPC for a full disk).
enum class FileOp { Create, Write, Append, Copy, Rename, Delete, CreateFolder, Sync };
class FileFaults {
 public:
  virtual ~FileFaults() = default;
  virtual int Check(FileOp op, const std::string& nativePath) = 0;  // 0 lets it pass
};
PLAT_API void SetFileFaults(FileFaults* faults);  // nullptr: no faults

// An open file for reads and writes at given positions (journals, fragment
// files, saves that must reach the disk). The destructor closes it.
class PLAT_API OpenFile {
 public:
  // CreateNew fails when the file exists; OpenOrCreate opens for reading
  // and writing and creates a missing file.
  enum class Mode { Read, ReadWrite, CreateNew, OpenOrCreate };
  OpenFile() = default;
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool Open(const std::string& path, Mode mode);
  // Open, but only a regular file of ours, not through a link (nor made
  // at a link's target): Ours when open.
  OwnFile OpenOwn(const std::string& path, Mode mode);
  bool IsOpen() const { return m_fd >= 0; }
  // The descriptor; -1 when closed (Close sets it back).
  int Handle() const { return m_fd; }
  void Close();
  // An advisory exclusive lock until Close, so that cooperating openers of
  // the file (every store of this system) keep off while it is written;
  // false at once when another open file holds it.
  bool TryLockExclusive();
  // The same lock, waiting while another open file holds it.
  bool LockExclusive();
  int64_t Size() const;  // -1 when not open
  // Up to n bytes from pos: the count read, fewer only at the end of the
  // file; -1 on an error.
  int64_t ReadAt(int64_t pos, void* buf, size_t n);
  // n bytes at pos: the count written, n unless an error stopped it.
  int64_t WriteAt(int64_t pos, const void* data, size_t n);
  // Puts what was written on the disk.
  bool Sync();

 private:
  int m_fd = -1;
  std::string m_native;  // for the fault hook
};

}  // namespace plat
