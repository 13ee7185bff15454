// ag-psd's view of a document's layer tree and its masks:
//   node ag_psd_masks.js AG_PSD_MODULE IN.psd
// prints "DEPTH NAMEHEX KIND MASK DISABLED" per layer, top first, where
// KIND is "group" or "pixel", MASK 1 when the layer has a mask with pixels
// and DISABLED 1 when that mask is switched off.
'use strict';
const fs = require('fs');
const { readPsd, initializeCanvas } = require(process.argv[2]);

const imageData = (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) });
initializeCanvas(
  (width, height) => ({
    width,
    height,
    getContext: () => ({ createImageData: imageData, putImageData() {}, drawImage() {} }),
  }),
  imageData,
);

const psd = readPsd(fs.readFileSync(process.argv[3]), { useImageData: true });
const walk = (layers, depth) => {
  for (const l of [...(layers || [])].reverse()) {
    const m = l.mask;
    const has = m && m.imageData && m.imageData.data.length ? 1 : 0;
    console.log(`${depth} ${Buffer.from(l.name || '').toString('hex') || '-'} ${l.children ? 'group' : 'pixel'} ${has} ${m && m.disabled ? 1 : 0}`);
    if (l.children) walk(l.children, depth + 1);
  }
};
walk(psd.children, 0);
