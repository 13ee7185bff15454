#!/usr/bin/env python3
"""The records this system writes for the page's paper and for the group
around its layers, remade as other programs save them back, with psd-tools.

  psd_own_records.py IN OUT VARIANT

  resave           opened and saved, nothing changed
  trimmed          the two names without their trailing space
  unicode          a Unicode name record of each name as written
  trimmed-unicode  the names without the space, a Unicode name of them
  mixed            the names as written, a Unicode name without the space
  details          the group's section record without its blend key, the
                   divider's with one and at full opacity, other layer ids,
                   no name-source or protection records
  ungrouped        the group around the page's layers taken away (its
                   record and its divider's), as a person ungroups it in
                   another program: the layers lie straight on the paper
"""
import sys

from psd_tools import PSDImage
from psd_tools.constants import BlendMode, SectionDivider, Tag
from psd_tools.psd.tagged_blocks import SectionDividerSetting

OWN = ('Background (Quillcraft Vereroru) ', 'Layers (Quillcraft Vereroru) ')


def ungroup(info):
    """Drops the page group's record and the divider that closes it."""
    records = info.layer_records
    top = next(i for i, r in enumerate(records) if r.name == OWN[1])
    depth, divider = 0, None
    for i in range(top, -1, -1):
        blocks = records[i].tagged_blocks
        kind = blocks.get_data(Tag.SECTION_DIVIDER_SETTING).kind if Tag.SECTION_DIVIDER_SETTING in blocks else None
        if kind in (SectionDivider.OPEN_FOLDER, SectionDivider.CLOSED_FOLDER):
            depth += 1
        elif kind == SectionDivider.BOUNDING_SECTION_DIVIDER:
            depth -= 1
            if depth == 0:
                divider = i
                break
    if divider is None:
        sys.exit('the page group has no divider')
    for i in (top, divider):
        del records[i]
        del info.channel_image_data[i]
    info.layer_count = (len(records) if info.layer_count > 0 else -len(records))


def remake(src, dst, variant):
    psd = PSDImage.open(src)
    if variant == 'ungrouped':
        ungroup(psd._record.layer_and_mask_information.layer_info)
        with open(dst, 'wb') as f:
            psd._record.write(f)
        return
    records = psd._record.layer_and_mask_information.layer_info.layer_records
    own = [r for r in records if r.name in OWN]
    if len(own) != 2:
        sys.exit('the file has not the two records: %s' % [r.name for r in records])
    for r in own:
        blocks = r.tagged_blocks
        if variant == 'trimmed':
            r.name = r.name.rstrip(' ')
        elif variant == 'unicode':
            blocks.set_data(Tag.UNICODE_LAYER_NAME, r.name)
        elif variant == 'trimmed-unicode':
            r.name = r.name.rstrip(' ')
            blocks.set_data(Tag.UNICODE_LAYER_NAME, r.name)
        elif variant == 'mixed':
            blocks.set_data(Tag.UNICODE_LAYER_NAME, r.name.rstrip(' '))
    if variant == 'details':
        for r in records:
            blocks = r.tagged_blocks
            for tag in (Tag.LAYER_NAME_SOURCE_SETTING, Tag.PROTECTED_SETTING):
                if tag in blocks:
                    del blocks[tag]
            if Tag.LAYER_ID in blocks:
                blocks.set_data(Tag.LAYER_ID, blocks.get_data(Tag.LAYER_ID) + 1000)
            if Tag.SECTION_DIVIDER_SETTING not in blocks:
                continue
            kind = blocks.get_data(Tag.SECTION_DIVIDER_SETTING).kind
            if r.name == OWN[1]:
                blocks[Tag.SECTION_DIVIDER_SETTING] = blocks[Tag.SECTION_DIVIDER_SETTING].__class__(
                    key=Tag.SECTION_DIVIDER_SETTING, data=SectionDividerSetting(kind=kind))
            elif kind == SectionDivider.BOUNDING_SECTION_DIVIDER:
                r.opacity = 255
                blocks[Tag.SECTION_DIVIDER_SETTING] = blocks[Tag.SECTION_DIVIDER_SETTING].__class__(
                    key=Tag.SECTION_DIVIDER_SETTING,
                    data=SectionDividerSetting(kind=kind, signature=b'8BIM', blend_mode=BlendMode.NORMAL))
    elif variant not in ('resave', 'trimmed', 'unicode', 'trimmed-unicode', 'mixed'):
        sys.exit('no variant %s' % variant)
    with open(dst, 'wb') as f:
        psd._record.write(f)


if __name__ == '__main__':
    remake(sys.argv[1], sys.argv[2], sys.argv[3])
