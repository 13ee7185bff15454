// Writes a grouped document with ag-psd for the reading tests:
//   node ag_psd_write.js AG_PSD_MODULE OUT.psd zip|rle
// Pixels are a fixed pseudo-random pattern, so every run writes the same.
'use strict';
const fs = require('fs');
const { writePsdBuffer, initializeCanvas } = require(process.argv[2]);

let seed = 12345;
function next() {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed >> 16;
}

function image(w, h) {
  const data = new Uint8ClampedArray(w * h * 4);
  let v = 0;
  for (let i = 0; i < data.length; i++) {
    if (next() % 5 === 0) v = next() & 255;
    data[i] = v;
  }
  // Opaque where the pattern is, clear elsewhere, so transparency matters.
  for (let i = 3; i < data.length; i += 4) data[i] = (i >> 2) % 7 === 0 ? 0 : data[i] | 1;
  return { width: w, height: h, data };
}

function layer(name, left, top, w, h, extra) {
  return Object.assign({ name, left, top, right: left + w, bottom: top + h, imageData: image(w, h) }, extra || {});
}

const psd = {
  width: 24,
  height: 16,
  imageData: image(24, 16),
  children: [
    layer('back', 0, 0, 24, 16),
    {
      name: 'group',
      opened: true,
      children: [
        layer('inner one', 2, 3, 9, 5, { opacity: 0.5, blendMode: 'multiply' }),
        layer('inner two', 5, 1, 12, 7, { hidden: true }),
      ],
    },
    layer('t\u00f6p', 8, 6, 10, 9, { blendMode: 'screen' }),
  ],
};

const buffer = writePsdBuffer(psd, { compress: process.argv[4] === 'zip', generateThumbnail: false });
fs.writeFileSync(process.argv[3], buffer);
