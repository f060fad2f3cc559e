// 1,000 portal casts inserted through IPtResEnv_AddPortalCast_SQLite (the
// short-tag content, the agent, one statement each) against SQLite's own
// prepared-statement loop binding the same rows, both on a fresh database
// made from the template in the same folder; and hits of the rich-media
// look-up by file name at 10, 1,000 and 10,000 entries against a hash map
// of the same names. Runs from the build's program folder (./bench.sh).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/fixedtext.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/dbagent.h"
#include "corehub/api/dbcallbacks.h"
#include "corehub/api/ptdb_exports.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/testrecords.h"
#include "platform/files.h"
#include "platform/module.h"
#include "tests/support/benchratio.h"

namespace {

constexpr int kCasts = 1000;

// The working directory with a trailing slash, because callers append names to it directly; "./"
// if getcwd fails.
std::string Here() {
  char buf[4096];
  return getcwd(buf, sizeof(buf)) ? std::string(buf) + "/" : std::string("./");
}

std::vector<std::unique_ptr<ShareMsgRecord>> MakeCasts() {
  std::vector<std::unique_ptr<ShareMsgRecord>> out;
  for (int i = 0; i < kCasts; ++i) {
    auto r = std::make_unique<ShareMsgRecord>();
    std::memset(r.get(), 0, sizeof(ShareMsgRecord));
    // Twenty different portal IDs, each one byte repeated 16 times: i = 25 gives 0x11 + 5 = 0x16.
    // The thousand casts thus spread evenly, 50 to a portal.
    std::memset(r->abPtScID, 0x11 + i % 20, 16);
    // The index fills the first four bytes and the rest stay zero, so no two casts share a message
    // ID.
    std::memcpy(r->abMsgID, &i, sizeof(i));
    r->tmMsgDtTm = 1700000000 + i;
    r->nBodyKind = kCastKindMicroBlog;
    zv::PutText(r->szName, "门户标题");
    zv::PutText(r->szProvider, "sina_weibo");
    zv::PutText(r->szMsgID, "3456789012345678");
    std::string text = "微博正文 <a href='x'> & more " + std::to_string(i);
    // Copied without a terminator; the memset above left the byte after the text zero, which ends
    // it. The same holds for the copy below.
    std::memcpy(reinterpret_cast<char*>(r.get()) + 1296, text.data(), text.size());
    std::memcpy(reinterpret_cast<char*>(r.get()) + 2684, "http://t.cn/abc", 15);
    out.push_back(std::move(r));
  }
  return out;
}

// Ignores the count. DbRun refuses a null callback, so the table needs a real function even when
// nobody wants the result.
int32_t None(int32_t) { return 1; }

// The agent loaded from the program folder and a database file of the
// template, made fresh for each run.
struct Portal {
  Portal() : records(zvbench::NewFolder("install")) {
    plat::SetProgramFolder(Here());
    module = plat::LoadModule(plat::ProgramFolder() + "sqlagent.dll");
    // BindSqlAgent answers nullptr on success, and the module test keeps it from being called with
    // a failed load.
    ok = module && zv::BindSqlAgent(module) == nullptr;
    TZvDbCallbacks cb;
    cb.pfPortalNone = None;
    zv::SetDbCallbacks(cb);
  }
  ~Portal() {
    // The database is closed while the agent is still bound, and the module goes last, because
    // functions bound from it cannot be called once it is unloaded. The records member is
    // destroyed after this body has run.
    zv::DbClose(g_hPortalCastDB);
    zv::UnbindSqlAgent();
    if (module) plat::FreeModule(module);
  }
  std::string Fresh() {
    // The handle of the previous run is closed before its file is replaced.
    zv::DbClose(g_hPortalCastDB);
    std::string db = zvbench::RunFolder() + "portal.db";
    plat::DeleteFile(db);
    // A leftover rollback journal would be taken by SQLite as belonging to the new copy and could
    // be played back into it.
    plat::DeleteFile(db + "-journal");
    plat::CopyFile(Here() + "../Template/PortalCast.db", db);
    return db;
  }
  zvtest::ScopedCoreRecords records;
  plat::ModuleHandle module = nullptr;
  bool ok = false;
};

void BM_AddPortalCast1000(benchmark::State& state) {
  Portal p;
  if (!p.ok) return state.SkipWithError("no agent in the program folder");
  auto casts = MakeCasts();
  for (auto _ : state) {
    // Copying the template and opening the database stay outside the measured time; only the
    // inserts count.
    state.PauseTiming();
    g_hPortalCastDB = zv::DbOpen(p.Fresh());
    state.ResumeTiming();
    for (const auto& r : casts) IPtResEnv_AddPortalCast_SQLite(r.get());
  }
}
BENCHMARK(BM_AddPortalCast1000)->Unit(benchmark::kMillisecond);

// SQLite's own loop: one prepared insert, the same eight values bound per row.
void BM_SqlitePreparedLoop1000(benchmark::State& state) {
  Portal p;
  auto casts = MakeCasts();
  // Holds the column values ready made, so hex conversion and content building are not part of the
  // reference time. The strings must outlive the loop, since they are bound by pointer.
  struct Row {
    std::string pt, title, msg, org;
    int64_t time;
    std::string provider;
    int64_t type;
    std::string content;
  };
  std::vector<Row> rows;
  for (const auto& r : casts)
    rows.push_back({zv::HexText(r->abPtScID, 16), r->szName, zv::HexText(r->abMsgID, 16), r->szMsgID, r->tmMsgDtTm,
                    r->szProvider, zv::CastPortalType(r->nBodyKind), zv::BuildCastContent(*r)});
  for (auto _ : state) {
    state.PauseTiming();
    std::string file = p.Fresh();
    // Opening, preparing, finalizing and closing are timed here along with the inserts. No
    // transaction is begun, so SQLite commits each row on its own.
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO PORTAL_CASTMSG (PtID, PtTitle, MsgID, MsgOrgID, MsgDtTm, Provider, PortalType, "
                       "Content) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (const Row& r : rows) {
      // SQLITE_STATIC tells SQLite not to copy the text, which is sound because rows is not
      // changed while the statement is in use.
      sqlite3_bind_text(st, 1, r.pt.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, r.title.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, r.msg.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 4, r.org.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(st, 5, r.time);
      sqlite3_bind_text(st, 6, r.provider.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(st, 7, r.type);
      sqlite3_bind_text(st, 8, r.content.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(st);
      // Without the reset, the binds for the next row would be refused, as the statement would
      // still count as running.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_SqlitePreparedLoop1000)->Unit(benchmark::kMillisecond);

// Puts the same n names into the rich-media table and into a hash map, so both look-ups answer the
// same question on equal data.
struct Pictures {
  explicit Pictures(int n) : records(zvbench::NewFolder("install")) {
    for (int i = 0; i < n; ++i) {
      RichMediaResRecord r{};
      // Four bytes of i give eight hex digits; with 24 letters and the extension each name has 36
      // characters and is unique.
      std::string name = zv::HexText(reinterpret_cast<const uint8_t*>(&i), sizeof(i)) + std::string(24, 'a') + ".jpg";
      zv::PutText(r.FileName, name);
      IActEnv_AddRichMediaRes(&r, 2000000000);  // used just now: no table update
      names.push_back(name);
      map.emplace(name, r);
    }
    // A fixed scattered order, made before timing: with 1,000 names the picks begin 0, 761, 522.
    // The length is a power of two so that the benchmarks can wrap with & 4095 and need no
    // division; index 4096 becomes 0 again. At 10,000 names the order visits 4,096 different ones.
    for (size_t i = 0; i < 4096; ++i) order.push_back(names[(i * 2654435761u) % names.size()]);
  }
  zvtest::ScopedCoreRecords records;
  std::vector<std::string> names, order;
  std::unordered_map<std::string, RichMediaResRecord> map;
};

void BM_FileNameHit(benchmark::State& state) {
  Pictures p(static_cast<int>(state.range(0)));
  RichMediaResRecord out;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(IActEnv_GetRichMediaResByFileName(p.order[i++ & 4095].c_str(), &out));
}
BENCHMARK(BM_FileNameHit)->Arg(10)->Arg(1000)->Arg(10000);

void BM_UnorderedMapHit(benchmark::State& state) {
  Pictures p(static_cast<int>(state.range(0)));
  RichMediaResRecord out;
  size_t i = 0;
  for (auto _ : state) {
    // The key is passed as a C string, as it is to the export, so find has to build a std::string
    // for each look-up.
    auto it = p.map.find(p.order[i++ & 4095].c_str());
    // Copied out and not merely found, since the export is given an output record as well.
    out = it->second;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_UnorderedMapHit)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered benchmarks, including the "/size" suffix that Arg adds.
  // The first four pairs set an export against its reference at the same size; the last sets one
  // look-up at 10,000 entries against itself at 10, which shows how its cost grows with the table.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_AddPortalCast1000", "BM_SqlitePreparedLoop1000"},
                                 {"BM_FileNameHit/10", "BM_UnorderedMapHit/10"},
                                 {"BM_FileNameHit/1000", "BM_UnorderedMapHit/1000"},
                                 {"BM_FileNameHit/10000", "BM_UnorderedMapHit/10000"},
                                 {"BM_FileNameHit/10000", "BM_FileNameHit/10"}});
}
