/*
 * Checks the path, copy, listing, locking and free-space functions of plat on a real file system,
 * mostly by return values and by what then stands on the disk. Nearly all file tests start with a
 * TempInstall and build their paths from its program() and install() folders. The shared file
 * modes, the stop request, the fault hook, the free-space probe and the umask are state of the
 * whole process, so a test that changes one sets it back when done; left changed, it would alter
 * the results of the tests that run after it.
 */
#include "platform/files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "tests/support/testing.h"

namespace {

// In "\x95\x5C\x5C" the first 0x5C belongs to the character begun by 0x95 and stays, while the
// second stands alone and becomes '/'. The last case ends in a lead byte with no trail byte, which
// must come through unchanged.
TEST(Paths, NativePathKeepsGbkTrailBackslashes) {
  // "表" is B1 ED; "\x95\x5C" (GBK for a character whose trail byte is 0x5C).
  struct Case {
    std::string in, out;
  } cases[] = {
      {"..\\GlobalSkin\\", "../GlobalSkin/"},
      {"Template\\Account.lnk.zv!", "Template/Account.lnk.zv!"},
      {"a\\\x95\x5C\\b", "a/\x95\x5C/b"},
      {"\x95\x5C\x5C", "\x95\x5C/"},
      {"/already/linux", "/already/linux"},
      {"x\\\x81", "x/\x81"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::NativePath(c.in), c.out) << c.in;
}

// The root is its own parent, so a loop that climbs folders has to stop when the result no longer
// changes. Backslash input comes back with forward slashes.
TEST(Paths, ParentFolderKeepsTrailingSeparator) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b/", "/a/"},
      {"/a/b", "/a/"},
      {"/Mv/", "/"},
      {"/", "/"},
      {"C:\\A\\B\\", "C:/A/"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ParentFolder(c.in), c.out) << c.in;
}

TEST(Paths, ProgramAndInstallFolder) {
  zvtest::TempInstall install;
  EXPECT_EQ(plat::ProgramFolder(), install.program());
  EXPECT_EQ(plat::InstallFolder(), install.install());
}

TEST(Files, CopyRefusesToOverwriteAndLeavesNoPartialFile) {
  zvtest::TempInstall install;
  std::string a = install.program() + "a.txt", b = install.program() + "b.txt";
  ASSERT_TRUE(plat::WriteFile(a, "first"));
  EXPECT_TRUE(plat::CopyFile(a, b));
  // The source now differs from the first copy, so a second copy that wrongly went through would
  // show as "second" in b.
  ASSERT_TRUE(plat::WriteFile(a, "second"));
  EXPECT_FALSE(plat::CopyFile(a, b));
  std::string got;
  ASSERT_TRUE(plat::ReadFile(b, got));
  EXPECT_EQ(got, "first");
  EXPECT_FALSE(plat::CopyFile(install.program() + "missing", install.program() + "c.txt"));
  EXPECT_FALSE(plat::FileExists(install.program() + "c.txt"));
}

TEST(Files, ALinkKeepsTheOldBytesWhenTheNameIsReplacedWhole) {
  zvtest::TempInstall install;
  std::string a = install.program() + "a.zv!", b = install.program() + "a.zv!.bak";
  ASSERT_TRUE(plat::WriteFile(a, "first"));
  // Making a link must raise the count as well, or a cache that trusts the count would miss the
  // new name.
  uint64_t changes = plat::FileChangeCount();
  ASSERT_TRUE(plat::LinkFile(a, b));
  EXPECT_GT(plat::FileChangeCount(), changes);
  ASSERT_TRUE(plat::WriteFile(a + ".new", "second"));
  // The rename gives the name a to another file, while b still names the old one. Writing "second"
  // straight into a would have changed the bytes both names share.
  ASSERT_TRUE(plat::RenameFile(a + ".new", a));
  std::string got;
  ASSERT_TRUE(plat::ReadFile(b, got));
  EXPECT_EQ(got, "first");
  // Neither over an existing name nor of a folder or a missing file.
  EXPECT_FALSE(plat::LinkFile(a, b));
  ASSERT_TRUE(plat::CreateFolder(install.program() + "sub"));
  EXPECT_FALSE(plat::LinkFile(install.program() + "sub", install.program() + "c"));
  EXPECT_FALSE(plat::LinkFile(install.program() + "missing", install.program() + "c"));
  // Both refused links aimed at the same name, so one look covers the two.
  EXPECT_FALSE(plat::PathExists(install.program() + "c"));
}

// A FIFO, a device or a folder under a file's name is refused at once by
// every opener, never waited on.
TEST(Files, OnlyRegularFilesAreOpened) {
  zvtest::TempInstall install;
  const std::string fifo = install.program() + "vevevidav.log", folder = install.program() + "sub";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_TRUE(plat::CreateFolder(folder));
  // An opener that accepted these could hang instead of failing: opening a FIFO for reading waits
  // for a writer, and /dev/zero never reaches an end. /dev/zero also swallows writes, so a write
  // to it would look like a success.
  for (const std::string& path : {fifo, folder, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    std::string data;
    EXPECT_FALSE(plat::ReadFile(path, data));
    EXPECT_FALSE(plat::AppendFile(path, "line\n"));
    EXPECT_FALSE(plat::WriteFile(path, "x"));
    plat::OpenFile f;
    EXPECT_FALSE(f.Open(path, plat::OpenFile::Mode::Read));
    EXPECT_FALSE(f.Open(path, plat::OpenFile::Mode::OpenOrCreate));
    EXPECT_FALSE(plat::CopyFile(path, install.program() + "copy"));
    EXPECT_FALSE(plat::FileExists(install.program() + "copy"));
  }
}

// The copy of a large template, killed at random moments: the target is
// absent or whole, never a piece.
// What the program makes is its user's alone, whatever the umask lets
// through; the program files of an install stay open to every user.
TEST(Files, WhatTheProgramMakesIsItsUsersAlone) {
  zvtest::TempInstall install;
  // With no umask the modes seen below are exactly those asked for; a umask of 022 would make a
  // file created with 0666 look like a correct 0644.
  const mode_t umask = ::umask(0);
  // A missing entry gives 07777, which equals none of the expected modes, so a failed lstat fails
  // the check.
  auto mode = [](const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
  };
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "program files" : "the user's files");
    plat::SetSharedFileModes(shared);
    // Each round gets its own folder because a mode is applied when an entry is created; files
    // left from the first round would keep 0600.
    const std::string base = install.install() + (shared ? "shared/" : "own/");
    ASSERT_TRUE(plat::CreateFolders(base + "sub/"));
    ASSERT_TRUE(plat::WriteFile(base + "written", "w"));
    ASSERT_TRUE(plat::AppendFile(base + "appended", "a"));
    ASSERT_TRUE(plat::CopyFile(base + "written", base + "copied"));
    plat::OpenFile f;
    ASSERT_TRUE(f.Open(base + "opened", plat::OpenFile::Mode::CreateNew));
    const mode_t file = shared ? 0644 : 0600, folder = shared ? 0755 : 0700;
    EXPECT_EQ(mode(base), folder);
    EXPECT_EQ(mode(base + "sub"), folder);
    for (const char* name : {"written", "appended", "copied", "opened"}) EXPECT_EQ(mode(base + name), file) << name;
  }
  plat::SetSharedFileModes(false);
  ::umask(umask);
  // A folder of ours open to others is closed to them once.
  const std::string open = install.install() + "open";
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  // chmod is not subject to the umask, which is back in force here and could have taken the
  // group's write bit from mkdir.
  ASSERT_EQ(::chmod(open.c_str(), 0775), 0);
  mode_t was = 0;
  EXPECT_TRUE(plat::NarrowFolder(open, &was));
  EXPECT_EQ(was, 0775u);
  EXPECT_EQ(mode(open), 0700u);
  // The folder is at 0700 already, so nothing is narrowed and the answer is false.
  EXPECT_FALSE(plat::NarrowFolder(open, &was));
}

// A name that must hold the user's own file: a link is never followed,
// nor made at its target, and another user's file is never taken.
TEST(Files, AFileOfOursIsOpenedOnlyAsOne) {
  zvtest::TempInstall install;
  const std::string dir = install.install(), ours = dir + "ours", target = dir + "not-there";
  ASSERT_TRUE(plat::WriteFile(ours, "mine"));
  // Each put prepares what stands at the name and returns true when that worked; found is what
  // LookAtOwnFile and ReadOwnFile must then both report.
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> put;
    plat::OwnFile found;
  } cases[] = {
      {"a file of ours", [&](const std::string& p) { return plat::WriteFile(p, "mine"); }, plat::OwnFile::Ours},
      {"nothing", [](const std::string&) { return true; }, plat::OwnFile::Missing},
      {"a link to a file of ours", [&](const std::string& p) { return ::symlink(ours.c_str(), p.c_str()) == 0; },
       plat::OwnFile::Link},
      {"a link to a name not there", [&](const std::string& p) { return ::symlink(target.c_str(), p.c_str()) == 0; },
       plat::OwnFile::Link},
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, plat::OwnFile::NotRegular},
      {"another user's file",
       [](const std::string& p) { return plat::WriteFile(p, "theirs") && ::chown(p.c_str(), 65534, 65534) == 0; },
       plat::OwnFile::Stranger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.found == plat::OwnFile::Stranger && ::geteuid() != 0) {
      std::printf("skipped %s: only root can give a file to another user\n", c.name);
      continue;
    }
    // All cases share this one name. unlink clears a file or a link and rmdir clears a folder; the
    // call that does not fit simply fails, so neither result is checked.
    const std::string p = dir + "name";
    ::unlink(p.c_str());
    ::rmdir(p.c_str());
    ASSERT_TRUE(c.put(p));
    EXPECT_EQ(plat::LookAtOwnFile(p), c.found);
    // Starts filled, so that a refused read is seen to empty it.
    std::string out = "x";
    EXPECT_EQ(plat::ReadOwnFile(p, out), c.found);
    EXPECT_EQ(out, c.found == plat::OwnFile::Ours ? "mine" : "");
    plat::OpenFile f;
    const plat::OwnFile opened = f.OpenOwn(p, plat::OpenFile::Mode::OpenOrCreate);
    // Nothing there is made; anything else stays as it was.
    EXPECT_EQ(opened, c.found == plat::OwnFile::Missing ? plat::OwnFile::Ours : c.found);
    EXPECT_EQ(f.IsOpen(), opened == plat::OwnFile::Ours);
    // An ordinary creating open follows a dangling link and makes the file it points to; this name
    // must stay absent in every case.
    EXPECT_FALSE(plat::PathExists(target));
  }
}

// A child process copies while the parent kills it after 0 to 60 ms. Whenever the target's name
// exists afterwards, it must hold all the bytes.
TEST(Files, KilledCopyLeavesNoPiece) {
  zvtest::TempInstall install;
  const std::string from = install.program() + "big.db", to = install.install() + "SysEnv.db";
  std::string data(24 << 20, '\0');
  // Marks each 4096-byte block with the low byte of its number, so block 3 starts with 3 and block
  // 257 with 1. Blocks lost or out of place then mostly show in the comparison, which plain zeros
  // would hide.
  for (size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<char>(i >> 12);
  ASSERT_TRUE(plat::WriteFile(from, data));
  std::mt19937 rng(39);
  for (int round = 0; round < 8; ++round) {
    plat::DeleteFile(to);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child without running destructors or exit handlers; returning instead would
    // destroy its copy of install and go on into the other tests.
    if (pid == 0) _exit(plat::CopyFile(from, to) ? 0 : 1);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 60000)(rng));
    ::kill(pid, SIGKILL);
    // kill only sends the signal. Waiting for the child's end makes sure that nothing is still
    // changing the target when it is examined.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // No target is a valid outcome: the kill came before the copy was published.
    if (!plat::FileExists(to)) continue;
    std::string got;
    ASSERT_TRUE(plat::ReadFile(to, got));
    // Compared as a bool so that a failure prints the size and not 24 MiB of data.
    EXPECT_TRUE(got == data) << "round " << round << ": " << got.size() << " bytes";
  }
  // After the kills a copy still goes through, over what they left.
  plat::DeleteFile(to);
  EXPECT_TRUE(plat::CopyFile(from, to));
  EXPECT_EQ(plat::FileSize(to), static_cast<int64_t>(data.size()));
  EXPECT_FALSE(plat::FileExists(to + ".part~"));
}

TEST(Files, StopSignalEndsACopyWithoutTarget) {
  zvtest::TempInstall install;
  const std::string from = install.program() + "t", to = install.program() + "u";
  ASSERT_TRUE(plat::WriteFile(from, std::string(1 << 20, 'x')));
  // Set before the copy starts, so the outcome does not depend on timing. The request stays in
  // force until it is cleared.
  plat::RequestStop();
  EXPECT_FALSE(plat::CopyFile(from, to));
  plat::RequestStop(false);
  EXPECT_FALSE(plat::FileExists(to));
  EXPECT_FALSE(plat::FileExists(to + ".part~"));
  // A sync that fails publishes nothing either.
  struct NoSync : plat::FileFaults {
    int Check(plat::FileOp op, const std::string&) override { return op == plat::FileOp::Sync ? EIO : 0; }
  } noSync;
  plat::SetFileFaults(&noSync);
  EXPECT_FALSE(plat::CopyFile(from, to));
  plat::SetFileFaults(nullptr);
  EXPECT_FALSE(plat::FileExists(to));
  // The same copy now succeeds, which shows that the stop and the failed sync caused the refusals,
  // not the files.
  EXPECT_TRUE(plat::CopyFile(from, to));
}

TEST(Files, FoldersAppendDeleteAndSize) {
  zvtest::TempInstall install;
  std::string f = install.install() + "12345\\Temp\\";
  EXPECT_TRUE(plat::CreateFolders(f));
  EXPECT_TRUE(plat::FolderExists(f));
  std::string log = f + "x.log";
  EXPECT_TRUE(plat::AppendFile(log, "ab"));
  EXPECT_TRUE(plat::AppendFile(log, "cd"));
  EXPECT_EQ(plat::FileSize(log), 4);
  EXPECT_TRUE(plat::DeleteFile(log));
  EXPECT_FALSE(plat::FileExists(log));
  // -1 keeps an absent file apart from an empty one, whose size is 0.
  EXPECT_EQ(plat::FileSize(log), -1);
  EXPECT_FALSE(plat::DeleteFile(log));
}

TEST(Files, ListByWildcardIgnoresCaseAndFolders) {
  zvtest::TempInstall install;
  std::string d = install.program();
  for (const char* n : {"A1.zi", "b2.ZI", "c3.zo", "note.txt"}) plat::WriteFile(d + n, "x");
  plat::CreateFolder(d + "sub.zi");
  EXPECT_EQ(plat::ListFolder(d, "*.zi"), (std::vector<std::string>{"A1.zi", "b2.ZI"}));
  EXPECT_EQ(plat::ListFolder(d, "?3.*"), (std::vector<std::string>{"c3.zo"}));
  // The third entry is the folder sub.zi, which matches the pattern but is left out unless folders
  // are asked for.
  EXPECT_EQ(plat::ListFolder(d, "*.zi", true).size(), 3u);
  EXPECT_TRUE(plat::ListFolder(d + "none/", "*").empty());
}

// "*.*" needs a real dot here, unlike in Windows listings. For "*a*a" on "aXaYa" the second star
// has to stretch over "XaY"; a matcher that settles for the middle 'a' would be left with "Ya" and
// wrongly fail.
TEST(Files, WildcardMatchTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "", true},        {"*", "abc", true},      {"a*c", "abbbc", true}, {"a*c", "abcd", false},
      {"*.*", "abc", false},  {"?", "", false},        {"*a*a", "aXaYa", true}, {"ABC", "abc", true},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, InjectedFaultFailsTheOperation) {
  zvtest::TempInstall install;
  struct Full : plat::FileFaults {
    int Check(plat::FileOp op, const std::string&) override { return op == plat::FileOp::Write ? ENOSPC : 0; }
  } full;
  plat::SetFileFaults(&full);
  EXPECT_FALSE(plat::WriteFile(install.program() + "w", "data"));
  // The hook's value must arrive in errno, where a caller can tell a full disk from other
  // failures.
  EXPECT_EQ(errno, ENOSPC);
  // Append is an operation of its own to the hook, so a fault on Write alone lets it pass.
  EXPECT_TRUE(plat::AppendFile(install.program() + "a", "data"));
  plat::SetFileFaults(nullptr);
  EXPECT_TRUE(plat::WriteFile(install.program() + "w", "data"));
}

TEST(Files, OpenFileReadsAndWritesAtPositions) {
  zvtest::TempInstall install;
  std::string path = install.program() + "f";
  plat::OpenFile f;
  ASSERT_TRUE(f.Open(path, plat::OpenFile::Mode::CreateNew));
  EXPECT_EQ(f.WriteAt(4, "abcd", 4), 4);  // past the end: the gap reads as zeros
  EXPECT_TRUE(f.Sync());
  EXPECT_EQ(f.Size(), 8);
  char buf[16] = {};
  // The file is 4 + 4 = 8 bytes long, so reading from 2 yields 8 - 2 = 6 although 16 were asked
  // for: two zeros of the gap, then "abcd".
  EXPECT_EQ(f.ReadAt(2, buf, sizeof(buf)), 6);  // short only at the end
  EXPECT_EQ(std::string(buf, 6), std::string("\0\0abcd", 6));
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(f.Open(path, plat::OpenFile::Mode::CreateNew));  // exists
  ASSERT_TRUE(f.Open(path, plat::OpenFile::Mode::Read));
  // A failed write reports 0 bytes, not -1 as ReadAt does on an error.
  EXPECT_EQ(f.WriteAt(0, "x", 1), 0);  // read-only
  // Opened again without a Close in between, so Open has to work on an object that already holds a
  // file.
  ASSERT_TRUE(f.Open(path, plat::OpenFile::Mode::ReadWrite));

  struct Faults : plat::FileFaults {
    int Check(plat::FileOp op, const std::string& p) override {
      seen = p;
      return op == plat::FileOp::Write || op == plat::FileOp::Sync ? EIO : 0;
    }
    std::string seen;
  } faults;
  plat::SetFileFaults(&faults);
  EXPECT_EQ(f.WriteAt(0, "x", 1), 0);
  EXPECT_EQ(faults.seen, path);
  EXPECT_FALSE(f.Sync());
  plat::SetFileFaults(nullptr);
  // The injected errors leave the file open and usable.
  EXPECT_EQ(f.WriteAt(0, "x", 1), 1);
}

TEST(OpenFile, OpenOrCreateHandleAndExclusiveLock) {
  zvtest::TempInstall install;
  const std::string path = install.install() + "frag.bin";
  plat::OpenFile a, b;
  EXPECT_EQ(a.Handle(), -1);
  ASSERT_TRUE(a.Open(path, plat::OpenFile::Mode::OpenOrCreate));  // created
  EXPECT_GE(a.Handle(), 0);
  EXPECT_EQ(a.WriteAt(0, "ab", 2), 2);
  ASSERT_TRUE(b.Open(path, plat::OpenFile::Mode::OpenOrCreate));  // opened, not emptied
  EXPECT_EQ(b.Size(), 2);
  EXPECT_TRUE(a.TryLockExclusive());
  EXPECT_FALSE(b.TryLockExclusive());  // another open file of the same process too
  a.Close();
  EXPECT_EQ(a.Handle(), -1);
  EXPECT_TRUE(b.TryLockExclusive());  // the lock went with the close

  // The waiting lock returns once the holder lets go, not before.
  std::atomic<bool> released{false};
  // Plain bools are enough because they are read only after join; released is atomic since both
  // threads use it at the same time.
  bool sawReleased = false, locked = false;
  ASSERT_TRUE(a.Open(path, plat::OpenFile::Mode::ReadWrite));
  std::thread waiter([&] {
    locked = a.LockExclusive();
    sawReleased = released.load();
  });
  // Set before the lock is given up: a waiter that really waited must find true. In the opposite
  // order it could get the lock and still read false.
  released = true;
  b.Close();
  waiter.join();
  EXPECT_TRUE(locked);
  EXPECT_TRUE(sawReleased);
}

// The probe is a plain function pointer and can capture nothing, so its answer and the folder it
// was asked about live in globals.
int64_t g_probeAnswer = 0;
std::string g_probeFolder;
int64_t Probe(const std::string& folder) {
  g_probeFolder = folder;
  return g_probeAnswer;
}

TEST(FreeSpace, AsksTheNearestExistingFolderOfThePath) {
  zvtest::TempInstall install;
  ASSERT_TRUE(plat::CreateFolders(install.install() + "box.files/"));
  EXPECT_GT(plat::FreeSpace(install.install() + "box.files/x.prv.zv!"), 0);  // the real file system

  g_probeAnswer = 12345;
  plat::SetFreeSpaceProbe(&Probe);
  // The folder reaches the probe without a trailing '/' when it was found by cutting components
  // off, but "box.files/" exists as given and is passed unchanged. For "missing/deeper/x" the
  // climb ends at the install folder, hence the substr that drops its last character.
  struct Case {
    std::string path, folder;
  } cases[] = {
      {install.install() + "box.files/x.prv.zv!", install.install() + "box.files"},
      {install.install() + "box.files/", install.install() + "box.files/"},
      {install.install() + "missing/deeper/x", install.install().substr(0, install.install().size() - 1)},
      {install.install() + "box.files\\x.prv.zv!", install.install() + "box.files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(plat::FreeSpace(c.path), 12345);
    EXPECT_EQ(g_probeFolder, c.folder);
  }
  plat::SetFreeSpaceProbe(nullptr);
  EXPECT_EQ(plat::FreeSpace(""), -1);
}

}  // namespace
