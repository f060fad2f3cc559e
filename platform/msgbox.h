// Modal message boxes without owner. With no display the default box writes
// caption and text to standard error and answers with its default button;
// tests install a recorder.
#pragma once

#include <string>
#include <vector>

#include "platform/api.h"

namespace plat {

// Styles and answers with their Windows values, which the system passes on.
constexpr unsigned kMbOk = 0x00;
constexpr unsigned kMbOkCancel = 0x01;
constexpr unsigned kMbAbortRetryIgnore = 0x02;
constexpr unsigned kMbYesNoCancel = 0x03;
constexpr unsigned kMbYesNo = 0x04;
constexpr unsigned kMbRetryCancel = 0x05;
constexpr unsigned kMbIconStop = 0x10;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr unsigned kMbIconExclamation = 0x30;
constexpr unsigned kMbIconInformation = 0x40;
constexpr unsigned kMbDefButton2 = 0x100;
constexpr unsigned kMbDefButton3 = 0x200;

constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6,
              kIdNo = 7;

// The answer a box of this style gives when nobody is there to press a key.
PLAT_API int DefaultAnswer(unsigned style);

// Shows a box; text and caption are GBK.
PLAT_API int MessageBox(const std::string& text, const std::string& caption, unsigned style);

class MessageBoxSink {
 public:
  virtual ~MessageBoxSink() = default;
  virtual int Show(const std::string& text, const std::string& caption, unsigned style) = 0;
};
PLAT_API void SetMessageBoxSink(MessageBoxSink* sink);  // nullptr: headless default

// Records every box shown while it lives and answers with the default button
// (or with a fixed answer when one is given).
class PLAT_API MessageBoxRecorder : public MessageBoxSink {
 public:
  struct Box {
    std::string text;
    std::string caption;
    unsigned style;
  };
  explicit MessageBoxRecorder(int answer = 0);
  ~MessageBoxRecorder() override;
  int Show(const std::string& text, const std::string& caption, unsigned style) override;
  std::vector<Box> boxes;

 private:
  int m_answer;
  MessageBoxSink* m_previous;
};

}  // namespace plat
