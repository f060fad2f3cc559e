/*
 * Defines the constant tables that describe the settings document: the settings with their reading
 * and writing rules, the search-engine categories and the encoding labels. A settings row names
 * its field through a small function that is handed the environment and returns a typed pointer
 * into it, so the table itself holds no state and works for whichever environment is passed. Apart
 * from a lookup by name there is no logic here; behaviour is changed by editing rows, and their
 * order matters.
 */
#include "corehub/stores/sysvocab.h"

namespace {

using V = ESysValue;
using R = ESysRead;
using W = ESysWrite;

// Follows pBrowserConfig without a test, so the browser settings must exist before a field
// function built on BF or BL is called.
TZvBrowserConfig& B(TZvSysEnvConfig& e) { return *e.pBrowserConfig; }

}  // namespace

// Fields: E environment, BF browser settings, BL the browser settings' lists.
#define E(m) [](TZvSysEnvConfig& e) -> TZvSysField { return &e.m; }
// Yields the member's address, and the member's type selects the alternative of TZvSysField; a
// type the variant does not list will not compile. The lambda captures nothing, which is what lets
// it be stored as a plain function pointer.
#define BF(m) [](TZvSysEnvConfig& e) -> TZvSysField { return &B(e).m; }
// The list members are pointers already, so they are returned without taking an address. The
// pointer is fetched anew at each call and is not remembered in the table.
#define BL(m) [](TZvSysEnvConfig& e) -> TZvSysField { return B(e).m; }

// In Default reading, sysclosebtn_mini starts at 1 and only "false" makes it 0; a missing element
// or another text leaves 1. In TwoWay reading, sysshare_noteprsn becomes 0 on "false" and 1 on any
// other text, and keeps its value when the element is missing, so its nDefault plays no part. For
// NotRead rows the default and literal are just fillers. sys_defaulthome is an index into the home
// page list and therefore follows sys_homepagelist. syslk_port has a null Field, which must be
// tested before the call. Moving a row changes the order in which settings are visited.
const TZvSysSetting kSysSettings[] = {
    // Identity.
    {"chaos", V::Id, R::Identity, W::Create, 0, nullptr, 0, [](TZvSysEnvConfig& e) -> TZvSysField { return e.chaos; }},
    {"world", V::Id, R::Identity, W::Create, 0, nullptr, 0, [](TZvSysEnvConfig& e) -> TZvSysField { return e.world; }},
    {"founder", V::Founder, R::Identity, W::Never, 0, nullptr, 0, E(founder)},
    // Window flags.
    {"sysclosebtn_mini", V::Flag, R::Default, W::Create, 1, "false", 0, E(bCloseBtnMinimizes)},
    {"sysclosebtn_tipsnotpop", V::Flag, R::Default, W::Create, 0, "true", 1, E(bCloseBtnTipsNotPop)},
    {"actenv_visonline", V::Flag, R::Default, W::Create, 0, "true", 1, E(bShowOnline)},
    {"actenv_visremark", V::Flag, R::Default, W::Create, 1, "false", 0, E(bShowRemark)},
    // Port, start and sign-in.
    // The device record is packed: its port is reached by the store itself.
    {"syslk_port", V::LocalPort, R::Default, W::Update, 7011, nullptr, 0, nullptr},
    {"syslk_startauto_p", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(bStartAutoProgram)},
    {"syslk_relogin_p", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(bReloginProgram)},
    {"syslk_startauto_act", V::Flag, R::Default, W::Update, 0, "true", 1, BF(bStartAutoAccount)},
    {"syslk_autologin_act", V::Flag, R::Default, W::Update, 0, "true", 1, BF(bAutoLoginAccount)},
    // Server settings.
    {"sysag_type", V::Number16, R::Default, W::Update, 0, nullptr, 0, BF(nProxyType)},
    {"sysag_ip", V::Number32, R::Default, W::Update, 0, nullptr, 0, BF(nProxyIP)},
    {"sysag_port", V::Number16, R::Default, W::Update, 0, nullptr, 0, BF(nProxyPort)},
    {"sysag_user", V::Text, R::Default, W::Update, 0, nullptr, 0, BF(strProxyUser)},
    {"sysag_psw", V::Secret, R::Default, W::Update, 0, nullptr, 0, BF(strProxyPassword)},
    // Blocking flags.
    {"sysbl_launchauto", V::Flag, R::Default, W::Update, 1, "false", 0, BF(bBlockLaunchAuto)},
    {"sysbl_floatad", V::Flag, R::Default, W::Update, 1, "false", 0, BF(bBlockFloatAd)},
    {"sysbl_htmdlg", V::Flag, R::Default, W::Update, 1, "false", 0, BF(bBlockHtmlDialog)},
    {"sysbl_flash", V::Flag, R::Default, W::Update, 0, "true", 1, BF(bBlockFlash)},
    {"sysbl_img", V::Flag, R::Default, W::Update, 0, "true", 1, BF(bBlockImage)},
    {"sysbl_vid", V::Flag, R::Default, W::Update, 0, "true", 1, BF(bBlockVideo)},
    {"sysbl_aud", V::Flag, R::Default, W::Update, 0, "true", 1, BF(bBlockAudio)},
    {"sysbl_script", V::Flag, R::Default, W::Update, 0, "true", 1, BF(bBlockScript)},
    {"sysbl_applet", V::Flag, R::Default, W::Update, 0, "true", 1, BF(bBlockApplet)},
    {"sysbl_activex", V::Flag, R::Default, W::Update, 0, "true", 1, BF(bBlockActiveX)},
    // Sharing flags.
    {"sysshare_noteprsn", V::Flag, R::TwoWay, W::Update, 0, "false", 0, BF(anShareSwitches[0])},
    {"sysshare_wallprsn", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anShareSwitches[1])},
    {"sysshare_recommurl", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anShareSwitches[2])},
    {"sysshare_savemht", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anShareSwitches[3])},
    {"sysshare_minipage", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anShareSwitches[4])},
    {"sysshare_own_portal", V::Flag, R::NotRead, W::Create, 0, nullptr, 0, BF(anShareSwitches[5])},
    {"sysshare_recomm_portal", V::Flag, R::NotRead, W::Create, 0, nullptr, 0, BF(anShareSwitches[6])},
    {"sysshare_recomm_scgame", V::Flag, R::NotRead, W::Create, 0, nullptr, 0, BF(anShareSwitches[7])},
    {"sysshare_recomm_scvideo", V::Flag, R::NotRead, W::Create, 0, nullptr, 0, BF(anShareSwitches[8])},
    {"sysshare_add_portal", V::Flag, R::NotRead, W::Create, 0, nullptr, 0, BF(anShareSwitches[9])},
    {"sysshare_addorvisit_scgame", V::Flag, R::NotRead, W::Create, 0, nullptr, 0, BF(anShareSwitches[10])},
    {"sysshare_addorvisit_scvideo", V::Flag, R::NotRead, W::Create, 0, nullptr, 0, BF(anShareSwitches[11])},
    // Source flags.
    {"sysviewsrc_noteprsn", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anViewSrcSwitches[0])},
    {"sysviewsrc_wallprsn", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anViewSrcSwitches[1])},
    {"sysviewsrc_recommurl", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anViewSrcSwitches[2])},
    {"sysviewsrc_savemht", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anViewSrcSwitches[3])},
    {"sysviewsrc_minipage", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anViewSrcSwitches[4])},
    {"sysviewsrc_recvurl", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anViewSrcSwitches[5])},
    {"sysviewsrc_sendurl", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anViewSrcSwitches[6])},
    {"sysviewsrc_myallprsn", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anViewSrcSwitches[7])},
    {"syschannelsrc_noteprsn", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anChannelSrcSwitches[0])},
    {"syschannelsrc_wallprsn", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anChannelSrcSwitches[1])},
    {"syschannelsrc_recommurl", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anChannelSrcSwitches[2])},
    {"syschannelsrc_savemht", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anChannelSrcSwitches[3])},
    {"syschannelsrc_minipage", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anChannelSrcSwitches[4])},
    {"syschannelsrc_recvurl", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anChannelSrcSwitches[5])},
    {"syschannelsrc_sendurl", V::Flag, R::NotRead, W::Update, 0, nullptr, 0, BF(anChannelSrcSwitches[6])},
    {"syschannelsrc_myallprsn", V::Flag, R::TwoWay, W::Update, 0, "true", 1, BF(anChannelSrcSwitches[7])},
    // Lists and the home page. Whatever the writer puts here is read back,
    // so that a restart followed by a save keeps them.
    {"sysbl_nonviolentlist", V::WebsiteList, R::List, W::Rebuild, 0, nullptr, 0, BL(pNonviolentList)},
    {"sysbl_violentlist", V::WebsiteList, R::List, W::Rebuild, 0, nullptr, 0, BL(pViolentList)},
    {"sysft_keywords", V::KeywordList, R::List, W::Rebuild, 0, nullptr, 0, BL(pFilterKeywordList)},
    {"sys_homepagelist", V::WebsiteList, R::List, W::Rebuild, 0, nullptr, 0,
     [](TZvSysEnvConfig& e) -> TZvSysField { return e.pHomePageList; }},
    {"sys_defaulthome", V::DefaultHome, R::List, W::Create, 0, nullptr, 0, E(nDefaultHomePage)},
};

#undef E
#undef BF
#undef BL

// Computed here because the header declares the array without a bound, so other sources cannot
// take its size and need this count to walk the rows.
const size_t kSysSettingCount = sizeof(kSysSettings) / sizeof(kSysSettings[0]);

// Compares whole names, case included and without the qelo prefix, in a linear scan. The result
// points into the static table, so it stays valid for the whole run and must not be freed.
const TZvSysSetting* FindSysSetting(const std::string& name) {
  for (const TZvSysSetting& s : kSysSettings)
    if (name == s.pName) return &s;
  // Reached for an unknown name, and for an empty one too, as no row has an empty name; callers
  // have to test for null.
  return nullptr;
}

// The position is the category number, so sysselist_map at index 5 is category 5, and inserting or
// sorting rows would renumber those behind. A surplus row fails to compile, but a missing one
// would silently leave null pointers at the end.
const TZvSysEngineCategory kSysEngineCategories[kSearchEngineClassCount] = {
    {"sysselist_page", "page"},           {"sysselist_picture", "picture"},
    {"sysselist_tools", "tools"},         {"sysselist_finance", "finance"},
    {"sysselist_travel", "travel"},       {"sysselist_map", "map"},
    {"sysselist_eshop", "eshop"},         {"sysselist_locallife", "locallife"},
    {"sysselist_download", "download"},   {"sysselist_video", "video"},
    {"sysselist_book", "book"},           {"sysselist_movie", "movie"},
    {"sysselist_music", "music"},         {"sysselist_bbs", "bbs"},
    {"sysselist_game", "game"},           {"sysselist_it", "it"},
    {"sysselist_novelcartoon", "novelcartoon"}, {"sysselist_news", "news"},
};

// Indexed directly by the encoding code, for example 2 for GB2312, so a code has to be within 0 to
// 3 before it is used here.
const char* const kSysEngineEncodeLabels[4] = {"Unicode", "Unicode(UTF-8)", "简体中文(GB2312)", "繁体中文(BIG5)"};
