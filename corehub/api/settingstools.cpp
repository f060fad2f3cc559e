#include "corehub/api/settingstools.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "common/gbktext.h"
#include "common/log.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/coretools.h"
#include "platform/files.h"
#include "platform/gbk.h"

namespace {

// Length of the character that starts at i.
size_t CharLength(const std::string& s, size_t i) {
  return plat::IsGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// False when the keyword ends in the lead byte of a cut double-byte
// character: such a keyword could only match half a character.
bool EndsOnBoundary(const std::string& keyword) {
  size_t i = 0;
  while (i < keyword.size()) {
    if (plat::IsGbkLead(static_cast<unsigned char>(keyword[i]))) {
      if (i + 1 >= keyword.size()) return false;
      i += 2;
    } else {
      ++i;
    }
  }
  return true;
}

std::string FilterOne(const std::string& text, const std::string& keyword) {
  if (keyword.empty() || !EndsOnBoundary(keyword)) return text;
  const std::string stars(keyword.size() / 2 ? keyword.size() / 2 : 1, '*');
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, keyword.size(), keyword) == 0) {
      out += stars;
      i += keyword.size();
    } else {
      size_t n = CharLength(text, i);
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

// The canonical form of a path whose last parts may not exist yet: the
// resolved existing part, then the rest, which must hold no "." or "..".
bool Canonical(const std::string& path, std::string& out) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) {
    out = buf;
    return true;
  }
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return false;
  std::string last = p.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return false;
  std::string parent;
  if (!Canonical(slash ? p.substr(0, slash) : "/", parent)) return false;
  out = parent + (parent.back() == '/' ? "" : "/") + last;
  return true;
}

bool Inside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool InsideOrSame(const std::string& path, const std::string& folder) { return path == folder || Inside(path, folder); }

int RefuseClear() {
  zv::LogAppend("调试期错误：非法清空文件夹");
  return 0;
}

}  // namespace

std::string VekorFilterKeywords(const std::string& text) {
  std::string out = text;
  int32_t n = ISysEnv_GetCCFilterKeywordsCount();
  for (int32_t i = 0; i < n; ++i) {
    char keyword[128];
    if (ISysEnv_GetCCFilterKeywordsByIndex(i, keyword)) out = FilterOne(out, keyword);
  }
  return out;
}

int VekorClearFolder(const std::string& folder, const std::string& pattern) {
  SysChunkRecord chunk{};
  ISysEnv_GetChunk(&chunk);
  std::string install, target;
  std::string native = plat::NativePath(zv::TrimText(folder));
  // A backslash left in a resolved path would become a separator again in
  // the file functions, so such a folder is refused too.
  if (!zv::IsPlainFileName(pattern) || native.empty() || native[0] != '/' ||
      !Canonical(plat::NativePath(chunk.szInstallFolder), install) || !Canonical(native, target) ||
      !InsideOrSame(target, install) || target.find('\\') != std::string::npos)
    return RefuseClear();
  std::vector<std::string> doomed;
  for (const std::string& name : plat::ListFolder(target + "/", pattern)) {
    if (!zv::IsPlainFileName(name)) continue;
    std::string path = target + "/" + name;
    struct stat st;
    std::string real;
    // Regular files only (no folders, no links), and only inside.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!Canonical(path, real) || !Inside(real, install)) continue;
    doomed.push_back(path);
  }
  for (const std::string& path : doomed) plat::DeleteFile(path);
  return 1;
}
