#!/usr/bin/env node
// Writes the whole page into its folder beside the compiled module
// (skyballoon.js, .wasm, .data): the HTML, style, script, manifest, the
// service worker stamped with this build's name, and the icons, which are
// drawn from the game's own sprites (the window icon and the title balloon).
//   node web/tools/build_page.js SOURCE_DIR PAGE_DIR
"use strict";

const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const crypto = require("crypto");

const [sourceDir, pageDir] = process.argv.slice(2);
if (!sourceDir || !pageDir) {
  console.error("usage: build_page.js SOURCE_DIR PAGE_DIR");
  process.exit(2);
}
const webDir = path.join(sourceDir, "web");
const SKY = [0x87, 0xc8, 0xf0, 0xff];
const SKY_DEEP = [0x5a, 0xa6, 0xdc, 0xff];

// ---- the sprite ----

function readSprite(file) {
  const lines = fs.readFileSync(file, "utf8").split("\n");
  const palette = new Map();
  const rows = [];
  let mode = "";
  lines.forEach((raw, i) => {
    const line = raw.replace(/\r$/, "");
    const words = line.trim().split(/\s+/);
    if (!line.trim() || line.trim().startsWith("#")) return;
    if (words[0] === "palette") return void (mode = "palette");
    if (words[0] === "frame") {
      if (mode === "frame") mode = "done";
      else if (mode !== "done") mode = "frame";
      return;
    }
    if (mode === "palette" && words.length >= 2) {
      const colour = words[1];
      if (colour === "transparent") palette.set(words[0], [0, 0, 0, 0]);
      else if (/^#[0-9a-fA-F]{6}$/.test(colour)) {
        const alpha = words[2] !== undefined && !words[2].startsWith("#") ? Number(words[2]) : 255;
        palette.set(words[0], [parseInt(colour.slice(1, 3), 16), parseInt(colour.slice(3, 5), 16), parseInt(colour.slice(5, 7), 16), alpha]);
      } else throw new Error(`${file}:${i + 1}: a palette colour is #rrggbb or transparent`);
    } else if (mode === "frame") {
      rows.push(line.trim());
    }
  });
  if (!rows.length) throw new Error(`${file}: no frame`);
  const width = Math.max(...rows.map((r) => r.length));
  return {
    width,
    height: rows.length,
    at(x, y) {
      const ch = rows[y][x];
      return (ch !== undefined && palette.get(ch)) || [0, 0, 0, 0];
    },
  };
}

// ---- pictures ----

function picture(size) {
  return { size, px: new Uint8Array(size * size * 4) };
}
function put(pic, x, y, c) {
  if (x < 0 || y < 0 || x >= pic.size || y >= pic.size || c[3] === 0) return;
  const i = (y * pic.size + x) * 4;
  const a = c[3] / 255;
  for (let k = 0; k < 3; ++k) pic.px[i + k] = Math.round(c[k] * a + pic.px[i + k] * (1 - a));
  pic.px[i + 3] = Math.max(pic.px[i + 3], c[3]);
}

// A sky with a lighter top, a round-cornered tile (or a full square for a
// maskable icon), a cloud and the balloon drawn with whole-pixel scaling.
function icon(sprite, size, { maskable = false } = {}) {
  const pic = picture(size);
  const radius = maskable ? 0 : Math.round(size * 0.18);
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      const cx = Math.min(x, size - 1 - x), cy = Math.min(y, size - 1 - y);
      if (cx < radius && cy < radius && (radius - cx) ** 2 + (radius - cy) ** 2 > radius ** 2) continue;
      const t = y / size;
      put(pic, x, y, SKY_DEEP.map((v, k) => (k === 3 ? 255 : Math.round(SKY[k] * (1 - t) + v * t))));
    }
  }
  const unit = Math.max(1, Math.floor(size / 48));
  const cloud = [[10, 34, 9], [17, 31, 11], [25, 34, 9], [33, 36, 7]];
  for (const [cx, cy, r] of cloud) {
    for (let y = -r; y <= r; ++y) for (let x = -r; x <= r; ++x) if (x * x + y * y <= r * r) {
      for (let v = 0; v < unit; ++v) for (let u = 0; u < unit; ++u) put(pic, (cx + x) * unit + u, (cy + y) * unit + v, [255, 255, 255, 230]);
    }
  }
  const safe = maskable ? 0.62 : 0.78;
  const scale = Math.max(1, Math.floor((size * safe) / Math.max(sprite.width, sprite.height)));
  const ox = Math.floor((size - sprite.width * scale) / 2), oy = Math.floor((size - sprite.height * scale) / 2);
  for (let y = 0; y < sprite.height; ++y) {
    for (let x = 0; x < sprite.width; ++x) {
      const c = sprite.at(x, y);
      for (let v = 0; v < scale; ++v) for (let u = 0; u < scale; ++u) put(pic, ox + x * scale + u, oy + y * scale + v, c);
    }
  }
  return pic;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(pic) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(pic.size, 0);
  ihdr.writeUInt32BE(pic.size, 4);
  ihdr[8] = 8; // bits per channel
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc((pic.size * 4 + 1) * pic.size);
  for (let y = 0; y < pic.size; ++y) {
    raw[y * (pic.size * 4 + 1)] = 0;
    Buffer.from(pic.px.buffer, y * pic.size * 4, pic.size * 4).copy(raw, y * (pic.size * 4 + 1) + 1);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr), chunk("IDAT", zlib.deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}
// The same picture as an SVG of pixel runs, sharp at any size.
function svg(pic) {
  const parts = [];
  for (let y = 0; y < pic.size; ++y) {
    let x = 0;
    while (x < pic.size) {
      const i = (y * pic.size + x) * 4;
      const key = pic.px.slice(i, i + 4).join(",");
      let run = 1;
      while (x + run < pic.size && pic.px.slice(i + run * 4, i + run * 4 + 4).join(",") === key) ++run;
      if (pic.px[i + 3] > 0) {
        const hex = "#" + [0, 1, 2].map((k) => pic.px[i + k].toString(16).padStart(2, "0")).join("");
        const op = pic.px[i + 3] < 255 ? ` fill-opacity="${(pic.px[i + 3] / 255).toFixed(3)}"` : "";
        parts.push(`<rect x="${x}" y="${y}" width="${run}" height="1" fill="${hex}"${op}/>`);
      }
      x += run;
    }
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${pic.size} ${pic.size}" shape-rendering="crispEdges">${parts.join("")}</svg>\n`;
}

// ---- the page ----

fs.mkdirSync(pageDir, { recursive: true });
for (const name of ["index.html", "page.css", "app.js", "manifest.webmanifest"]) {
  fs.copyFileSync(path.join(webDir, name), path.join(pageDir, name));
}
// The desktop window's own icon, scaled up by whole pixels; a maskable icon
// (which the phone crops to its own shape) needs sky to its edges, so that one
// is drawn here around the title balloon.
function scaled(sprite, size) {
  const pic = picture(size);
  const scale = Math.max(1, Math.floor(size / Math.max(sprite.width, sprite.height)));
  const ox = Math.floor((size - sprite.width * scale) / 2), oy = Math.floor((size - sprite.height * scale) / 2);
  for (let y = 0; y < sprite.height; ++y) {
    for (let x = 0; x < sprite.width; ++x) {
      const c = sprite.at(x, y);
      for (let v = 0; v < scale; ++v) for (let u = 0; u < scale; ++u) put(pic, ox + x * scale + u, oy + y * scale + v, c);
    }
  }
  return pic;
}
const sprites = path.join(sourceDir, "assets", "sprites");
const balloon = readSprite(path.join(sprites, "sTitleScreenBalloon.sprite"));
const windowIcon = fs.existsSync(path.join(sprites, "sIcon.sprite")) ? readSprite(path.join(sprites, "sIcon.sprite")) : null;
const anyIcon = (size) => (windowIcon ? scaled(windowIcon, size) : icon(balloon, size));
fs.writeFileSync(path.join(pageDir, "icon-192.png"), png(anyIcon(192)));
fs.writeFileSync(path.join(pageDir, "icon-512.png"), png(anyIcon(512)));
fs.writeFileSync(path.join(pageDir, "icon-maskable-512.png"), png(icon(balloon, 512, { maskable: true })));
fs.writeFileSync(path.join(pageDir, "icon.svg"), svg(windowIcon ? scaled(windowIcon, windowIcon.width) : icon(balloon, 48)));

// The service worker's cache is named after everything it keeps, so any
// change to the page makes the phone fetch the new set.
const hash = crypto.createHash("sha256");
for (const name of ["index.html", "page.css", "app.js", "manifest.webmanifest", "skyballoon.js", "skyballoon.wasm", "skyballoon.data"]) {
  const file = path.join(pageDir, name);
  if (!fs.existsSync(file)) {
    console.error(`build_page.js: ${file} is missing (build the module first)`);
    process.exit(1);
  }
  hash.update(name).update(fs.readFileSync(file));
}
const stamp = hash.digest("hex").slice(0, 16);
const worker = fs.readFileSync(path.join(webDir, "sw.js"), "utf8");
if (!worker.includes("@BUILD@")) {
  console.error("build_page.js: web/sw.js has no @BUILD@ to stamp");
  process.exit(1);
}
fs.writeFileSync(path.join(pageDir, "sw.js"), worker.replace("@BUILD@", stamp));
console.log(`build_page.js: the page is in ${pageDir} (build ${stamp})`);
