// Mono's System.Data.OracleClient against the engine offered as libclntsh.so.
// Argument: the database file to use. Exit code 0 when every check passes.
using System;
using System.Data;
using System.Data.OracleClient;

static class MonoOracleClientTest {
  static int failures = 0;

  static void Check(string name, Action body) {
    try {
      body();
      Console.WriteLine("ok   " + name);
    } catch (Exception e) {
      failures++;
      Console.WriteLine("FAIL " + name + "\n     " + e);
    }
  }

  static void Equal(object expected, object actual, string what) {
    if (!Equals(expected, actual))
      throw new Exception(what + ": expected <" + expected + "> got <" + actual + ">");
  }

  static int Main(string[] args) {
    string cs = "Data Source=" + args[0] + ";User ID=scott;Password=tiger";
    using (var conn = new OracleConnection(cs)) {
      Check("opens a connection", () => {
        conn.Open();
        Equal(ConnectionState.Open, conn.State, "state");
      });
      Check("queries with NUMBER, VARCHAR2 and DATE parameters", () => {
        using (var cmd = conn.CreateCommand()) {
          cmd.CommandText = "create table t (n number(9), s varchar2(40), d date)";
          cmd.ExecuteNonQuery();
        }
        using (var cmd = conn.CreateCommand()) {
          cmd.CommandText = "insert into t values (:n, :s, :d)";
          cmd.Parameters.Add("n", OracleType.Number).Value = 7;
          cmd.Parameters.Add("s", OracleType.VarChar, 40).Value = "Привет, мир";
          cmd.Parameters.Add("d", OracleType.DateTime).Value = new DateTime(2024, 2, 28, 10, 20, 30);
          Equal(1, cmd.ExecuteNonQuery(), "rows");
        }
        using (var cmd = conn.CreateCommand()) {
          cmd.CommandText = "select n, s, d from t where n = :n";
          cmd.Parameters.Add("n", OracleType.Number).Value = 7;
          using (var r = cmd.ExecuteReader()) {
            if (!r.Read()) throw new Exception("no row");
            Equal(7m, r.GetDecimal(0), "n");
            Equal("Привет, мир", r.GetString(1), "s");
            Equal(new DateTime(2024, 2, 28, 10, 20, 30), r.GetDateTime(2), "d");
          }
        }
      });
      Check("commits one transaction and rolls another back", () => {
        using (var tx = conn.BeginTransaction()) {
          var cmd = conn.CreateCommand();
          cmd.Transaction = tx;
          cmd.CommandText = "insert into t (n) values (1)";
          cmd.ExecuteNonQuery();
          tx.Commit();
        }
        using (var tx = conn.BeginTransaction()) {
          var cmd = conn.CreateCommand();
          cmd.Transaction = tx;
          cmd.CommandText = "insert into t (n) values (2)";
          cmd.ExecuteNonQuery();
          tx.Rollback();
        }
        using (var cmd = conn.CreateCommand()) {
          cmd.CommandText = "select count(*) from t where n in (1, 2)";
          Equal(1m, Convert.ToDecimal(cmd.ExecuteScalar()), "count");
        }
      });
      Check("calls a stored procedure with an output parameter", () => {
        using (var cmd = conn.CreateCommand()) {
          cmd.CommandText =
              "create or replace procedure twice(p_in in number, p_out out number) is\n" +
              "begin\n  p_out := p_in * 2;\nend;";
          cmd.ExecuteNonQuery();
        }
        using (var cmd = conn.CreateCommand()) {
          cmd.CommandText = "twice";
          cmd.CommandType = CommandType.StoredProcedure;
          cmd.Parameters.Add("p_in", OracleType.Number).Value = 21;
          var output = cmd.Parameters.Add("p_out", OracleType.Number);
          output.Direction = ParameterDirection.Output;
          cmd.ExecuteNonQuery();
          Equal(42m, Convert.ToDecimal(output.Value), "p_out");
        }
      });
    }
    Console.WriteLine(failures == 0 ? "all passed" : failures + " failed");
    return failures == 0 ? 0 : 1;
  }
}
