#!/usr/bin/env python3
"""psd-tools' composite of the layer records of each document, the merged
image left aside: one line per file, "RGBAHEX" of straight colour, rows
from the top.

Usage: psd_composite.py FILE...
"""
import sys

from psd_tools import PSDImage

for path in sys.argv[1:]:
    image = PSDImage.open(path).composite(ignore_preview=True).convert('RGBA')
    print(image.tobytes().hex())
