#!/usr/bin/env bash
# Regenerates the DBF files of this folder with programs other than Mirotab: Python's dbf
# module (Debian python3-dbf) and GDAL's ogr2ogr (Debian gdal-bin). The files are committed;
# the tests never run this script. The tests expect exactly the fields written here.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - <<'PY'
import datetime
import dbf

# dBASE III, CP866 text, a logical field, the third of four records deleted.
t = dbf.Table('py_db3_cp866.dbf',
              'NAME C(25); CITY C(15); SUMMA N(12,2); QTY N(5,0); BORN D; ACTIVE L',
              codepage='cp866', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Иванов Иван', 'Москва', 1234.5, 3, dbf.Date(1970, 5, 3), True))
t.append(('Петров Пётр', 'Тверь', 0.25, 10, None, False))
t.append(('Удалённый', 'Нигде', 1, 1, dbf.Date(2000, 1, 1), False))
t.append(('Сидорова Анна', 'Ёлкино', -17.75, 0, dbf.Date(2008, 8, 15), True))
dbf.delete(t[2])
t.close()

# Visual FoxPro: 263-byte back-link area behind the terminator, a memo file, binary
# double (B), date-time (T), integer (I) and memo (M) fields; the first record deleted.
t = dbf.Table('py_vfp.dbf',
              'CODE C(10); PRICE N(10,3); RATE B; WHEN D; MADE T; COUNT I; NOTE M',
              codepage='cp1251', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('A-1', 1.5, 2.25, dbf.Date(2008, 8, 15), datetime.datetime(2008, 8, 15, 12, 30), 7,
          'memo text'))
t.append(('B-2', 22.125, -1.0, None, None, -3, ''))
t.append(('C-3', 0, 0.5, dbf.Date(1999, 12, 31), None, 0, ''))
dbf.delete(t[0])
t.close()
PY

# GDAL writes dBASE III through its shapefile driver; a CSV type file fixes the widths.
printf 'NAME,SUMMA,QTY,BORN,NOTE\nИванов,1234.50,3,1970/05/03,первый\nПетров,0.25,10,,второй\n' \
  >"$work/ogr.csv"
echo '"String(20)","Real(12.2)","Integer(5)","Date","String(30)"' >"$work/ogr.csvt"
rm -f ogr_cp866.dbf ogr_cp866.cpg
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP866 ogr_cp866.dbf "$work/ogr.csv"

# Field names in Cyrillic, stored as CP866 bytes.
printf 'ФАМИЛИЯ,СУММА\nИванов,12.5\n' >"$work/names.csv"
echo '"String(20)","Real(10.2)"' >"$work/names.csvt"
rm -f ogr_names_cp866.dbf ogr_names_cp866.cpg
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP866 ogr_names_cp866.dbf "$work/names.csv"

# Every field type and memo files, from python3-dbf: Visual FoxPro (.fpt, binary memo block
# numbers), FoxPro 2 (.fpt), dBASE III (.dbt) and Clipper (.dbt, a C field longer than 255
# bytes). Memos of 3,000 and 20,000 characters. types.expected.tsv holds what python3-dbfread
# reads from each file: one line per value, "file<TAB>record<TAB>field<TAB>value", numbers
# as exact decimals taken from the bytes the file holds, dates dd.mm.yyyy, date-times
# dd.mm.yyyy hh:mm:ss, logicals T/F, NULL as "<NULL>", text with trailing blanks removed.
/usr/bin/python3 - <<'PY'
import datetime
import decimal
import dbf

def fill(name, fields, kind, rows, codepage='cp866'):
    t = dbf.Table(name, fields, codepage=codepage, dbf_type=kind)
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()

long_memo = 'ж' * 20000
fill('types_vfp.dbf',
     'NAME C(12); BIG N(20,0); SUMMA N(19,2); FRAC N(19,6); RATE B; CNT I; MONEY Y; '
     'MADE T; BORN D; OK L; FL F(12,3); NOTE M', 'vfp',
     [(' None', 40817810099910004312, 99999999999999.99, 1234567890.123456, 2.25, -7,
       1234.5678, datetime.datetime(1970, 1, 1), dbf.Date(2008, 8, 15), True, 1.5,
       'короткое примечание'),
      ('Длинный', 0, -0.01, 0, -1.0e-5, 2147483646, decimal.Decimal("-92233720368547.7580"),
       datetime.datetime(2008, 8, 15, 12, 30, 45), None, False, -2.25, 'я' * 3000),
      ('X', None, None, None, 0.1, 0, 0, None, None, None, None, long_memo)],
     codepage='cp1251')
fill('types_fp.dbf', 'NAME C(10); QTY N(8,2); FL F(10,4); BORN D; OK L; NOTE M', 'fp',
     [('Первый', 12.5, 0.125, dbf.Date(1999, 12, 31), True, 'примечание FoxPro'),
      ('  Второй', -3, None, None, None, long_memo)])
fill('types_db3.dbf', 'NAME C(10); QTY N(8,2); BORN D; OK L; NOTE M', 'db3',
     [('Третий', 1, dbf.Date(2000, 2, 29), False, 'примечание dBASE'),
      ('', None, None, None, 'ю' * 3000)])
fill('types_clp.dbf', 'WIDE C(300); QTY N(5,0); NOTE M', 'clp',
     [(' ' + 'щ' * 280, 42, 'Clipper'), ('', 7, '')])
PY

# GDAL keeps leading blanks, writes 64-bit integers as N(20,0), and puts a number with more
# integer digits than its N(24,15) declaration allows into the field all the same.
printf 'NAME,BIG,R,BORN\n" None",40817810099910004312,1366417754.123456789012345,2008/08/15\n'\
'Иванов,-1,0.5,\n' >"$work/types.csv"
echo '"String(12)","Integer64(20)","Real(24.15)","Date"' >"$work/types.csvt"
rm -f types_ogr.dbf types_ogr.cpg
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP866 types_ogr.dbf "$work/types.csv" 2>/dev/null

/usr/bin/python3 - <<'PY'
import datetime
import decimal
import dbfread

def exact(raw):
    text = raw.strip(b' \x00*').decode('ascii')
    if not text:
        return '<NULL>'
    d = decimal.Decimal(text)
    s = format(d.normalize(), 'f') if d != 0 else '0'
    return s

def shown(field, value, raw):
    if field.type in 'NF':
        return exact(raw)
    if value is None or value == '':
        return '<NULL>'
    if isinstance(value, bool):
        return 'T' if value else 'F'
    if isinstance(value, datetime.datetime):
        return value.strftime('%d.%m.%Y %H:%M:%S')
    if isinstance(value, datetime.date):
        return value.strftime('%d.%m.%Y')
    if isinstance(value, decimal.Decimal):
        return format(value.normalize(), 'f') if value != 0 else '0'
    if isinstance(value, float):
        return repr(value)
    return str(value).rstrip(' ')

with open('types.expected.tsv', 'w', encoding='utf-8') as out:
    for name, enc in [('types_vfp.dbf', 'cp1251'), ('types_fp.dbf', 'cp866'),
                      ('types_db3.dbf', 'cp866'), ('types_clp.dbf', 'cp866'),
                      ('types_ogr.dbf', 'cp866')]:
        cooked = list(dbfread.DBF(name, encoding=enc))
        raw = list(dbfread.DBF(name, encoding=enc, raw=True))
        table = dbfread.DBF(name, encoding=enc)
        for i, (c, r) in enumerate(zip(cooked, raw)):
            for f in table.fields:
                if f.name == '_NullFlags':
                    continue
                value = shown(f, c[f.name], r[f.name])
                out.write('%s\t%d\t%s\t%s\n' % (name, i + 1, f.name, value))
PY
