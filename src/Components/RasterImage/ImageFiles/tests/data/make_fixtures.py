#!/usr/bin/python3
# Writes the image-file fixtures and, beside each, the RGBA bytes Pillow
# decodes from it (rows top first): the oracle of the loader tests.
# Run from this folder with Debian's python3-pil.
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
