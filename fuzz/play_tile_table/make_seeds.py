#!/usr/bin/env python3
"""Writes the seed corpus of the tile table fuzz target into corpus/: an 8-byte
head (rows, columns, table offset, table length, body start), then the frame."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(rows, cols, offsets, body, table_at=0, length=None, widths=640):
    table = b"".join(struct.pack("<HHHHiI", i * widths, 0, (i + 1) * widths, 360, off, 0) for i, off in enumerate(offsets))
    frame = bytes(table_at) + table + body
    head = struct.pack("<BBHHH", rows, cols, table_at, len(table) if length is None else length, table_at + len(table))
    return head + frame


body = bytes(range(256)) * 3
seeds = {
    "three": seed(1, 3, [0, 200, 500], body),
    "eight": seed(1, 8, [i * 90 for i in range(8)], body),
    "short_table": seed(1, 3, [0, 200, 500], body, length=40),
    "backwards": seed(1, 3, [0, 500, 200], body),
    "past_body": seed(1, 3, [0, 200, 5000], body),
    "negative": seed(1, 2, [-40, 100], body),
    "table_outside": seed(1, 3, [0, 10, 20], b"", table_at=4),
}
os.makedirs(os.path.join(HERE, "corpus"), exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, "corpus", name), "wb") as f:
        f.write(data)
