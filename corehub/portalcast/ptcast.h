// The portal-cast documents: one per portal kind in the account folder
// (RankList, Movie, MicroBlog, Video, GroupBuy, RSS ".ptcast.zv!"), each
// keeping the casts of the kind's list (IPtResEnv_, by cast type) from one
// sign-in to the next. The six stores are one implementation over a row of
// the member table (kZvPtCastKinds): file, share chunk, cast type, portal
// type, container, provider code to presence type, element text and the
// row fields after "id" and "date", read and written by the presence-cast
// row engine (plus the group buy's floats).
//
// Document: RDF / seg_content / portal-cast / one container per portal of
// the kind ("id" = the portal's URL MD5 in hex) / one qelo:msgrow per cast,
// oldest first. Loading walks the portal resources, not the containers: a
// container that names no portal of the kind is never read and goes at
// the next save. The stores never empty the cast list themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/records.h"
#include "common/sharemsg.h"
#include "corehub/presence/prsncast.h"
#include "corehub/signin/storage.h"
#include "corehub/storage/configbase.h"
#include "platform/xmldoc.h"

enum class EZvPtFieldUse : uint8_t {
  Row,       // read and written by the row engine
  Float,     // single precision, written "%.15g" of it as a double
  Fallback,  // read only, when the field is blank after the one before
};

struct TZvPtCastField {
  TZvRowField row;
  EZvPtFieldUse eUse;
  float fDefault;
};

// Provider codes nFrom..nTo give presence type nType (plus the code when
// bPlusCode) and subtype nSubtype; every other code gives -1 / -1.
struct TZvPtPresence {
  int32_t nFrom, nTo, nType, nSubtype;
  bool bPlusCode;
};

struct TZvPtCastKind {
  const char* pClass;  // "IZvPtCastRankList"
  const char* pFile;   // "RankList.ptcast.zv!"
  const char* pChunk;  // "g_pPtCastRankListXML"
  EZvActStorageSlot eSlot;
  uint32_t nCastType;
  int32_t nPortalType;
  const char* pContainer;  // "ranklist"
  const TZvPtPresence* pPresence;
  size_t nPresence;
  // The Base64 element text: record offset and most characters kept; 0
  // for a kind without one.
  uint16_t nTextOffset, nTextWidth;
  const TZvPtCastField* pFields;  // after "id" and "date"
  size_t nFields;
};

// In the order of the account's storage slots: microblog, movie, rank
// list, video, group buy, RSS.
extern const TZvPtCastKind kZvPtCastKinds[6];
const TZvPtCastKind* ZvFindPtCastKind(uint32_t castType);
// The presence type and subtype of a provider code for the kind.
void ZvPtCastPresence(const TZvPtCastKind& kind, int32_t code, int32_t& type, int32_t& subtype);

class IZvPtCastStore : public IZvConfigBaseStorage {
 public:
  IZvPtCastStore(const TZvPtCastKind& kind, const std::string& path, plat::XmlDocument* doc);

  int32_t bInitialised = 0;  // reported as the store's valid flag

  bool Initial() override;
  void MarkModified() override;
  bool RebuildXML() override { return true; }
  // False, reading nothing, when the document was not loaded or its
  // structure is missing. A number that does not convert throws
  // zv::EConvertError; the casts added before it stay.
  bool LoadXML() override;
  // Rebuilds the kind's containers from the cast list and saves; false,
  // changing nothing, when the structure is missing.
  bool Update2DiskCache();

  void ParseContainer(const uint8_t* urlMD5, plat::XmlNode container);
  // Writes the container of the portal with its rows, declaring the qelo
  // prefix when declare.
  void UpdateContainer(const PortalDocRecord& portal, plat::XmlWriter& out, bool declare);

  const TZvPtCastKind& CastKind() const { return m_kind; }

 private:
  plat::XmlNode PortalCast() const;
  void ReadRow(plat::XmlNode row, const uint8_t* urlMD5, const PortalDocRecord& portal);
  void WriteRow(plat::XmlWriter& out);

  const TZvPtCastKind& m_kind;
  size_t m_nRowsRead = 0;  // by the last load
  // Fixed areas of the store: a row never waits on an allocation.
  ShareMsgRecord m_rec;
  uint8_t m_abReadScratch[4500];
  char m_szWriteScratch[6000];
};

#define ZV_PTCAST_CLASS(Name, castType)                                                                           \
  class IZvPtCast##Name : public IZvPtCastStore {                                                                  \
   public:                                                                                                         \
    IZvPtCast##Name(const std::string& path, plat::XmlDocument* doc)                                               \
        : IZvPtCastStore(*ZvFindPtCastKind(castType), path, doc) {}                                                \
    void ParsePtCast##Name##Container(const uint8_t* urlMD5, plat::XmlNode c) { ParseContainer(urlMD5, c); }      \
    void UpdatePtCast##Name##Container(const PortalDocRecord& p, plat::XmlWriter& out, bool declare) {          \
      UpdateContainer(p, out, declare);                                                                            \
    }                                                                                                              \
  };
ZV_PTCAST_CLASS(RankList, 1)
ZV_PTCAST_CLASS(MicroBlog, 2)
ZV_PTCAST_CLASS(Movie, 3)
ZV_PTCAST_CLASS(Video, 5)
ZV_PTCAST_CLASS(GroupBuy, 6)
ZV_PTCAST_CLASS(RSS, 7)
#undef ZV_PTCAST_CLASS

namespace zv {

inline constexpr const char* kPtCastTemplate = "Recent.ptcast.zv!";
// 2000-01-01 00:00:00, the release date of a film, rank list or video
// without its date.
inline constexpr int32_t kPtCastDefaultRelease = 946684800;

// The store of a cast type (1, 2, 3, 5, 6, 7) for the account folder (with
// its closing separator) over the document object; null for another
// number. Like every store of these classes, it first makes a missing
// document from the install's blank portal-cast template, so that every
// kind reaches the disk on a fresh account; an existing document is never
// replaced.
IZvConfigBaseStorage* NewPortalCastStore(uint32_t castType, const std::string& accountFolder,
                                         plat::XmlDocument* doc);

}  // namespace zv
