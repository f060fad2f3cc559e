/*
 * Checks the built libskinkit.so from outside, through its symbol table and through a run-time
 * load. The first test reads the defined exports into a set and compares it with a written list of
 * functions plus four data symbols. The second loads the library, looks entries up by name and
 * reads them before any Initial function has been called. It compares the platform's bitmap and
 * window counts from before the load with those after it, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/bitmap.h"
#include "platform/gui/windows.h"
#include "platform/module.h"
#include "tests/support/testing.h"

namespace {

// Adding, removing or renaming an export means changing the list here too. The ordinal order is
// only for the reader: both sides end up in sorted sets, so a changed order would not fail this
// test.
TEST(SkinkitLibrary, ExportsExactlyTheSkinEngineAndItsFourForms) {
  std::set<std::string> names;
  // A failed read ends the test here, because comparing a partly filled set would only produce a
  // long, misleading difference.
  ASSERT_TRUE(zvtest::DefinedExports(zvtest::BinDir() + "/libskinkit.so", names));
  // In ordinal order.
  const char* const functions[] = {
      "ISkinEngine_InitialMain", "ISkinEngine_UninitialMain", "ISkinEngine_ReinitialMain",
      "ISkinEngine_InitialScene", "ISkinEngine_UninitialScene", "ISkinEngine_ReinitialScene",
      "ISkinEngine_InitialMenuShadow", "ISkinEngine_UninitialMenuShadow", "ISkinEngine_MenuShadowShow",
      "ISkinEngine_MenuShadowDoShow", "ISkinEngine_MenuShadowLocate", "ISkinEngine_MenuShadowFormStyle",
      "ISkinEngine_MenuShadowHide", "ISkinEngine_InitialMiniPortalShadow",
      "ISkinEngine_UninitialMiniPortalShadow", "ISkinEngine_MiniPortalShadowShow",
      "ISkinEngine_MiniPortalShadowShowChangeHeight", "ISkinEngine_MiniPortalShadowDoShow",
      "ISkinEngine_MiniPortalShadowLocate", "ISkinEngine_MiniPortalShadowFormStyle",
      "ISkinEngine_MiniPortalShadowHide", "ISkinEngine_InitialChatBriefShadow",
      "ISkinEngine_UninitialChatBriefShadow", "ISkinEngine_ChatBriefShadowShow",
      "ISkinEngine_ChatBriefShadowFormStyle", "ISkinEngine_ChatBriefShadowHide",
      "ISkinEngine_GetTitleTextColor", "ISkinEngine_GetTitleTextColor4Scene", "ISkinEngine_PaintCorner",
      "ISkinEngine_PaintBorderTop", "ISkinEngine_PaintBorderBottom", "ISkinEngine_PaintBorderLeft",
      "ISkinEngine_PaintBorderRight", "ISkinEngine_PaintBevelPanel", "ISkinEngine_PaintPanel",
      "ISkinEngine_PaintPanel4CustomSkin", "ISkinEngine_PaintPanel4Image", "ISkinEngine_PaintSpecialPanel",
      "ISkinEngine_PaintSpecialPanel4Image", "ISkinEngine_PaintSpecialPanelAlignBkgd",
      "ISkinEngine_PaintHeadFrame", "ISkinEngine_SpeedButtonMouseEnter", "ISkinEngine_SpeedButtonMouseLeave",
      "ISkinEngine_SpeedButtonMouseDown", "ISkinEngine_SpeedButtonMouseUp", "ISkinEngine_SpeedButtonDisabled",
      "ISkinEngine_DropdownButtonMouseEnter", "ISkinEngine_DropdownButtonMouseLeave",
      "ISkinEngine_DropdownButtonMouseDown", "ISkinEngine_DropdownButtonMouseUp",
      "ISkinEngine_SystemButtonMouseEnter", "ISkinEngine_SystemButtonMouseLeave",
      "ISkinEngine_SystemButtonMouseDown", "ISkinEngine_SystemButtonMouseUp", "ISkinEngine_PaintSysTab",
      "ISkinEngine_PaintSysTabText", "ISkinEngine_PaintTab", "ISkinEngine_ComboBoxMouseEnter",
      "ISkinEngine_ComboBoxMouseLeave", "ISkinEngine_ComboBoxMouseDown", "ISkinEngine_ComboBoxMouseUp",
      "ISkinEngine_ComboBoxTestHitDownButton", "ISkinEngine_SeparatorCollapse", "ISkinEngine_SeparatorExpand",
      "ISkinEngine_ListGroupBar", "ISkinEngine_ListGroupSelectItem", "ISkinEngine_MiniPortalGroupBarCold",
      "ISkinEngine_MiniPortalGroupBarHot", "ISkinEngine_GetBitmap", "ISkinEngine_GetUrlBitmap16x16",
      "ISkinEngine_GetRichMediaResBitmap20x20", "ISkinEngine_GetRichMediaResBitmap16x16",
      "ISkinEngine_GetProviderBitmap16x16", "ISkinEngine_GetProviderBitmap32x32",
      "ISkinEngine_GetProviderBitmap40x40", "ISkinEngine_GetRichMediaResBitmap40x40",
      "ISkinEngine_GetRichMediaResBitmap", "ISkinEngine_GetRichMediaResBitmap4ZVID",
      "ISkinEngine_GetBlankBitmap100x100", "ISkinEngine_GetBlankBitmap75x56", "ISkinEngine_GetBlankBitmap40x56",
      "ISkinEngine_GetBlankBitmap56x56", "ISkinEngine_GetBlankBitmap32x32", "ISkinEngine_PaintOutJPEG",
      "ISkinEngine_PaintOutBMP", "ISkinEngine_EditMouseEnter", "ISkinEngine_EditMouseLeave",
      "ISkinEngine_RadioButtonMouseEnter", "ISkinEngine_RadioButtonMouseLeave",
      "ISkinEngine_RadioButtonMouseDown", "ISkinEngine_CheckButtonMouseEnter",
      "ISkinEngine_CheckButtonMouseLeave", "ISkinEngine_CheckButtonMouseDown", "ISkinEngine_PaintPanelTop",
      "ISkinEngine_PaintThumbImage", "ISkinEngine_DrawNotXorRect",
  };
  std::set<std::string> want(std::begin(functions), std::end(functions));
  // The set drops repeated names, so a function listed twice makes it smaller than the array.
  // Checking the sizes catches that slip in the list itself, which the final comparison could not
  // show.
  EXPECT_EQ(want.size(), std::size(functions));
  // The form variables go in after the size check, since that check counts functions alone.
  for (const char* data : {"_FormSkinLib", "_FormQeloToolCSkinMenuShadow", "_FormMiniPortalBubbleShadow",
                           "_FormChatBriefBubbleShadow"})
    want.insert(data);
  // Equality works both ways: a missing export fails, and so does an extra symbol that leaks out
  // of the library.
  EXPECT_EQ(names, want);
}

// Loading the library makes no form, window or bitmap: all of that waits
// for the Initial calls.
TEST(SkinkitLibrary, LoadingItMakesNothing) {
  // Both counts are taken before the load and compared as differences, so bitmaps or windows that
  // already exist in the test process do no harm.
  const size_t bitmaps = plat::BitmapCount();
  const size_t windows = plat::ZOrder().size();
  plat::ModuleHandle lib = plat::LoadModule(zvtest::BinDir() + "/libskinkit.so");
  ASSERT_NE(lib, nullptr) << plat::LastModuleError();
  for (const char* data : {"_FormSkinLib", "_FormQeloToolCSkinMenuShadow", "_FormMiniPortalBubbleShadow",
                           "_FormChatBriefBubbleShadow"}) {
    // The entry is the address of the exported variable, not the form itself, hence a pointer to a
    // pointer. It has to be checked for null before the next step reads through it.
    auto form = static_cast<void* const*>(plat::FindEntry(lib, data));
    ASSERT_NE(form, nullptr) << data;
    EXPECT_EQ(*form, nullptr) << data;
  }
  // The lookup gives an untyped address, so the signature written here must match the exported
  // function: no arguments and a 32-bit result.
  auto title = reinterpret_cast<int32_t (*)()>(plat::FindEntry(lib, "ISkinEngine_GetTitleTextColor"));
  ASSERT_NE(title, nullptr);
  // With no form made yet, the colour query must still return, and its answer is 0.
  EXPECT_EQ(title(), 0);
  // Counted after the query as well, so a bitmap made lazily by that call would also show up here.
  EXPECT_EQ(plat::BitmapCount(), bitmaps);
  EXPECT_EQ(plat::ZOrder().size(), windows);
}

}  // namespace
