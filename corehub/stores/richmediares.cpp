/*
 * Carries the account's picture entries between an XML document and a process-wide list reached
 * through the IActEnv_ functions. LoadXML hands each file element to ReadEntry, which adds a
 * record and, for a custom face, goes back to the added entry to give it bitmaps. Update2DiskCache
 * takes the opposite path and rebuilds the file elements from the list before saving. The entries
 * belong to the shared list and not to the store object, so a load appends to what is there and
 * destroying the store empties it.
 */
#include "corehub/stores/richmediares.h"

#include <cstring>
#include <optional>
#include <vector>

#include "common/fixedtext.h"
#include "common/settings.h"
#include "common/valuetext.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/facebitmaps.h"
#include "corehub/stores/cfgdoc.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr size_t kFileNameMax = 64;

// Only the first 32 characters are decoded, so a longer text counts by its start; a missing or
// shorter one gives sixteen zero bytes. The second clearing removes whatever a failed decoding may
// have written.
void ReadDigest(const std::optional<std::string>& text, uint8_t* out) {
  std::memset(out, 0, 16);
  if (!text || text->size() < 32 || !VekorEncdecHex2Bin(text->c_str(), 32, out)) std::memset(out, 0, 16);
}

bool IsTrueText(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text == "true";
}

// The picture of a custom face: beside the program first, then in the
// account's folder. The name comes from the document (and from the network
// before it): only a file of those folders.
std::string FindFacePicture(const std::string& name) {
  if (!zv::IsPlainFileName(name)) return std::string();
  for (const std::string& path : {plat::NativePath(plat::ProgramFolder() + "..\\DefaultFace\\" + name),
                                  plat::NativePath(zv::CoreAccountFolder() + "CustomFace\\" + name)})
    if (plat::FileExists(path)) return path;
  return std::string();
}

// Works on a half-made record too: a zero handle means no bitmap. Handles are zeroed after the
// destroy so that the record cannot name a bitmap that is gone.
void FreeBitmaps(RichMediaResRecord& r) {
  for (uint32_t* h : {&r.pBmp16, &r.pBmp16Gray, &r.pBmp20, &r.pBmp20Gray, &r.pBmp40, &r.pBmp40Gray}) {
    if (*h) plat::DestroyBitmap(*h);
    *h = 0;
  }
  r.bBitmapReady = 0;
}

// The six bitmaps from the picture file; none when a step fails.
void MakeFaceBitmaps(RichMediaResRecord& r, const std::string& path) {
  const int64_t maxPixels = FacePictureMaxPixels();
  bool made = IZvRichMediaRes::CreateBitmapList(&r) != 0;
  if (made) {
    // The bitmaps must exist before this step, because the file is loaded into the one behind
    // pBmp40 and the smaller ones are then drawn from it. The handle stays the same while the
    // picture takes the file's own size.
    std::shared_ptr<plat::Bitmap> picture = plat::FindBitmap(r.pBmp40);
    made = picture && picture->LoadFile(path, maxPixels);
  }
  if (made)
    IZvRichMediaRes::LoadBitmapListByOnlineLarge(&r);
  else
    FreeBitmaps(r);
}

constexpr zv::TZvDocNumber kNumbers[] = {{"file", "size", -1, 0, false}};

void ReadEntry(plat::XmlNode file) {
  RichMediaResRecord r{};
  // Read before the entry is added, so a size that throws leaves no entry for this element.
  r.Size = zv::ReadDocNumber(file, kNumbers[0]);
  ReadDigest(file.Attribute("content-id"), r.ContentMD5);
  ReadDigest(file.Attribute("url-hash"), r.SrcUrlMD5);
  std::optional<std::string> face = file.Attribute("custom-face");
  r.bCustomFace = face && IsTrueText(*face) ? 1 : 0;
  std::string name = zv::ElementText(file);
  zv::PutText(r.FileName, name.substr(0, kFileNameMax));
  if (!IActEnv_AddRichMediaRes(&r, static_cast<int32_t>(plat::TimeNow())) || !r.bCustomFace) return;

  // A new entry is the last of the list. The bitmaps are made in a copy of it, which has to be
  // stored back, or the list would not hold their handles.
  const int32_t index = IActEnv_GetRichMediaResCount() - 1;
  RichMediaResRecord entry;
  if (!IActEnv_GetRichMediaResByIndex(index, &entry)) return;
  std::string picture = FindFacePicture(zv::GetText(entry.FileName));
  if (picture.empty()) return;
  MakeFaceBitmaps(entry, picture);
  IActEnv_SetRichMediaResByIndex(index, &entry);
}

}  // namespace

IZvRichMediaRes::IZvRichMediaRes(const std::string& path, plat::XmlDocument* doc) : IZvConfigBaseStorage(path, doc) {}

IZvRichMediaRes::~IZvRichMediaRes() { IActEnv_ClearRichMediaRes(); }

bool IZvRichMediaRes::Initial() {
  bInitialised = 1;
  bDirty = 0;
  return true;
}

void IZvRichMediaRes::MarkModified() {
  bDirty = 1;
  bInitialised = 1;
}

bool IZvRichMediaRes::LoadXML() {
  return ReadGuarded([this] {
    if (!bLoaded || !m_pXMLDoc) return false;
    plat::XmlNode root = m_pXMLDoc->FindNode("RDF", zv::kRdfNamespace);
    if (!root || !root.HasChildNodes()) return false;
    plat::XmlNode content = zv::QeloChild(root, "seg_content");
    if (!content) return false;
    // A missing or empty image-res is no failure: the load succeeds with no entries.
    plat::XmlNode images = content.HasChildNodes() ? zv::QeloChild(content, "image-res") : plat::XmlNode{};
    if (images && images.HasChildNodes()) zv::ForEachQeloItem(images, "file", "qelo:file", ReadEntry);
    return true;
  });
}

int32_t IZvRichMediaRes::CreateBitmapList(RichMediaResRecord* record) {
  if (!VekorCreateFaceBitmaps(record)) return 0;
  record->bBitmapReady = 1;
  return 1;
}

void IZvRichMediaRes::LoadBitmapListByOnlineLarge(RichMediaResRecord* record) { VekorDrawFaceBitmaps(record); }

bool IZvRichMediaRes::Update2DiskCache() {
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  plat::XmlNode images = content ? zv::QeloChild(content, "image-res") : plat::XmlNode{};
  if (!images) return false;
  // The elements are collected first because removing a node during the walk would break the step
  // to its next sibling. The new ones are appended, so kept children come before them.
  std::vector<plat::XmlNode> old;
  for (plat::XmlNode n = images.FirstChild(); n; n = n.NextSibling())
    if (n.NodeType() == plat::XmlNodeType::Element && n.NodeName() == "qelo:file") old.push_back(n);
  for (plat::XmlNode n : old) images.RemoveChild(n);
  for (int32_t i = 0, n = IActEnv_GetRichMediaResCount(); i < n; ++i) UpdateImageResFile(i, images);
  bDirty = 1;
  return SaveToFile();
}

void IZvRichMediaRes::UpdateImageResFile(int32_t index, plat::XmlNode imageRes) {
  RichMediaResRecord r;
  // An index outside the list appends nothing.
  if (!IActEnv_GetRichMediaResByIndex(index, &r)) return;
  plat::XmlNode file = zv::AppendQelo(imageRes, "file");
  file.SetAttribute("content-id", zv::HexText(r.ContentMD5, 16));
  file.SetAttribute("size", std::to_string(r.Size));
  file.SetAttribute("url-hash", zv::HexText(r.SrcUrlMD5, 16));
  file.SetAttribute("custom-face", zv::BoolText(r.bCustomFace != 0));
  file.SetText(zv::GetText(r.FileName));
}

std::span<const zv::TZvDocNumber> zv::RichMediaResNumbers() { return kNumbers; }
