#!/usr/bin/env bash
# Regenerates the DBF files of this folder, each a case of finding the code page of a table's
# text, with programs other than Mirotab: Python's dbf module (Debian python3-dbf) and GDAL's
# ogr2ogr (Debian gdal-bin). Where a case needs a wrong or missing hint, the script changes
# the language driver byte (offset 29) or the .cpg file after the writer is done. The files
# are committed; the tests never run this script and expect exactly the texts written here.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f ./*.dbf ./*.dbt ./*.cpg ./*.CPG

/usr/bin/python3 - <<'PY'
import dbf

RUSSIAN = [('Иванов Пётр', 'Москва'), ('Сидорова Анна', 'Ёлкино'), ('Щукин Эдуард', 'Тверь')]
LATIN = [('Müller', 'Zürich'), ('Café Noël', 'Orléans'), ('Señor Ñandú', 'Málaga')]


def write(name, codepage, rows, fields='NAME C(25); CITY C(15)'):
    t = dbf.Table(name, fields, codepage=codepage, dbf_type='db3')
    t.open(dbf.READ_WRITE)
    for row in rows:
        t.append(row)
    t.close()


def set_ldid(name, ldid):
    with open(name, 'r+b') as f:
        f.seek(29)
        f.write(bytes([ldid]))


# The header names the right code page.
write('py_ldid_1251.dbf', 'cp1251', RUSSIAN)
write('py_cp1252.dbf', 'cp1252', LATIN)     # LDID 0x03
write('py_cp437.dbf', 'cp437', LATIN)       # LDID 0x01
write('py_names_1251.dbf', 'cp1251', RUSSIAN, 'ФАМИЛИЯ C(25); ГОРОД C(15)')
# Plain ASCII under a CP1251 label: the label stays.
write('py_ascii_1251.dbf', 'cp1251', [('Ivanov Petr', 'Moscow'), ('Smith', 'London')])
# No hint: the text decides. Three short records of Russian text.
write('py_short_nohint_1251.dbf', 'cp1251', [('Иван', 'Ока'), ('Пётр', 'Дон'), ('Юля', 'Уфа')])
set_ldid('py_short_nohint_1251.dbf', 0x00)
write('py_nohint_866.dbf', 'cp866', RUSSIAN)
set_ldid('py_nohint_866.dbf', 0x00)
# No hint, and Russian text only in a memo field (a .dbt file beside the table).
write('py_memo_nohint_1251.dbf', 'cp1251', [('Ivanov', 'Иванов Пётр из Москвы'),
                                            ('Petrov', 'Сидорова Анна')], 'NAME C(10); NOTE M')
set_ldid('py_memo_nohint_1251.dbf', 0x00)
# Wrong hints: CP866 bytes labelled CP1251, and the reverse.
write('py_866_as_1251.dbf', 'cp866', RUSSIAN)
set_ldid('py_866_as_1251.dbf', 0xC9)
write('py_1251_as_866.dbf', 'cp1251', RUSSIAN)
set_ldid('py_1251_as_866.dbf', 0x65)
PY

# GDAL writes dBASE III through its shapefile driver, the code page in a .cpg file beside the
# table and 0x00 in the header. A CSV type file fixes the widths.
printf 'NAME,CITY\nИванов Пётр,Москва\nСидорова Анна,Ёлкино\nЩукин Эдуард,Тверь\n' >"$work/ru.csv"
echo '"String(25)","String(15)"' >"$work/ru.csvt"
printf 'ФАМИЛИЯ,ГОРОД\nИванов Пётр,Москва\nСидорова Анна,Ёлкино\nЩукин Эдуард,Тверь\n' \
  >"$work/names.csv"
echo '"String(25)","String(15)"' >"$work/names.csvt"
ogr() {
  ogr2ogr -q -f "ESRI Shapefile" -lco ENCODING="$2" "$1" "$3"
}

# Only a .cpg names the code page, with its extension in capitals.
ogr ogr_cpg_1251.dbf CP1251 "$work/ru.csv"
mv ogr_cpg_1251.cpg ogr_cpg_1251.CPG
# UTF-8 with its .cpg, and UTF-8 with no hint at all (GDAL writes an empty .cpg: removed).
ogr ogr_utf8.dbf UTF-8 "$work/ru.csv"
ogr ogr_utf8_nohint.dbf "" "$work/ru.csv"
rm -f ogr_utf8_nohint.cpg
# UTF-8 text under a .cpg that says CP1251.
ogr ogr_utf8_as_1251.dbf UTF-8 "$work/ru.csv"
printf 'ANSI 1251\r\n' >ogr_utf8_as_1251.cpg
# Cyrillic field names and text in CP1251, no hint.
ogr ogr_names_1251_nohint.dbf CP1251 "$work/names.csv"
rm -f ogr_names_1251_nohint.cpg
