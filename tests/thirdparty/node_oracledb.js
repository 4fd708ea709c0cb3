// node-oracledb (thick mode) against the engine offered as libclntsh.so.
// Arguments: the folder holding libclntsh.so, and the database file to use.
'use strict';
const assert = require('node:assert/strict');
const oracledb = require('oracledb');

const [libDir, database] = process.argv.slice(2);
const account = { user: 'scott', password: 'tiger', connectString: database };
const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('initialises thick mode', async () => {
  oracledb.initOracleClient({ libDir });
  assert.equal(oracledb.thin, false);
});

test('connects standalone and reads the server version', async () => {
  const conn = await oracledb.getConnection(account);
  try {
    assert.match(conn.oracleServerVersionString, /^\d+\.\d+/);
  } finally {
    await conn.close();
  }
});

test('queries numbers, Cyrillic strings, dates and NULLs', async () => {
  const conn = await oracledb.getConnection(account);
  try {
    const r = await conn.execute(
      "select 42 n, 2.5 f, 'Привет, мир' s, to_date('30.11.1992 15:17:00', 'DD.MM.YYYY HH24:MI:SS') d, " +
        'null z from dual',
      [], { outFormat: oracledb.OUT_FORMAT_OBJECT });
    assert.equal(r.rows.length, 1);
    const row = r.rows[0];
    assert.equal(row.N, 42);
    assert.equal(row.F, 2.5);
    assert.equal(row.S, 'Привет, мир');
    assert.ok(row.D instanceof Date);
    assert.equal(row.D.getFullYear(), 1992);
    assert.equal(row.D.getMonth(), 10);
    assert.equal(row.D.getDate(), 30);
    assert.equal(row.D.getHours(), 15);
    assert.equal(row.Z, null);
    assert.deepEqual(r.metaData.map((m) => m.name), ['N', 'F', 'S', 'D', 'Z']);
  } finally {
    await conn.close();
  }
});

test('runs DML with binds by position and by name, NULLs included', async () => {
  const conn = await oracledb.getConnection(account);
  try {
    await conn.execute('create table t (n number(9), s varchar2(40), d date)');
    const day = new Date(2024, 1, 28, 10, 20, 30);
    let r = await conn.execute('insert into t values (:1, :2, :3)',
      [1, 'Привет', { val: day, type: oracledb.DB_TYPE_DATE }]);
    assert.equal(r.rowsAffected, 1);
    r = await conn.execute('insert into t values (:n, :s, :d)',
      { n: 2, s: null, d: { val: null, type: oracledb.DB_TYPE_DATE } });
    assert.equal(r.rowsAffected, 1);
    r = await conn.execute('update t set s = :s where n = :n', { s: 'мир', n: 2 });
    assert.equal(r.rowsAffected, 1);
    r = await conn.execute('select n, s, d from t order by n');
    assert.deepEqual(r.rows, [[1, 'Привет', day], [2, 'мир', null]]);
    await conn.commit();
  } finally {
    await conn.close();
  }
});

test('runs executeMany with NULLs', async () => {
  const conn = await oracledb.getConnection(account);
  try {
    const r = await conn.executeMany('insert into t (n, s) values (:1, :2)',
      [[3, 'a'], [4, null], [null, 'c']],
      { bindDefs: [{ type: oracledb.NUMBER }, { type: oracledb.STRING, maxSize: 10 }] });
    assert.equal(r.rowsAffected, 3);
    const q = await conn.execute('select n, s from t where n >= 3 or n is null order by n');
    assert.deepEqual(q.rows, [[3, 'a'], [4, null], [null, 'c']]);
    await conn.rollback();
  } finally {
    await conn.close();
  }
});

test('runs PL/SQL with IN, OUT and IN OUT binds', async () => {
  const conn = await oracledb.getConnection(account);
  try {
    const r = await conn.execute("begin :o := :i * 2; :io := :io || ', мир'; :d := :day + 1; end;", {
      i: 21,
      o: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER },
      io: { dir: oracledb.BIND_INOUT, val: 'Привет', maxSize: 40 },
      day: { val: new Date(2024, 1, 28), type: oracledb.DB_TYPE_DATE },
      d: { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_DATE },
    });
    assert.equal(r.outBinds.o, 42);
    assert.equal(r.outBinds.io, 'Привет, мир');
    assert.deepEqual(r.outBinds.d, new Date(2024, 1, 29));
  } finally {
    await conn.close();
  }
});

test('calls a procedure with a nested table built as a DbObject', async () => {
  const conn = await oracledb.getConnection(account);
  try {
    await conn.execute('create or replace type tv_type is table of varchar2(100)');
    await conn.execute('create table names (k number(9), s varchar2(100))');
    await conn.execute(
      'create or replace procedure add_names(p tv_type) is\n' +
        'begin\n' +
        '  forall i in 1 .. p.count insert into names values (i, p(i));\n' +
        'end;');
    const Names = await conn.getDbObjectClass('TV_TYPE');
    const names = new Names(['один', null, 'три']);
    assert.equal(names.length, 3);
    await conn.execute('begin add_names(:p); end;', { p: names });
    const r = await conn.execute('select k, s from names order by k');
    assert.deepEqual(r.rows, [[1, 'один'], [2, null], [3, 'три']]);
  } finally {
    await conn.close();
  }
});

test('commits and rolls back', async () => {
  const conn = await oracledb.getConnection(account);
  const other = await oracledb.getConnection(account);
  try {
    await conn.execute("insert into t (n) values (10)");
    await conn.commit();
    await conn.execute("insert into t (n) values (11)");
    await conn.rollback();
    const r = await other.execute('select count(*) from t where n in (10, 11)');
    assert.deepEqual(r.rows, [[1]]);
  } finally {
    await other.close();
    await conn.close();
  }
});

test('reports errors with their ORA numbers, texts and offsets', async () => {
  const conn = await oracledb.getConnection(account);
  try {
    await assert.rejects(conn.execute('select * from missing_table'), (e) => {
      assert.equal(e.errorNum, 942);
      assert.match(e.message, /^ORA-00942: table or view does not exist/);
      assert.equal(e.offset, 14);
      return true;
    });
  } finally {
    await conn.close();
  }
  await assert.rejects(oracledb.getConnection({ ...account, password: 'wrong' }), (e) => {
    assert.equal(e.errorNum, 1017);
    assert.match(e.message, /^ORA-01017: invalid username\/password; logon denied/);
    return true;
  });
});

test('serves a connection pool', async () => {
  const pool = await oracledb.createPool({ ...account, poolMin: 0, poolMax: 3, poolIncrement: 1 });
  try {
    const a = await pool.getConnection();
    const b = await pool.getConnection();
    assert.equal(pool.connectionsInUse, 2);
    assert.deepEqual((await a.execute('select count(*) from t where n = 10')).rows, [[1]]);
    assert.deepEqual((await b.execute("select 'б' from dual")).rows, [['б']]);
    await a.close();
    await b.close();
    assert.equal(pool.connectionsInUse, 0);
    const c = await pool.getConnection();
    assert.deepEqual((await c.execute('select 1 from dual')).rows, [[1]]);
    await c.close();
  } finally {
    await pool.close(0);
  }
});

async function run() {
  let failed = 0;
  for (const t of tests) {
    try {
      await t.fn();
      console.log(`ok   ${t.name}`);
    } catch (e) {
      failed += 1;
      console.log(`FAIL ${t.name}\n     ${(e && e.stack) || e}`);
    }
  }
  console.log(`${tests.length - failed} of ${tests.length} passed`);
  process.exitCode = failed ? 1 : 0;
}

run();
