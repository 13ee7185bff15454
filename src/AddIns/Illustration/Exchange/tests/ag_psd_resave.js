// A document opened by ag-psd and saved by it, nothing changed:
//   node ag_psd_resave.js AG_PSD_MODULE IN.psd OUT.psd
'use strict';
const fs = require('fs');
const { readPsd, writePsdBuffer, initializeCanvas } = require(process.argv[2]);

// The pixels stay as image data: no canvas draws them.
const imageData = (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) });
initializeCanvas(
  (width, height) => ({
    width,
    height,
    getContext: () => ({
      createImageData: imageData,
      putImageData() {},
      drawImage() {},
      getImageData: (x, y, w, h) => imageData(w, h),
    }),
  }),
  imageData,
);

const psd = readPsd(fs.readFileSync(process.argv[3]), { useImageData: true });
fs.writeFileSync(process.argv[4], writePsdBuffer(psd));
