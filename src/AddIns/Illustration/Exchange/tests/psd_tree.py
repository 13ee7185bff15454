#!/usr/bin/env python3
"""psd-tools' view of a layered document, top of the stack first:

  item DEPTH KIND NAMEHEX VISIBLE OPACITY BLEND LOCKED ID
  pixels NAMEHEX TOP LEFT BOTTOM RIGHT RGBAHEX   (straight colour, rows from the top,
                                                 missing planes as the import fills them)
  merged RGBHEX
"""
import sys

from psd_tools import PSDImage
from psd_tools.constants import Tag


def walk(group, depth):
    for layer in reversed(list(group)):
        rec = layer._record
        blocks = rec.tagged_blocks
        locked = 0
        if blocks is not None and Tag.PROTECTED_SETTING in blocks:
            locked = 1 if int(blocks.get_data(Tag.PROTECTED_SETTING)) & 0x80000000 else 0
        name = layer.name.encode('utf-8').hex() or '-'
        print('item %d %s %s %d %d %s %d %d' % (
            depth, 'group' if layer.is_group() else 'pixel', name, 1 if layer.visible else 0,
            rec.opacity, layer.blend_mode.value.decode('latin-1').replace(' ', '_'), locked, layer.layer_id))
        if layer.is_group():
            walk(layer, depth + 1)
        else:
            w, h = rec.right - rec.left, rec.bottom - rec.top
            planes = {}
            for ci, cd in zip(rec.channel_info, layer._channels):
                planes[ci.id.value] = cd.get_data(w, h, 8) if w * h else b''
            out = bytearray()
            # The import's rule for missing colour planes: red stands in for
            # all three (else green, else blue); no transparency is opaque.
            grey = planes.get(0) or planes.get(1) or planes.get(2) or b''
            colour = [planes.get(c) if (c in planes and 0 in planes) else grey for c in (0, 1, 2)]
            if 0 in planes and (1 not in planes or 2 not in planes):
                colour = [planes[0]] * 3
            alpha = planes.get(-1)
            for i in range(w * h):
                for p in colour:
                    out.append(p[i] if i < len(p) else 0)
                out.append(alpha[i] if alpha is not None and i < len(alpha) else 255)
            print('pixels %s %d %d %d %d %s' % (name, rec.top, rec.left, rec.bottom, rec.right, out.hex() or '-'))


psd = PSDImage.open(sys.argv[1])
walk(psd, 0)
planes = psd._record.image_data.get_data(psd._record.header)
print('merged %s' % b''.join(planes[:3]).hex())
