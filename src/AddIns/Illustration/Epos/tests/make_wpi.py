#!/usr/bin/env python3
"""Writes pen packet files for the tests, one per case, into the folder given
as the first argument. Packets are packed with struct, independently of the
reader under test: tag, length byte, big-endian body."""
import struct
import sys
from pathlib import Path


def descriptor(fmt=2, length=6):
    return struct.pack(">BBBBBB", 1, length, 0x10, fmt, 0x20, 0x30)


def coord(x, y, length=6):
    return struct.pack(">BBhh", 97, length, x, y)


def coord_raw(b):
    return struct.pack(">BB", 97, 6) + bytes(b)


def pressure(algorithm, value):
    return struct.pack(">BBBBH", 100, 6, algorithm, 0, value)


def tilt(x, y):
    return struct.pack(">BBbbBB", 101, 6, x, y, 0, 0)


def timestamp(kind, t):
    return struct.pack(">BBB", 194, 6, kind) + t.to_bytes(3, "big")


def status(flags):
    return struct.pack(">BBB", 241, 3, flags)


def physical(a, b, c, d, e):
    return struct.pack(">BBBHHBB", 17, 9, a, b, c, d, e)


def date(*fields):
    return struct.pack(">BB7B", 49, 9, *fields)


CASES = {
    "descriptor_only": descriptor(),
    "coordinates": descriptor() + coord_raw([0, 0, 0, 0]) + coord_raw([0xFF] * 4),
    "pressure_alg1": descriptor() + pressure(1, 0xFFFF) + coord(0, 0),
    "pressure_alg6": descriptor() + pressure(6, 0xFFFF) + coord(0, 0),
    "tilt": descriptor() + tilt(-128, 127) + coord(0, 0),
    "length_0x41": descriptor() + coord(10, 20, length=0x41),
    "backfill_cpc": descriptor() + coord(0, 0) + pressure(1, 400) + coord(10, 10),
    "backfill_ccp": descriptor() + coord(0, 0) + coord(10, 10) + pressure(1, 400),
    "status_11": descriptor() + coord(0, 0) + pressure(1, 400) + status(1) + status(1) + coord(10, 10),
    "status_101": descriptor() + coord(0, 0) + pressure(1, 400) + status(1) + status(0) + status(1) + coord(10, 10),
    "status_80": descriptor() + coord(0, 0) + tilt(5, 6) + status(0x80) + coord(10, 10) + coord(20, 20),
    "headers_anywhere": descriptor() + physical(1, 2, 3, 4, 5) + coord(0, 0) + date(1, 2, 3, 4, 5, 6, 7)
    + physical(9, 0x0102, 0x0304, 8, 7) + date(7, 6, 5, 4, 3, 2, 1),
    "unknown_skipped": descriptor() + bytes([150, 8, 97, 6, 1, 1, 1, 1]) + coord(30, 40),
    "timestamp": descriptor() + timestamp(17, 0x010203) + coord(0, 0) + coord(1, 1) + timestamp(3, 99)
    + coord(5, 5),
    # Failures.
    "empty": b"",
    "xml": b"<?xml version='1.0'?><ink/>",
    "descriptor_length": descriptor(length=7),
    "coordinate_format": descriptor(fmt=3),
    "two_descriptors": descriptor() + descriptor(),
    "bad_pressure_algorithm": descriptor() + pressure(2, 5),
    "coordinate_cut_at_length": descriptor() + bytes([97]),
    "coordinate_bad_length": descriptor() + coord(1, 1, length=7),
    "coordinate_cut_in_body": descriptor() + coord(3, 4) + coord(0x0102, 0x0304)[:4],
    "coordinate_zero_y": descriptor() + coord(3, 4) + coord(0x0102, 0),
    "unknown_zero_length": descriptor() + bytes([150, 0]) + coord(1, 1),
    "unknown_short_length": descriptor() + bytes([150, 0x40]) + coord(1, 1),
}

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
for name, data in CASES.items():
    (out / (name + ".wpi")).write_bytes(data)
