/*
 * Turns the command line into a number and lets the program go on only when that number is above
 * zero.
 */
#include "companions/httptasks/commandline.h"

#include "platform/msgbox.h"

namespace httptasks {

int32_t CommandLineNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at 2147483648 on every digit keeps long input from overflowing and still lets
    // -2147483648 come out exactly.
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  return value > 2147483647LL ? 2147483647 : static_cast<int32_t>(value);
}

bool AcceptCommandLine(const std::string& text) {
  if (CommandLineNumber(text) > 0) return true;
  plat::MessageBox("请勿独立运行本程序      ", "注意", plat::kMbIconExclamation);
  return false;
}

}  // namespace httptasks
