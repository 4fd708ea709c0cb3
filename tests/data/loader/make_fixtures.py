#!/usr/bin/python3
"""Writes the DBF fixtures of the loader's end-to-end tests with programs other than
Mirotab, and the table each load must produce.

  people866.dbf   python3-dbf, dBASE III, CP866: 3000 records, text, numbers with 0-4
                  decimals, dates, empty dates, a logical field, deleted records
  goods1251.dbf   GDAL's ogr2ogr from a CSV, CP1251: 2000 records, deleted records
                  marked with ogrinfo

*.expected.tsv holds the rows of the live records in file order, as `mirotab-cli sql`
prints them: a header of column names, fields separated by tabs, NULL as an empty
field, numbers with ".", dates dd.mm.yyyy.

Run it from this folder with the system's python3 (python3-dbf, gdal-bin); the files
are committed, so the tests need neither.
"""
import csv
import datetime
import os
import random
import subprocess
import tempfile

import dbf

WORDS = ["Иванов", "Петров", "Сидорова", "Ёлкин", "Кузнецов", "Смирнова", "Попов",
         "Лебедев", "Новиков", "Морозова", "Волков", "Соловьёв", "Smith", "Miller",
         "О'Брайен", "Зайцев", "Павлова", "Семёнов", "Голубев", "Виноградова"]
CITIES = ["Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань", "Самара",
          "Омск", "Ростов-на-Дону", "Уфа", "Пермь", ""]


def num(value):
    """A number as the table prints it: shortest text, no trailing ".0"."""
    if value is None:
        return ""
    if float(value) == int(value):
        return str(int(value))
    return repr(float(value))


def date(value):
    return "" if value is None else "%02d.%02d.%04d" % (value.day, value.month, value.year)


def people():
    rnd = random.Random(866)
    path = "people866.dbf"
    if os.path.exists(path):
        os.remove(path)
    table = dbf.Table(path, "ID N(6,0); NAME C(30); CITY C(16); QTY N(8,0); PRICE N(12,2); "
                      "RATE N(14,4); W N(10,1); K N(12,3); BORN D; PAID D; OK L",
                      codepage="cp866", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    rows = []
    for i in range(1, 3001):
        name = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(1, 3)))[:30].strip()
        city = rnd.choice(CITIES)
        qty = rnd.choice([None, rnd.randint(-999, 9999999)])
        price = round(rnd.uniform(-99999, 999999), 2) if rnd.random() > 0.05 else None
        rate = round(rnd.uniform(0, 99999), 4)
        w = round(rnd.uniform(-9999, 9999), 1)
        k = round(rnd.uniform(0, 99), 3)
        born = datetime.date(1900, 1, 1) + datetime.timedelta(days=rnd.randint(0, 40000))
        paid = None if rnd.random() < 0.2 else datetime.date(1, 1, 1) + datetime.timedelta(
            days=rnd.randint(0, 3650000))
        ok = rnd.choice([True, False, None])
        table.append((i, name, city, qty, price, rate, w, k, born, paid, ok))
        deleted = i % 37 == 0
        if deleted:
            dbf.delete(table[-1])
        else:
            rows.append([str(i), name, city, num(qty), num(price), num(rate), num(w), num(k),
                         date(born), date(paid), {True: "T", False: "F", None: ""}[ok]])
    table.close()
    write_expected("people866.expected.tsv",
                   ["ID", "NAME", "CITY", "QTY", "PRICE", "RATE", "W", "K", "BORN", "PAID",
                    "OK"], rows)


def goods():
    rnd = random.Random(1251)
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "goods1251.csv")
        with open(src, "w", newline="", encoding="utf-8") as f:
            out = csv.writer(f)
            out.writerow(["ID", "TITLE", "AMOUNT", "SHIPPED"])
            for i in range(1, 2001):
                title = (rnd.choice(WORDS) + " " + rnd.choice(CITIES))[:30]
                amount = round(rnd.uniform(-1000, 100000), 3)
                shipped = None if rnd.random() < 0.1 else datetime.date(2000, 1, 1) + \
                    datetime.timedelta(days=rnd.randint(0, 9000))
                out.writerow([i, title, "%.3f" % amount,
                              "" if shipped is None else shipped.strftime("%Y/%m/%d")])
                rows.append([str(i), title.strip(), num(amount), date(shipped)])
        with open(os.path.join(tmp, "goods1251.csvt"), "w") as f:
            f.write('"Integer(6)","String(30)","Real(12.3)","Date"\n')
        for ext in ("dbf", "cpg"):
            if os.path.exists("goods1251." + ext):
                os.remove("goods1251." + ext)
        subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=CP1251",
                        "goods1251.dbf", src], check=True)
    # Mark every 25th record deleted, as a program that deletes without packing does.
    table = dbf.Table("goods1251.dbf", codepage="cp1251")
    table.open(dbf.READ_WRITE)
    for record in table:
        if int(record.id) % 25 == 0:
            dbf.delete(record)
    table.close()
    for ext in ("cpg", "shp", "shx", "prj"):
        if os.path.exists("goods1251." + ext):
            os.remove("goods1251." + ext)
    rows = [r for r in rows if int(r[0]) % 25 != 0]
    write_expected("goods1251.expected.tsv", ["ID", "TITLE", "AMOUNT", "SHIPPED"], rows)


def write_expected(path, header, rows):
    with open(path, "w", encoding="utf-8") as f:
        f.write("\t".join(header) + "\n")
        for r in rows:
            f.write("\t".join(r) + "\n")


if __name__ == "__main__":
    people()
    goods()
