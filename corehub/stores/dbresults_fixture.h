// Test fixture of the result callbacks: the databases of a fresh install
// made from the templates, filled with rows by sqlite3, the statements run
// by the built agent and their results read by the stores' callbacks.
#pragma once

#include <string>

#include "common/tablebufferwriter.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/api/dbtables_fixture.h"
#include "corehub/stores/dbresults.h"

namespace dbrtest {

class DbResultsTest : public dbtest::DbTablesTest {
 protected:
  void SetUp() override {
    DbTablesTest::SetUp();
    zv::SetDbCallbacks(zv::StoreDbCallbacks());
    g_pZvActEnvConfig->pUserDoc->ui16SrvCls = 1;
    g_pZvActEnvConfig->pUserDoc->ui64ZVID = 10001;
  }
  // Runs statements on a database file with sqlite3; "" when they ran.
  void Fill(const std::string& db, const std::string& sql) const { ASSERT_EQ(Sqlite(db, sql), ""); }
  std::vector<dbtest::Posted>& Posts() { return m_posts.posted; }
};

// A block that is no result table.
inline const uint8_t kBadBlock[] = "tablebuffer-0.9";

}  // namespace dbrtest
