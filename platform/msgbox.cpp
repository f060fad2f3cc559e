/*
 * Hands each message box to one process-wide sink or, with none installed, prints it as UTF-8 and
 * returns the default button of its style. The sink pointer is stored with release and loaded with
 * acquire, so a thread that sees a new sink also sees what was written before its installation. A
 * recorder installs itself and puts the earlier sink back when destroyed, so nested recorders must
 * end in reverse order.
 */
#include "platform/msgbox.h"

#include <atomic>
#include <cstdio>

#include "platform/gbk.h"

namespace plat {
namespace {
std::atomic<MessageBoxSink*> g_sink{nullptr};
}

int DefaultAnswer(unsigned style) {
  static const int first[] = {kIdOk, kIdOk, kIdAbort, kIdYes, kIdYes, kIdRetry};
  static const int second[] = {kIdOk, kIdCancel, kIdRetry, kIdNo, kIdNo, kIdCancel};
  static const int third[] = {kIdOk, kIdCancel, kIdIgnore, kIdCancel, kIdNo, kIdCancel};
  unsigned kind = style & 0x0F;
  // The low four bits choose the table column; 6 to 15 have none and are answered as a plain OK
  // box.
  if (kind > 5) kind = 0;
  if (style & kMbDefButton3) return third[kind];
  if (style & kMbDefButton2) return second[kind];
  return first[kind];
}

int MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  if (MessageBoxSink* s = g_sink.load(std::memory_order_acquire)) return s->Show(text, caption, style);
  std::fprintf(stderr, "[%s] %s\n", GbkToUtf8(caption).c_str(), GbkToUtf8(text).c_str());
  return DefaultAnswer(style);
}

void SetMessageBoxSink(MessageBoxSink* sink) { g_sink.store(sink, std::memory_order_release); }

MessageBoxRecorder::MessageBoxRecorder(int answer)
    : m_answer(answer), m_previous(g_sink.load(std::memory_order_acquire)) {
  SetMessageBoxSink(this);
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxSink(m_previous); }

int MessageBoxRecorder::Show(const std::string& text, const std::string& caption, unsigned style) {
  boxes.push_back(Box{text, caption, style});
  // 0 can stand for "no fixed answer" because the button ids start at 1.
  return m_answer ? m_answer : DefaultAnswer(style);
}

}  // namespace plat
