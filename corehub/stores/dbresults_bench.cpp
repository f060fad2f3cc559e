// The recent rich-media load of 1,000 rows (the statement through the agent
// and the callback into the rich-media list) against SQLite's own
// prepare-and-step loop filling the same records into a vector; and the
// recent portal load of 300 casts (agent, callback, short-tag reader, the
// recent list), warm (every content read before) and cold (as the first
// load after a sign-in, none read before), against inserting the same 300
// records into a vector by time, and against SQLite's own prepared loop
// over the same 300 rows, each read into a record (for the cold load also
// over the database changed as the cold load's is). Runs from the build's
// program folder (./bench.sh).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/sharemsg.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/dbagent.h"
#include "corehub/api/ptdb_exports.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/testrecords.h"
#include "corehub/stores/dbresults.h"
#include "platform/files.h"
#include "platform/module.h"
#include "tests/support/benchratio.h"

namespace {

std::string Here() {
  char buf[4096];
  return getcwd(buf, sizeof(buf)) ? std::string(buf) + "/" : std::string("./");
}

void Exec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The agent, the core's records and the two databases of the template,
// filled once: 1,000 rich-media rows and 300 casts.
struct Setup {
  Setup() : records(zvbench::NewFolder("install")) {
    plat::SetProgramFolder(Here());
    module = plat::LoadModule(plat::ProgramFolder() + "sqlagent.dll");
    ok = module && zv::BindSqlAgent(module) == nullptr;
    zv::SetDbCallbacks(zv::StoreDbCallbacks());
    Copy("AccountEnv.db", accountDb);
    Copy("PortalCast.db", portalDb);
    Exec(accountDb,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
         "INSERT INTO RICHMEDIA_RES SELECT '', printf('%032x', i), 3, 'F', printf('%032x', i * 7), "
         "printf('%032x.jpg', i), 1000 + i, 1700000000 + i FROM n;");
    Exec(portalDb,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
         "INSERT INTO PORTAL_CASTMSG SELECT printf('%032x', i % 20), '门户标题', printf('%032x', i), NULL, "
         "1700000000 + i, 'sina_weibo', 0, '<rccm>转发</rccm><pu>http://h/</pu><rnm>名字</rnm>"
         "<rdt>2012/03/04 05:06:07</rdt><mbtt>微博正文 ' || i || '</mbtt><mbu>http://t.cn/abc</mbu>"
         "<mbdt>2012/03/04</mbdt>' FROM n;");
    g_hAccountEnvDB = zv::DbOpen(accountDb);
    g_hPortalCastDB = zv::DbOpen(portalDb);
    ok = ok && g_hAccountEnvDB && g_hPortalCastDB;
  }
  ~Setup() {
    zv::DbClose(g_hAccountEnvDB);
    zv::DbClose(g_hPortalCastDB);
    zv::UnbindSqlAgent();
    if (module) plat::FreeModule(module);
  }
  static void Copy(const char* name, const std::string& to) {
    plat::DeleteFile(to);
    plat::CopyFile(Here() + "../Template/" + name, to);
  }
  zvtest::ScopedCoreRecords records;
  plat::ModuleHandle module = nullptr;
  std::string accountDb = zvbench::RunFolder() + "results-account.db";
  std::string portalDb = zvbench::RunFolder() + "results-portal.db";
  bool ok = false;
};

Setup& TheSetup() {
  static Setup* s = new Setup;
  return *s;
}

void BM_RecentRichMedia1000(benchmark::State& state) {
  if (!TheSetup().ok) return state.SkipWithError("no agent in the program folder");
  for (auto _ : state) {
    IActEnv_ClearRichMediaRes();
    IActEnv_LoadRichMediaRes_RecentList();
  }
  if (IActEnv_GetRichMediaResCount() != 1000) state.SkipWithError("rows missing");
}
BENCHMARK(BM_RecentRichMedia1000)->Unit(benchmark::kMillisecond);

void HexInto(const unsigned char* text, uint8_t* out) {
  std::memset(out, 0, 16);
  if (text && std::strlen(reinterpret_cast<const char*>(text)) >= 32)
    VekorEncdecHex2Bin(reinterpret_cast<const char*>(text), 32, out);
}

// A statement prepared on a connection of its own, both gone with it.
struct Prepared {
  Prepared(const std::string& file, const char* sql) {
    sqlite3_open(file.c_str(), &db);
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  }
  ~Prepared() {
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
};

// SQLite's own loop over the same statement, each row into a record.
void BM_SqliteStepRichMedia1000(benchmark::State& state) {
  Setup& s = TheSetup();
  std::vector<RichMediaResRecord> out;
  for (auto _ : state) {
    out.clear();
    Prepared p(s.accountDb,
               "SELECT Status, SrcUrlMD5, MediaType, bCustomFace, ContentMD5, FileName, Size, RecentVisitDtTm "
               "FROM RICHMEDIA_RES ORDER BY RecentVisitDtTm DESC LIMIT 1000");
    sqlite3_stmt* st = p.st;
    while (sqlite3_step(st) == SQLITE_ROW) {
      RichMediaResRecord r{};
      HexInto(sqlite3_column_text(st, 1), r.SrcUrlMD5);
      r.MediaType = sqlite3_column_int(st, 2);
      const unsigned char* face = sqlite3_column_text(st, 3);
      r.bCustomFace = face && (face[0] == 'T' || face[0] == 't');
      HexInto(sqlite3_column_text(st, 4), r.ContentMD5);
      if (const unsigned char* name = sqlite3_column_text(st, 5))
        std::strncpy(r.FileName, reinterpret_cast<const char*>(name), 64);
      r.Size = sqlite3_column_int(st, 6);
      r.RecentVisitDtTm = sqlite3_column_int(st, 7);
      out.push_back(r);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SqliteStepRichMedia1000)->Unit(benchmark::kMillisecond);

void BM_RecentPortal300(benchmark::State& state) {
  if (!TheSetup().ok) return state.SkipWithError("no agent in the program folder");
  TZvShareMsgList list;
  PortalCastDB_SetRecentMsgList(&list);
  for (auto _ : state) {
    list.Clear();
    IPtResEnv_LoadPortalCastMsg_Recent();
  }
  if (list.Count() != 300) state.SkipWithError("casts missing");
  PortalCastDB_SetRecentMsgList(nullptr);
}
BENCHMARK(BM_RecentPortal300)->Unit(benchmark::kMicrosecond);

// The cold load's change of every content by another connection, each
// time with a text never used before in the run: the reader's connection then reads the
// changed pages again, as a connection opened at a sign-in reads them.
class Renew {
 public:
  explicit Renew(const std::string& file) {
    sqlite3_open(file.c_str(), &m_db);
    sqlite3_prepare_v2(m_db,
                       "UPDATE PORTAL_CASTMSG SET Content = '<rccm>' || ?1 || '</rccm>' || "
                       "substr(Content, instr(Content, '</rccm>') + 7)",
                       -1, &m_st, nullptr);
  }
  ~Renew() {
    sqlite3_finalize(m_st);
    sqlite3_close(m_db);
  }
  void Next() {
    static int64_t count = 0;
    sqlite3_bind_text(m_st, 1, ("新 " + std::to_string(++count)).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(m_st);
    sqlite3_reset(m_st);
  }

 private:
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_st = nullptr;
};

// The first load after a sign-in: none of the contents was read before.
// Each one is made new between the timed loads (its comment item takes the
// load's number), so that the load reads every content as the first does.
void BM_RecentPortal300Cold(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.ok) return state.SkipWithError("no agent in the program folder");
  Renew renew(s.portalDb);
  TZvShareMsgList list;
  PortalCastDB_SetRecentMsgList(&list);
  for (auto _ : state) {
    state.PauseTiming();
    renew.Next();
    list.Clear();
    state.ResumeTiming();
    IPtResEnv_LoadPortalCastMsg_Recent();
  }
  const bool whole = list.Count() == 300;
  PortalCastDB_SetRecentMsgList(nullptr);
  if (!whole) state.SkipWithError("casts missing");
}
BENCHMARK(BM_RecentPortal300Cold)->Unit(benchmark::kMicrosecond);

// The same 300 records, newest first, each inserted by time into a vector.
void BM_VectorInsertByTime300(benchmark::State& state) {
  std::vector<std::unique_ptr<ShareMsgRecord>> casts;
  for (int i = 300; i >= 1; --i) {
    auto r = std::make_unique<ShareMsgRecord>();
    r->tmMsgDtTm = 1700000000 + i;
    casts.push_back(std::move(r));
  }
  std::vector<ShareMsgRecord> list;
  list.reserve(300);
  for (auto _ : state) {
    list.clear();
    for (const auto& r : casts) {
      auto at = std::find_if(list.begin(), list.end(),
                             [&](const ShareMsgRecord& e) { return e.tmMsgDtTm <= r->tmMsgDtTm; });
      list.insert(at, *r);
    }
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_VectorInsertByTime300)->Unit(benchmark::kMicrosecond);

// SQLite's own loop over the statement of the recent load, kept prepared
// on an open connection: each row's columns into a cast record of the list.
// Changed: the database changed by another connection before each loop, as
// before each cold load.
void SqliteStepPortal300(benchmark::State& state, bool changed) {
  Setup& s = TheSetup();
  Prepared p(s.portalDb,
             "SELECT PtID, PtTitle, MsgID, MsgDtTm, Provider, PortalType, Content FROM PORTAL_CASTMSG "
             "ORDER BY MsgDtTm DESC LIMIT 300");
  sqlite3_stmt* st = p.st;
  Renew renew(s.portalDb);
  std::vector<ShareMsgRecord> out;
  out.reserve(300);
  auto text = [&](int column, char* to, size_t size) {
    const unsigned char* t = sqlite3_column_text(st, column);
    size_t n = t ? std::min<size_t>(static_cast<size_t>(sqlite3_column_bytes(st, column)), size - 1) : 0;
    if (n) std::memcpy(to, t, n);
    to[n] = 0;
  };
  for (auto _ : state) {
    if (changed) {
      state.PauseTiming();
      renew.Next();
      state.ResumeTiming();
    }
    out.clear();
    sqlite3_reset(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ShareMsgRecord& r = out.emplace_back();
      HexInto(sqlite3_column_text(st, 0), r.abPtScID);
      text(1, r.szName, sizeof r.szName);
      text(2, r.szMsgID, sizeof r.szMsgID);
      r.tmMsgDtTm = sqlite3_column_int(st, 3);
      text(4, r.szProvider, sizeof r.szProvider);
      r.nPrsnType = sqlite3_column_int(st, 5);
      text(6, r.Body.Text.szTitle, sizeof r.Body.Text.szTitle);
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out.size() != 300) state.SkipWithError("rows missing");
}
void BM_SqliteStepPortal300(benchmark::State& state) { SqliteStepPortal300(state, false); }
BENCHMARK(BM_SqliteStepPortal300)->Unit(benchmark::kMicrosecond);
void BM_SqliteStepPortal300Changed(benchmark::State& state) { SqliteStepPortal300(state, true); }
BENCHMARK(BM_SqliteStepPortal300Changed)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_RecentRichMedia1000", "BM_SqliteStepRichMedia1000"},
                                 {"BM_RecentPortal300", "BM_VectorInsertByTime300"},
                                 {"BM_RecentPortal300", "BM_SqliteStepPortal300"},
                                 {"BM_RecentPortal300Cold", "BM_SqliteStepPortal300"},
                                 {"BM_RecentPortal300Cold", "BM_SqliteStepPortal300Changed"},
                                 {"BM_RecentPortal300Cold", "BM_RecentPortal300"}});
}
