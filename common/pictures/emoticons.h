// The emoticons of the "GlobalEmote" folder: 8 rows of 15 pictures,
// 24 x 24 on white. Emoticon i is row i / 15, column i % 15; the two stills at row
// 5, columns 13 and 14 are JPEG files, every other one an animated GIF.
#pragma once

#include "platform/bitmap.h"

namespace zv::pictures {

constexpr int kEmoteRows = 8, kEmoteColumns = 15, kEmoteCount = kEmoteRows * kEmoteColumns;
constexpr int kEmoteSide = 24;

// The files of the folder by row and column, zero-terminated.
extern const char kEmoteFileNames[kEmoteRows][kEmoteColumns][32];

// Frames of emoticon i: 1 for a still, 2 for an animation; 0 outside
// 0..119.
int EmoteFrameCount(int index);
// Frame f of emoticon i, opaque, at most 256 colours (a GIF frame holds it
// unchanged): the colour emoji of its description (artmanifest.h); an
// empty bitmap for a bad index or frame.
plat::Bitmap EmoteFrame(int index, int frame);
// How long frame f stands, in milliseconds.
int EmoteFrameDelayMs(int index, int frame);

}  // namespace zv::pictures
