#include "platform/kernel/kobj.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

// Runs body in a child process; its exit status.
template <typename F>
pid_t Fork(F body) {
  pid_t pid = ::fork();
  if (pid == 0) _exit(body());
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

mode_t Mode(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SharedMapping, SecondOpenSeesTheFirstAndTheLastCloseRemovesIt) {
  std::string folder = plat::KobjFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(Mode(folder.substr(0, folder.size() - 1)), 0700u);
  plat::SharedMapping a, b;
  bool existed = true;
  ASSERT_TRUE(a.Create("one", 12, &existed));
  EXPECT_FALSE(existed);
  std::string file = folder + "m.one";
  EXPECT_EQ(Mode(file), 0600u);
  std::memcpy(a.View(), "view bytes!", 12);
  ASSERT_TRUE(b.Create("one", 12, &existed));
  EXPECT_TRUE(existed);
  EXPECT_STREQ(reinterpret_cast<char*>(b.View()), "view bytes!");
  EXPECT_EQ(plat::MappingCreator("one"), ::getpid());
  // The view is the file from 4096 on.
  std::string data;
  ASSERT_TRUE(plat::ReadFile(file, data));
  ASSERT_EQ(data.size(), 4096u + 12);
  EXPECT_EQ(data.substr(4096, 11), "view bytes!");
  // Larger than what exists: refused.
  plat::SharedMapping c;
  EXPECT_FALSE(c.Create("one", 13, &existed));
  a.Close();
  EXPECT_TRUE(plat::PathExists(file));
  b.Close();
  EXPECT_FALSE(plat::PathExists(file));
  EXPECT_EQ(plat::MappingCreator("one"), 0);
}

TEST(SharedMapping, NamesAreEscapedIntoOneFile) {
  struct Case {
    std::string name, file;
  } cases[] = {
      {"a::b", "m.a%3A%3Ab"},
      {"中文", "m.%D6%D0%CE%C4"},  // GBK bytes
      {"../up", "m...%2Fup"},
      {"_Zarvowheel_VozUduzer_CreateByBrannock_", "m._Zarvowheel_VozUduzer_CreateByBrannock_"},
  };
  for (const Case& c : cases) {
    plat::SharedMapping m;
    bool existed = true;
    ASSERT_TRUE(m.Create(c.name, 8, &existed)) << c.file;
    EXPECT_FALSE(existed);
    EXPECT_TRUE(plat::FileExists(plat::KobjFolder() + c.file)) << c.file;
  }
}

TEST(SharedMapping, AKilledHolderLeavesNoInstanceBehind) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = Fork([&] {
    plat::SharedMapping m;
    bool existed = true;
    if (!m.Create("running", 12, &existed) || existed) return 1;
    m.View()[0] = 7;
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) return 2;
    ::pause();
    return 0;
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(plat::MappingCreator("running"), child);
  {
    plat::SharedMapping m;
    bool existed = false;
    ASSERT_TRUE(m.Create("running", 12, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(m.View()[0], 7);
  }
  ::kill(child, SIGKILL);
  // Ended but not reaped yet: a zombie creates nothing any more.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(plat::MappingCreator("running"), 0);
  EXPECT_EQ(plat::ProcessStartTime(child), 0u);
  EXPECT_EQ(Reap(child), 128 + SIGKILL);
  EXPECT_EQ(plat::MappingCreator("running"), 0);
  plat::SharedMapping m;
  bool existed = true;
  ASSERT_TRUE(m.Create("running", 12, &existed));
  EXPECT_FALSE(existed);
  EXPECT_EQ(m.View()[0], 0);  // a fresh one, not the dead one's bytes
  EXPECT_EQ(plat::MappingCreator("running"), ::getpid());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(SharedMapping, RacingOpensAndClosesOfEightProcesses) {
  pid_t children[8];
  for (pid_t& p : children) {
    p = Fork([] {
      for (int i = 0; i < 500; ++i) {
        plat::SharedMapping m;
        bool existed = false;
        if (!m.Create("race", 4096, &existed)) return 1;
        // Holders count themselves in the view: a mapping wrongly made new
        // under a holder would lose its count.
        std::atomic_ref<int32_t> holders(*reinterpret_cast<int32_t*>(m.View()));
        holders.fetch_add(1);
        if (holders.fetch_sub(1) < 1) return 2;
      }
      return 0;
    });
  }
  for (pid_t p : children) EXPECT_EQ(Reap(p), 0);
  EXPECT_FALSE(plat::PathExists(plat::KobjFolder() + "m.race"));
}

// An environment variable set for a scope (unset with nullptr).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (old) m_old = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had) ::setenv(m_name, m_old.c_str(), 1);
    else ::unsetenv(m_name);
  }

 private:
  const char* m_name;
  bool m_had;
  std::string m_old;
};

// The users' runtime folders out of the way for a scope (a desktop login
// has one), so that the folder is sought in /dev/shm.
class NoRuntimeRoot {
 public:
  NoRuntimeRoot() { plat::SetKobjRuntimeRoot(""); }
  ~NoRuntimeRoot() { plat::SetKobjRuntimeRoot("/run/user"); }
};

// A namespace of the test's own in /dev/shm, removed afterwards with
// whatever was put in its predictable place.
class OtherNamespace {
 public:
  explicit OtherNamespace(const std::string& ns) : m_ns("ZV_KOBJ_NS", ns.c_str()) {
    m_path = "/dev/shm/zv-" + std::to_string(::geteuid()) + "-" + ns;
  }
  ~OtherNamespace() {
    plat::RemoveKobjFolder();
    ::unlink(m_path.c_str());
    ::rmdir(m_path.c_str());
  }
  const std::string& Path() const { return m_path; }

 private:
  ScopedEnv m_runtime{"XDG_RUNTIME_DIR", nullptr};
  NoRuntimeRoot m_root;
  ScopedEnv m_ns;
  std::string m_path;
};

// Whether the path is a directory of ours, 0700, not a link.
bool Private(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0777) == 0700;
}

// Another user may make the predictable folder first, or a link or an open
// folder may stand there: the objects go to a fallback folder of ours, the
// same for every process of ours, and a planted link is never followed.
TEST(SharedMapping, ASquattedFolderGivesWayToAPrivateFallback) {
  const std::string target = plat::KobjFolder();
  struct Case {
    const char* what;
    std::function<bool(const std::string& path)> squat;  // false: not possible here
  } cases[] = {
      {"an open folder of ours",
       [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0 && ::chmod(p.c_str(), 0755) == 0; }},
      {"a link to our folder", [&](const std::string& p) { return ::symlink(target.c_str(), p.c_str()) == 0; }},
      {"another user's folder",
       [](const std::string& p) {
         // Made by uid 65534 in a child, as a user of the machine would.
         if (::geteuid() != 0) return false;
         auto squat = [&] { return ::setresuid(65534, 65534, 65534) == 0 && ::mkdir(p.c_str(), 0777) == 0 ? 0 : 1; };
         return Reap(Fork(squat)) == 0;
       }},
  };
  for (const Case& c : cases) {
    OtherNamespace ns("t" + std::to_string(::getpid()) + "-squat");
    if (!c.squat(ns.Path())) {
      if (::geteuid() == 0) ADD_FAILURE() << c.what;
      else std::printf("skipped %s: only root can make a folder as another user\n", c.what);
      continue;
    }
    const std::string folder = plat::KobjFolder();
    ASSERT_FALSE(folder.empty()) << c.what;
    EXPECT_NE(folder, ns.Path() + "/") << c.what;
    EXPECT_EQ(folder.rfind(ns.Path() + ".", 0), 0u) << c.what << " " << folder;
    EXPECT_TRUE(Private(folder.substr(0, folder.size() - 1))) << c.what;
    plat::SharedMapping m;
    bool existed = true;
    ASSERT_TRUE(m.Create("x", 8, &existed)) << c.what;
    EXPECT_FALSE(existed);
    std::memcpy(m.View(), "shared", 7);
    // Another process of ours finds the same folder and the same object.
    EXPECT_EQ(Reap(Fork([&] {
                plat::SharedMapping other;
                bool was = false;
                return plat::KobjFolder() == folder && other.Create("x", 8, &was) && was &&
                               std::memcmp(other.View(), "shared", 7) == 0
                           ? 0
                           : 1;
              })),
              0)
        << c.what;
    // Nothing was made in the squatted place.
    EXPECT_FALSE(plat::PathExists(ns.Path() + "/m.x")) << c.what;
  }
  // A planted link in place of an object's file is not followed.
  ASSERT_EQ(::symlink("/etc/hostname", (target + "m.planted").c_str()), 0);
  plat::SharedMapping m;
  bool existed = false;
  EXPECT_FALSE(m.Create("planted", 8, &existed));
  ::unlink((target + "m.planted").c_str());
}

// The user's runtime folder is used when it is a private folder of ours,
// else not; $XDG_RUNTIME_DIR, which differs between processes, is not
// looked at.
TEST(SharedMapping, ThePrivateRuntimeFolderHoldsTheObjects) {
  const std::string ns = "t" + std::to_string(::getpid()) + "-xdg";
  ScopedEnv name("ZV_KOBJ_NS", ns.c_str());
  char made[] = "/tmp/zvxdgXXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const std::string root = made;
  const std::string runtime = root + "/" + std::to_string(::geteuid());
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  char other[] = "/tmp/zvxdgXXXXXX";
  ASSERT_NE(::mkdtemp(other), nullptr);
  {
    plat::SetKobjRuntimeRoot(root);
    ScopedEnv xdg("XDG_RUNTIME_DIR", other);
    EXPECT_EQ(plat::KobjFolder(), runtime + "/zv-" + ns + "/");
    plat::SharedMapping m;
    bool existed = true;
    EXPECT_TRUE(m.Create("x", 8, &existed));
    EXPECT_TRUE(plat::PathExists(runtime + "/zv-" + ns + "/m.x"));
    m.Close();
    plat::RemoveKobjFolder();
    ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
    // Open to others: the folder in /dev/shm is used instead.
    EXPECT_EQ(plat::KobjFolder(), "/dev/shm/zv-" + std::to_string(::geteuid()) + "-" + ns + "/");
    plat::RemoveKobjFolder();
    plat::SetKobjRuntimeRoot("/run/user");
  }
  ::rmdir(runtime.c_str());
  ::rmdir(made);
  ::rmdir(other);
}

// A child's answer over a pipe: one line, read with a deadline.
std::string ReadLine(int fd, int ms) {
  std::string line;
  char c;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1 || ::read(fd, &c, 1) != 1 || c == '\n') return line;
    line += c;
  }
}

// A process of ours that holds the mapping "meet" until told, and says
// which folder it found.
class Holder {
 public:
  explicit Holder(std::function<void()> env) {
    if (::pipe(m_out) != 0 || ::pipe(m_in) != 0) return;
    m_pid = Fork([&] {
      env();
      plat::SharedMapping m;
      bool existed = true;
      std::string line = m.Create("meet", 8, &existed) && !existed ? plat::KobjFolder() : "failed";
      if (m.Valid()) std::memcpy(m.View(), "met", 4);
      line += "\n";
      if (::write(m_out[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
      char c;
      return ::read(m_in[0], &c, 1) == 1 ? 0 : 2;
    });
    m_folder = ReadLine(m_out[0], 10000);
  }
  ~Holder() {
    char c = 1;
    if (m_pid > 0) {
      if (::write(m_in[1], &c, 1) != 1) ::kill(m_pid, SIGKILL);
      Reap(m_pid);
    }
    for (int fd : {m_out[0], m_out[1], m_in[0], m_in[1]})
      if (fd >= 0) ::close(fd);
  }
  const std::string& Folder() const { return m_folder; }

 private:
  int m_out[2] = {-1, -1};
  int m_in[2] = {-1, -1};
  pid_t m_pid = -1;
  std::string m_folder;
};

// Whether a process started with env() finds the holder's folder and its
// mapping there.
bool MeetsHolder(const std::string& folder, std::function<void()> env) {
  return Reap(Fork([&] {
           env();
           plat::SharedMapping m;
           bool existed = false;
           return plat::KobjFolder() == folder && m.Create("meet", 8, &existed) && existed &&
                          std::memcmp(m.View(), "met", 4) == 0
                      ? 0
                      : 1;
         })) == 0;
}

// A folder of ours for a process's HOME or XDG_RUNTIME_DIR.
std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvenvXXXXXX";
  return ::mkdtemp(path.data()) ? path : std::string();
}

// Every process of the user meets in one folder: whatever its HOME or
// XDG_RUNTIME_DIR, and once a fallback is recorded, even after the squatter
// of the predictable folder has left.
TEST(SharedMapping, EveryProcessOfTheUserMeetsInOneFolder) {
  const std::string homeA = TempFolder(), homeB = TempFolder(), xdgA = TempFolder(), xdgB = TempFolder();
  ASSERT_FALSE(homeA.empty() || homeB.empty() || xdgA.empty() || xdgB.empty());
  auto env = [](std::string home, std::string xdg) {
    return [=] {
      if (home.empty()) ::unsetenv("HOME");
      else ::setenv("HOME", home.c_str(), 1);
      if (xdg.empty()) ::unsetenv("XDG_RUNTIME_DIR");
      else ::setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    };
  };
  enum Squat { kNone, kOpenFolderOfOurs, kAnotherUsersFolder };
  // Whether the predictable place could be squatted so.
  auto squat = [](Squat how, const std::string& p) {
    switch (how) {
      case kNone:
        return true;
      case kOpenFolderOfOurs:
        return ::mkdir(p.c_str(), 0755) == 0 && ::chmod(p.c_str(), 0755) == 0;
      case kAnotherUsersFolder:
        return ::mkdir(p.c_str(), 0777) == 0 && ::chown(p.c_str(), 65534, 65534) == 0;
    }
    return false;
  };
  struct Case {
    const char* what;
    Squat squat;
    bool squatterLeaves;  // before the second process starts
    std::function<void()> first, second;
  } cases[] = {
      {"nothing squatted, different runtime folders", kNone, false, env(homeA, xdgA), env(homeA, "")},
      {"nothing squatted, different runtime folders both ours", kNone, false, env(homeA, xdgA), env(homeB, xdgB)},
      {"an open folder of ours, different homes", kOpenFolderOfOurs, false, env(homeA, xdgA), env(homeB, xdgB)},
      {"an open folder of ours, no home in the second", kOpenFolderOfOurs, false, env(homeA, ""), env("", "")},
      {"an open folder of ours that is removed", kOpenFolderOfOurs, true, env(homeA, ""), env(homeA, "")},
      {"another user's folder that is removed", kAnotherUsersFolder, true, env(homeA, xdgA), env(homeB, "")},
  };
  for (const Case& c : cases) {
    if (c.squat == kAnotherUsersFolder && ::geteuid() != 0) {
      std::printf("skipped %s: only root can make a folder of another user\n", c.what);
      continue;
    }
    OtherNamespace ns("t" + std::to_string(::getpid()) + "-meet");
    ASSERT_TRUE(squat(c.squat, ns.Path())) << c.what;
    Holder first(c.first);
    ASSERT_NE(first.Folder(), "failed") << c.what;
    ASSERT_FALSE(first.Folder().empty()) << c.what;
    if (c.squat != kNone) {
      EXPECT_EQ(first.Folder().rfind(ns.Path() + ".", 0), 0u) << c.what << " " << first.Folder();
    }
    if (c.squatterLeaves) {
      ASSERT_EQ(::rmdir(ns.Path().c_str()), 0) << c.what;
    }
    EXPECT_TRUE(MeetsHolder(first.Folder(), c.second)) << c.what << " in " << first.Folder();
    // And this process too, with the test's own environment.
    EXPECT_EQ(plat::KobjFolder(), first.Folder()) << c.what;
  }
  for (const std::string& f : {homeA, homeB, xdgA, xdgB}) zvtest::RemoveTree(f);
}

// A runtime folder appears when the user logs in and goes at the last
// logout, under processes that run on: those that start later still meet
// the ones that run, in the folder these already use.
TEST(SharedMapping, TheRuntimeFolderComingAndGoingSplitsNoProcesses) {
  enum Change { kMake, kRemove };
  struct Case {
    const char* what;
    std::vector<Change> changes;  // each followed by a process that must meet the first
  } cases[] = {
      {"made under a process in /dev/shm", {kMake}},
      {"made, then removed at the last logout", {kMake, kRemove}},
      {"made, removed and made again", {kMake, kRemove, kMake}},
  };
  for (const Case& c : cases) {
    const std::string root = TempFolder();
    ASSERT_FALSE(root.empty());
    const std::string runtime = root + "/" + std::to_string(::geteuid());
    {
      OtherNamespace ns("t" + std::to_string(::getpid()) + "-login");
      auto env = [root] { plat::SetKobjRuntimeRoot(root); };
      Holder first(env);
      ASSERT_NE(first.Folder(), "failed") << c.what;
      ASSERT_EQ(first.Folder(), ns.Path() + "/") << c.what;
      for (Change change : c.changes) {
        if (change == kMake) {
          ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0) << c.what;
        } else {
          zvtest::RemoveTree(runtime);
        }
        EXPECT_TRUE(MeetsHolder(first.Folder(), env)) << c.what << ", step " << change << ": not in " << first.Folder();
      }
      plat::SetKobjRuntimeRoot(root);
    }
    zvtest::RemoveTree(root);
  }
}

// The record of a fallback goes only with its folder: a fallback that
// cannot be removed (a folder left in it, which the removal does not take)
// is still the one every process of ours finds afterwards.
TEST(SharedMapping, AFallbackFolderThatCannotBeRemovedKeepsItsRecord) {
  OtherNamespace ns("t" + std::to_string(::getpid()) + "-kept");
  ASSERT_EQ(::mkdir(ns.Path().c_str(), 0755), 0);  // squatted: open to others
  const std::string folder = plat::KobjFolder();
  ASSERT_EQ(folder.rfind(ns.Path() + ".", 0), 0u) << folder;
  const std::string left = folder + "left";
  ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
  {
    plat::SharedMapping m;
    bool existed = true;
    ASSERT_TRUE(m.Create("x", 8, &existed));
  }
  plat::RemoveKobjFolder();
  ASSERT_TRUE(Private(folder.substr(0, folder.size() - 1))) << "the fallback went after all";
  EXPECT_EQ(plat::KobjFolder(), folder);
  EXPECT_EQ(Reap(Fork([&] { return plat::KobjFolder() == folder ? 0 : 1; })), 0) << "another process went elsewhere";
  ::rmdir(left.c_str());
}

// With the predictable folder squatted and no home to record a fallback
// in, nothing can be had, and that is logged rather than silent.
TEST(SharedMapping, ASquattedFolderWithoutAWritableHomeIsALoggedRefusal) {
  if (::geteuid() != 0) {
    std::printf("skipped: only root can run a process as the user nobody, whose home cannot be written\n");
    return;
  }
  const std::string ns = "t" + std::to_string(::getpid()) + "-nohome";
  ScopedEnv name("ZV_KOBJ_NS", ns.c_str());
  // The predictable folder of nobody, made first by us.
  const std::string squatted = "/dev/shm/zv-65534-" + ns;
  ASSERT_EQ(::mkdir(squatted.c_str(), 0777), 0);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t child = Fork([&] {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 3;
    ::setenv("HOME", "/", 1);  // not writable either
    std::string lines;
    plat::SetKernelLogSink([&](const std::string& line) { lines += line + "\n"; });
    plat::SharedMapping m;
    bool existed = false;
    if (!plat::KobjFolder().empty() || m.Create("x", 8, &existed)) lines = "a folder was had\n";
    return ::write(out[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size()) ? 0 : 4;
  });
  ::close(out[1]);
  const int status = Reap(child);
  std::string lines;
  for (std::string line; !(line = ReadLine(out[0], 10000)).empty();) lines += line + "\n";
  ::close(out[0]);
  ::rmdir(squatted.c_str());
  ASSERT_EQ(status, 0);
  EXPECT_NE(lines.find(squatted + " is not a private folder of ours"), std::string::npos) << lines;
  EXPECT_NE(lines.find("refused"), std::string::npos) << lines;
  // Told once, not at every look.
  EXPECT_EQ(lines.find("refused"), lines.rfind("refused")) << lines;
}

TEST(NamedMutex, TimesOutWhileHeldAndIsAbandonedByAKilledHolder) {
  plat::NamedMutex mine;
  bool existed = true;
  ASSERT_TRUE(mine.Create("lock", &existed));
  EXPECT_FALSE(existed);
  EXPECT_EQ(mine.Lock(0), plat::LockResult::Acquired);
  std::thread other([] {
    plat::NamedMutex m;
    bool existed = false;
    ASSERT_TRUE(m.Create("lock", &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(m.Lock(100), plat::LockResult::TimedOut);
  });
  other.join();
  EXPECT_TRUE(mine.Unlock());

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = Fork([&] {
    plat::NamedMutex m;
    if (!m.Create("lock") || m.Lock() != plat::LockResult::Acquired) return 1;
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) return 2;
    ::pause();
    return 0;
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(mine.Lock(100), plat::LockResult::TimedOut);
  ::kill(child, SIGKILL);
  Reap(child);
  EXPECT_EQ(mine.Lock(1000), plat::LockResult::Abandoned);
  EXPECT_TRUE(mine.Unlock());
  // Made consistent: the next lock is an ordinary one.
  EXPECT_EQ(mine.Lock(0), plat::LockResult::Acquired);
  EXPECT_TRUE(mine.Unlock());
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
