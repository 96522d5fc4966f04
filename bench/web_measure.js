#!/usr/bin/env node
// Measures of the browser build (scripts/web measure runs this after building):
//   node bench/web_measure.js --page build/web --native build/release/skyballoon [--runs N] [--only whole]
//
// - download size: each file of the page raw, gzip -9 and brotli, and the
//   whole first visit compressed (target: under 2 MB);
// - load to first frame: navigation start to the first frame on the canvas,
//   in headless Chromium on a phone-sized screen, cold (nothing cached) and
//   warm (from the service worker), the median of N loads (target: under 1 s);
// - the simulation's cost per frame: the same 60000 frames of Level1 (the
//   scripted run, then the level going on with the balloon left alone)
//   headless, back to back, in the page (WebAssembly) and natively, less a
//   1-frame run so start-up is not counted; the quickest of N of each;
// - drawing in the page: the in-memory renderer's time per Level1 frame;
// - the whole frame as the player's page runs it: each pass of the loop
//   (the built-in player's input, the simulation, drawing, and putting the
//   picture on the canvas) over the first 1800 frames of Level1 with the
//   autopilot, on a phone-sized screen, median and 99th percentile, beside
//   the native window's whole frame (BM_WholeLevelFrame: the same, with the
//   picture uploaded to a streaming texture on SDL's software renderer).
// Prints a table; docs/web.md keeps the figures of one run.
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { Browser } = require("../tests/web/browser.js");
const { serve } = require("../web/tools/serve.js");

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const root = path.resolve(__dirname, "..");
const pageDir = path.resolve(option("--page", path.join(root, "build/web")));
const native = path.resolve(option("--native", path.join(root, "build/release/skyballoon")));
const runs = Math.max(1, Number(option("--runs", "5")));
const script = path.join(root, "tests/web/level1_run.txt");
const FRAMES = 600; // the scripted run's length
const COST_FRAMES = 60000; // long enough that start-up noise does not count
const WHOLE_FRAMES = 1800; // BM_WholeLevelFrame's too
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const kb = (n) => (n / 1024).toFixed(1).padStart(8) + " KiB";

function sizes() {
  const rows = [];
  let raw = 0, gz = 0, br = 0;
  for (const name of fs.readdirSync(pageDir).sort()) {
    const data = fs.readFileSync(path.join(pageDir, name));
    const g = zlib.gzipSync(data, { level: 9 }).length;
    const b = zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    rows.push([name, data.length, g, b]);
    raw += data.length;
    gz += g;
    br += b;
  }
  console.log("download size                 raw          gzip -9       brotli");
  for (const [name, r, g, b] of rows) console.log(`  ${name.padEnd(24)}${kb(r)}${kb(g)}${kb(b)}`);
  console.log(`  ${"the whole page".padEnd(24)}${kb(raw)}${kb(gz)}${kb(br)}   (target: under 2048 KiB compressed)`);
}

async function loads(url) {
  const cold = [], warm = [];
  const browser = await Browser.launch();
  try {
    for (let i = 0; i < runs; ++i) {
      const page = await browser.newPage({ width: 844, height: 390, scale: 2, mobile: true });
      await page.send("Network.enable");
      await page.send("Network.setCacheDisabled", { cacheDisabled: true });
      await page.send("Network.setBypassServiceWorker", { bypass: true });
      await page.goto(url);
      await page.waitFor("sbPage.firstFrameMs !== null", 30000, "the first frame");
      cold.push(await page.eval("sbPage.firstFrameMs"));
      await page.send("Target.closeTarget", { targetId: page.targetId });
    }
    // Once the service worker holds the page, loads come from it.
    const first = await browser.newPage({ width: 844, height: 390, scale: 2, mobile: true });
    await first.goto(url);
    await first.waitFor("navigator.serviceWorker.controller !== null", 20000, "the service worker");
    for (let i = 0; i < runs; ++i) {
      await first.goto(url);
      await first.waitFor("sbPage.firstFrameMs !== null", 30000, "the first frame");
      warm.push(await first.eval("sbPage.firstFrameMs"));
    }
  } finally {
    await browser.close();
  }
  console.log(`\nload to first frame (844 x 390 at 2x, median of ${runs}; target under 1000 ms)`);
  console.log(`  cold, nothing cached        ${median(cold).toFixed(0).padStart(6)} ms   (${cold.map((v) => v.toFixed(0)).join(", ")})`);
  console.log(`  warm, from the service worker${median(warm).toFixed(0).padStart(5)} ms   (${warm.map((v) => v.toFixed(0)).join(", ")})`);
}

function nativeMs(frames, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  const t0 = process.hrtime.bigint();
  execFileSync(native, ["--headless", "--seed", "7", "--room", "Level1", "--input", script, "--frames", String(frames), "--data-dir", dir], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

async function frameCost(url) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "skyballoon-measure-"));
  const natLong = [], natShort = [];
  for (let i = 0; i < runs; ++i) {
    natLong.push(nativeMs(COST_FRAMES, path.join(work, "a")));
    natShort.push(nativeMs(1, path.join(work, "b")));
  }
  fs.rmSync(work, { recursive: true, force: true });

  const browser = await Browser.launch();
  const webLong = [], webShort = [];
  let drawPerFrame = 0;
  try {
    const page = await browser.newPage({ width: 568, height: 320, scale: 1 });
    await page.goto(`${url}?seed=7&frames=1`);
    await page.waitFor("sbPage.state === 'finished'", 30000, "the page");
    await page.eval(`(async () => { const r = await fetch('/test/level1_run.txt'); FS.writeFile('/tmp/measure.txt', new Uint8Array(await r.arrayBuffer())); })()`);
    const words = (frames) => JSON.stringify(["--seed", "7", "--room", "Level1", "--input", "/tmp/measure.txt", "--frames", String(frames), "--data-dir", "/tmp/measure"]);
    for (let i = 0; i < runs; ++i) {
      await page.eval(`FS.analyzePath('/tmp/measure').exists && ['PLX.sav','leaderboards.db'].forEach(f => { try { FS.unlink('/tmp/measure/' + f); } catch (e) {} })`);
      const long = await page.eval(`sbPage.runHeadless(${words(COST_FRAMES)})`);
      const short = await page.eval(`sbPage.runHeadless(${words(1)})`);
      if (long.status !== 0 || short.status !== 0) throw new Error("the headless run in the page failed");
      webLong.push(long.ms);
      webShort.push(short.ms);
    }
    // Drawing: a scripted Level1 run on the real loop, the renderer timed.
    await page.goto(`${url}?seed=7&room=Level1&input=/test/level1_run.txt&frames=${FRAMES}`);
    await page.waitFor("sbPage.state === 'gate'", 30000, "the gate");
    await page.tap(284, 160);
    await page.waitFor("sbPage.state === 'finished'", 60000, "the run");
    const [ms, n] = [await page.eval("Module._sbweb_stat(0)"), await page.eval("Module._sbweb_stat(1)")];
    const present = await page.eval("sbPage.presentMs / sbPage.framesShown");
    drawPerFrame = ms / n;
    console.log(`\ndrawing a Level1 frame in the page: ${(ms / n).toFixed(3)} ms in WebAssembly, ${present.toFixed(3)} ms more to put it on the canvas`);
  } finally {
    await browser.close();
  }
  // The quickest of each kind of run, so a busy moment of the machine counts least.
  const n = (Math.min(...natLong) - Math.min(...natShort)) / (COST_FRAMES - 1);
  const w = (Math.min(...webLong) - Math.min(...webShort)) / (COST_FRAMES - 1);
  console.log(`\nsimulation per frame, ${COST_FRAMES} frames of Level1 (the scripted run, then on its own), headless, best of ${runs}`);
  console.log(`  native (${path.basename(path.dirname(native))})      ${(n * 1000).toFixed(1).padStart(8)} us`);
  console.log(`  in the page (WebAssembly)   ${(w * 1000).toFixed(1).padStart(8)} us   (${(w / n).toFixed(2)} x native)`);
  console.log(`  a 60 Hz frame's budget       16667.0 us; drawing adds ${(drawPerFrame * 1000).toFixed(0)} us`);
}

// The native window's whole frame, from the benchmark beside the game.
function nativeWholeFrame() {
  const bench = path.join(path.dirname(native), "skyballoon_bench");
  if (!fs.existsSync(bench)) return null;
  const out = execFileSync(bench, ["--benchmark_filter=^BM_WholeLevelFrame/", "--benchmark_format=json"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  const b = JSON.parse(out).benchmarks.find((x) => x.name.startsWith("BM_WholeLevelFrame"));
  return b && b.median_us !== undefined ? { median: b.median_us, p99: b.p99_us, mean: b.real_time } : null;
}

async function wholeFrame(url) {
  const browser = await Browser.launch();
  let one = [], more = 0;
  try {
    const page = await browser.newPage({ width: 844, height: 390, scale: 2, mobile: true });
    await page.goto(`${url}?seed=7&room=Level1&autopilot=1&frames=${WHOLE_FRAMES}&time-passes=1`);
    await page.waitFor("sbPage.state === 'finished'", 120000, "the autopilot's run");
    const passes = await page.eval("Module._sbweb_pass_time(0)");
    const times = await page.eval(`Array.from({ length: ${passes} }, (_, i) => [Module._sbweb_pass_time(1 + 2 * i), Module._sbweb_pass_time(2 + 2 * i)])`);
    // A pass that caught up two frames (the page was late) is not a frame's cost.
    one = times.filter(([, n]) => n === 1).map(([ms]) => ms);
    more = times.length - one.length;
  } finally {
    await browser.close();
  }
  if (one.length === 0) throw new Error("the page ran no pass of one frame");
  const nat = nativeWholeFrame();
  console.log(`\nthe whole frame, the first ${WHOLE_FRAMES} frames of Level1 with the autopilot (input, simulation, drawing, presenting)`);
  console.log(`                                median        p99       mean`);
  const us = (ms) => (ms * 1000).toFixed(0).padStart(8) + " us";
  const row = (name, m, p, a) => console.log(`  ${name.padEnd(28)}${us(m)}${us(p)}${a === undefined ? "" : us(a)}`);
  row("in the page (844 x 390 at 2x)", quantile(one, 0.5), quantile(one, 0.99), one.reduce((a, b) => a + b, 0) / one.length);
  if (nat) row("native (BM_WholeLevelFrame)", nat.median / 1000, nat.p99 / 1000, nat.mean / 1000);
  else console.log("  native: no skyballoon_bench beside the game to measure it");
  console.log(`  (${one.length} passes of one frame; ${more} passes ran more than one and are left out)`);
}

(async () => {
  if (!fs.existsSync(path.join(pageDir, "skyballoon.wasm"))) throw new Error(`${pageDir} has no page: scripts/web build`);
  if (!fs.existsSync(native)) throw new Error(`${native} is missing`);
  const only = option("--only", "");
  if (!only) sizes();
  const { server, url } = await serve(pageDir, { mounts: [["/test", path.join(root, "tests/web")]] });
  try {
    if (!only) {
      await loads(url);
      await frameCost(url);
    }
    if (!only || only === "whole") await wholeFrame(url);
  } finally {
    server.close();
  }
})().catch((e) => {
  console.error("web_measure.js: " + (e.stack || e));
  process.exit(1);
});
