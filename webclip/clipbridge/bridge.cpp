#include "webclip/clipbridge/bridge.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace clipbridge {

namespace {

const char16_t kAgentName[] = u"MV_SNIPVANE_OBJ";
const char kReceiverName[] = "MV_SNIPVANE_RECVER";

// Reads exactly n bytes; false at the end of the input or on an error.
bool ReadAll(int fd, char* to, size_t n) {
  while (n > 0) {
    const ssize_t got = ::read(fd, to, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const char* from, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, from, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

const std::string* StringField(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

void AddText(shareagent::ShareAgentMsg& m, const std::u16string& text) {
  m.AddValue({4, text.data(), 0, static_cast<int32_t>(text.size())});
}

}  // namespace

std::string AnswerJson(Answer a) {
  switch (a) {
    case Answer::kOk:
      return R"({"ok":true})";
    case Answer::kHostNotRunning:
      return R"({"error":"host not running"})";
    case Answer::kTooLarge:
      return R"({"error":"too large"})";
    case Answer::kBadMessage:
      break;
  }
  return R"({"error":"bad message"})";
}

ReadResult ReadMessage(int fd, std::string& body) {
  uint32_t length = 0;
  if (!ReadAll(fd, reinterpret_cast<char*>(&length), sizeof length)) return ReadResult::kCut;
  if (length > kMessageCap) return ReadResult::kTooLarge;
  body.resize(length);
  return ReadAll(fd, body.data(), length) ? ReadResult::kOk : ReadResult::kCut;
}

bool ParseClip(std::string_view body, Clip& clip) {
  const nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  auto kind = doc.find("kind");
  if (kind == doc.end() || !kind->is_number_integer()) return false;
  const int64_t k = kind->get<int64_t>();
  if (k != 1 && k != 3) return false;
  const std::string* url = StringField(doc, "url");
  const std::string* title = StringField(doc, "title");
  const std::string* html = StringField(doc, "html");
  const std::string* text = k == 3 ? StringField(doc, "text") : nullptr;
  if (url == nullptr || title == nullptr || html == nullptr || (k == 3 && text == nullptr)) return false;
  clip.kind = static_cast<int32_t>(k);
  clip.url = *url;
  clip.title = *title;
  clip.html = *html;
  clip.text = text != nullptr ? *text : std::string();
  return true;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  size_t o = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = p[i];
    uint32_t cp;
    if (c < 0x80) {
      out[o++] = static_cast<char16_t>(c);
      ++i;
      continue;
    }
    // Anything the parser let through is well formed; a cut sequence at
    // the end still ends the loop.
    if (c < 0xE0 && i + 1 < n) {
      cp = (c & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
      i += 2;
    } else if (c < 0xF0 && i + 2 < n) {
      cp = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
      i += 3;
    } else if (i + 3 < n) {
      cp = (c & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 | (p[i + 3] & 0x3Fu);
      i += 4;
    } else {
      cp = 0xFFFD;
      i = n;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[o++] = static_cast<char16_t>(cp);
    }
  }
  out.resize(o);
  return out;
}

shareagent::ShareAgentMsg BuildClipMessage(const Clip& clip) {
  shareagent::ShareAgentMsg m;
  m.kind = clip.kind;
  AddText(m, Utf8ToUtf16(clip.url));
  AddText(m, Utf8ToUtf16(clip.title));
  if (clip.kind == 3) AddText(m, Utf8ToUtf16(clip.text));
  AddText(m, Utf8ToUtf16(clip.html));
  return m;
}

bool FitsHeap(const shareagent::ShareAgentMsg& message) {
  const uint64_t need = (uint64_t{message.payload.size()} + shareagent::kQueueNodeHead + 15) & ~uint64_t{7};
  return need <= kClipRoom;
}

Answer Post(const shareagent::ShareAgentMsg& message) {
  shareagent::CShareAgent agent(kAgentName, nullptr, nullptr);
  const uint32_t node = agent.FindAgent(kReceiverName);
  if (node == 0) return Answer::kHostNotRunning;
  // A record left by a host that died fails the post: the clip did not
  // arrive, and the user is told so.
  return agent.PostMsg(node, message) ? Answer::kOk : Answer::kHostNotRunning;
}

int Run(int argc, const char* const* argv, int in, int out) {
  if (argc < 2 || std::strcmp(argv[1], kExtensionOrigin) != 0) {
    std::fprintf(stderr, "clipbridge: refused: not started by the clip extension\n");
    return 1;
  }
  Answer answer = Answer::kBadMessage;
  std::string body;
  const ReadResult read = ReadMessage(in, body);
  if (read == ReadResult::kTooLarge) {
    answer = Answer::kTooLarge;
  } else if (read == ReadResult::kOk) {
    Clip clip;
    if (ParseClip(body, clip)) {
      std::string().swap(body);
      const shareagent::ShareAgentMsg message = BuildClipMessage(clip);
      answer = FitsHeap(message) ? Post(message) : Answer::kTooLarge;
    }
  }
  const std::string json = AnswerJson(answer);
  const uint32_t length = static_cast<uint32_t>(json.size());
  if (!WriteAll(out, reinterpret_cast<const char*>(&length), sizeof length) || !WriteAll(out, json.data(), json.size()))
    return 1;
  return 0;
}

}  // namespace clipbridge
