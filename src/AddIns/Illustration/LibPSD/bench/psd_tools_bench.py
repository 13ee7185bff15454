#!/usr/bin/env python3
"""psd-tools, the peer of the document benchmarks, timing itself so that
the interpreter's start is not counted.

  psd_tools_bench.py read FILE        open and decode every layer channel
  psd_tools_bench.py save FILE OUT    re-encode every channel (RLE) and save

Prints the seconds the operation took.
"""
import sys
import time

from psd_tools import PSDImage


def decode_all(psd):
    info = psd._record.layer_and_mask_information.layer_info
    depth = psd._record.header.depth
    out = []
    for rec, chans in zip(info.layer_records, info.channel_image_data):
        w, h = rec.right - rec.left, rec.bottom - rec.top
        for cd in chans:
            out.append(cd.get_data(w, h, depth))
    return out


def main():
    op, path = sys.argv[1], sys.argv[2]
    if op == 'read':
        start = time.perf_counter()
        psd = PSDImage.open(path)
        decode_all(psd)
        print(time.perf_counter() - start)
    elif op == 'save':
        psd = PSDImage.open(path)
        planes = decode_all(psd)
        info = psd._record.layer_and_mask_information.layer_info
        depth = psd._record.header.depth
        start = time.perf_counter()
        k = 0
        # Pixels go back in as a user who changed them would put them.
        for rec, chans in zip(info.layer_records, info.channel_image_data):
            w, h = rec.right - rec.left, rec.bottom - rec.top
            for ci, cd in zip(rec.channel_info, chans):
                cd.set_data(planes[k], w, h, depth)
                ci.length = len(cd.data) + 2
                k += 1
        psd.save(sys.argv[3])
        print(time.perf_counter() - start)


if __name__ == '__main__':
    main()
