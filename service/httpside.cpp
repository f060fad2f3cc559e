/*
 * Answers table requests posted over HTTP and serves the files of one folder, on the loopback
 * address. A posted body is split into its fields, its check value is recomputed, and the reply is
 * a 24-byte head followed by a table of made-up rows, which keys in the parameter text can
 * reshape. Start registers the handlers, binds the port and then listens on a thread of its own;
 * Stop ends that thread. The handlers share the Impl object, so it must outlive them.
 */
#include "service/httpside.h"

#include <httplib.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "common/tablebufferwriter.h"

namespace zv::svc {
namespace {

// Offsets of the request head.
constexpr size_t kAtServiceNo = 0, kAtRef = 4, kAtClass = 8, kAtZvid = 12, kAtHeadText = 20, kAtExtra16 = 86,
                 kAtCheck = 88, kAtExtra32 = 92;

// Copies instead of casting because fields may be unaligned: the 8-byte one at offset 12 is.
// Nothing is checked here, so the caller must have made sure that at + sizeof(T) lies inside the
// body. Bytes are taken in the host's order.
template <class T>
T Get(std::string_view b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// Answers with rows: the columns of each, by request number. One-row
// requests answer one row unless asked for more.
struct AnswerColumns {
  uint32_t serviceNo;
  bool oneRow;
  const char* columns;  // blank-separated
};
constexpr AnswerColumns kAnswers[] = {
    {300100, true,
     "strNickname ui16PhotoID nInterestCount nFansCount ui16CircleCount ui16AlbumCount "
     "nCollectionCount nLikeCount nHateCount nWantCount nShareCount nVisitCount "
     "ui64UpdatedTimestamp bFollowThis"},
    {300200, false, "ui16AlbumID strName ui16RankInGeneralClass nCollectionCount ui64UpdatedTimestamp"},
    {300202, false, "ui16ServiceClass ui64ZVID strNickname ui16PhotoID ui16AlbumID strName ui64UpdatedTimestamp"},
    {300203, false, "ui16ServiceClass ui64ZVID strNickname ui16PhotoID ui16AlbumID strName ui64UpdatedTimestamp"},
    {300300, true, "tmCreateDtTm ui64UpdatedTimestamp ui16OldAlbumID ui16AlbumID"},
    {300301, true,
     "strNickname ui16PhotoID strName strIntro strGeneralClass ui16RankInGeneralClass strClass "
     "strTags tmCreateDtTm ui16LimitCode nCollectionCount nFansCount ui64UpdatedTimestamp "
     "bFollowThis"},
    {300302, false, "strCollectionID ui16RankInAlbum ui64Timestamp"},
    {300303, true, "ui64UpdatedTimestamp"},
    {300308, false, "strStarMark strCollectionID ui64CreateDtTm ui64Timestamp"},
    {300401, true, "ui64Timestamp"},
    {300403, true,
     "strCollectionID strGeneralType strType strOrgFromClass strOrgFromUrlMD5 strOrgFromTitle "
     "strContent strProperty dblLongitude dblLatitude dblAltitude strRegion strCity strTags "
     "tmLastCollectDtTm nLikeCount nHateCount nWantCount nCollectCount nShareCount"},
    {300404, true,
     "ui16ServiceClass ui64ZVID ui16AlbumID strCollectionID strActionCode strNickname "
     "ui16PhotoID strAlbumName ui16RankInAlbum ui64Timestamp strStarMark strTags ui16LimitCode "
     "strDescript strRefUrl ui16SrcServiceClass ui64SrcZVID strSrcNickname ui16SrcAlbumID "
     "strSrcAlbumName ui16OrgServiceClass ui64OrgZVID strOrgNickname ui16OrgAlbumID "
     "strOrgAlbumName tmCreateDtTm"},
    {300406, true, "ui64Timestamp"},
    {300407, true, "ui64Timestamp"},
    {300411, false, "ui16ServiceClass ui64ZVID ui16AlbumID strCollectionID tmCreateDtTm"},
    {300412, false,
     "strCollectionID nLikeCount nHateCount nWantCount nCollectCount nShareCount "
     "ui16ServiceClass ui64ZVID ui16AlbumID tmCreateDtTm"},
    {300413, false, "ui16ServiceClass ui64ZVID ui16AlbumID strCollectionID tmCreateDtTm"},
    {300414, false, "strCollectionID nLikeCount nHateCount nWantCount nCollectCount nShareCount"},
    {300415, false, "ui16ServiceClass ui64ZVID ui16AlbumID strCollectionID tmCreateDtTm"},
    {300416, true, "ui64UpdatedTimestamp nAddCount"},
    {300417, true, "strGeneralClass ui64UpdatedTimestamp nAddCount"},
    {300418, false, "ui16ServiceClass ui64ZVID ui16AlbumID strCollectionID tmCreateDtTm"},
    {300502, false, "ui16ServiceClass ui64ZVID strNickname ui16PhotoID ui16AlbumID strAlbumName tmCreateDtTm"},
    {300503, false, "ui16FansServiceClass ui64FansZVID strFansNickname ui16FansPhotoID tmCreateDtTm"},
    {300600, true, "ui16CircleID"},
    {300602, false, "ui16MemberServiceClass ui64MemberZVID strMemberNickname ui16MemberPhotoID strMemberProperty"},
    {300605, true, "strName ui16PhotoID ui16MemberCount strProperty"},
    {301101, true, "strSelfSafeQuestion strPicture"},
    {301103, true, "strSelfSafeQuestion strPicture"},
    {301200, true,
     "strStatus strProperty ui16NewReceiveCount ui16NewClubReceiveCount ui16NewStarMarkCount "
     "ui16NewDeleteCount ui16NewCycleCount ui16NewSystemMsgCount ui16ReceiveCount "
     "ui16ClubReceiveCount ui16StarMarkCount ui16SendCount ui16DraftCount ui16DeleteCount "
     "ui16CycleCount ui16SystemMsgCount tmCreateDtTm ui64UpdatedTimestamp"},
    {301201, false,
     "strExpressID ui16BoxID ui16ToServiceClass ui64ToZVID strToAtName strToNickname "
     "strToCustomFaceMD5 ui16ToPhotoID ui16FromServiceClass ui64FromZVID strFromAtName "
     "strFromNickname strFromCustomFaceMD5 ui16FromPhotoID strTitle strComment tmCreateDtTm "
     "strStarMark bReply bRead bDelete strCollectionID ui16ByServiceClass ui64ByZVID "
     "ui16ByAlbumID"},
    {301205, false,
     "ui16ServiceClass ui64ZVID bFrom bTo bBlack bVIP strAtName strNickname strCustomFaceMD5 "
     "ui16PhotoID tmCreateDtTm"},
    {301206, true, "ui64UpdatedTimestamp ui16NewReceiveCount ui16NewClubReceiveCount ui16NewSystemMsgCount"},
    {301301, true, "ui16ServiceClass ui64ZVID strAtName"},
};

// Requests answered with the head and a header row alone.
constexpr uint32_t kHeadOnly[] = {300304, 300305, 300400, 300409, 300500, 300501, 300601, 300603, 300604,
                                  300606, 300911, 301100, 301102, 301104, 301202, 301203, 301204, 301300};

// Added to a request number to form its answer number: 300100 is answered as 800100.
constexpr uint32_t kAnswerOffset = 500000;
// Caps the count key and the row numbers of the omit and text keys, so a request cannot ask for a
// table of unbounded length.
constexpr int kMaxRows = 2000;

const AnswerColumns* FindAnswer(uint32_t serviceNo) {
  for (const AnswerColumns& a : kAnswers)
    if (a.serviceNo == serviceNo) return &a;
  return nullptr;
}
bool IsHeadOnly(uint32_t serviceNo) {
  for (uint32_t n : kHeadOnly)
    if (n == serviceNo) return true;
  return false;
}

// Empty pieces are kept: "a,,b" gives three, "a," gives two, and an empty text gives one empty
// piece.
std::vector<std::string> Split(std::string_view s, char by) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= s.size()) {
    size_t end = s.find(by, at);
    if (end == std::string_view::npos) end = s.size();
    out.emplace_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Accepts plain decimal digits, without sign or blanks. The limit of 19 digits keeps std::stoull
// from throwing, since 19 nines still fit in 64 bits. A value above max returns false although out
// has been written.
bool Number(const std::string& s, uint64_t max, uint64_t& out) {
  if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoull(s);
  return out <= max;
}

// Reads sets of four multipliers, the sets parted by ';' and the numbers by ','. The result holds
// at least one set, which SnsCheckValue needs for its modulo.
std::vector<std::array<uint32_t, 4>> Multipliers() {
  static const char kBuiltIn[] =
      "0x9E3779B1,0x85EBCA77,0xC2B2AE3D,0x27D4EB2F;0x165667B1,0xD3A2646C,0xFD7046C5,0xB55A4F09;"
      "0x68E31DA4,0x1B56C4E9,0x7FEB352D,0x846CA68B";
  auto parse = [](const std::string& text, std::vector<std::array<uint32_t, 4>>& sets) {
    sets.clear();
    for (const std::string& set : Split(text, ';')) {
      std::vector<std::string> parts = Split(set, ',');
      if (parts.size() != 4) return false;
      std::array<uint32_t, 4> m{};
      for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        // Base 0 accepts 0x-prefixed hexadecimal as well as decimal. The test below refuses
        // trailing characters, values beyond 32 bits, and an empty part, which strtoull would read
        // as 0.
        unsigned long long v = std::strtoull(parts[i].c_str(), &end, 0);
        if (parts[i].empty() || *end || v > 0xFFFFFFFFull) return false;
        m[i] = static_cast<uint32_t>(v);
      }
      sets.push_back(m);
    }
    return !sets.empty();
  };
  std::vector<std::array<uint32_t, 4>> sets;
  // One malformed number discards the whole setting. parse clears the vector first, so sets read
  // before the error do not mix with the built-in ones.
  if (!parse(zv::SettingText("check_value_multipliers", kBuiltIn, 4096), sets)) parse(kBuiltIn, sets);
  return sets;
}

// The test keys of the parameter text.
struct Keys {
  // -1 means no count was given; 0 is a real request for a table without rows.
  int count = -1;
  // 0 means that the request's own number decides the answer.
  uint32_t answerNo = 0;
  std::map<std::pair<std::string, int>, char> cells;  // 'o' omitted, 't' a text
};
// "count=5&omit=strName@1" asks for five rows and leaves the second row off from strName on, as
// rows count from 0. Pieces without '=' and unknown keys are skipped, and a later key replaces an
// earlier one for the same cell.
Keys ReadKeys(const std::string& param) {
  Keys k;
  for (const std::string& pair : Split(param, '&')) {
    size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
    uint64_t n = 0;
    if (key == "count" && Number(value, UINT32_MAX, n)) {
      k.count = static_cast<int>(std::min<uint64_t>(n, kMaxRows));
    } else if (key == "answer" && Number(value, UINT32_MAX, n)) {
      k.answerNo = static_cast<uint32_t>(n);
    } else if (key == "omit" || key == "text") {
      size_t at = value.rfind('@');
      // The first letter of the key, 'o' or 't', becomes the mark that Table looks for.
      if (at != std::string::npos && Number(value.substr(at + 1), kMaxRows, n))
        k.cells[{value.substr(0, at), static_cast<int>(n)}] = key[0];
    }
  }
  return k;
}

bool Has(const std::string& column, const char* part) { return column.find(part) != std::string::npos; }

// Builds the rows from the column names alone: prefixes and parts of a name choose the kind of
// value. The order of the tests matters, because a name can match more than one, and the text mark
// has to win over the numeric kinds.
std::string Table(const std::vector<std::string>& columns, int rows, const Keys& keys, const SnsRequest& r,
                  const std::string& nickname) {
  CTableBufferWriter w;
  for (const std::string& c : columns) w.AddColumn(c);
  for (int row = 0; row < rows; ++row) {
    w.BeginRow();
    for (const std::string& c : columns) {
      auto mark = keys.cells.find({c, row});
      // Leaving the loop rather than skipping one cell produces a short row, since later columns
      // could not be told apart if a cell in the middle were missing.
      if (mark != keys.cells.end() && mark->second == 'o') break;  // this cell and the rest left out
      std::string n = std::to_string(row + 1);
      if (c.rfind("str", 0) == 0 || (mark != keys.cells.end() && mark->second == 't')) {
        // Nickname columns show the account's own nickname when it is known. Other texts are the
        // name without its prefix plus the row number: strName gives "Name1", then "Name2".
        w.AddText(Has(c, "Nickname") && !nickname.empty() ? nickname : c.substr(3) + n);
      } else if (c.rfind("dbl", 0) == 0) {
        w.AddDouble(row + 0.5);
      } else if (Has(c, "ServiceClass")) {
        // Matches by part of the name, so ui16FromServiceClass and ui16ToServiceClass both repeat
        // the requester's class; the ZVID columns below work alike.
        w.AddInt64(r.serviceClass);
      } else if (Has(c, "ZVID")) {
        w.AddInt64(static_cast<int64_t>(r.zvid));
      } else if (c.rfind("tm", 0) == 0 || Has(c, "Timestamp")) {
        w.AddInt64(1700000000 + row);
      } else {
        w.AddInt64(row + 1);
      }
    }
  }
  return w.Finish();
}

// put copies as many bytes as its argument's type has, so changing the type of a request field
// would change this layout. Bytes not written stay 0 from the string's construction.
std::string AnswerHead(uint32_t answerNo, const SnsRequest& r) {
  std::string h(24, '\0');
  auto put = [&](size_t at, auto v) { std::memcpy(&h[at], &v, sizeof v); };
  put(0, answerNo);
  put(4, r.ref);
  put(8, r.serviceClass);
  put(12, static_cast<uint32_t>(r.zvid));
  put(16, static_cast<uint32_t>(r.zvid >> 32));
  return h;  // status 0
}

}  // namespace

bool ReadSnsRequest(std::string_view body, SnsRequest& out) {
  // This one test covers the fixed offsets read below, so kSnsHeadBytes must not drop under 96,
  // the end of the last field. On false, out is untouched.
  if (body.size() < kSnsHeadBytes || body.size() > kSnsHeadBytes + kSnsParamMaxBytes) return false;
  out.serviceNo = Get<uint32_t>(body, kAtServiceNo);
  out.ref = Get<uint32_t>(body, kAtRef);
  out.serviceClass = Get<uint16_t>(body, kAtClass);
  out.zvid = Get<uint64_t>(body, kAtZvid);
  std::string_view text = body.substr(kAtHeadText, 66);
  // The text field spans bytes 20 to 85 and may fill them without a terminator; find then gives
  // npos and min falls back to the full 66.
  out.headText = std::string(text.substr(0, std::min(text.find('\0'), text.size())));
  out.extra16 = Get<uint16_t>(body, kAtExtra16);
  out.checkValue = Get<int32_t>(body, kAtCheck);
  out.extra32 = Get<uint32_t>(body, kAtExtra32);
  out.param = std::string(body.substr(kSnsHeadBytes));
  return true;
}

// The reference number picks the multiplier set: with three sets, ref 7 uses index 1. Overflow is
// part of the formula, as just the low 32 bits of the sum count.
int32_t SnsCheckValue(const SnsRequest& r) {
  std::vector<std::array<uint32_t, 4>> sets = Multipliers();
  const std::array<uint32_t, 4>& m = sets[r.ref % sets.size()];
  uint32_t zvidPart = static_cast<uint32_t>(r.zvid * m[0]);
  return static_cast<int32_t>(zvidPart + r.ref * m[1] + uint32_t{r.extra16} * m[2] + r.serviceNo * m[3]);
}

// Checks run in the order size, check value, service, and the first failure sets the status (400,
// 403 or 404) and leaves the body empty. In each outcome line holds the text for the log.
SnsAnswer AnswerSnsRequest(std::string_view body, const AccountTable& accounts) {
  SnsAnswer a;
  SnsRequest r;
  if (!ReadSnsRequest(body, r)) {
    a.status = 400;
    a.line = "POST of " + std::to_string(body.size()) + " bytes: not a request";
    return a;
  }
  std::string who = std::to_string(r.serviceNo) + " from " + std::to_string(r.serviceClass) + ":" +
                    std::to_string(r.zvid) + " ref " + std::to_string(r.ref);
  if (SnsCheckValue(r) != r.checkValue) {
    a.status = 403;
    a.line = "request " + who + ": wrong check value";
    return a;
  }
  Keys keys = ReadKeys(r.param);
  // An answer key replaces the number in the reply head and also selects whose columns are used.
  uint32_t answerNo = keys.answerNo ? keys.answerNo : r.serviceNo + kAnswerOffset;
  // An answer number below 500000 wraps to a huge value in this subtraction and so finds no
  // columns.
  const AnswerColumns* rows = FindAnswer(answerNo - kAnswerOffset);
  // The head-only test looks at the request's own number, so such a request is still answered when
  // its answer key matches no columns.
  if (!rows && !IsHeadOnly(r.serviceNo)) {
    a.status = 404;
    a.line = "request " + who + ": no such service";
    return a;
  }
  std::string nickname;
  // For an unknown account the nickname stays empty and Table makes names up.
  if (const Account* acc = accounts.Find({r.serviceClass, r.zvid})) nickname = acc->nickname;
  int count = 0;
  std::vector<std::string> columns;
  if (rows) {
    // Without a count key, 300100 gives one row and 300200 gives three.
    count = keys.count >= 0 ? keys.count : rows->oneRow ? 1 : 3;
    columns = Split(rows->columns, ' ');
  }
  a.status = 200;
  a.body = AnswerHead(answerNo, r) + Table(columns, count, keys, r, nickname);
  a.line = "request " + who + ": answer " + std::to_string(answerNo) + ", " + std::to_string(count) + " row(s)";
  return a;
}

// State used by both the owner and the server's thread. The handlers read accounts and filesDir
// without a lock, which holds as long as neither changes after construction.
struct HttpSide::Impl {
  AccountTable accounts;
  std::string filesDir;
  // Called from the HTTP handlers, thus on server threads; the callback has to cope with that.
  std::function<void(const std::string&)> print;
  httplib::Server server;
  std::thread thread;
  // 0 before Start, -1 after a failed bind, otherwise the port in use.
  int port = 0;
};

namespace {

// A name of the folder itself: no path, nothing hidden.
bool PlainName(const std::string& name) {
  // The test of the first character also refuses "." and "..".
  return !name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

HttpSide::HttpSide(AccountTable accounts, std::string filesDir, std::function<void(const std::string&)> print)
    : m(std::make_unique<Impl>()) {
  m->accounts = std::move(accounts);
  m->filesDir = std::move(filesDir);
  // The closing slash lets the handler append the file name directly. An empty folder stays empty,
  // which the handler takes as having no files to offer.
  if (!m->filesDir.empty() && m->filesDir.back() != '/') m->filesDir += '/';
  m->print = std::move(print);
}

// Destroying a thread that is still joinable would end the program, so it is joined first.
HttpSide::~HttpSide() { Stop(); }

// Binding happens before the thread starts, so a port in use is reported to the caller and Port()
// is valid once this returns true.
bool HttpSide::Start(uint16_t port, std::string& error) {
  Impl* im = m.get();
  im->server.Post("/compress_sns/", [im](const httplib::Request& req, httplib::Response& res) {
    SnsAnswer a = AnswerSnsRequest(req.body, im->accounts);
    res.status = a.status;
    if (a.status == 200) res.set_content(a.body, "application/octet-stream");
    im->print("http " + a.line + " -> " + std::to_string(a.status));
  });
  im->server.Get(R"(/files/([^/]+))", [im](const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    struct stat st {};
    std::string path = im->filesDir + name;
    // The name is judged before the disk is touched, and a directory counts as not found.
    if (im->filesDir.empty() || !PlainName(name) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      res.status = 404;
      im->print("http GET " + name + " -> 404");
      return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char etag[64];
    // Size and modification time in nanoseconds, in hexadecimal: 16 bytes changed one second after
    // the epoch give "10-3b9aca00", quotes included. A rewritten file thus normally gets a new
    // tag.
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull + st.st_mtim.tv_nsec);
    // The server cuts by Range itself; a Range whose If-Range is not this
    // file's tag must get the whole file.
    if (req.has_header("If-Range") && req.get_header_value("If-Range") != etag)
      const_cast<httplib::Request&>(req).ranges.clear();
    // Taken after the clearing above, so a request with an outdated If-Range is logged as 200. It
    // must precede nothing else: the value serves the log line.
    bool partial = !req.ranges.empty();
    res.set_header("ETag", etag);
    res.set_header("Accept-Ranges", "bytes");
    res.set_content(std::move(bytes), "application/octet-stream");
    im->print("http GET " + name + " -> " + (partial ? "206" : "200"));
  });
  if (port == 0) {
    im->port = im->server.bind_to_any_port("127.0.0.1");
  } else {
    // bind_to_port gives a bool, so it is turned into the port or -1 to share the test below with
    // the system-chosen port.
    im->port = im->server.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (im->port <= 0) {
    error = "http: cannot listen on 127.0.0.1:" + std::to_string(port);
    return false;
  }
  // listen_after_bind blocks until the server is stopped, hence the thread. No earlier thread may
  // still be joinable here, as assigning over one calls std::terminate.
  im->thread = std::thread([im] { im->server.listen_after_bind(); });
  return true;
}

uint16_t HttpSide::Port() const { return static_cast<uint16_t>(m->port > 0 ? m->port : 0); }

// Stopping comes before joining, because the thread returns from listening once the server stops.
// Without a running thread this does nothing, so repeated calls and a call before Start are fine.
void HttpSide::Stop() {
  if (m->thread.joinable()) {
    m->server.stop();
    m->thread.join();
  }
}

}  // namespace zv::svc
