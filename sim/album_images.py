"""Small pictures for the stand-in day service's album: PNGs drawn here, and one fixed JPEG and
one fixed GIF (built byte by byte, so the stand-in needs no image library)."""

import hashlib
import struct
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
JPEG_SIGNATURE = b"\xff\xd8\xff"


def png(width, height, pixel):
    """A truecolour PNG; pixel(x, y) gives (r, g, b)."""
    rows = b"".join(b"\x00" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def sea_png(seed_text, width=32, height=24):
    """A sky-over-sea gradient whose colours follow the text."""
    digest = hashlib.sha256(seed_text.encode("utf-8")).digest()
    sky, sea = digest[0:3], digest[3:6]

    def pixel(x, y):
        part = sky if y < height // 2 else sea
        shade = 120 + (y * 80) // height
        return tuple((c // 2 + shade) % 256 for c in part)

    return png(width, height, pixel)


def _segment(marker, payload):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload


def fog_jpeg():
    """An 8 x 8 baseline greyscale JPEG of one light grey: quantisation all ones, one Huffman code
    per table (DC category 10, AC end of block), a DC coefficient of 576 (level 200)."""
    one_code = bytes([1] + [0] * 15)
    return (b"\xff\xd8"
            + _segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
            + _segment(0xDB, b"\x00" + bytes([1] * 64))
            + _segment(0xC0, b"\x08\x00\x08\x00\x08\x01\x01\x11\x00")
            + _segment(0xC4, b"\x00" + one_code + b"\x0a")
            + _segment(0xC4, b"\x10" + one_code + b"\x00")
            + _segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
            # DC code "0", its ten bits 1001000000, AC end of block "0", padded with ones.
            + b"\x48\x0f"
            + b"\xff\xd9")


# A 1 x 1 GIF.
DOT_GIF = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
           b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
