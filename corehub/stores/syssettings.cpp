/*
 * Moves the system settings between the shared configuration and an XML document, driven by a
 * table whose rows name an element, the field it fills and how it is read and written. Reading
 * settles the ids and founder first, resets the device values, then walks the rows and last the
 * search engine categories. Writing walks the same rows, rebuilds the categories and saves the
 * file. The first number that does not read is noted on the way and handed to ReadStopped at the
 * end, so the other settings still load.
 */
#include "corehub/stores/syssettings.h"

#include <cstring>
#include <new>
#include <string>
#include <variant>

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/digests.h"
#include "corehub/signin/coreglobals.h"
#include "common/valuetext.h"
#include "corehub/stores/cfgdoc.h"
#include "corehub/stores/sysvocab.h"

namespace {

constexpr const char* kReader = "IZvSysEnv::LoadXML()";
constexpr const char* kWriter = "IZvSysEnv::Update2DiskCache()";

// A setting's element, used only when it holds a single text value.
struct Setting {
  bool present = false;
  std::string text;
};

// A missing element and one that is no text element look the same to the callers: not present, so
// their rule for absence applies.
Setting Lookup(plat::XmlNode content, const char* name) {
  Setting s;
  plat::XmlNode n = zv::QeloChild(content, name);
  if (n && n.IsTextElement()) {
    s.present = true;
    s.text = n.Text();
  }
  return s;
}

// A 16-byte id: at least 32 characters, the first 32 hexadecimal.
void ReadId(const Setting& s, uint8_t out[16]) {
  std::memset(out, 0, 16);
  if (!s.present || s.text.size() < 32) return;
  // Decoded into a local array first, so a bad digit leaves the id at zero and not half filled.
  // Characters behind the 32nd are ignored.
  uint8_t id[16];
  if (VekorEncdecHex2Bin(s.text.data(), 32, id) == 1) std::memcpy(out, id, 16);
}

// Digits only, within the field's width: what the writer writes back as
// it was read.
bool IsUnsigned(const std::string& text, uint64_t most) {
  uint64_t v = 0;
  // The test of the first character refuses a sign or a blank in front. With a limit of 0xFFFF,
  // 65535 passes and 65536 does not.
  return !text.empty() && text[0] >= '0' && text[0] <= '9' && zv::TryStrictUInt64(text, v) && v <= most;
}

// unreadable: the first number that does not read; the value is read by
// the file's rule all the same, and the store is not whole.
void ReadIdentity(plat::XmlNode content, TZvSysEnvConfig& e, std::string& unreadable) {
  ReadId(Lookup(content, "world"), e.world);
  ReadId(Lookup(content, "chaos"), e.chaos);
  uint8_t installId[16] = {};
  ZvGetInstallID(installId);
  // world is kept only together with the install id it was stored with. When chaos differs from
  // the current id, it takes that id and world goes back to zero.
  if (std::memcmp(e.chaos, installId, 16) != 0) {
    std::memcpy(e.chaos, installId, 16);
    std::memset(e.world, 0, 16);
  }
  Setting founder = Lookup(content, "founder");
  e.founder = founder.present ? zv::LeadingDigits(founder.text) : 0;
  if (founder.present && !IsUnsigned(founder.text, UINT64_MAX) && unreadable.empty())
    unreadable = zv::NotANumberText("founder", founder.text);
}

// For a two-way setting whose text is not its literal: 1 gives 0 and 0 gives 1.
int32_t Other(int32_t flag) { return flag ? 0 : 1; }

// False for the text of a number setting that a save would not write back
// as it stands (the other kinds are no numbers).
bool ReadsAsNumber(ESysValue kind, const std::string& text) {
  switch (kind) {
    case ESysValue::LocalPort:
    case ESysValue::Number16:
      return IsUnsigned(text, 0xFFFF);
    case ESysValue::Number32:
      return IsUnsigned(text, 0xFFFFFFFF);
    default:
      return true;
  }
}

// A Default row always sets the field: to the literal's value on a match, otherwise to the
// default, even without an element. A TwoWay row takes the literal's value or its opposite, but
// leaves the field alone when the element is absent.
void ReadFlag(const TZvSysSetting& row, const Setting& s, int32_t& field) {
  if (row.eRead == ESysRead::Default) {
    field = row.nDefault;
    if (s.present && zv::NormalisedWord(s.text) == row.pLiteral) field = row.nLiteralValue;
  } else if (row.eRead == ESysRead::TwoWay && s.present) {
    field = zv::NormalisedWord(s.text) == row.pLiteral ? row.nLiteralValue : Other(row.nLiteralValue);
  }
}

void ReadList(const TZvSysSetting& row, plat::XmlNode content, TZvSysEnvConfig& e, std::string& unreadable) {
  plat::XmlNode container = zv::QeloChild(content, row.pName);
  if (!container) return;
  // The index points into the home page list, so the pages have to be in that list by now. Outside
  // the list it falls back to 0: with three pages 2 stays and 3 becomes 0. A text that is no
  // number is noted and gives 0 as well.
  if (row.eValue == ESysValue::DefaultHome) {
    int32_t index = 0;
    if (!container.IsTextElement() || !zv::TryStrictInt32(container.Text(), index)) {
      if (container.IsTextElement() && unreadable.empty()) unreadable = zv::NotANumberText(row.pName, container.Text());
      index = 0;
    }
    int32_t count = e.pHomePageList ? e.pHomePageList->Count() : 0;
    *std::get<int32_t*>(row.Field(e)) = index >= 0 && index < count ? index : 0;
    return;
  }
  // Items are appended to what the list already holds; nothing is cleared here.
  plat::TextList* list = std::get<plat::TextList*>(row.Field(e));
  if (!list) return;
  if (row.eValue == ESysValue::KeywordList) {
    zv::ForEachQeloItem(container, "t", "t", [&](plat::XmlNode item) {
      // An empty filter keyword would match everywhere.
      std::string keyword = VekorDecodeTextByBase64(zv::ElementText(item));
      if (!keyword.empty()) list->Add(keyword);
    });
  } else {
    zv::ForEachQeloItem(container, "website", "qelo:website",
                        [&](plat::XmlNode item) { list->Add(zv::ElementText(item)); });
  }
}

// Identity rows are skipped because ReadIdentity has already settled them, and reading them again
// would undo its check against the install id. The type asked of std::get must match the row's
// field, or it throws, so a row's kind and field have to be changed together.
void ReadSetting(const TZvSysSetting& row, plat::XmlNode content, TZvSysEnvConfig& e, std::string& unreadable) {
  if (row.eRead == ESysRead::NotRead || row.eRead == ESysRead::Identity) return;
  if (row.eRead == ESysRead::List) return ReadList(row, content, e, unreadable);
  Setting s = Lookup(content, row.pName);
  if (s.present && unreadable.empty() && !ReadsAsNumber(row.eValue, s.text))
    unreadable = zv::NotANumberText(row.pName, s.text);
  switch (row.eValue) {
    case ESysValue::Flag:
      ReadFlag(row, s, *std::get<int32_t*>(row.Field(e)));
      break;
    // One element feeds two places, which keeps the device and the browser configuration on the
    // same port. The cast keeps the low 16 bits, so 65537 would give 1, but such a text has
    // already been noted as unreadable above.
    case ESysValue::LocalPort: {
      uint16_t port = s.present ? static_cast<uint16_t>(zv::LeadingInt(s.text)) : static_cast<uint16_t>(row.nDefault);
      e.pDevice->ui16LocalPort = port;
      e.pBrowserConfig->ui16Port = port;
      break;
    }
    case ESysValue::Number16:
      *std::get<int32_t*>(row.Field(e)) = s.present ? static_cast<uint16_t>(zv::LeadingInt(s.text)) : row.nDefault;
      break;
    // The field is signed, so numbers above 2147483647 are held as negative ones. ValueText casts
    // back: 4294967295 is kept as -1 and written as 4294967295 again.
    case ESysValue::Number32:
      *std::get<int32_t*>(row.Field(e)) =
          s.present ? static_cast<int32_t>(static_cast<uint32_t>(zv::LeadingDigits(s.text))) : row.nDefault;
      break;
    case ESysValue::Text:
      *std::get<std::string*>(row.Field(e)) = s.present ? s.text : std::string();
      break;
    // The field is cleared first so that no earlier value survives. The element's own text is
    // taken only when OpenSecret reports it as plain.
    case ESysValue::Secret: {
      std::string& field = *std::get<std::string*>(row.Field(e));
      field.clear();
      if (s.present && zv::OpenSecret(s.text, false, field, kReader, row.pName) == zv::SecretRead::Plain)
        field = s.text;
      break;
    }
    default:
      break;
  }
}

// Gives the text that a save puts into a row's element. The port comes from the device and not
// from the browser configuration; kinds without a single text, such as lists, give an empty
// string.
std::string ValueText(const TZvSysSetting& row, TZvSysEnvConfig& e) {
  switch (row.eValue) {
    case ESysValue::Id:
      return zv::HexText(std::get<uint8_t*>(row.Field(e)), 16);
    case ESysValue::Flag:
      return zv::BoolText(*std::get<int32_t*>(row.Field(e)) != 0);
    case ESysValue::LocalPort:
      return std::to_string(e.pDevice->ui16LocalPort);
    case ESysValue::Number16:
      return std::to_string(static_cast<uint16_t>(*std::get<int32_t*>(row.Field(e))));
    case ESysValue::Number32:
      return std::to_string(static_cast<uint32_t>(*std::get<int32_t*>(row.Field(e))));
    case ESysValue::Text:
      return *std::get<std::string*>(row.Field(e));
    case ESysValue::Secret: {
      const std::string& plain = *std::get<std::string*>(row.Field(e));
      return zv::SealSecret(plain, false, kWriter, row.pName);
    }
    case ESysValue::DefaultHome:
      return std::to_string(*std::get<int32_t*>(row.Field(e)));
    default:
      return {};
  }
}

// The container is replaced and not merged, so items no longer in the list leave the file as well.
// With a null list an empty container remains.
void RebuildList(const TZvSysSetting& row, plat::XmlNode content, TZvSysEnvConfig& e) {
  content.RemoveFirstChild(row.pName, zv::kQeloNamespace);
  plat::XmlNode container = zv::AppendQelo(content, row.pName);
  const plat::TextList* list = std::get<plat::TextList*>(row.Field(e));
  if (!container || !list) return;
  for (int i = 0; i < list->Count(); ++i) {
    if (row.eValue == ESysValue::KeywordList)
      container.AddChild("t", zv::kQeloNamespace).SetText(VekorEncodeTextByBase64(list->Strings(i)));
    else
      zv::AppendQelo(container, "website").SetText(list->Strings(i));
  }
}

// Create adds a missing element, while Update changes only one that is already there, so its
// absence survives a save. Never leaves the document's text as it is.
void WriteSetting(const TZvSysSetting& row, plat::XmlNode content, TZvSysEnvConfig& e) {
  switch (row.eWrite) {
    case ESysWrite::Never:
      break;
    case ESysWrite::Create:
      zv::QeloChildOrAppend(content, row.pName).SetText(ValueText(row, e));
      break;
    case ESysWrite::Update:
      if (plat::XmlNode n = zv::QeloChild(content, row.pName)) n.SetText(ValueText(row, e));
      break;
    case ESysWrite::Rebuild:
      RebuildList(row, content, e);
      break;
  }
}

// The row functions use the device and the browser configuration without a check of their own, so
// loading and saving must both pass here first.
bool Usable(const TZvSysEnvConfig* e) { return e && e->pDevice && e->pBrowserConfig; }

}  // namespace

IZvSysEnv::IZvSysEnv(const std::string& path, plat::XmlDocument* doc) : IZvConfigBaseStorage(path, doc) {}

bool IZvSysEnv::Initial() {
  bInitialised = 1;
  bDirty = 0;
  return true;
}

void IZvSysEnv::MarkModified() {
  bDirty = 1;
  bInitialised = 1;
}

bool IZvSysEnv::LoadXML() {
  return ReadGuarded([this] { return ReadDocument(); });
}

// False means that the configuration or the content is missing, and then nothing has been changed.
// A number that does not read still gives true.
bool IZvSysEnv::ReadDocument() {
  // Lives to the end of the method and so spans the secrets opened below; the save sets up the
  // same path around its sealing.
  zv::SecretPlace place(m_strFullPath);
  TZvSysEnvConfig* e = g_pZvSysEnvConfig;
  if (!Usable(e)) return false;
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  std::string unreadable;
  ReadIdentity(content, *e, unreadable);
  // The sign-in values of the device: the word 0x01000000 and 0.
  e->pDevice->ui16DeviceValue = 0;
  e->pDevice->ui16Reserved = 0x0100;
  e->pDevice->chDeviceByte = 0;
  std::memset(e->pDevice->abPad41, 0, sizeof(e->pDevice->abPad41));
  for (size_t i = 0; i < kSysSettingCount; ++i) ReadSetting(kSysSettings[i], content, *e, unreadable);
  for (int c = 0; c < kSearchEngineClassCount; ++c) {
    plat::XmlNode category = zv::QeloChild(content, kSysEngineCategories[c].pElement);
    TZvSearchEngineList* list = e->pBrowserConfig->pSearchEngineLists[c];
    // An absent or empty category leaves its list as it stands.
    if (category && category.HasChildNodes() && list)
      ReadSearchEngineList(category, kSysEngineCategories[c].pWord, *list);
  }
  if (!unreadable.empty()) ReadStopped(unreadable);
  return true;
}

bool IZvSysEnv::Update2DiskCache() {
  zv::SecretPlace place(m_strFullPath);
  TZvSysEnvConfig* e = g_pZvSysEnvConfig;
  if (!Usable(e)) return false;
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  for (size_t i = 0; i < kSysSettingCount; ++i) WriteSetting(kSysSettings[i], content, *e);
  // All categories go before the first one is appended again, so they end up together behind the
  // settings, in the order of their table.
  for (const TZvSysEngineCategory& c : kSysEngineCategories) content.RemoveFirstChild(c.pElement, zv::kQeloNamespace);
  for (int c = 0; c < kSearchEngineClassCount; ++c) {
    plat::XmlNode category = zv::AppendQelo(content, kSysEngineCategories[c].pElement);
    const TZvSearchEngineList* list = e->pBrowserConfig->pSearchEngineLists[c];
    if (!category || !list) continue;
    for (int i = 0; i < list->Count(); ++i)
      if (const TZvSearchEngine* engine = list->Objects(i))
        WriteSearchEngine(zv::AppendQelo(category, "sysse_website"), *engine);
  }
  bDirty = 1;
  return SaveToFile();
}

void IZvSysEnv::ReadSearchEngineList(plat::XmlNode category, const std::string& word, TZvSearchEngineList& list) {
  zv::ForEachQeloItem(category, "sysse_website", "qelo:sysse_website", [&](plat::XmlNode entry) {
    std::string url = VekorDecodeTextByBase64(entry.Attribute("url").value_or(""));
    int32_t isDefault = entry.Attribute("default").value_or("") == "true" ? 1 : 0;
    std::string label = VekorDecodeTextByBase64(entry.Attribute("encode").value_or(""));
    // Only labels 1 to 3 are looked for. A missing or unknown label gives 0, and the next save
    // then writes label 0 in its place.
    int32_t code = 0;
    for (int32_t k = 1; k < 4; ++k)
      if (label == kSysEngineEncodeLabels[k]) code = k;
    // Stands in only for an entry without text; a text that is there is decoded and used, whatever
    // comes out.
    std::string name = kSysEngineUnnamed;
    if (entry.IsTextElement() && !entry.Text().empty()) name = VekorDecodeTextByBase64(entry.Text());
    // The key is the position in the list, 0 for the first engine of an empty one. When memory
    // runs out the entry is left out.
    auto* engine = new (std::nothrow) TZvSearchEngine(name, url, code, isDefault, word);
    if (engine) list.AddObject(std::to_string(list.Count()), engine);
  });
}

// Mirrors ReadSearchEngineList: address, label and name are encoded in Base64, the default flag is
// plain. A code outside 0 to 3 writes no label and so reads back as 0.
void IZvSysEnv::WriteSearchEngine(plat::XmlNode entry, const TZvSearchEngine& engine) {
  if (!entry) return;
  entry.SetAttribute("url", VekorEncodeTextByBase64(engine.strUrl));
  if (engine.nEncode >= 0 && engine.nEncode < 4)
    entry.SetAttribute("encode", VekorEncodeTextByBase64(kSysEngineEncodeLabels[engine.nEncode]));
  entry.SetAttribute("default", zv::BoolText(engine.bDefault != 0));
  entry.SetText(VekorEncodeTextByBase64(engine.strName));
}
