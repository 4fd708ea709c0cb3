#!/usr/bin/env bash
# Takes DBF files that Debian packages ship and writes what python3-dbfread reads from them,
# so a test can load a file no Mirotab developer wrote. The files are committed; the tests
# never run this script.
#
#   sids.dbf   r-cran-foreign (R's "foreign" package), usr/lib/R/library/foreign/files/:
#              dBASE III, 100 records, numbers with 0 to 6 decimals and county names
#
# sids.expected.tsv holds the rows ordered by FIPSNO, as the loader's read-back prints them:
# a header of column names, tab-separated fields, text without its trailing blanks, numbers
# as the exact decimals the file writes (trailing zeros of the fraction dropped).
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && apt-get download r-cran-foreign >/dev/null && dpkg -x r-cran-foreign_*.deb x)
cp "$work"/x/usr/lib/R/library/foreign/files/sids.dbf sids.dbf

/usr/bin/python3 - <<'PY'
import decimal
import dbfread

def exact(raw):
    text = raw.strip(b' \x00*').decode('ascii')
    if not text:
        return ''
    d = decimal.Decimal(text)
    return format(d.normalize(), 'f') if d != 0 else '0'

table = dbfread.DBF('sids.dbf', raw=True)
names = [f.name for f in table.fields]
kinds = {f.name: f.type for f in table.fields}
rows = []
for record in table:
    row = []
    for name in names:
        raw = record[name]
        if kinds[name] in 'NF':
            row.append(exact(raw))
        else:
            row.append(raw.decode('ascii').rstrip(' \x00'))
    rows.append(row)
rows.sort(key=lambda r: int(r[names.index('FIPSNO')]))
with open('sids.expected.tsv', 'w', encoding='utf-8') as out:
    out.write('\t'.join(names) + '\n')
    for row in rows:
        out.write('\t'.join(row) + '\n')
PY
