#!/usr/bin/env python3
"""Writes the reference AVI files that avi_writer_test compares with.

The bytes are built here from the file layout alone (RIFF "AVI ", a 2048-byte
header area, "00db" chunks, "idx1"), not from the writer's code, so the test
compares two independent readings of the same layout. Run it from this folder
when the layout changes on purpose, and commit its output.
"""
import struct

HEADER = 2048
PROVISIONAL = 0xFEFFF003


def frame_bytes(index, length):
    return bytes((i * 7 + index * 13 + 3) % 251 for i in range(length))


def header(width, height, fps, frames, final, movi_end=0, file_end=0):
    us = int(1000000 / fps + 0.5) if fps >= 0.001 else 0
    rate = int(fps * 1000000 + 0.5) if fps >= 0.001 else 0
    count = frames if final else 0
    h = b"RIFF" + struct.pack("<I", file_end - 8 if final else PROVISIONAL) + b"AVI "
    h += b"LIST" + struct.pack("<I", 192) + b"hdrl"
    h += b"avih" + struct.pack("<I", 56) + struct.pack("<14I", us, 0, 0, 0x110, count, 0, 1, 0, width, height, 0, 0, 0, 0)
    h += b"LIST" + struct.pack("<I", 116) + b"strl"
    h += b"strh" + struct.pack("<I", 56) + b"vids" + b"MJPG"
    h += struct.pack("<4I", 0, 0, 0, 1000000) + struct.pack("<I", rate)
    h += struct.pack("<4I", 0, count, 0, 0xFFFFFFFF) + struct.pack("<3I", 0, 0, 0)
    h += b"strf" + struct.pack("<I", 40) + struct.pack("<3I2H", 40, width, height, 1, 24) + b"MJPG"
    h += struct.pack("<I", width * height * 3) + bytes(16)
    assert len(h) == 212, len(h)
    if final:
        h += b"LIST" + struct.pack("<I", 76) + b"INFO" + b"ISFT" + struct.pack("<I", 64) + bytes(64)
    junk = HEADER - len(h) - 20
    h += b"JUNK" + struct.pack("<I", junk) + bytes(junk)
    h += b"LIST" + struct.pack("<I", movi_end - 2044 if final else PROVISIONAL) + b"movi"
    assert len(h) == HEADER
    return h


def avi(width, height, fps, lengths, final=True):
    body = b""
    index = b""
    for k, n in enumerate(lengths):
        index += b"00db" + struct.pack("<3I", 0, HEADER + len(body), n)
        body += b"00db" + struct.pack("<I", n) + frame_bytes(k, n) + bytes(n % 2)
    if not final:
        return header(width, height, fps, len(lengths), False) + body
    movi_end = HEADER + len(body)
    tail = b"idx1" + struct.pack("<I", len(index)) + index
    return header(width, height, fps, len(lengths), True, movi_end, movi_end + len(tail)) + body + tail


def main():
    cases = {
        "no_frames.avi": avi(320, 240, 16.0, []),
        "one_frame_1001.avi": avi(320, 240, 16.0, [1001]),
        "vga_10fps.avi": avi(640, 480, 10.0, [1000, 3]),
        "cut_short.avi": avi(320, 240, 16.0, [1001, 2], final=False),
    }
    # An old file of 6000 bytes of 0xAA written over by a file of one frame:
    # the old bytes past the new end stay.
    new = avi(320, 240, 16.0, [1001])
    cases["reopened_longer.avi"] = new + b"\xaa" * (6000 - len(new))
    for name, data in cases.items():
        with open(name, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
