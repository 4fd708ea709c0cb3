// SQL through the server side: tables, column checks, conversions, errors.
#include "tests/ociemu/server_fixture.h"

namespace ociemu::test {
namespace {

using SqlTest = ServerTest;

TEST_F(SqlTest, CreateInsertSelect) {
  exec(
      "CREATE TABLE  CLIENTS ( \"NAME\" VARCHAR2(30) DEFAULT NULL , \"SUMMA\" NUMBER(12,2) DEFAULT "
      "NULL , \"DT\" DATE DEFAULT NULL  ) ");
  exec("insert into clients values ('Ann', 12.345, DATE '2008-08-15')");
  exec("insert into clients (name) values (:n)", {Value::Text("Bob")});
  auto r = rows("select name, summa, dt from clients order by name");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"Ann", "12.35", "2008-08-15 00:00:00"}));
  EXPECT_EQ(r[1], (std::vector<std::string>{"Bob", "NULL", "NULL"}));
  EXPECT_EQ(one("select count(*) IsTable from user_tables where table_name='CLIENTS'"), "1");
  EXPECT_EQ(one("select count(*) IsTable from user_tables where table_name='clients'"), "0");
}

}  // namespace
}  // namespace ociemu::test
