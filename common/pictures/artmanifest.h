// What zvartbake (tool/zvartbake.cpp) takes from Debian's packages, by the name the picture
// makers ask for: icons of the Breeze theme ("theme/size/name" under the
// theme's folder, drawn to fit the cell) and pictures of the Noto Color
// Emoji font (a code point, "+" a second one drawn small at the lower right).
#pragma once

namespace zv::pictures::manifest {

struct Icon {
  const char* name;
  int width, height;
  const char* source;  // "actions/22/format-text-bold" or "U+1F642"
};

// Single pictures.
constexpr Icon kIcons[] = {
    {"MsgBoxInfo", 38, 38, "U+2139"},
    {"MsgBoxWarning", 38, 38, "U+26A0"},
    {"MsgBoxError", 38, 38, "U+26D4"},
    {"WebPage", 16, 16, "actions/16/globe"},
    {"DownRes", 16, 16, "actions/16/download"},
    {"Head60", 50, 50, "U+1F9D1"},
    {"Head100", 84, 84, "U+1F9D1"},
    {"Film", 38, 38, "U+1F3AC"},
    {"Pict32", 24, 24, "U+1F5BC"},
    {"Pict56", 40, 40, "U+1F5BC"},
    {"Pict100", 68, 68, "U+1F5BC"},
    {"Pict34", 30, 30, "U+1F5BC"},
    {"Pict43", 40, 40, "U+1F5BC"},
};

// A list: its name and cell size, and the source of each cell in order.
struct List {
  const char* name;
  int width, height;
  const char* const* cells;
  int count;
};

// The chat window's tool row (0 font, 1 emoticons, 2 kidding, 3 recent,
// 4 shake, 5 magic, 6 history) and the right panel's tabs (7 mini page,
// 8 recent links, 9 share messages, 10 usable, 11 chat history, 12 show).
constexpr const char* kChat20[] = {
    "actions/22/format-text-color", "emotes/22/face-smile",     "emotes/22/face-raspberry",
    "actions/22/document-open-recent", "U+1F4F3",               "actions/22/tools-wizard",
    "actions/22/view-history",      "actions/22/go-home",       "actions/22/globe",
    "actions/22/mail-message",      "actions/22/bookmarks",     "actions/22/view-conversation-balloon",
    "actions/22/view-media-artist",
};
// The font bar: bold, italic, underline, colour.
constexpr const char* kChat16[] = {"actions/16/format-text-bold", "actions/16/format-text-italic",
                                   "actions/16/format-text-underline", "actions/16/color-management"};
// Presence by number: offline, online, away, busy, do not disturb, back
// soon, invisible.
constexpr const char* kStatus16[] = {"status/16/user-offline", "status/16/user-online",        "status/16/user-away",
                                     "status/16/user-busy",    "actions/16/im-ban-user",       "status/16/user-idle",
                                     "status/16/user-invisible"};
// Share message buttons: reply, forward, recast, link, add, details, the
// shortcut's link kinds 1 and 2, add a shortcut.
constexpr const char* kMsgEngine18[] = {"actions/22/mail-reply-sender", "actions/22/mail-forward",
                                        "actions/22/document-share",    "actions/22/link",
                                        "actions/22/list-add",          "actions/22/view-list-details",
                                        "actions/22/globe",             "actions/22/download",
                                        "actions/22/bookmark-new"};
// Share states and kinds, small.
constexpr const char* kMsgEngine12[] = {
    "actions/16/mail-message",     "actions/16/document-share", "actions/16/mail-mark-important",   "actions/16/mail-forward",
    "actions/16/mail-send",        "actions/16/im-user",        "actions/16/view-calendar", "actions/16/link",
    "actions/16/insert-image",     "actions/16/go-down",        "emblems/16/emblem-favorite",
    "actions/16/flag",             "actions/16/tag",            "actions/16/notifications"};
// Share kinds by number: text, rank list, microblog, film, portal,
// shortcut, group buy, feed.
constexpr const char* kShareKind16[] = {"mimetypes/16/text-plain",      "actions/16/view-statistics",
                                        "actions/16/view-conversation-balloon", "mimetypes/16/video-x-generic",
                                        "actions/16/globe",             "actions/16/bookmarks",
                                        "actions/16/amarok_cart_view",  "mimetypes/16/application-rss+xml"};
// Download schemes: ed2k, thunder, qqdl, flashget, fs2you, magnet, other.
constexpr const char* kUrl16[] = {"mimetypes/16/application-x-bittorrent", "U+26A1", "U+1F427", "U+1F4E5",
                                  "actions/16/cloud-download", "U+1F9F2", "actions/16/edit-link"};
// The mini page and other lists the painters do not name by role: the
// kinds of things a person shares, sees and does.
constexpr const char* kPool16[] = {
    "actions/16/mail-message",        "actions/16/mail-message-new",    "actions/16/mail-reply-sender",
    "actions/16/mail-forward",        "actions/16/mail-send",           "actions/16/mail-attachment",
    "actions/16/document-share",      "actions/16/document-edit",       "actions/16/document-new",
    "actions/16/document-save",       "actions/16/document-open",       "actions/16/edit-copy",
    "actions/16/edit-paste",          "actions/16/edit-delete",         "actions/16/edit-find",
    "actions/16/edit-undo",           "actions/16/edit-redo",           "actions/16/list-add",
    "actions/16/list-remove",         "actions/16/go-home",             "actions/16/go-next",
    "actions/16/go-previous",         "actions/16/go-up",               "actions/16/go-down",
    "actions/16/view-refresh",        "actions/16/view-list-details",   "actions/16/view-list-icons",
    "actions/16/view-grid",           "actions/16/view-preview",        "actions/16/zoom-in",
    "actions/16/zoom-out",            "actions/16/configure",           "actions/16/help-about",
    "actions/16/help-contents",       "actions/16/bookmark-new",        "actions/16/bookmarks",
    "emblems/16/emblem-favorite",                   "actions/16/tag",
    "actions/16/im-user",             "actions/16/im-user-online",      "actions/16/view-pim-contacts",
             "actions/16/user-group-new",      "actions/16/user-properties",
    "actions/16/love",                "actions/16/games-highscores",    "actions/16/flag",
    "actions/16/flag-red",            "actions/16/flag-green",          "actions/16/flag-blue",
    "actions/16/media-playback-start", "actions/16/media-playback-pause", "actions/16/media-playback-stop",
    "actions/16/media-skip-forward",  "actions/16/media-skip-backward", "actions/16/player-volume",
    "devices/16/camera-photo",        "devices/16/camera-video",        
    "actions/16/view-media-lyrics",   "actions/16/view-media-playlist", "actions/16/view-calendar",
            
    "actions/16/mail-read",           "actions/16/news-subscribe",      "actions/16/feed-subscribe",
    "actions/16/globe",               "actions/16/link",                
    "actions/16/download",                  "actions/16/cloud-upload",
    "places/16/folder",               "actions/16/folder-new",          "places/16/folder-pictures",
    "places/16/folder-music",         "places/16/folder-video",         "actions/16/insert-image",
    "actions/16/insert-link",         "actions/16/insert-text",         "actions/16/draw-brush",
    "actions/16/draw-text",           "actions/16/draw-freehand",       "actions/16/color-picker",
    "actions/16/format-fill-color",   "actions/16/tools-wizard",        
    "actions/16/object-locked",       "actions/16/object-unlocked",     "actions/16/dialog-ok",
    "actions/16/dialog-cancel",       "actions/16/window-new",          "actions/16/tab-new",
    "actions/16/view-history",        "actions/16/document-open-recent", "actions/16/chronometer",
                   "actions/16/notifications",       "actions/16/view-conversation-balloon",
    "actions/16/mail-thread-watch",   "actions/16/view-financial-list", "actions/16/mark-location",
    "actions/16/edit-cut", "actions/16/document-print", "actions/16/mail-mark-important", "actions/16/view-filter", "actions/16/edit-select-all", "actions/16/document-properties", "actions/16/go-first", "actions/16/go-last", "actions/16/media-repeat-all", "actions/16/media-eject",
};
// Things a person shares, in colour: the portals' providers and the media
// library.
constexpr const char* kPoolColour[] = {
    "mimetypes/32/video-x-generic",      "mimetypes/32/audio-x-generic",      "mimetypes/32/image-x-generic",
    "mimetypes/32/text-html",            "mimetypes/32/application-rss+xml",  "mimetypes/32/x-office-document",
    "mimetypes/32/application-pdf",      "mimetypes/32/video-mp4",            "mimetypes/32/audio-mpeg",
    "mimetypes/32/image-jpeg",           "mimetypes/32/application-epub+zip", "mimetypes/32/x-office-presentation",
    "mimetypes/32/x-office-spreadsheet", "mimetypes/32/x-office-calendar",    "mimetypes/32/x-office-contact",
    "mimetypes/32/x-office-drawing",     "mimetypes/32/application-x-bittorrent", "mimetypes/32/package-x-generic",
    "mimetypes/32/video-webm",           "mimetypes/32/audio-x-wav",          "mimetypes/32/image-png",
    "mimetypes/32/video-x-matroska",     "mimetypes/32/audio-midi",           "mimetypes/32/image-gif",
    "mimetypes/32/text-plain",           "mimetypes/32/x-office-address-book", "mimetypes/32/application-zip",
    "places/32/folder-download",         "places/32/folder-documents",
};

// The portal providers' cells, each a picture of its provider's kind:
// 0-4 and 7 microblogs and Douban, 5-6 movie sites, 8-14 group buying,
// 17 games, 18-21 and 23, 25-27 video sites, 22 blogs' feeds, 24 downloads;
// 15, 16 and 28 sites of no kind of their own.
constexpr const char* kPortal40[] = {
    "apps/48/choqok",      "apps/48/choqok",      "apps/48/choqok",      "apps/48/choqok",
    "apps/48/choqok",      "apps/48/dragonplayer", "apps/48/dragonplayer", "apps/48/choqok",
    "apps/48/kmymoney",    "apps/48/kmymoney",    "apps/48/kmymoney",    "apps/48/kmymoney",
    "apps/48/kmymoney",    "apps/48/kmymoney",    "apps/48/kmymoney",    "apps/48/internet-web-browser",
    "apps/48/internet-web-browser", "apps/48/kpat", "apps/48/kaffeine", "apps/48/kaffeine",
    "apps/48/kaffeine",    "apps/48/kaffeine",    "apps/48/akregator",   "apps/48/kaffeine",
    "places/32/folder-download", "apps/48/kaffeine", "apps/48/kaffeine", "apps/48/kaffeine",
    "apps/48/internet-web-browser",
};

constexpr int kPool16Count = sizeof(kPool16) / sizeof(kPool16[0]);
constexpr int kPoolColourCount = sizeof(kPoolColour) / sizeof(kPoolColour[0]);

#define ZV_LIST(name, w, h, cells) {name, w, h, cells, static_cast<int>(sizeof(cells) / sizeof(cells[0]))}
constexpr List kLists[] = {
    ZV_LIST("Chat20", 20, 20, kChat20),
    ZV_LIST("Chat16", 16, 16, kChat16),
    ZV_LIST("Status16", 16, 16, kStatus16),
    ZV_LIST("ShareKind16", 16, 16, kShareKind16),
    ZV_LIST("MsgEngine18", 18, 18, kMsgEngine18),
    ZV_LIST("MsgEngine12", 12, 12, kMsgEngine12),
    ZV_LIST("Url16", 16, 16, kUrl16),
    ZV_LIST("Portal40", 40, 40, kPortal40),
    // Pools that the other lists take their cells from, at each size used.
    ZV_LIST("Pool12", 12, 12, kPool16),
    ZV_LIST("Pool16", 16, 16, kPool16),
    ZV_LIST("Pool18", 18, 18, kPool16),
    ZV_LIST("Pool20", 20, 20, kPool16),
    ZV_LIST("Pool28x18", 28, 18, kPool16),
    ZV_LIST("Colour24", 24, 24, kPoolColour),
    ZV_LIST("Colour32", 32, 32, kPoolColour),
    ZV_LIST("Colour40", 40, 40, kPoolColour),
};
#undef ZV_LIST

// The emoticons in table order: the picture, a second one drawn small at
// the lower right (0 for none), and how the second frame moves: 'b' a
// bounce, 't' a tilt, 'p' a pulse, 's' a shake, 0 a still.
struct Emote {
  unsigned base, accent;
  char motion;
};
constexpr Emote kEmotes[120] = {
    // weixiao piezui se fadai deyi liulei haixiu bizui daku ganga fanu tiaopi ciya jingya cahan
    {0x1F642, 0, 'b'}, {0x1FAE4, 0, 't'}, {0x1F60D, 0, 'p'}, {0x1F636, 0, 't'}, {0x1F60F, 0, 'b'},
    {0x1F622, 0, 'b'}, {0x263A, 0, 't'}, {0x1F910, 0, 's'}, {0x1F62D, 0, 's'}, {0x1F972, 0, 't'},
    {0x1F621, 0, 's'}, {0x1F61C, 0, 't'}, {0x1F601, 0, 'b'}, {0x1F62E, 0, 'p'}, {0x1F613, 0, 'b'},
    // nanguo lenghan zhuakuang tu touxiao kaai baiyan aoman jie kun jingkong liuhan hanxiao qiudale huaixiao
    {0x1F61E, 0, 't'}, {0x1F630, 0, 's'}, {0x1F92F, 0, 'p'}, {0x1F92E, 0, 'b'}, {0x1F92D, 0, 'b'},
    {0x1F60A, 0, 't'}, {0x1F644, 0, 't'}, {0x1F9D0, 0, 't'}, {0x1F924, 0, 'b'}, {0x1F62A, 0, 't'},
    {0x1F631, 0, 's'}, {0x1F625, 0, 'b'}, {0x1F917, 0, 'b'}, {0x1F633, 0, 'p'}, {0x1F608, 0, 't'},
    // fendou zhouma xu yun zhemo qiaoda zaijian guzhang zuohengheng youhengheng haqian bishi weiqu kuaikule kelian
    {0x1F4AA, 0, 'p'}, {0x1F92C, 0, 's'}, {0x1F92B, 0, 'b'}, {0x1F635, 0, 't'}, {0x1F616, 0, 's'},
    {0x1F528, 0, 't'}, {0x1F44B, 0, 't'}, {0x1F44F, 0, 'p'}, {0x1F624, 0x1F448, 'b'}, {0x1F624, 0x1F449, 'b'},
    {0x1F971, 0, 'p'}, {0x1F612, 0, 't'}, {0x1F97A, 0, 'b'}, {0x1F979, 0, 'b'}, {0x1F61F, 0, 't'},
    // yinxian qiang ruo woshou shengli baoquan gouyin ok shuai kulou caidao shandian zhadan dao bianbian
    {0x1F63C, 0, 't'}, {0x1F44D, 0, 'b'}, {0x1F44E, 0, 'b'}, {0x1F91D, 0, 's'}, {0x270C, 0, 't'},
    {0x1F64F, 0, 'b'}, {0x1F919, 0, 't'}, {0x1F44C, 0, 'b'}, {0x1F62B, 0, 't'}, {0x1F480, 0, 's'},
    {0x1F52A, 0, 't'}, {0x26A1, 0, 'p'}, {0x1F4A3, 0, 'p'}, {0x1F5E1, 0, 't'}, {0x1F4A9, 0, 'b'},
    // kafei chifan zhu meiguihua huaerxiele qinyikou aixin xinsuile datouse datouchan geiniyiquan
    // geiniyibazhang qianzou kuangoudabing kuangouxiantiaoren
    {0x2615, 0, 'b'}, {0x1F35A, 0, 'b'}, {0x1F437, 0, 't'}, {0x1F339, 0, 't'}, {0x1F940, 0, 't'},
    {0x1F618, 0, 'p'}, {0x2764, 0, 'p'}, {0x1F494, 0, 's'}, {0x1F970, 0, 'p'}, {0x1F60B, 0, 'b'},
    {0x1F44A, 0, 'p'}, {0x1F91A, 0, 't'}, {0x1F61D, 0, 's'}, {0x1F482, 0x1F4A5, 's'}, {0x1F93C, 0, 's'},
    // tizhadan tuziyeah xiantiaorenyeah yeah banguilian keaiguzhang keaiyaotou keaizhayan walawalashuohua
    // meimaozaitiao keaimojing naodaizhuanquan tuzizhoumeitou keaitaoyan(jpg) keaitianna(jpg)
    {0x1F9E8, 0x1F9B6, 's'}, {0x1F430, 0x270C, 'b'}, {0x1F938, 0, 't'}, {0x1F64C, 0, 'b'}, {0x1F92A, 0, 't'},
    {0x1F973, 0x1F44F, 'b'}, {0x1F643, 0, 't'}, {0x1F609, 0, 'b'}, {0x1F5E3, 0, 'p'}, {0x1F928, 0, 'b'},
    {0x1F60E, 0, 'b'}, {0x1F4AB, 0, 't'}, {0x1F407, 0x1F4A2, 's'}, {0x1F620, 0, 0}, {0x1F632, 0, 0},
    // datouhan baozihan hanruyuxia xiaozhongdaihan weiqudaoku kuangku niuniehaixiu songmeigui zuoqinyoubao
    // qinqin langmanwen datouyun mojingdiaoyan dabingdiaoyan diaoyanbanku
    {0x1F610, 0x1F4A6, 'b'}, {0x1F95F, 0x1F4A6, 'b'}, {0x1F975, 0, 's'}, {0x1F605, 0, 'b'}, {0x1F97A, 0x1F4A7, 'b'},
    {0x1F63F, 0, 's'}, {0x1F648, 0, 't'}, {0x1F490, 0, 't'}, {0x1F61A, 0, 't'}, {0x1F617, 0, 'p'},
    {0x1F48F, 0, 'p'}, {0x1F974, 0, 't'}, {0x1F60E, 0x1F6AC, 't'}, {0x1FA96, 0x1F6AC, 't'}, {0x1F6AC, 0, 't'},
    // huaixiaoguzhang huaixiaoluanhuang daxiaolanya daxiaomojing daxiaohaidao fanbaiyanliezui daxiaovshoushi
    // miyanxiao jiazhuangyaotu yankouxiao luchixiao xiaodiaodaya beibianhaixiao rangnixiaoqiaoniya xiaosixiongmao
    {0x1F608, 0x1F44F, 'b'}, {0x1F61B, 0, 's'}, {0x1F606, 0, 'b'}, {0x1F978, 0, 'b'}, {0x1F923, 0x2620, 't'},
    {0x1F62C, 0, 't'}, {0x1F603, 0x270C, 'b'}, {0x1F60C, 0, 't'}, {0x1F922, 0, 's'}, {0x1FAE2, 0, 'b'},
    {0x1F600, 0, 'b'}, {0x1F602, 0, 's'}, {0x1F915, 0, 't'}, {0x1F9B7, 0x1F528, 's'}, {0x1F43C, 0, 't'},
};

// The figures of the show pictures, full length where the font has one.
constexpr unsigned kShowFigures[] = {0x1F9CD, 0x1F483, 0x1F57A, 0x1F9DA, 0x1F9B8, 0x1F9D9, 0x1F6B6, 0x1F3C3,
                                     0x1F938, 0x1F9DC, 0x1F478, 0x1F934, 0x1F9DD, 0x1F46F, 0x1F9DE, 0x1F9D8};
constexpr int kShowFigureCount = sizeof(kShowFigures) / sizeof(kShowFigures[0]);
constexpr int kShowFigureSide = 128;

}  // namespace zv::pictures::manifest
