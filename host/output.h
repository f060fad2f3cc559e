// zvhost's output in one encoding: the system's texts are GBK, and so is
// what it prints, unless its standard output is a terminal that reads
// UTF-8; then every line (and every message box on standard error) is
// converted at the print.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zvhost {

// Decides the encoding once, from the terminal and the locale, and sends
// the message boxes to standard error in it.
void InitOutput();
// A GBK line as it is printed.
std::string ForOutput(const std::string& gbk);
// "zvhost: " and the line on standard output, flushed.
void Say(const std::string& gbkLine);
// An account as the lines name it: "class:number".
std::string AccountText(uint16_t cls, uint64_t zvid);
// "(the log says why)"; where the log could not be written (a read-only
// install), that it holds nothing, naming it.
std::string LogSaysWhy();

// While it lives, a box the same as one shown since it began is not shown
// again: one command that saves several documents tells one failure once.
class OneBoxOfEach {
 public:
  OneBoxOfEach();
  ~OneBoxOfEach();
  OneBoxOfEach(const OneBoxOfEach&) = delete;
  OneBoxOfEach& operator=(const OneBoxOfEach&) = delete;
};

}  // namespace zvhost
