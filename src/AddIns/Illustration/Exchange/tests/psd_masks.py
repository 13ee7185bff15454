#!/usr/bin/env python3
"""psd-tools' view of the layer masks of a document's top-level layers, with
the alpha of the first row of each layer as psd-tools composes it (its mask
applied):

  layer NAMEHEX KIND HASMASK DISABLED A0 A1 ...
"""
import sys

from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
for layer in psd:
    mask = layer.mask if layer.has_mask() else None
    image = layer.composite()
    alpha = image.getchannel('A') if 'A' in image.mode else None
    print('layer %s %s %d %d %s' % (
        layer.name.encode('utf-8').hex() or '-', layer.kind, 1 if mask else 0,
        1 if mask is not None and mask.disabled else 0,
        ' '.join(str(alpha.getpixel((x, 0)) if alpha else 255) for x in range(image.width))))
