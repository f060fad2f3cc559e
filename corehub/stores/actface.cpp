/*
 * Reads the list of stock faces and hands each one to the system environment, keeping no list
 * itself. Initial() or MarkModified() has to run first, or LoadXML() returns false.
 */
#include "corehub/stores/actface.h"

#include "corehub/api/sysenv_exports.h"
#include "common/log.h"
#include "common/valuetext.h"
#include "corehub/stores/cfgdoc.h"

IZvAccountFace::IZvAccountFace(const std::string& path, plat::XmlDocument* doc) : IZvConfigBaseStorage(path, doc) {}

bool IZvAccountFace::Initial() {
  bDirty = 0;
  bInitialised = 1;
  return true;
}

void IZvAccountFace::MarkModified() {
  bDirty = 1;
  bInitialised = 1;
}

bool IZvAccountFace::LoadXML() {
  if (!bInitialised) return false;
  plat::XmlNode content = zv::FindSegContent(m_pXMLDoc);
  if (!content) return false;
  plat::XmlNode list = zv::QeloChild(content, "actface_list");
  if (!list || !list.HasChildNodes() || !zv::QeloChild(list, "actface")) return false;
  zv::ForEachQeloItem(list, "actface", "qelo:actface", [](plat::XmlNode face) {
    std::optional<std::string> id = face.Attribute("photo_id");
    // Stays 0 when the element has no photo_id, and the face is then added under 0. A number such
    // as 65537 does not fit 16 bits and ends in the handler below, which skips that face alone.
    uint16_t photoId = 0;
    try {
      if (id) photoId = zv::FieldU16(*id);
    } catch (const zv::EConvertError& e) {
      zv::LogAppendF("IZvAccountFace::LoadXML() error: a face refused: photo_id %s", e.what());
      return;
    }
    ISysEnv_AddActFace60(photoId, face.Attribute("on60_fname").value_or(std::string()).c_str());
  });
  return true;
}
