#!/usr/bin/python3
# Regenerates CLIENTS.DBF, the sample table: dBASE III, Russian text in CP866, numbers with
# decimals, dates, one empty date and one deleted record. Needs Python's dbf module (Debian
# python3-dbf); the file is committed, so the build never runs this.
import os

import dbf

SURNAMES = ['Иванов', 'Петров', 'Сидоров', 'Кузнецов', 'Смирнов', 'Попов', 'Лебедев', 'Козлов',
            'Новиков', 'Морозов', 'Волков', 'Соловьёв']
NAMES = ['Иван', 'Пётр', 'Алексей']
CITIES = ['Москва', 'Санкт-Петербург', 'Тверь', 'Ёлкино', 'Новосибирск', 'Казань']

os.chdir(os.path.dirname(os.path.abspath(__file__)))
t = dbf.Table('CLIENTS.DBF',
              'NAME C(30); CITY C(20); BALANCE N(12,2); RATE N(7,3); BORN D; OPENED D; VIP L',
              codepage='cp866', dbf_type='db3')
t.open(dbf.READ_WRITE)
for i in range(36):
    name = '%s %s' % (SURNAMES[i % 12], NAMES[i // 12])
    balance = round((i * 7919 % 100000) / 7.0 - 3000, 2)
    rate = round((i * 37 % 1000) / 100.0, 3)
    born = dbf.Date(1940 + i, 1 + i % 12, 1 + (i * 5) % 28)
    # The seventh client has no opening date: an empty date.
    opened = None if i == 6 else dbf.Date(2000 + i % 9, 1 + (i * 7) % 12, 1 + (i * 3) % 28)
    t.append((name, CITIES[i % 6], balance, rate, born, opened, i % 5 == 0))
# The twelfth record is deleted: it stays in the file and in the header's count.
dbf.delete(t[11])
t.close()
