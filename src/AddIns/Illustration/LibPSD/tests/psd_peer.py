#!/usr/bin/env python3
"""psd-tools as the reference reader and re-writer of the document tests.

  psd_peer.py dump FILE          one line per layer, channel and merged image
  psd_peer.py rezip IN OUT M     re-encode every channel with compression M
                                 (2 ZIP, 3 ZIP with prediction) through zlib
"""
import sys

from psd_tools import PSDImage
from psd_tools.constants import Compression, Tag


def dump(path):
    psd = PSDImage.open(path)
    info = psd._record.layer_and_mask_information.layer_info
    records = info.layer_records if info is not None else []
    channels = info.channel_image_data if info is not None else []
    print('count %d' % len(records))
    for i, rec in enumerate(records):
        blocks = rec.tagged_blocks
        name = rec.name
        if blocks is not None and Tag.UNICODE_LAYER_NAME in blocks:
            name = blocks.get_data(Tag.UNICODE_LAYER_NAME)
        section = 0
        if blocks is not None and Tag.SECTION_DIVIDER_SETTING in blocks:
            section = int(blocks.get_data(Tag.SECTION_DIVIDER_SETTING).kind)
        print('section %d %d' % (i, section))
        print('layer %d %s %d %d %s %d %d %d %d %d' % (
            i, name.encode('utf-8').hex() or '-', rec.opacity, 1 if rec.flags.visible else 0,
            rec.blend_mode.value.decode('latin-1').replace(' ', '_'),
            1 if rec.flags.transparency_protected else 0,
            rec.top, rec.left, rec.bottom, rec.right))
        w, h = rec.right - rec.left, rec.bottom - rec.top
        for ci, cd in zip(rec.channel_info, channels[i]):
            data = cd.get_data(w, h, psd._record.header.depth) if w * h else b''
            print('channel %d %d %s' % (i, ci.id.value, data.hex() or '-'))
    planes = psd._record.image_data.get_data(psd._record.header)
    print('merged %s' % b''.join(planes[:3]).hex())


def rezip(src, dst, method):
    psd = PSDImage.open(src)
    header = psd._record.header
    info = psd._record.layer_and_mask_information.layer_info
    for rec, chans in zip(info.layer_records, info.channel_image_data):
        w, h = rec.right - rec.left, rec.bottom - rec.top
        for ci, cd in zip(rec.channel_info, chans):
            if w * h == 0:
                continue
            raw = cd.get_data(w, h, header.depth)
            cd.compression = Compression(method)
            cd.set_data(raw, w, h, header.depth)
            ci.length = len(cd.data) + 2
    with open(dst, 'wb') as f:
        psd._record.write(f)


if __name__ == '__main__':
    if sys.argv[1] == 'dump':
        dump(sys.argv[2])
    elif sys.argv[1] == 'rezip':
        rezip(sys.argv[2], sys.argv[3], int(sys.argv[4]))
