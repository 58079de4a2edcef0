#!/usr/bin/env python3
"""Turns an X window dump (xwd, ZPixmap, 24 or 32 bits a pixel) into a PNG.
  xwd2png.py IN.xwd OUT.png [--over MENU.xwd X Y]... [--crop X Y W H]
--over lays another dump (a menu, which X keeps in a window of its own) onto
the first at X, Y; --crop keeps a part of the result."""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, _version, pix_format, depth, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask = header[14:17]
    ncolors = header[19]
    if pix_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit("xwd2png: only 24- and 32-bit ZPixmap dumps are read")
    pixels = data[header_size + ncolors * 12:]
    step = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        if step == 4:
            values = struct.unpack(order + "%dI" % width, line)
        else:
            values = [int.from_bytes(line[i:i + 3], "little" if order == "<" else "big")
                      for i in range(0, len(line), 3)]
        row = bytearray()
        for v in values:
            row += bytes(((v >> shifts[0]) & 255, (v >> shifts[1]) & 255, (v >> shifts[2]) & 255))
        rows.append(row)
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    args = sys.argv[1:]
    width, height, rows = read_xwd(args[0])
    out = args[1]
    i = 2
    while i < len(args):
        if args[i] == "--over":
            w, h, over = read_xwd(args[i + 1])
            x, y = int(args[i + 2]), int(args[i + 3])
            for j in range(h):
                if 0 <= y + j < height:
                    keep = min(w, width - x)
                    rows[y + j][x * 3:(x + keep) * 3] = over[j][:keep * 3]
            i += 4
        elif args[i] == "--crop":
            x, y, w, h = (int(v) for v in args[i + 1:i + 5])
            w, h = min(w, width - x), min(h, height - y)
            rows = [r[x * 3:(x + w) * 3] for r in rows[y:y + h]]
            width, height = w, h
            i += 5
        else:
            sys.exit("xwd2png: unknown argument " + args[i])
    write_png(out, width, height, rows)


main()
