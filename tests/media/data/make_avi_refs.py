#!/usr/bin/env python3
"""Writes the reference AVI files that avi_writer_test compares with.

The bytes are built here from the file layout alone (RIFF "AVI ", a 2048-byte
header area with room reserved for the OpenDML indexes, "00db" chunks,
"idx1"; past the first RIFF's limit "ix00" standard indexes, "AVIX" RIFFs, the
"indx" super index and "dmlh"), not from the writer's code, so the test
compares two independent readings of the same layout. Run it from this folder
when the layout changes on purpose, and commit its output.
"""
import struct

HEADER = 2048
PROVISIONAL = 0xFEFFF003
SUPER_ENTRIES = 89
SUPER_BYTES = 24 + 16 * SUPER_ENTRIES  # "indx" data
ODML_BYTES = 4 + 8 + 248  # "odml" list data
STRL_BYTES = 4 + 64 + 48 + 8 + SUPER_BYTES
HDRL_BYTES = 4 + 64 + 8 + STRL_BYTES + 8 + ODML_BYTES


def frame_bytes(index, length):
    return bytes((i * 7 + index * 13 + 3) % 251 for i in range(length))


def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + bytes(len(data) % 2)


def header(width, height, fps, final, frames=0, movi_end=0, riff_end=0, riff_frames=0, super_index=None):
    """super_index: (offset, size, duration) of each standard index, for a
    finished file that went past its first RIFF; None keeps the room as JUNK."""
    us = int(1000000 / fps + 0.5) if fps >= 0.001 else 0
    rate = int(fps * 1000000 + 0.5) if fps >= 0.001 else 0
    total = frames if final else 0
    first = riff_frames if final else 0
    h = b"RIFF" + struct.pack("<I", riff_end - 8 if final else PROVISIONAL) + b"AVI "
    h += b"LIST" + struct.pack("<I", HDRL_BYTES) + b"hdrl"
    h += b"avih" + struct.pack("<I", 56) + struct.pack("<14I", us, 0, 0, 0x110, first, 0, 1, 0, width, height, 0, 0, 0, 0)
    h += b"LIST" + struct.pack("<I", STRL_BYTES) + b"strl"
    h += b"strh" + struct.pack("<I", 56) + b"vids" + b"MJPG"
    h += struct.pack("<4I", 0, 0, 0, 1000000) + struct.pack("<I", rate)
    h += struct.pack("<4I", 0, total, 0, 0xFFFFFFFF) + struct.pack("<3I", 0, 0, 0)
    h += b"strf" + struct.pack("<I", 40) + struct.pack("<3I2H", 40, width, height, 1, 24) + b"MJPG"
    h += struct.pack("<I", width * height * 3) + bytes(16)
    assert len(h) == 212, len(h)
    if final and super_index is not None:
        entries = b"".join(struct.pack("<QII", *e) for e in super_index)
        indx = struct.pack("<HBBI", 4, 0, 0, len(super_index)) + b"00db" + bytes(12) + entries
        h += chunk(b"indx", indx + bytes(SUPER_BYTES - len(indx)))
        h += b"LIST" + struct.pack("<I", ODML_BYTES) + b"odml" + chunk(b"dmlh", struct.pack("<I", total) + bytes(244))
    else:
        h += chunk(b"JUNK", bytes(SUPER_BYTES)) + chunk(b"JUNK", bytes(ODML_BYTES))
    if final:
        h += b"LIST" + struct.pack("<I", 76) + b"INFO" + b"ISFT" + struct.pack("<I", 64) + bytes(64)
    h += chunk(b"JUNK", bytes(HEADER - len(h) - 20))
    h += b"LIST" + struct.pack("<I", movi_end - 2044 if final else PROVISIONAL) + b"movi"
    assert len(h) == HEADER
    return h


def standard_index(base, frames):
    """frames: (offset of the "00db" from the file start, length) each."""
    data = struct.pack("<HBBI", 2, 0, 1, len(frames)) + b"00db" + struct.pack("<QI", base, 0)
    data += b"".join(struct.pack("<II", offset + 8 - base, n) for offset, n in frames)
    return chunk(b"ix00", data)


def legacy_index(frames):
    return chunk(b"idx1", b"".join(b"00db" + struct.pack("<3I", 0x10, offset, n) for offset, n in frames))


def avi(width, height, fps, lengths, final=True, first_limit=0xFEFFF7FF, riff_limit=0xFEFFF7FF):
    """The file of these frames; final=False: what it holds before its close.
    A frame that does not fit in its RIFF with the indexes of all its frames
    (the first RIFF: both indexes) starts an "AVIX" RIFF."""
    body = bytearray()  # everything after the header area
    riff_start = 0  # of the RIFF being written
    frames = []  # of that RIFF
    super_index = []
    first = None  # (movi end, riff end, frames) once the first RIFF is finished
    total = 0

    def pos():
        return HEADER + len(body)

    for k, n in enumerate(lengths):
        padded = 8 + n + n % 2
        count = len(frames) + 1
        need = pos() - riff_start + padded + 32 + 8 * count
        if riff_start == 0:
            need += 8 + 16 * count
        if need > (first_limit if riff_start == 0 else riff_limit):
            ix = standard_index(riff_start, frames)
            super_index.append((pos(), len(ix), len(frames)))
            body += ix
            if riff_start == 0:
                movi_end = pos()
                body += legacy_index(frames)
                first = (movi_end, pos(), total)
            else:
                body[riff_start - HEADER + 4:riff_start - HEADER + 8] = struct.pack("<I", pos() - riff_start - 8)
                body[riff_start - HEADER + 16:riff_start - HEADER + 20] = struct.pack("<I", pos() - riff_start - 20)
            riff_start = pos()
            body += b"RIFF" + struct.pack("<I", PROVISIONAL) + b"AVIX" + b"LIST" + struct.pack("<I", PROVISIONAL) + b"movi"
            frames = []
        frames.append((pos(), n))
        body += chunk(b"00db", frame_bytes(k, n))
        total += 1
    if not final:
        return header(width, height, fps, False) + bytes(body)
    if riff_start == 0:
        movi_end = pos()
        body += legacy_index(frames)
        return header(width, height, fps, True, total, movi_end, pos(), total) + bytes(body)
    ix = standard_index(riff_start, frames)
    super_index.append((pos(), len(ix), len(frames)))
    body += ix
    body[riff_start - HEADER + 4:riff_start - HEADER + 8] = struct.pack("<I", pos() - riff_start - 8)
    body[riff_start - HEADER + 16:riff_start - HEADER + 20] = struct.pack("<I", pos() - riff_start - 20)
    return header(width, height, fps, True, total, first[0], first[1], first[2], super_index) + bytes(body)


# Frames of the OpenDML cases, with a first RIFF of 4096 bytes and extensions
# of 2048: the first RIFF takes four frames, then three "AVIX" RIFFs take
# three, two and one.
OPENDML_FRAMES = [1001, 2, 700, 5, 300, 1200, 64, 999, 3, 1500]
OPENDML_LIMITS = {"first_limit": 4096, "riff_limit": 2048}


def main():
    cases = {
        "no_frames.avi": avi(320, 240, 16.0, []),
        "one_frame_1001.avi": avi(320, 240, 16.0, [1001]),
        "vga_10fps.avi": avi(640, 480, 10.0, [1000, 3]),
        "cut_short.avi": avi(320, 240, 16.0, [1001, 2], final=False),
        "opendml.avi": avi(320, 240, 10.0, OPENDML_FRAMES, **OPENDML_LIMITS),
        "opendml_cut_short.avi": avi(320, 240, 10.0, OPENDML_FRAMES, final=False, **OPENDML_LIMITS),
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
