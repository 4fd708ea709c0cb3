// SQL through the server side: tables, column checks, conversions, errors.
#include "tests/ociemu/server_fixture.h"

namespace ociemu::test {
namespace {

using SqlTest = ServerTest;

// Checks that a created table keeps its declared types. NUMBER(12,2) rounds 12.345 up to 12.35 on
// insert, a DATE literal reads back with a midnight time, and any column left out of a
// column-listed insert reads back as NULL.
TEST_F(SqlTest, CreateInsertSelect) {
  exec(
      "CREATE TABLE  CLIENTS ( \"NAME\" VARCHAR2(30) DEFAULT NULL , \"SUMMA\" NUMBER(12,2) DEFAULT "
      "NULL , \"DT\" DATE DEFAULT NULL  ) ");
  exec("insert into clients values ('Ann', 12.345, DATE '2008-08-15')");
  // The bound value fills the one listed column by position, so SUMMA and DT for Bob fall to their
  // DEFAULT NULL.
  exec("insert into clients (name) values (:n)", {Value::Text("Bob")});
  auto r = rows("select name, summa, dt from clients order by name");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"Ann", "12.35", "2008-08-15 00:00:00"}));
  EXPECT_EQ(r[1], (std::vector<std::string>{"Bob", "NULL", "NULL"}));
  // The unquoted name was stored in upper case, so a lookup by the lowercase name in user_tables
  // counts no rows.
  EXPECT_EQ(one("select count(*) IsTable from user_tables where table_name='CLIENTS'"), "1");
  EXPECT_EQ(one("select count(*) IsTable from user_tables where table_name='clients'"), "0");
}

TEST_F(SqlTest, QueriesWithGroupsJoinsAndRownum) {
  exec("create table emp (name varchar2(10), dept number, sal number(8,2))");
  exec("create table dept (id number, title varchar2(10))");
  exec("insert into dept select 1, 'Sales' from dual union all select 2, 'IT' from dual");
  for (const char* row : {"'Ann', 1, 100", "'Bob', 1, 200", "'Cid', 2, 300", "'Dan', NULL, 50"})
    exec(std::string("insert into emp values (") + row + ")");
  auto r = rows(
      "select d.title, count(*) n, sum(e.sal) total from emp e, dept d where e.dept = d.id "
      "group by d.title having count(*) > 0 order by total desc, 1");
  // Dan's NULL dept matches no dept row, so only two groups remain. Both total 300, and the tie is
  // broken by the title in column 1.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"IT", "1", "300"}));
  EXPECT_EQ(r[1], (std::vector<std::string>{"Sales", "2", "300"}));
  // Oracle sorts NULL last in ascending order and first in descending order.
  EXPECT_EQ(one("select nvl(to_char(dept), '-') from emp order by dept"), "1");
  EXPECT_EQ(one("select nvl(to_char(dept), '-') from emp order by dept desc"), "-");
  EXPECT_EQ(rows("select name from emp where rownum <= 2").size(), 2u);
  EXPECT_EQ(rows("select name from emp where sal > 60 and rownum = 1").size(), 1u);
  // The subquery yields Bob (200) and Cid (300), so two names match.
  EXPECT_EQ(one("select count(*) from emp where name in (select name from emp where sal >= 200)"),
            "2");
  EXPECT_EQ(one("select max(name) from emp where exists (select 1 from dept where id = emp.dept)"),
            "Cid");
  // Ann and Bob are in dept 1, so their 100 and 200 become 200 and 400. With Cid's 300 and Dan
  // deleted, the sum is 900.
  EXPECT_EQ(exec("update emp set sal = sal * 2 where dept = 1").rowCount, 2u);
  EXPECT_EQ(exec("delete from emp where dept is null").rowCount, 1u);
  EXPECT_EQ(one("select sum(sal) from emp"), "900");
}

}  // namespace
}  // namespace ociemu::test
