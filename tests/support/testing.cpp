/*
 * Builds and tears down a throwaway install folder on disk for a test, and gives tests helpers for
 * shell commands, exported symbols and build paths. The TempInstall constructor fills the folder
 * through the free copy functions and then switches the process-wide program folder to it; the
 * destructor switches back and deletes the tree. The copy functions throw when a single file
 * cannot be copied, but pass over a source folder that cannot be opened.
 */
#include "tests/support/testing.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"

namespace zvtest {

// From the environment variable ZV_BIN_DIR, with a '/' added when it lacks one, so callers can
// append a name directly. Unset or empty gives an empty string, and paths built on it are then
// relative to the working directory.
std::string BinDir() {
  const char* d = std::getenv("ZV_BIN_DIR");
  std::string s = d ? d : "";
  if (!s.empty() && s.back() != '/') s.push_back('/');
  return s;
}

std::string PicturePath(const std::string& name) {
  std::string bin = BinDir();
  std::string folder = (bin.empty() ? std::string("../") : plat::ParentFolder(bin)) + "pictures/";
  plat::CreateFolder(folder);
  return folder + name;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  // This is the wait status, not the bare exit code: a command that exits with 1 gives 256 here.
  // Only a comparison with 0 is direct.
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

bool DefinedExports(const std::string& library, std::set<std::string>& names) {
  int status = -1;
  std::istringstream lines(RunCommand("nm -D --defined-only '" + library + "'", &status));
  if (status != 0) return false;
  // A line such as "0000000000001139 T name" splits into three fields; a line with fewer leaves
  // the name empty and is skipped. Names are added to what the set already holds.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (!name.empty()) names.insert(name);
  }
  return true;
}

TempInstall::TempInstall() : m_previousProgram(plat::ProgramFolder()) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvtest-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer that ends
  // in a zero byte.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_install = std::string(buf.data()) + "/";
  m_program = m_install + "program/";
  plat::CreateFolder(m_program);
  CopyTemplates();
  CopyPictureFoldersTo(m_install);
  LinkFontsTo(m_program);
  // Last: a change the file caches see, after the copies they do not.
  plat::SetProgramFolder(m_program);
}

bool CopyForTest(const std::string& from, const std::string& to) {
  std::error_code ec;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

void LinkFontsTo(const std::string& program) {
  const std::filesystem::path from = BinDir() + "fonts", to = program + "fonts";
  std::error_code ec;
  std::filesystem::create_directories(to, ec);
  for (const auto& e : std::filesystem::directory_iterator(from, ec)) {
    if (!e.is_regular_file()) continue;
    const std::filesystem::path target = to / e.path().filename();
    std::error_code linked;
    // A failed link, as across file systems, is no error by itself; only when the copy fails too
    // does the test stop.
    std::filesystem::create_hard_link(e.path(), target, linked);
    if (linked && !CopyForTest(e.path().string(), target.string()))
      throw std::runtime_error("cannot copy font " + e.path().string());
  }
}

void TempInstall::CopyTemplates() const { CopyTemplatesTo(m_install + "Template/"); }

void CopyTemplatesTo(const std::string& target) {
  plat::CreateFolder(target);
  // The documents as the repository keeps them, the databases as the build
  // made them from their schema text.
  std::error_code ec;
  for (const char* dir : {ZV_TEMPLATES_DIR, ZV_TEMPLATE_DB_DIR})
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      std::string ext = e.path().extension().string();
      bool made = std::string(dir) == ZV_TEMPLATE_DB_DIR;
      // From the built databases only ".db" files are taken; from the repository's folder
      // everything except ".sql" and ".txt". The databases come second, so they replace a file of
      // the same name.
      if (!e.is_regular_file() || (made ? ext != ".db" : ext == ".sql" || ext == ".txt")) continue;
      if (!CopyForTest(e.path().string(), target + e.path().filename().string()))
        throw std::runtime_error("cannot copy template " + e.path().string());
    }
}

void CopyPictureFoldersTo(const std::string& install) {
  std::string list;
  if (!plat::ReadFile(std::string(ZV_PICTURE_DIR) + "/picturefolders.txt", list)) return;
  std::istringstream names(list);
  for (std::string name; std::getline(names, name);) {
    // Only plain folder names pass, so an entry like "../x" cannot lead the copy out of the
    // install folder.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') continue;
    std::filesystem::path from = std::filesystem::path(ZV_PICTURE_DIR) / name, to = install + name;
    std::error_code ec;
    std::filesystem::create_directories(to, ec);
    for (const auto& e : std::filesystem::directory_iterator(from, ec)) {
      if (!e.is_regular_file()) continue;
      if (!CopyForTest(e.path().string(), (to / e.path().filename()).string()))
        throw std::runtime_error("cannot copy picture " + e.path().string());
    }
  }
}

TempInstall::~TempInstall() {
  // Restored before the tree goes, so the process's program folder never names a deleted one.
  plat::SetProgramFolder(m_previousProgram);
  if (!std::getenv("ZV_KEEP_TEMP")) RemoveTree(m_install);
}

std::vector<std::string> TempInstall::LogLines() const {
  std::string data;
  std::vector<std::string> lines;
  if (!plat::ReadFile(m_program + "vevevidav.log", data)) return lines;
  std::istringstream in(data);
  std::string line;
  while (std::getline(in, line)) {
    // "[yyyy-mm-dd hh:mm:ss] " is 22 bytes.
    lines.push_back(line.size() >= 22 ? line.substr(22) : line);
  }
  return lines;
}

void TempInstall::CopyFromBin(const std::vector<std::string>& names) const {
  std::string bin = BinDir();
  for (const std::string& n : names) {
    if (!CopyForTest(bin + n, m_program + n))
      throw std::runtime_error("cannot copy " + bin + n);
  }
}

}  // namespace zvtest
