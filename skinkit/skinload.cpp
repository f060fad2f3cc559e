// Loading, pre-shading and freeing the main and the scene skin.
#include <memory>
#include <string>

#include "platform/files.h"
#include "skinkit/blend.h"
#include "skinkit/formskinlib.h"
#include "skinkit/lookups.h"
#include "skinkit/skinkit.h"
#include "skinkit/skinstate.h"

TFormSkinLib* FormSkinLib = nullptr;

namespace {

struct State {
  std::unique_ptr<plat::Bitmap> mainSkin, sceneSkin, mask;
  uint32_t mainTitle = 0, sceneTitle = 0;
};

State& S() {
  static State state;
  return state;
}

// A JPEG file decoded within the loader's limit; null for a missing,
// cut, oversized or other kind of file.
std::unique_ptr<plat::Bitmap> DecodeSkin(const char* path) {
  if (!path || !plat::FileExists(path)) return nullptr;
  std::string data;
  if (!plat::ReadFile(path, data)) return nullptr;
  if (data.size() < 3 || static_cast<uint8_t>(data[0]) != 0xFF || static_cast<uint8_t>(data[1]) != 0xD8)
    return nullptr;
  auto picture = std::make_unique<plat::Bitmap>(1, 1);
  if (!picture->LoadBytes(data)) return nullptr;
  return picture;
}

}  // namespace

const plat::Bitmap* SkinMainSkin() { return S().mainSkin.get(); }
const plat::Bitmap* SkinSceneSkin() { return S().sceneSkin.get(); }
const plat::Bitmap* SkinMainShadingMask() { return S().mask.get(); }

bool ISkinEngine_InitialMain(const char* skinPath) {
  // A second call without the first's Uninitial would leave the old form
  // behind: it goes first.
  ISkinEngine_UninitialMain();
  FormSkinLib = new TFormSkinLib();
  std::unique_ptr<plat::Bitmap> skin = DecodeSkin(skinPath);
  if (!skin) return false;
  State& s = S();
  s.mask = std::make_unique<plat::Bitmap>(SkinShadingMask(skin->Width(), skin->Height(),
                                                          FormSkinLib->ImagePreProcRt100x10,
                                                          FormSkinLib->ImagePreProcBt10x100,
                                                          FormSkinLib->ImagePreProcRtBt300x300));
  SkinPreShade(*skin, *s.mask);
  s.mainSkin = std::move(skin);
  s.mainTitle = SkinTitleColour(s.mainSkin.get(), SkinMainTitleArea(*s.mainSkin));
  return true;
}

void ISkinEngine_UninitialMain() {
  SkinForgetKeptPictures();
  delete FormSkinLib;
  FormSkinLib = nullptr;
  State& s = S();
  s.mainSkin.reset();
  s.mask.reset();
}

bool ISkinEngine_ReinitialMain(const char* skinPath) {
  ISkinEngine_UninitialMain();
  return ISkinEngine_InitialMain(skinPath);
}

bool ISkinEngine_InitialScene(const char* scenePath) {
  ISkinEngine_UninitialScene();
  std::unique_ptr<plat::Bitmap> scene = DecodeSkin(scenePath);
  if (!scene) return false;
  State& s = S();
  // The main skin's mask, read clamped; without a main skin the scene
  // stays unshaded.
  if (s.mask) SkinPreShade(*scene, *s.mask);
  s.sceneSkin = std::move(scene);
  s.sceneTitle = SkinTitleColour(s.sceneSkin.get(), SkinSceneTitleArea(*s.sceneSkin));
  return true;
}

void ISkinEngine_UninitialScene() { S().sceneSkin.reset(); }

bool ISkinEngine_ReinitialScene(const char* scenePath) {
  ISkinEngine_UninitialScene();
  return ISkinEngine_InitialScene(scenePath);
}

int32_t ISkinEngine_GetTitleTextColor() { return static_cast<int32_t>(S().mainTitle); }
int32_t ISkinEngine_GetTitleTextColor4Scene() { return static_cast<int32_t>(S().sceneTitle); }
