// Draws the raster pictures of the page: the red heart beside the counter (PNG) and the page icon (ICO).
// The output is committed; run `npm run draw-images` after changing the artwork here.
// Pure code, no image tools: a heart curve rasterised with 4 x 4 supersampling, written as RGBA.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));

// Classic implicit heart: (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, y pointing up, roughly |x| <= 1.14, -1 <= y <= 1.25.
function insideHeart(x, y) {
  const a = x * x + y * y - 1;
  return a * a * a - x * x * y * y * y <= 0;
}

const clamp = (v) => Math.max(0, Math.min(255, Math.round(v)));
const mix = (a, b, t) => a + (b - a) * t;

// Colour of the heart at (x, y) in heart space: a deep-red body with a soft highlight at the upper left.
function heartColour(x, y) {
  const light = Math.max(0, 1 - Math.hypot(x + 0.45, y - 0.55) / 0.75);
  const shade = Math.max(0, Math.min(1, (0.2 - y) / 1.4));
  const base = [mix(232, 170, shade), mix(48, 18, shade), mix(64, 38, shade)];
  const t = light * light * 0.55;
  return [mix(base[0], 255, t), mix(base[1], 190, t), mix(base[2], 196, t)];
}

// Renders the heart into an RGBA buffer of size x size pixels, with a margin around it.
function drawHeart(size, { outline = false } = {}) {
  const px = new Uint8Array(size * size * 4);
  const sub = 4;
  const span = 2.7; // heart-space units across the image
  for (let j = 0; j < size; j++) {
    for (let i = 0; i < size; i++) {
      let cover = 0;
      let edge = 0;
      const acc = [0, 0, 0];
      for (let sj = 0; sj < sub; sj++) {
        for (let si = 0; si < sub; si++) {
          const x = ((i + (si + 0.5) / sub) / size - 0.5) * span;
          const y = (0.5 - (j + (sj + 0.5) / sub) / size) * span + 0.12;
          if (insideHeart(x, y)) {
            cover++;
            const c = heartColour(x, y);
            acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2];
            if (outline && !insideHeart(x * 1.09, (y - 0.12) * 1.09 + 0.12)) edge++;
          }
        }
      }
      const o = (j * size + i) * 4;
      if (cover) {
        const k = cover;
        let rgb = [acc[0] / k, acc[1] / k, acc[2] / k];
        if (edge) rgb = rgb.map((v) => v * (1 - 0.35 * (edge / k)));
        px[o] = clamp(rgb[0]); px[o + 1] = clamp(rgb[1]); px[o + 2] = clamp(rgb[2]);
        px[o + 3] = clamp((cover / (sub * sub)) * 255);
      }
    }
  }
  return px;
}

// --- PNG -------------------------------------------------------------------------------------
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function encodePng(rgba, size) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0; // filter: none
    Buffer.from(rgba.buffer, y * size * 4, size * 4).copy(raw, y * (size * 4 + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// --- ICO (one 32 x 32 image, 32-bit BMP form with an AND mask) ---------------------------------
function encodeIco(rgba, size) {
  const maskRow = Math.ceil(size / 32) * 4;
  const bmp = Buffer.alloc(40 + size * size * 4 + maskRow * size);
  bmp.writeUInt32LE(40, 0);
  bmp.writeInt32LE(size, 4);
  bmp.writeInt32LE(size * 2, 8); // colour rows + mask rows
  bmp.writeUInt16LE(1, 12);
  bmp.writeUInt16LE(32, 14);
  bmp.writeUInt32LE(size * size * 4 + maskRow * size, 20);
  for (let y = 0; y < size; y++) {
    const src = (size - 1 - y) * size * 4; // bottom-up rows
    for (let x = 0; x < size; x++) {
      const o = 40 + (y * size + x) * 4;
      bmp[o] = rgba[src + x * 4 + 2];
      bmp[o + 1] = rgba[src + x * 4 + 1];
      bmp[o + 2] = rgba[src + x * 4];
      bmp[o + 3] = rgba[src + x * 4 + 3];
    }
  }
  const head = Buffer.alloc(6 + 16);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(1, 4);
  head[6] = size; head[7] = size; head[8] = 0; head[9] = 0;
  head.writeUInt16LE(1, 10);
  head.writeUInt16LE(32, 12);
  head.writeUInt32LE(bmp.length, 14);
  head.writeUInt32LE(22, 18);
  return Buffer.concat([head, bmp]);
}

writeFileSync(here('../src/assets/img/heart_red.png'), encodePng(drawHeart(160), 160));
writeFileSync(here('../public/favicon.ico'), encodeIco(drawHeart(32, { outline: true }), 32));
console.log('drawn: src/assets/img/heart_red.png, public/favicon.ico');
