// Helpers shared by the tests.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace zvtest {

// A fresh install folder under the temporary folder, with a program folder
// "program/" inside it that becomes the process's program folder for the
// life of the object, the repository's document templates in its
// "Template/" folder, the picture folders the build made (those
// "picturefolders.txt" of the build lists; none when it made none yet) and
// the pinned fonts in the program folder's "fonts/".
// Removed afterwards unless ZV_KEEP_TEMP is set.
class TempInstall {
 public:
  TempInstall();
  ~TempInstall();
  TempInstall(const TempInstall&) = delete;
  TempInstall& operator=(const TempInstall&) = delete;

  const std::string& install() const { return m_install; }  // with trailing '/'
  const std::string& program() const { return m_program; }  // with trailing '/'

  // The log entries written so far, each without its time stamp and line end.
  std::vector<std::string> LogLines() const;
  // Copies the named files of the build's program folder (ZV_BIN_DIR) here.
  void CopyFromBin(const std::vector<std::string>& names) const;

 private:
  void CopyTemplates() const;

  std::string m_install;
  std::string m_program;
  std::string m_previousProgram;
};

// Copies a file into a test's folder, which goes with the test: the copy
// need not reach the disk, so it is spared plat::CopyFile's sync, a good
// part of a test's time on a busy disk. False when it failed.
bool CopyForTest(const std::string& from, const std::string& to);

// Copies the repository's document templates and the template databases
// of the build into the folder (made when missing).
void CopyTemplatesTo(const std::string& folder);

// Copies the picture folders the build made into the install folder (with
// a trailing '/').
void CopyPictureFoldersTo(const std::string& install);

// Gives the program folder (with a trailing '/') the build's pinned fonts
// in its "fonts/": hard links where the file system allows, else copies.
void LinkFontsTo(const std::string& program);

// The folder that holds the built programs and libraries.
std::string BinDir();

// Where a test writes a picture for a person to look at: the build's
// "pictures/" folder (made when missing) and the name.
std::string PicturePath(const std::string& name);

// Removes a folder tree.
void RemoveTree(const std::string& path);

// Runs a shell command; its standard output (and its exit status, when
// status is given).
std::string RunCommand(const std::string& command, int* status = nullptr);

// The names a shared library exports (nm -D --defined-only); false when nm
// fails.
bool DefinedExports(const std::string& library, std::set<std::string>& names);

// Fails the n-th bitmap creation from now on (1 the next), none after it.
class FailNthBitmap : public plat::BitmapFaults {
 public:
  explicit FailNthBitmap(int n) : m_left(n) {}
  bool FailCreate(int, int) override { return --m_left == 0; }

 private:
  int m_left;
};

}  // namespace zvtest
