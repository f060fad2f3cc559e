// The service's HTTP side: POST "/compress_sns/" answers a service request
// (a 96-byte head, then the parameter text) with a 24-byte answer head and a
// "tablebuffer-1.0" table, and GET "/files/NAME" serves a file of one folder
// with Range, If-Range and an ETag. The head is read here with its own
// offsets, and the check value computed here, from the same setting
// "check_value_multipliers" as the client's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "service/accounts.h"

namespace zv::svc {

struct SnsRequest {
  uint32_t serviceNo = 0;
  uint32_t ref = 0;
  uint16_t serviceClass = 0;
  uint64_t zvid = 0;
  std::string headText;  // up to its first zero, within 66 bytes
  uint16_t extra16 = 0;
  int32_t checkValue = 0;
  uint32_t extra32 = 0;
  std::string param;  // the bytes after the head
};

constexpr size_t kSnsHeadBytes = 96;
constexpr size_t kSnsParamMaxBytes = 4239;

// False when the body is shorter than the head or longer than head and
// parameter together.
bool ReadSnsRequest(std::string_view body, SnsRequest& out);
int32_t SnsCheckValue(const SnsRequest& request);

struct SnsAnswer {
  int status = 0;    // HTTP status
  std::string body;  // for 200: answer head and table
  std::string line;  // what the request got, for the program's output
};
SnsAnswer AnswerSnsRequest(std::string_view body, const AccountTable& accounts);

class HttpSide {
 public:
  HttpSide(AccountTable accounts, std::string filesDir, std::function<void(const std::string&)> print);
  ~HttpSide();
  // Binds 127.0.0.1:port (0 a free one) and serves on a thread of its own.
  bool Start(uint16_t port, std::string& error);
  uint16_t Port() const;
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace zv::svc
