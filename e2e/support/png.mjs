// PNG files written by the tests: real pictures of a given size (solid or noisy), and the broken ones a
// user may hand over (a header claiming any size, a file cut short, damaged data).
import { deflateSync } from 'node:zlib';
import { randomFillSync } from 'node:crypto';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function ihdr(width, height) {
  const data = Buffer.alloc(13);
  data.writeUInt32BE(width, 0);
  data.writeUInt32BE(height, 4);
  data[8] = 8; // bits per channel
  data[9] = 2; // RGB
  return chunk('IHDR', data);
}

// An RGB picture of width × height: every pixel `rgb`, or random noise (what compresses worst).
export function pngOf(width, height, { rgb = [255, 0, 0], noise = false } = {}) {
  const row = 1 + width * 3;
  const raw = Buffer.alloc(row * height);
  if (noise) {
    randomFillSync(raw);
    for (let y = 0; y < height; y++) raw[y * row] = 0; // no filter
  } else {
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) raw.set(rgb, y * row + 1 + x * 3);
    }
  }
  const idat = deflateSync(raw, { level: 1 });
  return Buffer.concat([SIGNATURE, ihdr(width, height), chunk('IDAT', idat), chunk('IEND', Buffer.alloc(0))]);
}

// A header claiming width × height, followed by a little image data that could never fill it.
export function pngClaiming(width, height) {
  return Buffer.concat([SIGNATURE, ihdr(width, height), chunk('IDAT', deflateSync(Buffer.alloc(4096)))]);
}

// The picture cut short at half its length, as a download that stopped.
export const pngCutShort = (png) => png.subarray(0, png.length >> 1);

// The picture with its compressed data overwritten in the middle (its checks no longer agree either).
export function pngDamaged(png) {
  const out = Buffer.from(png);
  const from = 33 + 8 + 20; // inside the IDAT chunk's data
  for (let i = from; i < Math.min(out.length - 12, from + 64); i++) out[i] ^= 0x5a;
  return out;
}
