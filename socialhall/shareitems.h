// What one item of a share-message list shows, read from its flat record:
// the category names and sub-category labels, the item's state label and
// icon, its link and add texts, the face file of a forwarded item's author
// and the picture name rule. The painting itself is the list frame's
// (TFrameSimpleMsgList::PaintItem, in shareitems.cpp). Texts are GBK.
#pragma once

#include <cstdint>
#include <string>

#include "common/sharemsg.h"

namespace hall {

class TFormVozUduzerHall;

// Categories 0-29 have names (16-byte entries).
inline constexpr int kShareCategoryNames = 30;
extern const char kShareCategoryName[kShareCategoryNames][16];
// Categories 0-53 have sub-category labels.
inline constexpr int kShareLabelCategories = 54;

// The label of a sub index of a category ("" past its end or for a
// category outside 0-53; a negative sub index counts as 0).
std::string ShareCategoryLabel(int32_t category, int32_t sub);

// The state of an item: its label ("" for none) and its 12 x 12 icon (-1
// for none).
struct ShareItemState {
  const char* label;
  int32_t icon;
};
ShareItemState ShareItemStateOf(const ShareMsgRecord& r);

// The text the link button opens and the add button's, trimmed ("" for
// none); the link button is drawn only where ShareLinkShown.
std::string ShareLinkText(const ShareMsgRecord& r);
bool ShareLinkShown(const ShareMsgRecord& r);
std::string ShareAddText(const ShareMsgRecord& r);

// The face file of a level: "L12-C.bmp", "L123-45-C.bmp" from 10000 on.
std::string ShareFaceFileName(uint32_t level);

// A picture name field is passed on as a file name only when its first 32
// characters are hexadecimal digits (the names the core gives downloads).
bool IsPictureBaseName(const char* field, size_t width);

// Draws the bars of hovered and selected items and the source strip of a
// forwarded one into the hall's lists, when they are still empty.
void DrawShareListPictures(TFormVozUduzerHall& hall);

}  // namespace hall
