// The built-in emoticons: 8 rows of 15 file names and descriptions (GBK,
// 32 bytes each), and the one way a name from anywhere (a pick, a received
// chat text) becomes a file to open.
#pragma once

#include <string>

#include "common/pictures/emoticons.h"

namespace hall {

constexpr int kFaceRows = zv::pictures::kEmoteRows, kFaceColumns = zv::pictures::kEmoteColumns;

// The files of the emoticon folder, row by row (the folder is written from
// the same table).
inline constexpr const char (&kFaceFileNames)[kFaceRows][kFaceColumns][32] = zv::pictures::kEmoteFileNames;
// What each one shows, by the same row and column.
extern const char kFaceDescriptions[kFaceRows][kFaceColumns][32];

// The file of emoticon `name` in this install's emoticon folder: the
// program folder + "..\GlobalEmote\" + the name. Only a bare name of the
// table counts (no separator, no ".."); anything else gives "".
std::string FaceFilePath(const std::string& name);

}  // namespace hall
