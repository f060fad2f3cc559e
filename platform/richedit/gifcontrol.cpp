/*
 * Holds one decoded picture and an optional caption, and measures, draws and animates them. Load
 * fills the frames; the two public loaders differ in whether the caption is cleared or set and
 * measured. Extent gives the box in which Paint centres picture and caption, so both must use the
 * same gap. NextDue and Advance work from m_due, which counts only with two or more frames.
 */
#include "platform/richedit/gifcontrol.h"

#include <atomic>
#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paint/textengine.h"

namespace plat {

namespace {

std::atomic<bool> g_registered{true};

// Emoticons are small: a file beyond this is not read at all.
constexpr int64_t kMaxPictureFileBytes = 8 << 20;
constexpr int kCaptionGap = 2;

Font CaptionFont() {
  Font f;
  f.face = "宋体";
  f.SetSize(9);
  return f;
}

}  // namespace

void SetGifControlRegistered(bool registered) { g_registered = registered; }
bool GifControlRegistered() { return g_registered; }

std::shared_ptr<GifControl> CreateGifControl() {
  if (!g_registered) return nullptr;
  return std::make_shared<GifControl>();
}

bool GifControl::Load(const std::string& path) {
  m_path = path;
  m_frames.clear();
  m_frame = 0;
  std::string data;
  int64_t size = FileSize(path);
  // The length is checked before reading and again afterwards, since the file can grow in between.
  if (size <= 0 || size > kMaxPictureFileBytes || !ReadFile(path, data) ||
      data.size() > static_cast<size_t>(kMaxPictureFileBytes))
    return false;
  // By content, whatever the name says.
  bool ok = false;
  if (data.size() >= 6 && (data.compare(0, 6, "GIF87a") == 0 || data.compare(0, 6, "GIF89a") == 0)) {
    ok = DecodeGif(data, m_frames);
  } else if (data.size() >= 8 && data.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) {
    GifFrame f;
    ok = LoadPngBytes(data, f.picture, kMaxGifPixels);
    if (ok) m_frames.push_back(std::move(f));
  } else {
    GifFrame f;
    ok = f.picture.LoadBytes(data, kMaxGifPixels);
    if (ok) m_frames.push_back(std::move(f));
  }
  if (!ok) m_frames.clear();
  if (m_frames.size() > 1) m_due = TickCount() + static_cast<uint32_t>(m_frames[0].delayMs);
  return ok;
}

bool GifControl::LoadFromFile(const std::string& path) {
  m_caption.clear();
  m_captionSize = {};
  return Load(path);
}

bool GifControl::InsertPicAndText(const std::string& path, const std::string& caption) {
  // A failed picture does not stop the caption, which is still kept and measured.
  bool ok = Load(path);
  m_caption = caption;
  m_captionSize = {};
  if (!caption.empty())
    if (TextEngine* e = TextEngine::ForThisThread()) m_captionSize = e->Measure(CaptionFont(), caption);
  return ok;
}

Size GifControl::Extent() const {
  Size pic;
  if (!m_frames.empty()) pic = {m_frames[0].picture.Width(), m_frames[0].picture.Height()};
  if (m_caption.empty()) return pic;
  return {pic.width + kCaptionGap + m_captionSize.width, std::max(pic.height, m_captionSize.height)};
}

void GifControl::Paint(Canvas& canvas, int x, int y) {
  Size e = Extent();
  if (!m_frames.empty()) {
    const Bitmap& b = m_frames[static_cast<size_t>(m_frame)].picture;
    // The lower of the two parts is centred: a picture 8 px high in a box of 14 starts 3 px down.
    int py = y + (e.height - b.Height()) / 2;
    if (b.Format() == PixelFormat::Argb) {
      canvas.DrawArgb(x, py, b);
    } else {
      canvas.Draw(x, py, b);
    }
  }
  if (!m_caption.empty()) {
    Font keep = canvas.font;
    Brush brush = canvas.brush;
    canvas.font = CaptionFont();
    canvas.brush.style = BrushStyle::Clear;
    int left = m_frames.empty() ? x : x + m_frames[0].picture.Width() + kCaptionGap;
    canvas.TextOut(left, y + (e.height - m_captionSize.height) / 2, m_caption);
    canvas.font = keep;
    canvas.brush = brush;
  }
}

// 0 means that nothing is due, so a real due tick of 0, possible when the counter wraps, is given
// as 1.
uint32_t GifControl::NextDue() const { return m_frames.size() > 1 ? (m_due ? m_due : 1) : 0; }

bool GifControl::Advance(uint32_t now) {
  if (m_frames.size() < 2) return false;
  int before = m_frame;
  // A long absence is not replayed frame by frame: whole rounds are skipped.
  uint32_t round = 0;
  for (const GifFrame& f : m_frames) round += static_cast<uint32_t>(f.delayMs);
  // With delays of 200 and 300 ms, frame 0, m_due 1000 and now 2300, the 1300 ms hold two rounds
  // of 500, so m_due becomes 2000 and the loop takes two steps instead of six. Whole rounds leave
  // the frame as it is.
  if (round && static_cast<int32_t>(now - m_due) > static_cast<int32_t>(round)) m_due += (now - m_due) / round * round;
  // The signed difference keeps the order right across a wrap of the tick counter.
  while (static_cast<int32_t>(now - m_due) >= 0) {
    m_frame = (m_frame + 1) % static_cast<int>(m_frames.size());
    m_due += static_cast<uint32_t>(m_frames[static_cast<size_t>(m_frame)].delayMs);
  }
  return m_frame != before;
}

}  // namespace plat
