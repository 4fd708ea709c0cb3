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
