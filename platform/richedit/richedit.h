// The rich edit window class "RichEdit20A": a child window over its own
// document of cells (a GBK character, single- or double-byte; a paragraph
// break; an embedded object), one character position each, with character
// formats, a selection and a caret. Each paragraph keeps its pango layouts
// (one, or one per piece of a long paragraph); "lines" are the wrapped
// display lines. The messages and notifications
// keep the system's numbers and records (our own definitions of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/gui/windows.h"
#include "platform/paint/canvas.h"
#include "platform/paint/guiapi.h"

namespace plat {

constexpr const char* kRichEditClass = "RichEdit20A";

// Edit styles.
constexpr uint32_t ES_MULTILINE = 0x0004, ES_AUTOVSCROLL = 0x0040, ES_NOHIDESEL = 0x0100, ES_READONLY = 0x0800,
                   ES_WANTRETURN = 0x1000, WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_EX_LEFT = 0;

// Messages.
constexpr uint32_t WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_VSCROLL = 0x0115,
                   WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302;
constexpr uint32_t EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB,
                   EM_LINELENGTH = 0x00C1, EM_REPLACESEL = 0x00C2, EM_LINEFROMCHAR = 0x00C9,
                   EM_SETREADONLY = 0x00CF, EM_POSFROMCHAR = 0x00D6, EM_CHARFROMPOS = 0x00D7;
constexpr uint32_t EM_EXGETSEL = 0x0434, EM_EXLIMITTEXT = 0x0435, EM_EXLINEFROMCHAR = 0x0436,
                   EM_EXSETSEL = 0x0437, EM_GETCHARFORMAT = 0x043A, EM_GETEVENTMASK = 0x043B,
                   EM_GETOLEINTERFACE = 0x043C, EM_GETSELTEXT = 0x043E, EM_HIDESELECTION = 0x043F,
                   EM_REQUESTRESIZE = 0x0441, EM_SETBKGNDCOLOR = 0x0443, EM_SETCHARFORMAT = 0x0444,
                   EM_SETEVENTMASK = 0x0445, EM_AUTOURLDETECT = 0x045B, EM_GETSCROLLPOS = 0x04DD,
                   EM_SETSCROLLPOS = 0x04DE;
constexpr uintptr_t SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_TOP = 6, SB_BOTTOM = 7;

// EM_SETCHARFORMAT's wParam.
constexpr uintptr_t SCF_DEFAULT = 0, SCF_SELECTION = 1, SCF_ALL = 4;
constexpr uint32_t CFM_BOLD = 0x1, CFM_ITALIC = 0x2, CFM_UNDERLINE = 0x4, CFM_LINK = 0x20, CFM_FACE = 0x20000000,
                   CFM_COLOR = 0x40000000, CFM_SIZE = 0x80000000;
constexpr uint32_t CFE_BOLD = 0x1, CFE_ITALIC = 0x2, CFE_UNDERLINE = 0x4, CFE_LINK = 0x20,
                   CFE_AUTOCOLOR = 0x40000000;

// Notifications (WM_NOTIFY to the parent, wParam the control id) and the
// event mask that asks for them.
constexpr uint32_t EN_MSGFILTER = 0x0700, EN_REQUESTRESIZE = 0x0701, EN_SELCHANGE = 0x0702, EN_LINK = 0x070B;
constexpr uint32_t ENM_SCROLL = 0x4, ENM_KEYEVENTS = 0x10000, ENM_MOUSEEVENTS = 0x20000,
                   ENM_REQUESTRESIZE = 0x40000, ENM_SELCHANGE = 0x80000, ENM_LINK = 0x4000000;
constexpr uint16_t SEL_EMPTY = 0, SEL_TEXT = 1, SEL_OBJECT = 2, SEL_MULTICHAR = 4, SEL_MULTIOBJECT = 8;

// Virtual keys the view acts on.
constexpr uint32_t VK_BACK = 0x08, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_END = 0x23,
                   VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
                   VK_DELETE = 0x2E;

// EM_POSFROMCHAR: wParam a Point* for the character's top-left (client
// coordinates), lParam the position. EM_CHARFROMPOS: lParam a Point*.
// EM_GETSELTEXT and WM_GETTEXT: wParam the buffer's size with its
// terminator (the text is cut at a character boundary); 0 gives the
// length only. EM_GETCHARFORMAT reports CFE_LINK on detected addresses.

// Objects inserted below the baseline (the only placement used).
constexpr uint32_t REO_BELOWBASELINE = 0x2;

// The bound of the text a view holds (EM_EXLIMITTEXT changes it): GBK
// bytes, a break or an object one each.
constexpr size_t kRichEditDefaultLimit = 1 << 20;

struct CharRange {
  int32_t cpMin = 0;
  int32_t cpMax = 0;
};

// The system's record (84 bytes); the view uses bold, italic, underline,
// size (yHeight in twips), colour and face.
struct CharFormat2 {
  uint32_t cbSize = sizeof(CharFormat2);
  uint32_t dwMask = 0;
  uint32_t dwEffects = 0;
  int32_t yHeight = 0;
  int32_t yOffset = 0;
  uint32_t crTextColor = 0;  // 0x00BBGGRR
  uint8_t bCharSet = 0;
  uint8_t bPitchAndFamily = 0;
  char szFaceName[32] = {};  // GBK
  uint16_t wWeight = 0;
  int16_t sSpacing = 0;
  uint32_t crBackColor = 0;
  uint32_t lcid = 0;
  uint32_t dwReserved = 0;
  int16_t sStyle = 0;
  uint16_t wKerning = 0;
  uint8_t bUnderlineType = 0;
  uint8_t bAnimation = 0;
  uint8_t bRevAuthor = 0;
  uint8_t bReserved1 = 0;
};
static_assert(sizeof(CharFormat2) == 84);

struct NmHdr {
  WndHandle hwndFrom = 0;
  uintptr_t idFrom = 0;
  uint32_t code = 0;
};
// EN_MSGFILTER: the parent may rewrite the message; a key rewritten to 0,
// or a non-zero answer, and the view does nothing with it.
struct MsgFilter {
  NmHdr nmhdr;
  uint32_t msg = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};
// EN_LINK: a mouse message over a link, with the link's range. The view
// opens nothing; a non-zero answer and it does nothing with the message.
struct EnLink {
  NmHdr nmhdr;
  uint32_t msg = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  CharRange chrg;
};
// EN_REQUESTRESIZE: the content's rectangle, as high as the laid-out text.
struct ReqResize {
  NmHdr nmhdr;
  Rect rc;
};
struct SelChange {
  NmHdr nmhdr;
  CharRange chrg;
  uint16_t seltyp = SEL_EMPTY;
};

// An embedded object: one position, painted by itself at its place.
class ZVGUI_API RichObject {
 public:
  virtual ~RichObject() = default;
  virtual Size Extent() const = 0;
  // Top-left at (x, y) in the canvas's coordinates.
  virtual void Paint(Canvas& canvas, int x, int y) = 0;
  // The tick (platform clock) of the next change of look; 0 for none.
  virtual uint32_t NextDue() const { return 0; }
  // Moves on to what is due at now; true when the look changed.
  virtual bool Advance(uint32_t /*now*/) { return false; }
};

// Registers the class, where the system's program loaded the rich edit
// library; again after UnregisterRichEditClass. True when it exists.
ZVGUI_API bool RegisterRichEditClass();
// A test seam: the class is gone (CreateWindowEx of it gives 0) until
// registered again.
ZVGUI_API void UnregisterRichEditClass();

// In place of the object interface's InsertObject: the object goes in at
// the selection (replacing it) and the caret follows it. False for a
// read-only view or when the view is full.
ZVGUI_API bool RichEditInsertObject(WndHandle view, std::shared_ptr<RichObject> object,
                                    uint32_t flags = REO_BELOWBASELINE);
// The object at a position, else null.
ZVGUI_API std::shared_ptr<RichObject> RichEditObjectAt(WndHandle view, int position);
// The view's objects where they stand now, in the order of the text.
struct RichObjectCell {
  int position = 0;
  std::shared_ptr<RichObject> object;
};
ZVGUI_API std::vector<RichObjectCell> RichEditObjects(WndHandle view);
// The rectangle the view last painted (client coordinates), for tests.
ZVGUI_API Rect RichEditLastPaint(WndHandle view);
// The cells the view has given to the layout engine since it was made: the
// measure of its layout work, for tests.
ZVGUI_API uint64_t RichEditLaidOutCells(WndHandle view);
// Pastes a text as the user's paste does (control bytes but line breaks
// left out, a tab as a blank), at most `room` positions of it, so that a
// caller with a smaller bound never has the whole text laid out. The
// positions it left out; -1 for no view or a read-only one.
ZVGUI_API int RichEditPaste(WndHandle view, const std::string& text, int room);
// The height of the laid-out content, as EN_REQUESTRESIZE tells it; 0 for
// no view.
ZVGUI_API int RichEditContentHeight(WndHandle view);

}  // namespace plat
