#!/usr/bin/env python3
"""Draws Tessival's icons and writes them next to this script.

tessival.ico      icon 128: 48, 32, 24, 16 px at 4 and 8 bits per pixel,
                  256, 48, 32, 24, 16 px at 32 bits per pixel
tessival_doc.ico  icon 130: 32 and 16 px at 4 and 8 bits per pixel
tessival-N.png    icon 128 at 16, 24, 32, 48 and 256 px for the desktop entry

The main icon is a deep blue rounded tile with a green waveform on a faint
centre line; the document icon is a white page with a folded corner and a
small waveform. Everything is drawn here from geometry, at each size, then
reduced to the 16-colour or 256-colour palette for the palette images.
Standard library only: run `python3 make_icons.py` after changing a shape.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
             (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
             (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
# 256 colours: the 16 above, a 6x6x6 cube, then greys.
PALETTE256 = list(PALETTE16)
for r in range(6):
    for g in range(6):
        for b in range(6):
            PALETTE256.append((r * 51, g * 51, b * 51))
while len(PALETTE256) < 256:
    v = int((len(PALETTE256) - 232) * 255 / 23)
    PALETTE256.append((v, v, v))


def coverage(inside, x, y, samples):
    """Fraction of the pixel (x, y) covered by the shape, sampled on a grid."""
    hit = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hit += 1
    return hit / (samples * samples)


def blend(dst, src, a):
    return tuple(d * (1 - a) + s * a for d, s in zip(dst, src))


def wave(u):
    """The waveform, u in [0, 1] -> [-1, 1]: a decaying, beating tone."""
    env = 0.2 + 0.8 * math.sin(math.pi * u)
    return env * math.sin(2 * math.pi * 2.5 * u)


def near_curve(x, y, x0, x1, yc, amp, half):
    """Whether (x, y) lies within half a line width of y = yc - amp * wave(u)."""
    lo, hi = max(x0, x - half), min(x1, x + half)
    if lo > hi:
        return False
    ys = [yc - amp * wave((lo + (hi - lo) * k / 6 - x0) / (x1 - x0)) for k in range(7)]
    return min(ys) - half <= y <= max(ys) + half


def draw_main(n):
    """RGBA rows (floats 0..255, alpha 0..1) of the main icon at n x n."""
    px = [[(0.0, 0.0, 0.0, 0.0)] * n for _ in range(n)]
    m = max(0.5, n / 32.0)          # margin
    rad = n * 0.18                  # corner radius
    samples = 4 if n <= 48 else 2

    def tile(x, y):
        lo, hi = m, n - m
        if not (lo <= x <= hi and lo <= y <= hi):
            return False
        cx = min(max(x, lo + rad), hi - rad)
        cy = min(max(y, lo + rad), hi - rad)
        return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad

    line_w = max(1.6, n / 14.0)
    amp = n * 0.3
    x0, x1 = n * 0.16, n * 0.84

    def trace(x, y):
        return near_curve(x, y, x0, x1, n / 2, amp, line_w / 2 + 0.25)

    def centre(x, y):
        return m + rad * 0.5 <= x <= n - m - rad * 0.5 and abs(y - n / 2) <= max(0.5, n / 64)

    for y in range(n):
        for x in range(n):
            a = coverage(tile, x, y, samples)
            if a == 0:
                continue
            col = (10, 20, 130)  # deep blue
            col = blend(col, (128, 128, 160), coverage(centre, x, y, samples))
            col = blend(col, (60, 240, 60), coverage(trace, x, y, samples))
            px[y][x] = (*col, a)
    return px


def draw_doc(n):
    px = [[(0.0, 0.0, 0.0, 0.0)] * n for _ in range(n)]
    left, right = n * 0.16, n * 0.84
    top, bottom = n * 0.03, n * 0.97
    fold = n * 0.25
    samples = 4

    def page(x, y):
        return left <= x <= right and top <= y <= bottom and (x - (right - fold)) + (top - y) <= 0

    def edge(x, y):
        e = max(1.0, n / 32)
        inner = (left + e <= x <= right - e and top + e <= y <= bottom - e and
                 (x - (right - fold)) + (top - y) <= -e * 1.4)
        return page(x, y) and not inner

    def corner(x, y):
        return right - fold <= x <= right and top <= y <= top + fold and (x - (right - fold)) + (top - y) >= 0 \
            and x <= right and y <= top + fold

    amp = n * 0.16
    line_w = max(1.0, n / 16)

    def trace(x, y):
        return near_curve(x, y, left + n * 0.08, right - n * 0.08, n * 0.62, amp, line_w / 2 + 0.2)

    for y in range(n):
        for x in range(n):
            a = coverage(page, x, y, samples)
            c = coverage(corner, x, y, samples)
            if a == 0 and c == 0:
                continue
            col = (255, 255, 255)
            col = blend(col, (0, 128, 0), coverage(trace, x, y, samples))
            col = blend(col, (40, 40, 40), coverage(edge, x, y, samples))
            if c > 0:
                col = blend(col, (190, 190, 190), c)
                a = max(a, c)
            px[y][x] = (*col, a)
    return px


def nearest(palette, rgb):
    best, bi = None, 0
    for i, p in enumerate(palette):
        d = (p[0] - rgb[0]) ** 2 + (p[1] - rgb[1]) ** 2 + (p[2] - rgb[2]) ** 2
        if best is None or d < best:
            best, bi = d, i
    return bi


def row_bytes(bits):
    return ((bits + 31) // 32) * 4


def and_mask(px, n):
    out = b''
    for y in reversed(range(n)):
        bits = bytearray(row_bytes(n))
        for x in range(n):
            if px[y][x][3] < 0.5:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def dib(px, n, bpp):
    """The image of one icon directory entry: header, palette, pixels, mask."""
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, bpp, 0, 0, 0, 0, 0, 0)
    if bpp == 32:
        body = b''
        for y in reversed(range(n)):
            for x in range(n):
                r, g, b, a = px[y][x]
                body += bytes((round(b), round(g), round(r), round(a * 255)))
        return header + body + and_mask(px, n)
    palette = PALETTE16 if bpp == 4 else PALETTE256
    pal = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    body = b''
    for y in reversed(range(n)):
        row = bytearray(row_bytes(n * bpp))
        for x in range(n):
            r, g, b, a = px[y][x]
            i = nearest(palette, (r, g, b)) if a >= 0.5 else 0
            if bpp == 4:
                row[x // 2] |= i << (4 if x % 2 == 0 else 0)
            else:
                row[x] = i
        body += bytes(row)
    return header + pal + body + and_mask(px, n)


def png(px, n):
    raw = b''
    for y in range(n):
        raw += b'\0' + b''.join(bytes((round(r), round(g), round(b), round(a * 255))) for r, g, b, a in px[y])

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def ico(entries):
    """entries: (size, bpp, pixels). 256 px images are stored as PNG."""
    images = []
    for n, bpp, px in entries:
        images.append(png(px, n) if n == 256 else dib(px, n, bpp))
    out = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for (n, bpp, _), data in zip(entries, images):
        out += struct.pack('<BBBBHHII', n % 256, n % 256, 16 if bpp == 4 else 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


def main():
    main_px = {n: draw_main(n) for n in (16, 24, 32, 48, 256)}
    entries = [(n, bpp, main_px[n]) for bpp in (4, 8) for n in (48, 32, 24, 16)]
    entries += [(n, 32, main_px[n]) for n in (256, 48, 32, 24, 16)]
    with open(os.path.join(HERE, 'tessival.ico'), 'wb') as f:
        f.write(ico(entries))
    doc_px = {n: draw_doc(n) for n in (16, 32)}
    with open(os.path.join(HERE, 'tessival_doc.ico'), 'wb') as f:
        f.write(ico([(n, bpp, doc_px[n]) for bpp in (4, 8) for n in (32, 16)]))
    for n, px in main_px.items():
        with open(os.path.join(HERE, 'tessival-%d.png' % n), 'wb') as f:
            f.write(png(px, n))


if __name__ == '__main__':
    main()
