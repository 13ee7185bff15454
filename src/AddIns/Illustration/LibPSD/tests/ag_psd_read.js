// Reads a document with ag-psd for the writing tests:
//   node ag_psd_read.js AG_PSD_MODULE IN.psd
// prints "layers N", one "layer HEX" per layer (RGBA, bottom layer first)
// and "merged HEX" (RGBA). Pixels go to plain arrays: no canvas is needed.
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

const hex = (d) => (d && d.data.length ? Buffer.from(d.data).toString('hex') : '-');
const psd = readPsd(fs.readFileSync(process.argv[3]), { useImageData: true });
const layers = psd.children || [];
console.log('layers ' + layers.length);
for (const l of layers) console.log('layer ' + hex(l.imageData));
console.log('merged ' + hex(psd.imageData));
