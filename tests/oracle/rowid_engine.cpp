// ROWID through the layer against the engine: FetchRowId after an INSERT and
// the ROWID pseudo-column in a query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "oracle/OraClasses.h"

namespace {

using RowIdTest = EngineTest;

// FetchRowId: the ROWID of an inserted row finds it again.
TEST_F(RowIdTest, RowIdOfAnInsertedRow) {
  auto session = NewSession();
  session->Connect();
  Exec(*session, "create table DOCS (id number(9))");
  TOraQuery insert;
  insert.SetSession(session.get());
  insert.SQL().SetText("insert into DOCS (id) values (:id)");
  insert.Command().SetProp(prFetchRowId, TVariant::FromBool(true));
  std::vector<std::string> rowIds;
  for (int id = 1; id <= 3; ++id) {
    insert.ParamByName("id").SetAsInteger(id * 10);
    insert.ExecSQL();
    rowIds.push_back(insert.Command().RowId());
    EXPECT_EQ(rowIds.back().size(), 18u);
  }
  EXPECT_NE(rowIds[0], rowIds[1]);

  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("select id, rowid from DOCS where rowid = :r");
  query.ParamByName("r").SetAsString(rowIds[1]);
  query.Open();
  EXPECT_EQ(query.FieldByName("ID").AsInteger(), 20);
  EXPECT_EQ(query.FieldByName("ROWID").AsString(), rowIds[1]);

  // Without FetchRowId, and after a statement that names no row, RowId is empty.
  insert.Command().SetProp(prFetchRowId, TVariant::FromBool(false));
  insert.ExecSQL();
  EXPECT_EQ(insert.Command().RowId(), "");
}

}  // namespace
