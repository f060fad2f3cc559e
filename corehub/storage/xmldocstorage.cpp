#include "corehub/storage/xmldocstorage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <exception>
#include <utility>

#include "common/gbktext.h"
#include "common/log.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/storage/docskeleton.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/xmldoc.h"

const TZvDocKindInfo g_aZvDocKinds[kZvDocKindCount] = {
    {EZvDocKind::Box, ".box.zv!", ""},
    {EZvDocKind::Cfg, ".cfg.zv!", "系统设置 - "},
    {EZvDocKind::Fav, ".fav.zv!", "收藏夹 - "},
    {EZvDocKind::Lnk, ".lnk.zv!", "朋友表 - "},
    {EZvDocKind::MyZv, ".myzv.zv!", "我的专辑 - "},
    {EZvDocKind::Prsn, ".prsn.zv!", "呈现服务 - "},
    {EZvDocKind::PtCast, ".ptcast.zv!", "门户广播 - "},
    {EZvDocKind::Flw, ".flw.zv!", "关注表 - "},
    {EZvDocKind::Sc, ".sc.zv!", "快捷表 - "},
    {EZvDocKind::Chat, ".chat.zv!", "聊天记录 - "},
};

namespace {

constexpr const char* kErrorCaption = "错误";

void ErrorBox(const char* text) { VekorMessageBox(text, kErrorCaption, plat::kMbIconStop); }

// The box's own words, with the true cause where the error names one, the
// file, and what became of the data.
std::string SaveFailedText(const std::string& path, const std::string& folder, int error, size_t bytes) {
  std::string cause = zv::WriteErrorCause(error);
  if (cause.empty()) {
    int64_t free = plat::FreeSpace(folder);
    cause = free >= 0 && free <= static_cast<int64_t>(bytes) + 4096 ? "磁盘已满" : "可能由于权限原因";
  }
  return "文件错误(" + cause + "), 无法存盘。\n" + path + "\n修改仍在内存中，原来的文件没有改变。建议退出重新打开MV";
}

// A document without its root element could never be loaded again.
std::string NoRootText(const std::string& path) {
  return "文件错误(文档没有根元素), 无法存盘。\n" + path + "\n原来的文件没有改变。建议退出重新打开MV";
}

int32_t GetInt32LE(const uint8_t* p) {
  uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return static_cast<int32_t>(v);
}

// A document path still lies under the base folder (which may have moved
// since the store was made).
bool UnderBaseFolder(const std::string& path) {
  std::string relative;
  return !path.empty() && zv::RelativeToBaseFolder(path, relative);
}

// The source a merge of the file's readable rows and a backup's is.
constexpr int kMerged = 4;

// The element under seg_content that tells each kind of document, and what
// the user calls it: a document holding another kind's is that one.
struct TZvKindMark {
  const char* pFile;     // the file name, or its suffix when it starts with '.'
  const char* pElement;
  const char* pTitle;
};
constexpr TZvKindMark kKindMarks[] = {
    {".lnk.zv!", "society", "朋友表"},
    {".chat.zv!", "chat", "聊天记录"},
    {".prsn.zv!", "presence-cast", "呈现服务"},
    {".flw.zv!", "follow-microblog", "关注表"},
    {".ptcast.zv!", "portal-cast", "门户广播"},
    {"syshistory.cfg.zv!", "account_list", "系统历史 SysHistory.cfg.zv!"},
    {"account.cfg.zv!", "user_id", "帐户设置 Account.cfg.zv!"},
    {"richmediares.cfg.zv!", "image-res", "多媒体资源 RichMediaRes.cfg.zv!"},
};

const TZvKindMark* KindMarkOf(const std::string& fileName) {
  const std::string lower = zv::GbkLower(fileName);
  for (const TZvKindMark& k : kKindMarks) {
    std::string_view f = k.pFile;
    if (f[0] == '.' ? lower.size() > f.size() && lower.ends_with(f) : lower == f) return &k;
  }
  return nullptr;
}

// The title of the other kind a document holds instead of its own; empty
// when it is its own kind or holds neither.
std::string OtherKind(const plat::XmlDocument* doc, const std::string& fileName) {
  const TZvKindMark* own = KindMarkOf(fileName);
  plat::XmlNode root = doc ? doc->DocumentElement() : plat::XmlNode();
  plat::XmlNode content = root ? root.FindNode("seg_content", zv::kQeloNamespace) : plat::XmlNode();
  if (!own || !content) return {};
  const TZvKindMark* other = nullptr;
  for (plat::XmlNode c = content.FirstChild(); c; c = c.NextSibling()) {
    if (c.NodeType() != plat::XmlNodeType::Element || c.NamespaceURI() != zv::kQeloNamespace) continue;
    if (c.LocalName() == own->pElement) return {};
    for (const TZvKindMark& k : kKindMarks)
      if (!other && c.LocalName() == k.pElement) other = &k;
  }
  return other ? other->pTitle : std::string();
}

// When a file was last written, as the documents write times.
std::string WrittenTime(const std::string& path) {
  struct stat st {};
  if (::stat(plat::NativePath(path).c_str(), &st) != 0) return {};
  std::tm t{};
  if (!::localtime_r(&st.st_mtime, &t)) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &t);
  return text;
}

}  // namespace

namespace zv {

bool RelativeToBaseFolder(const std::string& path, std::string& relative) {
  std::string base = plat::NativePath(CoreInstallFolder());
  if (base.empty()) return false;
  if (base.back() != '/') base.push_back('/');
  std::string native = plat::NativePath(path);
  // Byte for byte: folders on Linux differ by letter case.
  if (native.size() <= base.size() || native.compare(0, base.size(), base) != 0) return false;
  if (native.find('\0') != std::string::npos) return false;
  std::string rel = native.substr(base.size());
  // A '/' or '.' byte is never part of a double-byte character.
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (rel.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  relative = rel;
  return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".saving~";
  plat::DeleteFile(temp);  // left by a save that was cut off
  plat::OpenFile f;
  if (!f.Open(temp, plat::OpenFile::Mode::CreateNew)) return false;
  const int64_t n = static_cast<int64_t>(bytes.size());
  errno = 0;
  bool ok = f.WriteAt(0, bytes.data(), bytes.size()) == n && f.Sync() && f.Size() == n;
  int error = ok ? 0 : errno;
  f.Close();
  if (ok && !plat::RenameFile(temp, path)) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    plat::DeleteFile(temp);
    errno = error;  // the cause, not the clean-up's
  }
  return ok;
}

std::string WriteErrorCause(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "磁盘已满";
    case EROFS:
      return "磁盘只读";
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case ENOTDIR:
      return "其所在文件夹的位置上是一个文件";
    case ENOENT:
      return "其所在的文件夹不存在";
    default:
      return {};
  }
}

std::string WriteFailureCause(const std::string& folder, size_t bytes, int error) {
  std::string cause = WriteErrorCause(error);
  if (!cause.empty()) return cause;
  int64_t free = plat::FreeSpace(folder);
  if (free >= 0 && free <= static_cast<int64_t>(bytes) + 4096) return "磁盘已满";
  return "文件夹只读或没有写入权限";
}

}  // namespace zv

IZvXMLDocStorage::IZvXMLDocStorage(const std::string& path, plat::XmlDocument* doc)
    : m_strDocTitle(zv::kUntitledDocTitle), m_pXMLDoc(doc) {
  std::string trimmed = plat::NativePath(zv::TrimText(path));
  std::string relative;
  if (!zv::RelativeToBaseFolder(trimmed, relative)) return;
  std::string lower = zv::GbkLower(relative);
  const TZvDocKindInfo* kind = nullptr;
  for (const TZvDocKindInfo& k : g_aZvDocKinds) {
    size_t at = zv::GbkFind(lower, k.pSuffix);
    if (at != std::string::npos && at + std::strlen(k.pSuffix) == lower.size()) {
      kind = &k;
      break;
    }
  }
  if (!kind) return;

  m_eKind = kind->eKind;
  size_t slash = relative.rfind('/');
  m_strFileName = slash == std::string::npos ? relative : relative.substr(slash + 1);
  m_strDir = trimmed.substr(0, trimmed.size() - m_strFileName.size());
  m_strBaseName = m_strFileName.substr(0, m_strFileName.size() - std::strlen(kind->pSuffix));
  m_strFullPath = m_strDir + m_strFileName;
  if (m_eKind == EZvDocKind::Box)
    m_strDocTitle = zv::GbkUpper(m_strBaseName) + "专辑";
  else
    m_strDocTitle = kind->pTitlePrefix + zv::GbkUpper(m_strBaseName);

  if (m_eKind != EZvDocKind::Box) return;
  const std::string& f = m_strDir;
  const std::string& b = m_strBaseName;
  std::string files = f + b + ".box.files/";
  m_strPboxName = b + ".pbox.zv!";
  // One marker per album: albums of one folder change independently.
  m_strBeginMarker = f + b + ".begin.zv!";
  m_strPrvFile = files + b + ".prv.zv!";
  m_strPrv2File = files + b + ".prv2.zv!";
  m_strResFile = files + b + ".res.zv!";
  m_strRes2File = files + b + ".res2.zv!";
  m_strDocJournal = m_strFullPath + ".copying~";
  m_strPrvJournal = m_strPrvFile + ".copying~";
  m_strPrv2Journal = m_strPrv2File + ".copying~";
  m_strResJournal = m_strResFile + ".copying~";
  m_strRes2Journal = m_strRes2File + ".copying~";
}

IZvXMLDocStorage::~IZvXMLDocStorage() = default;

std::string IZvXMLDocStorage::TooLargeText() const {
  // The message boxes' and favourites' own text; the other kinds name their suffix.
  if (m_eKind == EZvDocKind::Box || m_eKind == EZvDocKind::Fav) return "*.box.zv!或*.fav.zv!文件太大(超过32MB)";
  return std::string("*").append(g_aZvDocKinds[static_cast<int>(m_eKind) - 1].pSuffix).append("文件太大(超过32MB)");
}

std::string IZvXMLDocStorage::SourcePath(int n) const {
  switch (n) {
    case 0: return m_strFullPath;
    case 1: return m_strFullPath + ".bak";
    case 2: return m_strFullPath + ".bak2";
    case kMerged: return m_strFullPath;
    default: return m_strTemplatePath;
  }
}

bool IZvXMLDocStorage::LoadSource(int n, std::string& cause) {
  const std::string path = SourcePath(n);
  m_bNotWhole = false;
  if (path.empty()) {
    cause = "没有模板";
    return false;
  }
  // A backup is read only as a file of ours, never through a link.
  const bool backup = n == 1 || n == 2;
  if (backup && zv::KeepStrangerAside(path, cause)) return false;
  if (plat::FolderExists(path)) {
    cause = "在其位置上的是一个文件夹";
    return false;
  }
  if (!plat::FileExists(path)) {
    cause = plat::PathExists(path) ? "不是普通文件" : "文件不存在";
    return false;
  }
  int64_t size = plat::FileSize(path);
  if (size > static_cast<int64_t>(plat::kXmlMaxBytes)) {
    zv::LogAppendF("IZvXMLDocStorage::LoadFile() error: %s is larger than 32 MB", path.c_str());
    cause = TooLargeText();
    return false;
  }
  std::string bytes;
  if (backup ? plat::ReadOwnFile(path, bytes) != plat::OwnFile::Ours : !plat::ReadFile(path, bytes)) {
    zv::LogAppendF("IZvXMLDocStorage::LoadFile() error: %s cannot be read", path.c_str());
    cause = "无法读取(没有读取权限或读取出错)";
    return false;
  }
  if (bytes.size() > plat::kXmlMaxBytes) {
    cause = TooLargeText();
    return false;
  }
  // A backup or template taken is written in the file's place later: only
  // then are its bytes kept beside the parse.
  const bool empty = bytes.empty();
  std::string kept = n > 0 ? bytes : std::string();
  m_bNotWhole = false;
  if (!m_pXMLDoc->LoadInPlace(std::move(bytes))) {
    m_bNotWhole = !empty;
    zv::LogAppendF("IZvXMLDocStorage::LoadFile() error: %s: %s", path.c_str(), m_pXMLDoc->LastError().c_str());
    cause = empty ? "文件是空的" : "数据已损坏(不是完整的文档)";
    return false;
  }
  if (std::string other = OtherKind(m_pXMLDoc, m_strFileName); !other.empty()) {
    zv::LogAppendF("IZvXMLDocStorage::LoadFile() error: %s holds another kind of document: %s", path.c_str(),
                   other.c_str());
    cause = "是另一种文档(" + other + ")";
    return false;
  }
  if (m_pfDocumentWhole && !m_pfDocumentWhole(m_pXMLDoc)) {
    zv::LogAppendF("IZvXMLDocStorage::LoadFile() error: %s lacks what its store works on", path.c_str());
    cause = "数据已损坏(缺少必要的内容)";
    return false;
  }
  m_strSourceBytes = std::move(kept);
  return true;
}

bool IZvXMLDocStorage::TakeSourceFrom(int first, int last) {
  for (int n = first; n <= last; ++n) {
    std::string cause;
    if (n < 3 && !plat::PathExists(SourcePath(n))) continue;
    if (LoadSource(n, cause)) {
      m_nSource = n;
      bLoaded = 1;
      return true;
    }
    if (n < 3) zv::LogAppendF("IZvXMLDocStorage: backup %s not taken: %s", SourcePath(n).c_str(), cause.c_str());
  }
  return false;
}

bool IZvXMLDocStorage::LoadFile() {
  if (!m_pXMLDoc) return false;
  bLoaded = 0;
  m_strUnparsed.clear();  // what the file holds replaces it
  m_nSource = 0;
  m_nLastSource = 3;
  m_bFinalRead = false;
  m_strCause.clear();
  m_strSourceBytes.clear();
  m_nMergedFrom = 0;
  m_merged = {};
  m_nRefusedParts = 0;
  m_nMergeRounds = 0;
  m_vRefused.clear();
  if (!UnderBaseFolder(m_strFullPath)) return false;
  // No file and nothing to take its place: the caller's to make.
  if (!plat::PathExists(m_strFullPath) && !plat::PathExists(SourcePath(1)) && !plat::PathExists(SourcePath(2)))
    return false;
  std::string cause;
  if (LoadSource(0, cause)) {
    bLoaded = 1;
    return true;
  }
  m_strCause = cause;
  if (m_pfDocPart && m_bNotWhole && TakeReadablePart()) return true;
  if (TakeSourceFrom(1, m_nLastSource)) return true;
  m_nSource = -1;  // nothing read: FinishLoad tells it
  FinishLoad();
  return false;
}

bool IZvXMLDocStorage::TakeReadablePart() {
  std::string bytes, part;
  size_t open = 0;
  if (!plat::FileExists(m_strFullPath) || !plat::ReadFile(m_strFullPath, bytes) || bytes.size() > plat::kXmlMaxBytes ||
      !zv::ReadablePart(bytes, part, open))
    return false;
  plat::XmlDocument readable;
  if (!readable.LoadInPlace(std::move(part))) return false;
  zv::DropCutRows(readable, open, m_pfDocPart);
  return TakeMerged(readable, true);
}

bool IZvXMLDocStorage::TakeMerged(plat::XmlDocument& readable, bool withBackup) {
  zv::TZvMergeCount count;
  int from = 0;
  for (int n = 1; withBackup && n <= 2 && !from; ++n) {
    std::string cause;
    if (!plat::PathExists(SourcePath(n))) continue;
    if (!LoadSource(n, cause)) {
      zv::LogAppendF("IZvXMLDocStorage: backup %s not taken: %s", SourcePath(n).c_str(), cause.c_str());
      continue;
    }
    count = zv::MergeRows(readable, *m_pXMLDoc, m_pfDocPart);
    from = n;
  }
  if (!from) {
    plat::XmlDocument none;
    count = zv::MergeRows(readable, none, m_pfDocPart);
  }
  std::string bytes = readable.SaveToBytes();
  std::string copy = bytes;
  if (bytes.empty() || !m_pXMLDoc->LoadInPlace(std::move(copy))) return false;
  if (m_pfDocumentWhole && !m_pfDocumentWhole(m_pXMLDoc)) return false;
  if (withBackup) {
    m_nMergedFrom = from;
    m_strMergedTime = from ? WrittenTime(SourcePath(from)) : std::string();
    m_merged = count;
  } else {
    m_merged.nKept = count.nKept - std::min(count.nKept, m_merged.nAdded);
  }
  zv::LogAppendF("IZvXMLDocStorage: %s: %zu rows read whole, %zu taken from %s", m_strFullPath.c_str(),
                 m_merged.nKept, m_merged.nAdded, m_nMergedFrom ? SourcePath(m_nMergedFrom).c_str() : "no backup");
  m_strSourceBytes = std::move(bytes);
  m_nSource = kMerged;
  bLoaded = 1;
  return true;
}

void IZvXMLDocStorage::PartRefused(plat::XmlNode element) {
  if (!m_pfDocPart || !element) return;
  m_vRefused.push_back(zv::ElementIndex(*m_pXMLDoc, element));
}

bool IZvXMLDocStorage::TakeNextSource(bool readFailed, const std::string& why) {
  if (!m_pXMLDoc || !bLoaded || m_bFinalRead || m_nSource < 0) return false;
  // Rows refused: the rest as read, the backup's rows in their place (the
  // first time), or without them (a backup's row refused too).
  if (!readFailed && m_pfDocPart && !m_vRefused.empty() && (m_nSource == 0 || m_nSource == kMerged) &&
      m_nMergeRounds < 2) {
    ++m_nMergeRounds;
    if (m_nSource == 0) m_strCause = "有无法读取的值(" + why + ")";
    plat::XmlDocument readable;
    if (readable.LoadFromBytes(m_pXMLDoc->SaveToBytes())) {
      m_nRefusedParts += zv::RemoveElements(readable, m_vRefused);
      m_vRefused.clear();
      if (TakeMerged(readable, m_nSource == 0)) return true;
    }
  }
  if (m_nSource == kMerged) {
    // The merge did not read whole: the backups whole, as before.
    zv::LogAppendF("IZvXMLDocStorage: %s: the rows merged not read whole: %s", m_strFullPath.c_str(), why.c_str());
    if (m_strCause.empty()) m_strCause = (readFailed ? "数据已损坏(" : "有无法读取的值(") + why + ")";
    m_nMergedFrom = 0;
    m_nLastSource = 3;
    if (TakeSourceFrom(1, 3)) return true;
    m_bFinalRead = true;
    m_nSource = -1;
    return false;
  }
  if (m_nSource == 0) {
    m_strCause = (readFailed ? "数据已损坏(" : "有无法读取的值(") + why + ")";
    // A file read in part is worth more than a blank template.
    m_nLastSource = readFailed ? 3 : 2;
  } else {
    zv::LogAppendF("IZvXMLDocStorage: %s not taken either: %s", SourcePath(m_nSource).c_str(), why.c_str());
  }
  if (TakeSourceFrom(m_nSource + 1, m_nLastSource)) return true;
  m_bFinalRead = true;
  if (m_nLastSource == 2) {
    if (m_nSource == 0) return false;  // what was read stays, never saved
    // Back to what the file had, read as far as it goes and never saved.
    std::string cause;
    if (LoadSource(0, cause)) {
      m_nSource = 0;
      return true;
    }
  }
  m_nSource = -1;
  return false;
}

bool IZvXMLDocStorage::ReadRecovering(const std::function<bool()>& read, bool falseIsDamage) {
  bool ok = false;
  for (;;) {
    std::string why = "缺少必要的内容";
    bool thrown = false;
    try {
      ok = read();
    } catch (const std::exception& e) {
      ok = false;
      thrown = true;
      why = e.what();
    } catch (...) {
      ok = false;
      thrown = true;
    }
    if ((ok || (!thrown && !falseIsDamage)) && ReadWhole()) break;
    if (!ReadWhole()) why = m_strReadStop;
    if (!TakeNextSource(ReadWhole(), why)) break;
  }
  FinishLoad();
  return ok;
}

void IZvXMLDocStorage::FinishLoad() {
  if (m_nSource == 0 && !m_bFinalRead && m_strCause.empty()) return;
  const std::string cause = m_strCause;
  // What went wrong, the file on a line of its own, what was done.
  std::string text = cause + "。\n" + m_strFullPath + "\n";
  bool recovered = false;
  if (m_nSource > 0) {
    const char* from = m_nSource == 1   ? "备份 (.bak)"
                       : m_nSource == 2 ? "第二个备份 (.bak2)"
                       : m_nSource == 3 ? "模板"
                                        : "读出的内容";
    std::string aside;
    if (plat::PathExists(m_strFullPath)) {
      aside = zv::KeepDamagedAside(m_strFullPath);
      if (aside.empty()) {
        text += std::string("无法改名保留损坏的文件(") + zv::WriteFailureCause(m_strDir, 0) + ")；已暂时使用" + from +
                "的内容，修改不会存盘。";
        ReadStopped("the damaged file could not be moved aside");
      }
    }
    if (!plat::PathExists(m_strFullPath)) {
      if (!aside.empty() && m_nSource != kMerged) text += "损坏的文件已保留为 " + aside + "；";
      recovered = zv::ReplaceFileContents(m_strFullPath, m_strSourceBytes);
      const int error = errno;
      if (recovered && m_nSource == kMerged)
        text += MergedText(aside);
      else if (recovered)
        text += std::string("已从") + from + "恢复。";
      else
        text += std::string("已使用") + from + "的内容，但无法写入(" +
                zv::WriteFailureCause(m_strDir, m_strSourceBytes.size(), error) + ")。";
    }
    zv::LogAppendF("IZvXMLDocStorage: %s: %s; taken from %s", m_strFullPath.c_str(), cause.c_str(),
                   SourcePath(m_nSource).c_str());
  } else if (m_nSource == 0) {
    text += "没有能完整读取的备份；已读出能读的部分，修改不会存盘，直到文件被修复。";
  } else {
    text += "备份和模板都无法读取；帐户在没有这些数据的情况下打开，修改不会存盘。";
    ReadStopped("neither the file nor a backup or template could be read");
    zv::LogAppendF("IZvXMLDocStorage: %s: %s; no backup or template could be read", m_strFullPath.c_str(),
                   cause.c_str());
  }
  m_nSource = 0;
  m_bFinalRead = false;
  m_strCause.clear();
  m_strSourceBytes.clear();
  m_strSourceBytes.shrink_to_fit();
  m_nMergedFrom = 0;
  m_merged = {};
  m_nRefusedParts = 0;
  if (recovered)
    VekorMessageBox(text, "注意", plat::kMbIconExclamation);
  else
    ErrorBox(text.c_str());
}

std::string IZvXMLDocStorage::MergedText(const std::string& aside) const {
  std::string text = "已从文件读出完好的 " + std::to_string(m_merged.nKept) + " 项";
  if (m_nRefusedParts) text += "(另有 " + std::to_string(m_nRefusedParts) + " 项有无法读取的值，未读)";
  if (m_nMergedFrom) {
    text += std::string("；从") + (m_nMergedFrom == 1 ? "备份 (.bak" : "第二个备份 (.bak2");
    if (!m_strMergedTime.empty()) text += "，" + m_strMergedTime;
    text += ")取回文件中缺少的 " + std::to_string(m_merged.nAdded) + " 项";
    // A row of the backup may be one removed since: it comes back rather
    // than a newer row being lost.
    if (m_merged.nAdded) text += "(备份中有而文件中没有的都已取回，其中可能有此后删除的)";
  } else {
    text += "；没有可用的备份，缺少的部分无法取回";
  }
  text += "；文件原来的内容保留在 " + aside + "。";
  return text;
}

void IZvXMLDocStorage::ReadStopped(const std::string& why) {
  m_strReadStop = why;
  zv::LogAppendF("IZvXMLDocStorage error: %s not read whole, at %s; its saves keep the file as it is",
                 m_strFullPath.c_str(), why.c_str());
}

void IZvXMLDocStorage::MakeBackup() {
  // The new backup is complete before it replaces the old one.
  std::string backup = m_strFullPath + ".bak";
  std::string temp = backup + ".saving~";
  plat::DeleteFile(temp);
  // A document is only ever replaced whole, so the old file itself can be
  // the backup under a second name; a copy where there are no links (the
  // copy shows its own box; the save goes on). Without its folder (a file
  // in its place) there is nothing to keep: the save tells why it fails.
  if (!plat::FolderExists(plat::ParentFolder(m_strFullPath))) return;
  if (!plat::LinkFile(m_strFullPath, temp) && !VekorCopyFile(m_strFullPath, temp)) return;
  if (m_bSecondBackup && plat::FileExists(backup) && !plat::RenameFile(backup, backup + "2"))
    zv::LogAppendF("IZvXMLDocStorage::SaveToFile() error: %s.bak2 not replaced", m_strFullPath.c_str());
  // A rename between two names of one file (the backup still the file's
  // second name after a save that failed) leaves both names.
  if (!plat::RenameFile(temp, backup))
    zv::LogAppendF("IZvXMLDocStorage::SaveToFile() error: %s.bak not replaced", m_strFileName.c_str());
  if (plat::PathExists(temp)) plat::DeleteFile(temp);
}

bool IZvXMLDocStorage::SaveToFile() {
  if (!bLoaded) return false;
  if (!bDirty) return true;
  std::string bytes;
  if (!TakeSaveBytes(bytes) || !WriteSaveBytes(bytes)) return false;
  bDirty = 0;
  return true;
}

bool IZvXMLDocStorage::MaySave() {
  if (!m_pXMLDoc || !UnderBaseFolder(m_strFullPath)) return false;
  if (!ReadWhole()) {
    zv::LogAppendF("IZvXMLDocStorage::SaveToFile() error: %s not saved: not read whole, at %s",
                   m_strFullPath.c_str(), m_strReadStop.c_str());
    return false;
  }
  return true;
}

bool IZvXMLDocStorage::TakeSaveBytes(std::string& bytes) {
  if (!MaySave()) return false;
  SettleDocument();
  bytes = m_pXMLDoc->SaveToBytes();
  if (bytes.empty()) {  // no root element: nothing that could be loaded again
    ErrorBox(NoRootText(m_strFullPath).c_str());
    return false;
  }
  return true;
}

void IZvXMLDocStorage::SettleDocument() {
  if (m_strUnparsed.empty() || !m_pXMLDoc) return;
  m_pXMLDoc->LoadInPlace(std::move(m_strUnparsed));
  m_strUnparsed.clear();
}

bool IZvXMLDocStorage::SaveWrittenBytes(std::string&& bytes, bool parseLater) {
  if (!bLoaded || !m_pXMLDoc) return false;
  m_strUnparsed.clear();
  bool ok = true;
  if (bDirty) {
    if (bytes.empty()) ErrorBox(NoRootText(m_strFullPath).c_str());
    ok = !bytes.empty() && MaySave() && WriteSaveBytes(bytes);
    if (ok) bDirty = 0;
  }
  // The object holds what the file now does, saved or not, as if the
  // store had edited it.
  if (bytes.empty()) return ok;
  if (parseLater)
    m_strUnparsed = std::move(bytes);
  else
    m_pXMLDoc->LoadInPlace(std::move(bytes));
  return ok;
}

bool IZvXMLDocStorage::WriteSaveBytes(const std::string& bytes, bool box) {
  // A backup taken by a load that was not finished goes in the file's place
  // first: the damaged file must not become the backup.
  if (m_nSource > 0) FinishLoad();
  MakeBackup();
  if (!zv::ReplaceFileContents(m_strFullPath, bytes)) {
    const int error = errno;
    zv::LogAppendF("IZvXMLDocStorage::SaveToFile() error: %s not saved: %s", m_strFullPath.c_str(),
                   std::strerror(error));
    if (box) ErrorBox(SaveFailedText(m_strFullPath, m_strDir, error, bytes.size()).c_str());
    return false;
  }
  return true;
}

bool IZvXMLDocStorage::CopyBackPieces(plat::OpenFile& journal, plat::OpenFile& fragment) {
  if (!journal.IsOpen() || !fragment.IsOpen()) return false;
  uint8_t head[16];
  if (journal.ReadAt(0, head, sizeof(head)) != 16) return false;
  int32_t pos1 = GetInt32LE(head), len1 = GetInt32LE(head + 4);
  int32_t pos2 = GetInt32LE(head + 8), len2 = GetInt32LE(head + 12);
  if (pos1 < 0 || len1 < 0 || pos2 < 0 || len2 < 0) return false;
  const int64_t size1 = len1 < static_cast<int64_t>(zv::kJournalPieceMax) ? len1 : zv::kJournalPieceMax;
  const int64_t size2 = len2 < static_cast<int64_t>(zv::kJournalPieceMax) ? len2 : zv::kJournalPieceMax;
  std::string buf;
  auto copy = [&](int64_t from, int64_t to, int64_t n) {
    if (n == 0) return true;
    buf.resize(static_cast<size_t>(n));
    return journal.ReadAt(from, buf.data(), buf.size()) == n && fragment.WriteAt(to, buf.data(), buf.size()) == n;
  };
  return copy(16, pos1, size1) && copy(16 + size1, pos2, size2);
}

bool IZvXMLDocStorage::RollbackCopyingFiles() {
  if (m_strBeginMarker.empty()) return true;  // not an album
  if (!plat::FileExists(m_strBeginMarker)) {
    DeleteCopyingFiles();
    return true;
  }
  struct Piece {
    const std::string& journalPath;
    const std::string& fragmentPath;
    bool present;
    plat::OpenFile journal;
    plat::OpenFile fragment;
  };
  Piece pieces[4] = {
      {m_strPrvJournal, m_strPrvFile, plat::FileExists(m_strPrvJournal), {}, {}},
      {m_strPrv2Journal, m_strPrv2File, plat::FileExists(m_strPrv2Journal), {}, {}},
      {m_strResJournal, m_strResFile, plat::FileExists(m_strResJournal), {}, {}},
      {m_strRes2Journal, m_strRes2File, plat::FileExists(m_strRes2Journal), {}, {}},
  };
  bool ok = true;
  const bool docPresent = plat::FileExists(m_strDocJournal);
  plat::OpenFile docJournal;
  if (docPresent) ok = docJournal.Open(m_strDocJournal, plat::OpenFile::Mode::Read);
  for (Piece& p : pieces)
    if (ok && p.present) ok = p.journal.Open(p.journalPath, plat::OpenFile::Mode::Read);
  for (Piece& p : pieces)
    if (ok && p.present) ok = p.fragment.Open(p.fragmentPath, plat::OpenFile::Mode::ReadWrite);

  if (ok && docPresent) {
    int64_t size = docJournal.Size();
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    ok = size >= 0 && docJournal.ReadAt(0, bytes.data(), bytes.size()) == size &&
         zv::ReplaceFileContents(m_strFullPath, bytes);
  }
  for (Piece& p : pieces)
    if (ok && p.present) ok = CopyBackPieces(p.journal, p.fragment) && p.fragment.Sync();

  for (Piece& p : pieces) p.fragment.Close();
  for (Piece& p : pieces) p.journal.Close();
  docJournal.Close();
  if (!ok) return false;
  DeleteCopyingFiles();
  return true;
}

void IZvXMLDocStorage::DeleteCopyingFiles() {
  if (m_strBeginMarker.empty()) return;
  for (const std::string* p : {&m_strDocJournal, &m_strPrvJournal, &m_strPrv2Journal, &m_strResJournal,
                               &m_strRes2Journal, &m_strBeginMarker})
    plat::DeleteFile(*p);
}
