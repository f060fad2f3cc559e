// For tests whose case needs a file's mode to hold: root reads and writes
// whatever the mode says, so as root the host runs as uid 65534 over an
// install that user owns, and the install goes back to root afterwards.
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace zvtest {

constexpr uid_t kNobody = 65534;

inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The file (or folder) at path given the mode for the user who runs the
// host of program (started by child afterwards).
inline void CloseToTheUser(Child& child, const std::string& program, const std::string& installFolder,
                           const std::string& path, mode_t mode = 0) {
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    return;
  }
  // The user runs a copy of the host in the install, as the build's
  // folder may be closed to others.
  ASSERT_TRUE(CopyForTest(BinDir() + "zvhost", program + "zvhost"));
  for (const auto& e : std::filesystem::directory_iterator(BinDir())) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".so" && !plat::FileExists(program + name)) {
      ASSERT_TRUE(CopyForTest(e.path().string(), program + name)) << name;
    }
  }
  ASSERT_EQ(::chmod((program + "zvhost").c_str(), 0755), 0);
  ASSERT_TRUE(Shell("chown -R 65534:65534 " + Quoted(installFolder)));
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  // The folders above the install let the user through; nothing else
  // of their modes changes (the sticky bit of /tmp stays).
  for (std::string up = installFolder; up.size() > 1; up = plat::ParentFolder(up)) {
    struct stat st {};
    if (::stat(up.c_str(), &st) == 0) ::chmod(up.c_str(), (st.st_mode & 07777) | S_IXOTH);
  }
  child.BeforeExec([] { return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; });
}

inline void BackToRoot(const std::string& installFolder) {
  if (::geteuid() != 0) return;
  ASSERT_TRUE(Shell("chown -R 0:0 " + Quoted(installFolder)));
  const char* ns = std::getenv("ZV_KOBJ_NS");
  if (ns && *ns) Shell("rm -rf " + Quoted("/dev/shm/zv-65534-" + std::string(ns)));
}

}  // namespace zvtest
