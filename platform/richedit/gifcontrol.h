// The emoticon object of the rich edit views: a picture (GIF frames, or a
// still PNG, JPEG or BMP, told apart by content), optionally with a
// caption in 宋体 9 pt on its right. Only regular files are opened, and
// pictures are decoded within the paint layer's limits. A file that cannot
// be read keeps its position in the text and shows nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/paint/picture.h"
#include "platform/paint/guiapi.h"
#include "platform/richedit/richedit.h"

namespace plat {

class ZVGUI_API GifControl : public RichObject {
 public:
  // Paths and captions are GBK; paths in the system's Windows form.
  bool LoadFromFile(const std::string& path);
  bool InsertPicAndText(const std::string& path, const std::string& caption);
  const std::string& PicturePath() const { return m_path; }
  const std::string& Caption() const { return m_caption; }

  int FrameCount() const { return static_cast<int>(m_frames.size()); }
  int Frame() const { return m_frame; }

  Size Extent() const override;
  void Paint(Canvas& canvas, int x, int y) override;
  uint32_t NextDue() const override;
  bool Advance(uint32_t now) override;

 private:
  bool Load(const std::string& path);

  std::string m_path;
  std::string m_caption;
  std::vector<GifFrame> m_frames;
  int m_frame = 0;
  uint32_t m_due = 0;
  Size m_captionSize;
};

// A new control; null while the emoticon module is not registered.
ZVGUI_API std::shared_ptr<GifControl> CreateGifControl();
// The process's "registered" switch (on at start).
ZVGUI_API void SetGifControlRegistered(bool registered);
ZVGUI_API bool GifControlRegistered();

}  // namespace plat
