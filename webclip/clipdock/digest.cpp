/*
 * Turns a page's HTML into plain text by keeping the runs of lines with enough text in them.
 * MakePageDigest has RemoveMarkup strip a copy of the page, squeezes each line into one shared
 * buffer and adds the byte lengths of neighbouring lines into blocks. The two Find functions then
 * take turns marking where a run starts and ends, until no start is left.
 */
#include "webclip/clipdock/digest.h"

#include <utility>

#include "webclip/clipdock/markup.h"

namespace clipdock {

namespace {

void SqueezeInto(std::string& out, std::string_view line) {
  bool inRun = false;
  for (char c : line) {
    if (c == 13 || c == 12 || c == 7 || c == 11) continue;  // does not end a run
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!inRun) out.push_back(' ');
      inRun = true;
      continue;
    }
    inRun = false;
    out.push_back(c);
  }
}

}  // namespace

std::string SqueezeLineSpaces(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  SqueezeInto(out, line);
  return out;
}

int FindTextBlockStart(const std::vector<size_t>& blocks, int s) {
  const int n = static_cast<int>(blocks.size());
  for (int k = s < 0 ? 0 : s; k < n - 3; ++k)
    if (blocks[k] > 90 && blocks[k + 1] > 0 && blocks[k + 2] > 0 && blocks[k + 3] > 0) return k;
  return -1;
}

int FindTextBlockEnd(const std::vector<size_t>& blocks, int k) {
  const int n = static_cast<int>(blocks.size());
  for (int j = k + 1; j < n - 1; ++j)
    if (blocks[j] == 0 && blocks[j + 1] == 0) return j;
  return n - 1;
}

std::string MakePageDigest(std::string_view html, uint32_t maxBytes) {
  if (html.empty() || html.size() > maxBytes) return {};
  std::string text(html);
  if (!RemoveMarkup(text)) return {};
  // The squeezed lines one after the other in one buffer: (start, length).
  std::string squeezed;
  squeezed.reserve(text.size());
  std::vector<std::pair<size_t, size_t>> lines;
  for (size_t start = 0, eol; (eol = text.find('\n', start)) != std::string::npos; start = eol + 1) {
    const size_t at = squeezed.size();
    SqueezeInto(squeezed, std::string_view(text).substr(start, eol - start));
    lines.emplace_back(at, squeezed.size() - at);
  }
  // With fewer than three lines, size() - 2 below would give no blocks or wrap.
  if (lines.size() < 3) return {};
  std::vector<size_t> blocks(lines.size() - 2);
  for (size_t k = 0; k < blocks.size(); ++k) blocks[k] = lines[k].second + lines[k + 1].second;
  std::string digest;
  for (int k = FindTextBlockStart(blocks, 0); k >= 0;) {
    const int j = FindTextBlockEnd(blocks, k);
    for (int i = k; i <= j; ++i) {
      digest.append(squeezed, lines[static_cast<size_t>(i)].first, lines[static_cast<size_t>(i)].second);
      digest.push_back('\n');
    }
    // The end j is past k, so the search moves forward and the loop finishes. Where j is an empty
    // block it cannot be the next start, so its line is not added twice.
    k = FindTextBlockStart(blocks, j);
  }
  return digest;
}

}  // namespace clipdock
