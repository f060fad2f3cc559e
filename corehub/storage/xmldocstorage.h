// The base of the document stores. A store keeps one document of the
// account or the system as an RDF/XML file (GBK text declared "GB2312") and
// works on an XML document object that it does not own: the host places
// the object in the store's share chunk and the store's New export hands it
// to the constructor. The storage holders keep the stores through this
// class and destroy them through its virtual destructor, which never saves.
//
// Documents lie only under the system's base folder (the install folder,
// zv::CoreInstallFolder()): a path outside it, or one that climbs out of it
// with "..", gives a store without names that neither loads nor saves.
//
// Saving never leaves the document without a readable version: the new
// bytes go to a file beside the document, reach the disk and are counted
// there, and only then replace the document by rename; the previous
// version is kept as the document's name followed by ".bak".
//
// A file that is missing (with a backup beside it), cannot be read, is no
// whole document or is not read whole by the store is replaced by the first
// of ".bak", ".bak2" and the store's template that reads whole; the damaged
// file is kept beside as "<name>.damaged" and the user is told once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/valuetext.h"
#include "corehub/runtime/coretools.h"
#include "corehub/storage/docmerge.h"

namespace plat {
class XmlDocument;
class OpenFile;
}  // namespace plat

// Document kinds by the suffix of the file name, in the order they are
// tried (suffixes are compared without regard to letter case).
enum class EZvDocKind { None, Box, Cfg, Fav, Lnk, MyZv, Prsn, PtCast, Flw, Sc, Chat };

struct TZvDocKindInfo {
  EZvDocKind eKind;
  const char* pSuffix;       // lower case, ".box.zv!"
  const char* pTitlePrefix;  // before the upper-cased base name; ".box.zv!" puts "专辑" after it instead
};
inline constexpr size_t kZvDocKindCount = 10;
extern const TZvDocKindInfo g_aZvDocKinds[kZvDocKindCount];

class IZvXMLDocStorage {
 public:
  // Derives kind, title and names from the path; touches no file.
  IZvXMLDocStorage(const std::string& path, plat::XmlDocument* doc);
  // Releases the texts; neither frees nor changes the document object, and
  // does not save.
  virtual ~IZvXMLDocStorage();
  IZvXMLDocStorage(const IZvXMLDocStorage&) = delete;
  IZvXMLDocStorage& operator=(const IZvXMLDocStorage&) = delete;

  // Slots 0 to 3.
  virtual bool Initial() = 0;
  virtual void MarkModified() = 0;
  virtual void Reserved() = 0;
  virtual bool RebuildXML() = 0;

  // Reads the file (at most 32 MB) into the document object. False without
  // a message when there is no document object, no name, or no file and no
  // backup. A file that cannot be loaded gives way to its first backup (or
  // the template) that can: true, the document holding that one, and
  // FinishLoad puts it in the file's place.
  bool LoadFile();
  // Runs read (the store's read of the document object into its data),
  // which a failure (an exception, or false when falseIsDamage) or a stop
  // at a value sends to the next backup or the template in turn until one
  // reads whole; then FinishLoad. The last read's result.
  bool ReadRecovering(const std::function<bool()>& read, bool falseIsDamage = true);
  // After the store's read of the document: false when the read was not
  // whole (failed: readFailed) and the document object now holds the next
  // source to read instead (a backup, the template, or at last the file
  // itself for a read in part); false when nothing is left to try.
  bool TakeNextSource(bool readFailed, const std::string& why);
  // Ends a load: a backup or template taken puts it in the file's place,
  // the damaged file kept aside, and tells the user once what was done.
  void FinishLoad();
  // The template the store is made from when nothing else reads; empty:
  // none.
  std::string m_strTemplatePath;
  // Writes the document object when dirty (true without writing when
  // clean; false when never loaded). On failure an error box, bDirty stays
  // set and the document file keeps its previous content. While the store
  // is not whole (ReadWhole) false with a log line, the file as it is.
  bool SaveToFile();
  // SaveToFile in two steps, for a save written while the document goes on
  // changing: the bytes to write, taken from the document object (false,
  // told, when they may not be written), and their safe write with the
  // backups, which touches neither the document nor bDirty.
  bool TakeSaveBytes(std::string& bytes);
  // box false: a failure is not shown (a caller that told it already).
  bool WriteSaveBytes(const std::string& bytes, bool box = true);
  // SaveToFile for a store that wrote the saved form itself
  // (XmlDocument::SaveToBytesReplacing) instead of editing the document
  // object: the bytes are saved as SaveToFile saves, then loaded into the
  // object, which so holds what an edit would have left there (node
  // handles taken before do not survive). With parseLater the bytes are
  // parsed only when the store next needs the object (SettleDocument), and
  // not at all when a LoadFile comes first: a store whose every save is
  // followed by a load of the file parses it once.
  bool SaveWrittenBytes(std::string&& bytes, bool parseLater = false);

  // False after the store's read of the document into its data stopped at
  // a value it could not convert: what it holds then is partly defaults,
  // and a save would put them over what the file still has.
  bool ReadWhole() const { return m_strReadStop.empty(); }
  const std::string& ReadStop() const { return m_strReadStop; }

  // Albums: puts the document and its fragment files back from the
  // ".copying~" journals while the album's change marker exists; true when
  // nothing was pending or all was put back (marker and journals then go),
  // false with marker and journals left for a later attempt.
  bool RollbackCopyingFiles();
  // Deletes the document journal, the four fragment journals and then the
  // change marker; missing files are no error.
  void DeleteCopyingFiles();
  // Puts the two pieces of one fragment journal back into its fragment
  // file: a 16-byte head of four little-endian 32-bit values (position and
  // length of piece 1, of piece 2), then the old bytes of both pieces, each
  // cut to 2 MB. A negative position or length is refused; a length of 0
  // writes nothing.
  static bool CopyBackPieces(plat::OpenFile& journal, plat::OpenFile& fragment);

  EZvDocKind Kind() const { return m_eKind; }

  uint32_t m_ui32StoreMark = 0;
  int32_t bLoaded = 0;
  int32_t bDirty = 0;
  std::string m_strDocTitle;
  plat::XmlDocument* m_pXMLDoc;  // not owned
  // Paths are Linux paths ('/' separators); the folder ends with '/'.
  std::string m_strDir;
  std::string m_strBaseName;
  std::string m_strFileName;
  std::string m_strPboxName;  // albums: base name + ".pbox.zv!"
  std::string m_strFullPath;
  // Albums only: the fragment files in "<base>.box.files/", the album's
  // change marker and the journals.
  std::string m_strPrvFile, m_strPrv2File, m_strResFile, m_strRes2File;
  std::string m_strBeginMarker;
  std::string m_strDocJournal, m_strPrvJournal, m_strPrv2Journal, m_strResJournal, m_strRes2Journal;

 protected:
  // Runs the store's read of the document object into its data; an
  // EConvertError that stops it marks the store as not whole (logged) and
  // goes on to the caller. A read that runs to its end without a
  // ReadStopped makes it whole.
  template <typename Read>
  bool ReadGuarded(Read&& read) {
    m_strReadStop.clear();
    m_vRefused.clear();
    try {
      return read();
    } catch (const zv::EConvertError& e) {
      ReadStopped(e.what());
      throw;
    }
  }
  // Marks the store as not whole, with what and where: for a value that a
  // lenient reader passes over but a save would lose.
  void ReadStopped(const std::string& why);
  // A row (or container) the store's read refused, with ReadStopped: the
  // load takes the backup's row for it and keeps the rest as read.
  void PartRefused(plat::XmlNode element);
  // Gives the document object the bytes a SaveWrittenBytes left to parse
  // later; a store that defers calls it before it reads the object.
  void SettleDocument();
  // Documents the user cannot make again keep a second backup, ".bak2":
  // the backup before the last one.
  bool m_bSecondBackup = false;
  // For a store whose document is used without a read of it first: whether
  // a loaded document has what the store works on; null: any document.
  bool (*m_pfDocumentWhole)(const plat::XmlDocument* doc) = nullptr;
  // For a store whose document is made of rows: what each element is, so
  // that a damaged file gives the rows it holds whole and a backup only the
  // rows they lack; null: a damaged file gives way to a backup whole.
  zv::DocPartOf m_pfDocPart = nullptr;

 private:
  // A save may be written: a document object, a name, a store read whole.
  bool MaySave();
  void MakeBackup();

  // Loads source n (0 the file, 1 ".bak", 2 ".bak2", 3 the template) into
  // the document; the cause when it cannot be loaded.
  bool LoadSource(int n, std::string& cause);
  // The rows of the damaged file that read whole, with the rows of the
  // first backup that loads beyond them, in the document object.
  bool TakeReadablePart();
  bool TakeMerged(plat::XmlDocument& readable, bool withBackup);
  std::string MergedText(const std::string& aside) const;
  bool TakeSourceFrom(int first, int last);
  std::string SourcePath(int n) const;
  std::string TooLargeText() const;

  std::string m_strReadStop;
  std::string m_strUnparsed;  // saved bytes the document object does not hold yet
  // The recovery under way: the source the document holds, the last that
  // may be tried, why the file itself was not taken, the bytes to put in
  // its place.
  int m_nSource = 0;
  int m_nLastSource = 3;
  bool m_bFinalRead = false;
  std::string m_strCause;
  std::string m_strSourceBytes;
  // A merge: the backup its rows came from (0 none), that backup's time,
  // the rows read from the file and taken from the backup, rows refused.
  bool m_bNotWhole = false;  // the last LoadSource met text that is no whole document
  int m_nMergedFrom = 0;
  std::string m_strMergedTime;
  zv::TZvMergeCount m_merged;
  size_t m_nRefusedParts = 0;
  int m_nMergeRounds = 0;
  std::vector<size_t> m_vRefused;  // ElementIndex of each refused part

  EZvDocKind m_eKind = EZvDocKind::None;
};

namespace zv {

inline constexpr uint32_t kJournalPieceMax = 2u * 1024 * 1024;

// The title of a store without a recognised document.
inline constexpr const char* kUntitledDocTitle = "<无标题专辑>";

// The path after the system's base folder, for a path (system or Linux
// form) that lies under it and does not climb out of it; false otherwise.
bool RelativeToBaseFolder(const std::string& path, std::string& relative);

// Replaces a file's content so that the file always holds either its old
// or its new content: writes the bytes to the file's name followed by
// ".saving~", puts them on the disk, checks the byte count there and
// renames over the file. False, with the old file untouched and no
// temporary file left, when a step fails; errno then holds the failed
// step's error (0 when the bytes on the disk were short without one).
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

// Why a save or a copy into folder failed, in the user's words: a full
// disk, a read-only disk or a folder that may not be written, by the
// step's errno when it names one, else by the free space.
std::string WriteFailureCause(const std::string& folder, size_t bytes, int error = 0);
// The cause an errno value names in the user's words, or empty.
std::string WriteErrorCause(int error);

}  // namespace zv
