#!/usr/bin/python3
# Writes the image-file fixtures and, beside each, the RGBA bytes Pillow
# decodes from it (rows top first): the oracle of the loader tests.
# Run from this folder with Debian's python3-pil.
import os
import struct
import zlib

from PIL import Image

def pattern(mode, w, h):
    im = Image.new(mode, (w, h))
    bands = len(mode)
    px = []
    for y in range(h):
        for x in range(w):
            v = [(x * 37 + y * 91 + k * 53) % 256 for k in range(bands)]
            if mode in ('RGBA', 'LA', 'RGBa'):
                v[-1] = (x * 29 + y * 7 + 40) % 256
            px.append(tuple(v) if bands > 1 else v[0])
    im.putdata(px)
    return im

def save(im, name, **kw):
    im.save(name, **kw)
    back = Image.open(name).convert('RGBA')
    open(name + '.rgba', 'wb').write(back.tobytes())

save(pattern('L', 5, 3), 'grey.png', dpi=(254, 254))
save(pattern('RGBA', 7, 5), 'rgba.png', dpi=(300, 300))
save(pattern('RGB', 16, 8), 'rgb.jpg', quality=95, dpi=(72, 72))
save(pattern('L', 9, 4), 'grey.jpg')
save(pattern('RGB', 6, 4), 'rgb.bmp')
save(pattern('RGBA', 5, 4), 'rgba.tga')
save(pattern('RGB', 4, 3), 'rgb.ppm')
save(pattern('L', 3, 5), 'grey.pgm')
save(pattern('RGBA', 6, 5), 'rgba.tif', resolution_unit=3, resolution=100.0)
save(pattern('RGB', 5, 2), 'rgb.tif', resolution_unit=2, resolution=300.0)
save(pattern('RGB', 6, 4).convert('P'), 'pal.gif')
clear = Image.new('P', (5, 3))
clear.putpalette([v for i in range(16) for v in (i * 16, 255 - i * 16, i * 5)])
clear.putdata([(x * 3 + y * 5) % 16 for y in range(3) for x in range(5)])
save(clear, 'clear.gif', transparency=0, optimize=False)
save(pattern('RGB', 7, 3).convert('P'), 'pal.bmp')
save(pattern('L', 9, 2).convert('1'), 'mono.bmp')
save(pattern('RGBA', 3, 2), 'rgba.bmp')

# Row order: top-first and bottom-first storage of the formats that have
# both, and formats DevIL reads.
save(pattern('RGBA', 5, 4), 'topleft.tga', orientation=1)
save(pattern('RGB', 6, 3), 'rgb.pcx')
save(pattern('RGB', 5, 3), 'rgb.sgi')
save(pattern('RGBA', 4, 6), 'rgba.dds')


def bmp_top_down(src, dst):
    # The same bitmap with a negative height and its rows in top-first order.
    b = bytearray(open(src, 'rb').read())
    offset = struct.unpack_from('<I', b, 10)[0]
    w, h = struct.unpack_from('<ii', b, 18)
    bits = struct.unpack_from('<H', b, 28)[0]
    stride = (w * bits + 31) // 32 * 4
    rows = [b[offset + y * stride:offset + (y + 1) * stride] for y in range(h)]
    struct.pack_into('<i', b, 22, -h)
    b[offset:offset + h * stride] = b''.join(reversed(rows))
    open(dst, 'wb').write(b)
    back = Image.open(dst).convert('RGBA')
    open(dst + '.rgba', 'wb').write(back.tobytes())


bmp_top_down('rgb.bmp', 'topdown.bmp')


def tiled_tiff(im, name, tile=16):
    # Uncompressed RGB or RGBA (unassociated alpha) in 16 x 16 tiles, the
    # edge tiles padded.
    w, h = im.size
    spp = len(im.mode)
    across, down = (w + tile - 1) // tile, (h + tile - 1) // tile
    data = im.tobytes()
    tiles = []
    for ty in range(down):
        for tx in range(across):
            t = bytearray(tile * tile * spp)
            for y in range(tile):
                for x in range(tile):
                    sx, sy = tx * tile + x, ty * tile + y
                    if sx < w and sy < h:
                        at, src = (y * tile + x) * spp, (sy * w + sx) * spp
                        t[at:at + spp] = data[src:src + spp]
            tiles.append(bytes(t))
    n = len(tiles)
    entries = 11 if spp == 3 else 12
    ifd = 8
    extra = ifd + 2 + entries * 12 + 4
    bits_at = extra
    offsets_at = bits_at + 2 * spp
    counts_at = offsets_at + 4 * n
    pixels_at = counts_at + 4 * n
    out = bytearray(b'II*\0' + struct.pack('<I', ifd))
    tags = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, spp, bits_at), (259, 3, 1, 1), (262, 3, 1, 2),
            (277, 3, 1, spp), (284, 3, 1, 1), (322, 3, 1, tile), (323, 3, 1, tile),
            (324, 4, n, offsets_at), (325, 4, n, counts_at)]
    if spp == 4:
        tags.append((338, 3, 1, 2))
    out += struct.pack('<H', entries)
    for tag, kind, count, value in tags:
        out += struct.pack('<HHI', tag, kind, count)
        out += struct.pack('<HH', value, 0) if kind == 3 and count == 1 else struct.pack('<I', value)
    out += struct.pack('<I', 0)
    out += struct.pack('<' + 'H' * spp, *([8] * spp))
    out += b''.join(struct.pack('<I', pixels_at + i * len(tiles[0])) for i in range(n))
    out += b''.join(struct.pack('<I', len(t)) for t in tiles)
    out += b''.join(tiles)
    open(name, 'wb').write(out)
    back = Image.open(name).convert('RGBA')
    open(name + '.rgba', 'wb').write(back.tobytes())


tiled_tiff(pattern('RGB', 20, 18), 'tiled.tif')
tiled_tiff(pattern('RGBA', 18, 17), 'tiled_rgba.tif')

# CMYK JPEG with the Adobe marker Pillow writes (inverted values), and the
# same file without it.
save(pattern('CMYK', 6, 4), 'cmyk.jpg', quality=95)
jpeg = open('cmyk.jpg', 'rb').read()
app14 = jpeg.find(b'\xff\xee')
length = struct.unpack_from('>H', jpeg, app14 + 2)[0]
open('cmyk_plain.jpg', 'wb').write(jpeg[:app14] + jpeg[app14 + 2 + length:])
back = Image.open('cmyk_plain.jpg').convert('RGBA')
open('cmyk_plain.jpg.rgba', 'wb').write(back.tobytes())


def damaged_png(src, dst, at, mask):
    # One bit of the image data flipped and the chunk's CRC made right again:
    # the stream still inflates, only its checksum shows the damage.
    b = bytearray(open(src, 'rb').read())
    i = 8
    while b[i + 4:i + 8] != b'IDAT':
        i += 12 + struct.unpack_from('>I', b, i)[0]
    n = struct.unpack_from('>I', b, i)[0]
    b[i + 8 + at] ^= mask
    struct.pack_into('>I', b, i + 8 + n, zlib.crc32(bytes(b[i + 4:i + 8 + n])) & 0xFFFFFFFF)
    open(dst, 'wb').write(b)


pattern('RGB', 24, 16).save('idat_source.png')
damaged_png('idat_source.png', 'damaged_idat.png', 14, 0x80)
os.remove('idat_source.png')
