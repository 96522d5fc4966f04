#!/usr/bin/env node
// The browser build, checked in headless Chromium against the native build:
//   node tests/web/page_test.js --page build/web --native build/release/skyballoon
//
//   1. A scripted run of 600 frames in Level1, started by tapping the gate,
//      gives the same --dump line as the native headless run at every frame.
//   2. The save that run made in the page is the native run's save, byte for byte.
//   3. A bad option in the address is one clear line on the page; after a
//      reload the page starts from the save: its first frames equal the
//      native title room started on the native save, and so do they with the
//      loop's passes timed (?time-passes=1), every frame in a kept pass.
//   4. A long autopilot game (6000 frames through several runs) in the page's
//      simulation equals the native one at every frame. A resize and a turn of
//      the phone that come before the game's code is ready raise no error, and
//      the game starts at the screen's size as it is then.
//   5. On a phone-sized screen the title room fills the screen by a whole
//      multiple, crisp, between black bars, and shows what the desktop
//      renderer draws for the same frame.
//   6. A new player taps the gate (the title music starts), starts Level1 with a tap on its button,
//      and holding a finger down makes the balloon rise; switching away from
//      the page then pauses the level; held upright, the page asks to turn it;
//      the quit button ends the game with its save kept and offers to play again.
//      Turned upright mid-level, the cover pauses the level, and turning back
//      leaves it paused until the player resumes.
//      The sound button beside the picture mutes (nothing reaches the
//      speakers, the game's sounds play on unheard), the choice is kept in the
//      browser's storage and applied after a reload, and M is the same switch.
//   7. With the network gone, a reload still starts the game (service worker).
//   8. On an 844 x 390 phone at three device pixels a CSS pixel, played by
//      touch from the title to a level's game-over card: the picture is at
//      least 380 CSS pixels high, the HUD's capitals at least 9 CSS pixels
//      tall as shown, and every button a finger must hit at least 44 CSS
//      pixels across and down. With --shots DIR the title, the level behind
//      its gate and the game-over card, as the phone shows them, go to DIR
//      (phone-title.png, phone-level1.png, phone-game-over.png).
// Prints one PASS or FAIL line a check and closes with "page: N passed, N failed".
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { Browser } = require("./browser.js");
const { decodePng } = require("./png.js");
const { serve } = require("../../web/tools/serve.js");

const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const root = path.resolve(__dirname, "../..");
const pageDir = path.resolve(option("--page", path.join(root, "build/web")));
const native = path.resolve(option("--native", path.join(root, "build/release/skyballoon")));
const shotsDir = option("--shots", null);
const SEED = 7;
const FRAMES = 600;
const TITLE_FRAMES = 90;
const SCRIPT = path.join(__dirname, "level1_run.txt");

let passed = 0;
let failed = 0;
function report(name, problem) {
  if (problem) {
    ++failed;
    console.log(`FAIL ${name}: ${problem}`);
  } else {
    ++passed;
    console.log(`PASS ${name}`);
  }
}
async function check(name, fn) {
  try {
    report(name, await fn());
  } catch (e) {
    report(name, e.stack || String(e));
  }
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "skyballoon-page-test-"));
function runNative(words, dataDir) {
  fs.mkdirSync(dataDir, { recursive: true });
  execFileSync(native, ["--headless", "--data-dir", dataDir, ...words], { stdio: ["ignore", "ignore", "inherit"], timeout: 120000 });
}
function readLines(file) {
  return fs.readFileSync(file, "utf8").split("\n").filter((l) => l.length > 0);
}

// The first place where two dump lines differ, as a path into the JSON.
function firstDifference(a, b, at = "") {
  if (typeof a !== typeof b || Array.isArray(a) !== Array.isArray(b) || (a === null) !== (b === null)) {
    return `${at || "the line"}: ${JSON.stringify(a)} in the page, ${JSON.stringify(b)} natively`;
  }
  if (a && typeof a === "object") {
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    for (const k of keys) {
      const d = firstDifference(a[k], b[k], at + (Array.isArray(a) ? `[${k}]` : `.${k}`));
      if (d) return d;
    }
    return null;
  }
  return a === b ? null : `${at}: ${JSON.stringify(a)} in the page, ${JSON.stringify(b)} natively`;
}
function compareDumps(pageLines, nativeLines) {
  if (pageLines.length !== nativeLines.length) return `${pageLines.length} lines in the page, ${nativeLines.length} natively`;
  for (let i = 0; i < nativeLines.length; ++i) {
    if (pageLines[i] === nativeLines[i]) continue;
    const d = firstDifference(JSON.parse(pageLines[i]), JSON.parse(nativeLines[i]));
    return `frame ${i + 1} differs: ${d || "in the way it is written"}`;
  }
  return null;
}

async function pageDump(page) {
  const n = await page.eval("sbPage.dumpLineCount()");
  const lines = [];
  for (let i = 0; i < n; i += 50) lines.push(...(await page.eval(`sbPage.dumpLines(${i}, 50)`)));
  return lines;
}

// Where the room sits in the screenshot: the same rule as the page's (exactly
// as much as fits where a CSS pixel is 2 device pixels or more).
function letterbox(dw, dh, rw, rh, dpr) {
  const fit = Math.min(dw / rw, dh / rh);
  const scale = fit >= 1 && dpr < 2 ? Math.floor(fit) : fit;
  const w = Math.round(rw * scale), h = Math.round(rh * scale);
  return { scale, x: Math.floor((dw - w) / 2), y: Math.floor((dh - h) / 2), w, h };
}

async function main() {
  if (!fs.existsSync(path.join(pageDir, "index.html"))) throw new Error(`${pageDir}/index.html is missing: build the page (scripts/web build)`);
  if (!fs.existsSync(native)) throw new Error(`${native} is missing: build the native game`);
  const { server, url } = await serve(pageDir, { mounts: [["/test", __dirname]] });
  try {
    // ---- 1 to 3: the scripted run, its save, the reload ----
    const nativeRun = path.join(work, "native-run");
    runNative(["--seed", String(SEED), "--room", "Level1", "--input", SCRIPT, "--frames", String(FRAMES), "--dump", path.join(work, "native-run.jsonl")], nativeRun);
    const nativeTitle = path.join(work, "native-title");
    fs.cpSync(nativeRun, nativeTitle, { recursive: true });
    runNative(["--seed", String(SEED), "--frames", "3", "--dump", path.join(work, "native-title.jsonl")], nativeTitle);

    let browser = await Browser.launch();
    try {
      // The display the size of the room, as the headless run has it.
      const page = await browser.newPage({ width: 568, height: 320, scale: 1, mobile: true });
      await page.goto(`${url}?seed=${SEED}&room=Level1&input=/test/level1_run.txt&frames=${FRAMES}&dump=1`);
      await page.waitFor("sbPage.state === 'gate' || sbPage.state === 'failed'", 30000, "the gate");
      await check("the scripted Level1 run in the page equals the native run at every frame", async () => {
        if ((await page.eval("sbPage.frame()")) !== -1) return "the game started before the gate was tapped";
        await page.tap(284, 160);
        await page.waitFor("sbPage.state === 'finished' || sbPage.state === 'failed'", 120000, "the end of the run");
        if ((await page.eval("sbPage.status")) !== 0) return `the run ended with status ${await page.eval("sbPage.status")}: ${page.console.slice(-5).join(" | ")}`;
        return compareDumps(await pageDump(page), readLines(path.join(work, "native-run.jsonl")));
      });
      await check("the save made in the page is the native run's save, and the leaderboards are kept beside it", async () => {
        const stored = await page.eval("sbPage.storedFile('PLX.sav')");
        const expected = fs.readFileSync(path.join(nativeRun, "PLX.sav"), "utf8");
        if (stored === null) return "no PLX.sav in the browser's storage";
        if (!/Games Played=1/.test(stored)) return `the save does not count the game played:\n${stored}`;
        if (stored !== expected) return `the page saved\n${stored}\nnatively\n${expected}`;
        // The leaderboards' database is kept beside it, whole.
        const db = await page.eval("(() => { const v = localStorage.getItem('skyballoon:data/leaderboards.db'); return v && atob(v).slice(0, 16); })()");
        if (db !== "SQLite format 3\u0000") return `the leaderboards are not kept (${JSON.stringify(db)})`;
        return null;
      });
      await check("a bad option in the address is one clear line on the page, not a crash", async () => {
        await page.goto(`${url}?seed=abc`);
        await page.waitFor("sbPage.state === 'failed' || sbPage.state === 'running'", 30000, "the page to start or refuse");
        const text = await page.eval("document.getElementById('problem-text').textContent");
        if ((await page.eval("sbPage.state")) !== "failed") return "the game started with seed=abc";
        if (!/--seed/.test(text) || !/abc/.test(text)) return `the page says: ${text}`;
        return null;
      });
      await check("the save survives a reload", async () => {
        await page.goto(`${url}?seed=${SEED}&frames=3&dump=1`);
        await page.waitFor("sbPage.state === 'finished' || sbPage.state === 'failed'", 30000, "the title room's three frames");
        const lines = await pageDump(page);
        const problem = compareDumps(lines, readLines(path.join(work, "native-title.jsonl")));
        if (problem) return problem;
        const state = JSON.parse(lines[0]).state;
        const saved = fs.readFileSync(path.join(nativeRun, "PLX.sav"), "utf8").match(/Level 1 Highscore=(\d+)/)[1];
        if (String(state.level1Highscore) !== saved) return `the title room has level1Highscore ${state.level1Highscore}, the save says ${saved}`;
        return null;
      });
      await check("timing the loop's passes leaves the frames as they were and accounts for every frame run", async () => {
        await page.goto(`${url}?seed=${SEED}&frames=3&dump=1&time-passes=1`);
        await page.waitFor("sbPage.state === 'finished' || sbPage.state === 'failed'", 30000, "the title room's three frames");
        const problem = compareDumps(await pageDump(page), readLines(path.join(work, "native-title.jsonl")));
        if (problem) return problem;
        const passes = await page.eval("Array.from({ length: Module._sbweb_pass_time(0) }, (_, i) => [Module._sbweb_pass_time(1 + 2 * i), Module._sbweb_pass_time(2 + 2 * i)])");
        const frames = passes.reduce((n, [, f]) => n + f, 0);
        if (passes.length === 0 || frames !== 3) return `the passes kept ran ${frames} frames of 3: ${JSON.stringify(passes)}`;
        if (passes.some(([ms, f]) => !(ms >= 0) || f < 1)) return `a pass kept without its time or its frames: ${JSON.stringify(passes)}`;
        await page.goto(`${url}?seed=${SEED}&frames=3`);
        await page.waitFor("sbPage.state === 'finished' || sbPage.state === 'failed'", 30000, "the title room's three frames");
        const kept = await page.eval("Module._sbweb_pass_time(0)");
        return kept === 0 ? null : `${kept} passes kept without the switch`;
      });
      await check("a long autopilot game in the page's simulation equals the native one at every frame", async () => {
        const frames = 6000;
        runNative(["--seed", "3", "--autopilot", "--frames", String(frames), "--dump", path.join(work, "native-auto.jsonl")], path.join(work, "native-auto"));
        const words = ["--seed", "3", "--autopilot", "--frames", String(frames), "--dump", "/tmp/auto.jsonl", "--data-dir", "/tmp/auto"];
        const r = await page.eval(`sbPage.runHeadless(${JSON.stringify(words)})`);
        if (r.status !== 0) return `the run in the page ended with status ${r.status}`;
        const lines = [];
        for (let i = 0; i < frames; i += 200) lines.push(...(await page.eval(`sbPage.fileLines('/tmp/auto.jsonl', ${i}, 200)`)));
        return compareDumps(lines, readLines(path.join(work, "native-auto.jsonl")));
      });
    } finally {
      await browser.close();
    }

    // ---- events that come before the game's code is ready ----
    browser = await Browser.launch();
    try {
      // Held upright while it loads, turned sideways before the module is ready.
      const [cssW, cssH, dpr] = [844, 390, 2];
      const page = await browser.newPage({ width: cssH, height: cssW, scale: dpr, mobile: true });
      await check("a resize and a turn before the game's code is ready raise no error, and the game starts at the screen's size", async () => {
        // The WebAssembly is held back: the module's script has run, its code is not there yet.
        await page.send("Fetch.enable", { patterns: [{ urlPattern: "*skyballoon.wasm*" }] });
        const held = new Promise((resolve) => {
          const l = (msg) => {
            if (msg.sessionId === page.sessionId && msg.method === "Fetch.requestPaused") {
              browser.listeners.splice(browser.listeners.indexOf(l), 1);
              resolve(msg.params.requestId);
            }
          };
          browser.listeners.push(l);
        });
        const loaded = page.goto(`${url}?seed=${SEED}`);
        const requestId = await held;
        const early = await page.eval("[sbPage.state, typeof Module._sbweb_display]");
        await page.send("Emulation.setDeviceMetricsOverride", { width: cssW, height: cssH, deviceScaleFactor: dpr, mobile: true, screenOrientation: { type: "landscapePrimary", angle: 90 } });
        await page.eval("window.dispatchEvent(new Event('resize')); window.dispatchEvent(new Event('orientationchange')); if (screen.orientation) screen.orientation.dispatchEvent(new Event('change')); document.dispatchEvent(new Event('visibilitychange'))");
        await new Promise((r) => setTimeout(r, 200));
        await page.send("Fetch.continueRequest", { requestId });
        await page.send("Fetch.disable");
        await loaded;
        await page.waitFor("sbPage.firstFrameMs !== null || sbPage.state === 'failed'", 30000, "the first frame");
        await page.waitFor("sbPage.frame() > 3 || sbPage.state === 'failed'", 10000, "a few frames");
        if (early[0] !== "loading" || early[1] !== "function") return `the events did not come while the module loaded (${JSON.stringify(early)})`;
        const errors = page.console.filter((l) => l.startsWith("exception:"));
        if (errors.length) return `the page threw: ${errors.join(" | ")}`;
        if ((await page.eval("sbPage.state")) !== "running") return `the page is ${await page.eval("sbPage.state")}`;
        const state = await page.eval("sbPage.snapshot()");
        const box = letterbox(cssW * dpr, cssH * dpr, state.roomWidth, state.roomHeight, dpr);
        const shown = await page.eval("sbPage.shownAt");
        const want = [box.x, box.y, box.w, box.h];
        if (JSON.stringify(shown) !== JSON.stringify(want)) return `the frame is shown at ${JSON.stringify(shown)}, the screen wants ${JSON.stringify(want)}`;
        return null;
      });
    } finally {
      await browser.close();
    }

    // ---- 8: reading and reaching everything on a phone ----
    browser = await Browser.launch();
    try {
      const [cssW, cssH, dpr] = [844, 390, 3];
      const page = await browser.newPage({ width: cssW, height: cssH, scale: dpr, mobile: true });
      await check("on an 844 x 390 phone the picture is 380+ CSS px high, the HUD's capitals 9+ and every button 44+", async () => {
        await page.goto(`${url}?seed=3`);
        await page.waitFor("sbPage.state === 'gate' || sbPage.state === 'running'", 30000, "the page");
        await page.tap(cssW / 2, cssH / 2); // the gate
        // The watch-ad button comes once a rewarded video has loaded.
        await page.waitFor("sbPage.frame() > 60 && sbPage.snapshot().entities.some((e) => e.kind === 'oWatchAd')", 20000, "the title room with its watch-ad button");
        const shown = await page.eval("sbPage.shownAt");
        if (!shown || shown[3] / dpr < 380) return `the picture is shown at ${JSON.stringify(shown)} device pixels: under 380 CSS pixels high`;
        const snap = () => page.eval("sbPage.snapshot()");
        let state = await snap();
        const box = letterbox(cssW * dpr, cssH * dpr, state.roomWidth, state.roomHeight, dpr);
        const toCss = (rx, ry) => [(box.x + rx * box.scale) / dpr, (box.y + ry * box.scale) / dpr];
        const tapOn = (e) => page.tap(...toCss((e.bbox[0] + e.bbox[2]) / 2, (e.bbox[1] + e.bbox[3]) / 2));
        const shot = async (name) => {
          const png = await page.screenshot();
          if (shotsDir) {
            fs.mkdirSync(shotsDir, { recursive: true });
            fs.writeFileSync(path.join(shotsDir, name), png);
          }
          return decodePng(png);
        };

        // Every button a finger must hit, measured where the game has it; every
        // level button the title shows (locked ones too) counts.
        const buttons = ["oPauseButton", "oResumeButton", "oLevelSelect", "oRestartButton", "oPowerupButton", "oWatchAd",
          "oLevelOneButton", "Obj_GooglePlayServices_Leaderboard_Show"];
        const isButton = (kind) => buttons.includes(kind) || /^oLevel[A-Z][a-z]+Button$/.test(kind);
        const measured = new Set();
        const small = [];
        const measure = (st) => {
          for (const e of st.entities) {
            if (!isButton(e.kind)) continue;
            measured.add(e.kind);
            const w = ((e.bbox[2] - e.bbox[0]) * box.scale) / dpr, h = ((e.bbox[3] - e.bbox[1]) * box.scale) / dpr;
            if (w < 44 || h < 44) small.push(`${e.kind} in ${st.room} is ${w.toFixed(1)} x ${h.toFixed(1)} CSS px`);
          }
        };
        measure(state);
        await shot("phone-title.png");

        // Into Level1 by a tap on its button; the run waits behind its gate.
        const one = state.entities.find((e) => e.kind === "oLevelOneButton");
        if (!one) return "no oLevelOneButton in the title room";
        await tapOn(one);
        await page.waitFor("sbPage.snapshot().room === 'Level1' && sbPage.snapshot().entities.some((e) => e.kind === 'oStart')", 10000, "Level1");
        await new Promise((r) => setTimeout(r, 300));
        state = await snap();
        measure(state);
        const level = await shot("phone-level1.png");
        // The HUD's "S" of "Shards" at room (2, 2): its white ink, as shown.
        const rows = new Set();
        for (let y = Math.floor(box.y); y < Math.ceil(box.y + 14 * box.scale); ++y) {
          for (let x = Math.floor(box.x + 2 * box.scale); x < Math.ceil(box.x + 7 * box.scale); ++x) {
            const o = (y * level.width + x) * 4;
            if (level.pixels[o] > 200 && level.pixels[o + 1] > 200 && level.pixels[o + 2] > 200) rows.add(y);
          }
        }
        if (!rows.size) return "no HUD text where \"Shards\" begins";
        const capital = (Math.max(...rows) - Math.min(...rows) + 1) / dpr;
        console.log(`     HUD capital: ${capital.toFixed(2)} CSS px tall`);
        if (capital < 9) return `the HUD's capital S is ${capital.toFixed(2)} CSS px tall`;

        // A tap on the sky opens the gate; the pause button pauses.
        await page.tap(cssW / 2, cssH * 0.6);
        await page.waitFor("!sbPage.snapshot().entities.some((e) => e.kind === 'oStart')", 5000, "the run to start");
        state = await snap();
        const pause = state.entities.find((e) => e.kind === "oPauseButton");
        if (!pause) return "no oPauseButton in the level";
        await tapOn(pause);
        await page.waitFor("sbPage.snapshot().entities.some((e) => e.kind === 'oResumeButton')", 5000, "the pause screen");
        state = await snap();
        measure(state);
        await tapOn(state.entities.find((e) => e.kind === "oResumeButton"));
        await page.waitFor("sbPage.snapshot().state.paused === 0", 5000, "the level to resume");

        // A run played to its end (by the autopilot, in Level6, the way the
        // desktop's README picture is made) by a signed-in player, whose
        // game-over screen has the leaderboard button too: the game-over card.
        await page.goto(`${url}?seed=2&room=Level6&autopilot=1&signed-in=alice`);
        await page.waitFor("sbPage.state === 'gate' || sbPage.state === 'running'", 30000, "the page");
        await page.tap(cssW / 2, cssH / 2); // the gate
        await page.waitFor("sbPage.snapshot() && sbPage.snapshot().entities.some((e) => e.kind === 'oRestartButton')", 120000, "the game-over screen");
        await new Promise((r) => setTimeout(r, 1000));
        state = await snap();
        measure(state);
        await shot("phone-game-over.png");

        const missing = buttons.filter((k) => !measured.has(k));
        if (missing.length) return `never on the screen to measure: ${missing.join(", ")}`;
        if (small.length) return small.join("; ");
        return null;
      });
    } finally {
      await browser.close();
    }

    // ---- 5 to 7: a new player on a phone ----
    const nativeShot = path.join(work, "native-title.png");
    runNative(["--seed", String(SEED), "--frames", String(TITLE_FRAMES), "--screenshot", nativeShot], path.join(work, "native-shot"));
    browser = await Browser.launch();
    try {
      const [cssW, cssH, dpr] = [844, 390, 2];
      const page = await browser.newPage({ width: cssW, height: cssH, scale: dpr, mobile: true });
      await check("on a phone the title room is the desktop's picture, filling the screen's height between black bars", async () => {
        await page.goto(`${url}?seed=${SEED}&frames=${TITLE_FRAMES}`);
        await page.waitFor("sbPage.state === 'finished' || sbPage.state === 'failed'", 30000, "the title room's frames");
        await page.tap(cssW / 2, cssH / 2);
        await page.waitFor("document.getElementById('gate').classList.contains('hidden')", 5000, "the gate to open");
        await new Promise((r) => setTimeout(r, 200));
        const shot = decodePng(await page.screenshot());
        const want = decodePng(fs.readFileSync(nativeShot));
        const box = letterbox(shot.width, shot.height, want.width, want.height, dpr);
        if (shot.width !== cssW * dpr || shot.height !== cssH * dpr) return `the screenshot is ${shot.width} x ${shot.height}`;
        if (box.h / dpr < 380) return `the picture is ${box.h / dpr} CSS pixels high`;
        const at = (img, x, y) => {
          const o = (y * img.width + x) * 4;
          return [img.pixels[o], img.pixels[o + 1], img.pixels[o + 2]];
        };
        // The bars are black.
        const bars = [[box.x - 2, shot.height / 2]];
        if (box.x >= 3) bars.push([2, 2], [shot.width - 3, shot.height - 3]);
        if (box.y >= 2) bars.push([shot.width / 2, box.y - 2]);
        for (const [x, y] of bars) {
          if (at(shot, x, y).some((v) => v !== 0)) return `the bar at (${x}, ${y}) is not black: ${at(shot, x, y)}`;
        }
        let exact = 0, near = 0, far = 0, blurred = 0, worst = "";
        for (let y = 0; y < want.height; ++y) {
          for (let x = 0; x < want.width; ++x) {
            // Nearest-neighbour: at a whole scale every device pixel of a room
            // pixel's block shows it; at a fractional one its middle must match
            // the native picture exactly (a smoothing scaler would mix there).
            const cx = Math.floor(box.x + (x + 0.5) * box.scale), cy = Math.floor(box.y + (y + 0.5) * box.scale);
            const p = at(shot, cx, cy);
            if (Number.isInteger(box.scale)) {
              for (const [dx, dy] of [[1, 0], [0, 1], [-1, 0], [0, -1]]) {
                const q = at(shot, Math.floor(box.x + (x + 0.5 + (dx * 0.4)) * box.scale), Math.floor(box.y + (y + 0.5 + (dy * 0.4)) * box.scale));
                if (q.some((v, k) => v !== p[k])) ++blurred;
              }
            }
            const w = at(want, x, y);
            const d = Math.max(...p.map((v, k) => Math.abs(v - w[k])));
            if (d === 0) ++exact;
            else if (d <= 2) ++near;
            else {
              ++far;
              if (!worst) worst = `room pixel (${x}, ${y}) is ${p} in the page, ${w} natively`;
            }
          }
        }
        const total = want.width * want.height;
        console.log(`     title room: ${exact} of ${total} pixels exact, ${near} within 2 (translucent rounding), ${far} off`);
        if (blurred) return `${blurred} sub-pixels differ from their room pixel: the scaling is not crisp`;
        if (far) return `${far} pixels differ by more than 2; the first: ${worst}`;
        if (exact < total * 0.98) return `only ${exact} of ${total} pixels are exact`;
        return null;
      });
      await check("a new player hears the title music after the gate, starts Level1 with a tap and rises by holding a finger down", async () => {
        await page.goto(url);
        await page.waitFor("sbPage.state === 'gate' || sbPage.state === 'running'", 30000, "the page");
        await page.tap(cssW / 2, cssH / 2); // the gate
        await page.waitFor("sbPage.frame() > 40", 10000, "the title room to run");
        // The gate's tap started the sound: the title music loops through Web Audio.
        await page.waitFor("sbPage.sound().state === 'running'", 5000, "the sound to start");
        const sound = await page.eval("sbPage.sound()");
        if (!sound.channels.some((c) => c.loop && c.playing)) return `no looping track sounds after the tap: ${JSON.stringify(sound)}`;
        const state = await page.eval("sbPage.snapshot()");
        const button = state.entities.find((e) => e.kind === "oLevelOneButton");
        if (!button) return "no oLevelOneButton in the title room";
        const box = letterbox(cssW * dpr, cssH * dpr, state.roomWidth, state.roomHeight, dpr);
        const toCss = (rx, ry) => [(box.x + rx * box.scale) / dpr, (box.y + ry * box.scale) / dpr];
        const [bx, by] = toCss((button.bbox[0] + button.bbox[2]) / 2, (button.bbox[1] + button.bbox[3]) / 2);
        await page.tap(bx, by);
        await page.waitFor("sbPage.snapshot().room === 'Level1'", 10000, "Level1 to open");
        const balloonY = async () => (await page.eval("sbPage.snapshot()")).entities.find((e) => e.kind === "oBalloon");
        await page.waitFor("sbPage.snapshot().entities.some((e) => e.kind === 'oBalloon')", 5000, "the balloon");
        // The run starts with a tap on its start sign.
        const start = (await page.eval("sbPage.snapshot()")).entities.find((e) => e.kind === "oStart");
        if (start) {
          const [sx, sy] = toCss((start.bbox[0] + start.bbox[2]) / 2, (start.bbox[1] + start.bbox[3]) / 2);
          await page.tap(sx, sy);
          await page.waitFor("!sbPage.snapshot().entities.some((e) => e.kind === 'oStart')", 5000, "the run to start");
        }
        await new Promise((r) => setTimeout(r, 300));
        const before = await balloonY();
        await page.touch("touchStart", cssW / 2, cssH / 2);
        await new Promise((r) => setTimeout(r, 700));
        const held = await balloonY();
        await page.touch("touchEnd");
        if (!before || !held) return "the balloon is gone";
        if (!(held.y < before.y - 4)) return `the balloon went from y ${before.y} to ${held.y} while held`;
        return null;
      });
      await check("turned upright mid-level, the cover pauses the level, and it stays paused until the player resumes", async () => {
        const paused = async () => (await page.eval("sbPage.snapshot()")).state.paused;
        const cover = "getComputedStyle(document.getElementById('turn')).display";
        const turn = (w, h, type, angle) => page.send("Emulation.setDeviceMetricsOverride", { width: w, height: h, deviceScaleFactor: dpr, mobile: true, screenOrientation: { type, angle } });
        if ((await paused()) !== 0) return "the level was paused already";
        await turn(cssH, cssW, "portraitPrimary", 0);
        let behind;
        try {
          await page.waitFor(`${cover} === 'flex'`, 5000, "the cover");
          await new Promise((r) => setTimeout(r, 300));
          behind = await paused();
        } finally {
          // Sideways again whatever happened, for the checks that follow.
          await turn(cssW, cssH, "landscapePrimary", 90);
        }
        if (behind !== 1) return "the cover shows but the level runs on behind it";
        await page.waitFor(`${cover} === 'none'`, 5000, "the cover to go");
        await new Promise((r) => setTimeout(r, 500));
        if ((await paused()) !== 1) return "turned back, the level resumed by itself";
        const state = await page.eval("sbPage.snapshot()");
        // The pause button resumes too, and no banner lies over it.
        const resume = state.entities.find((e) => e.kind === "oPauseButton");
        if (!resume) return "no oPauseButton in the paused level";
        const box = letterbox(cssW * dpr, cssH * dpr, state.roomWidth, state.roomHeight, dpr);
        await page.tap((box.x + ((resume.bbox[0] + resume.bbox[2]) / 2) * box.scale) / dpr, (box.y + ((resume.bbox[1] + resume.bbox[3]) / 2) * box.scale) / dpr);
        await page.waitFor("sbPage.snapshot().state.paused === 0", 5000, "the level to resume at the player's tap");
        return null;
      });
      await check("switching away from the page pauses the running level", async () => {
        if ((await page.eval("sbPage.snapshot().state.paused")) !== 0) return "the level was paused already";
        await page.eval("window.dispatchEvent(new Event('blur'))");
        await page.waitFor("sbPage.snapshot().state.paused === 1", 5000, "the level to pause");
        return null;
      });
      await check("held upright, the page asks to turn the phone", async () => {
        const upright = await browser.newPage({ width: 390, height: 844, scale: 2, mobile: true });
        await upright.goto(url);
        await upright.waitFor("sbPage.firstFrameMs !== null", 30000, "the first frame");
        const shown = await upright.eval("getComputedStyle(document.getElementById('turn')).display");
        const scroll = await upright.eval("[document.documentElement.scrollWidth <= innerWidth, document.documentElement.scrollHeight <= innerHeight]");
        await upright.send("Emulation.setDeviceMetricsOverride", { width: 844, height: 390, deviceScaleFactor: 2, mobile: true, screenOrientation: { type: "landscapePrimary", angle: 90 } });
        await new Promise((r) => setTimeout(r, 200));
        const turned = await upright.eval("getComputedStyle(document.getElementById('turn')).display");
        await browser.send("Target.closeTarget", { targetId: upright.targetId });
        if (shown !== "flex") return `upright, the prompt is ${shown}`;
        if (turned !== "none") return `turned sideways, the prompt is still ${turned}`;
        if (!scroll[0] || !scroll[1]) return "the page scrolls";
        return null;
      });
      await check("the quit button ends the game, keeps the save and offers to play again", async () => {
        await page.goto(url);
        await page.waitFor("sbPage.state === 'running'", 30000, "the page");
        await page.tap(cssW / 2, cssH / 2); // the gate
        await page.waitFor("sbPage.frame() > 30", 10000, "the title room to run");
        const state = await page.eval("sbPage.snapshot()");
        const quit = state.entities.find((e) => e.kind === "oQuit");
        if (!quit) return "no oQuit in the title room";
        const box = letterbox(cssW * dpr, cssH * dpr, state.roomWidth, state.roomHeight, dpr);
        await page.tap((box.x + ((quit.bbox[0] + quit.bbox[2]) / 2) * box.scale) / dpr, (box.y + ((quit.bbox[1] + quit.bbox[3]) / 2) * box.scale) / dpr);
        await page.waitFor("sbPage.state === 'finished'", 10000, "the game to end");
        if ((await page.eval("sbPage.storedFile('PLX.sav')")) === null) return "no save kept";
        const gate = await page.eval("[getComputedStyle(document.getElementById('gate')).display, document.getElementById('gate-text').textContent]");
        if (gate[0] === "none" || gate[1] !== "Tap to play again") return `after quitting the page shows ${JSON.stringify(gate)}`;
        await page.tap(cssW / 2, cssH / 2);
        await page.waitFor("window.sbPage && sbPage.state === 'running' && sbPage.frame() > 5", 30000, "the game to start again");
        return null;
      });
      await check("the sound button beside the picture mutes, nothing is heard while muted, and the choice outlasts a reload", async () => {
        const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
        const button = () =>
          page.eval("(() => { const b = document.getElementById('sound'), r = b.getBoundingClientRect(); return { hidden: b.hidden, pressed: b.getAttribute('aria-pressed'), label: b.getAttribute('aria-label'), x: r.left, y: r.top, w: r.width, h: r.height }; })()");
        // The loudest sample that went out to the speakers over a second, from
        // a moment after a change (the meter holds the last 43 ms).
        const loudest = async () => {
          await sleep(200);
          let peak = 0;
          for (const until = Date.now() + 1000; Date.now() < until; await sleep(40)) peak = Math.max(peak, await page.eval("sbPage.sound().level"));
          return peak;
        };
        const music = "sbPage.sound().state === 'running' && sbPage.sound().channels.some((c) => c.loop && c.playing)";
        const stored = async () => (await page.eval("sbPage.storedFile('sound.ini')")) || "";
        await page.goto(url);
        await page.waitFor("sbPage.state === 'running'", 30000, "the page");
        await page.tap(cssW / 2, cssH / 2); // the gate
        await page.waitFor(music, 10000, "the title music");
        let b = await button();
        if (b.hidden || b.pressed !== "false" || b.label !== "Mute") return `the button is ${JSON.stringify(b)} before muting`;
        if (b.w < 44 || b.h < 44) return `the button is ${b.w} x ${b.h} CSS pixels`;
        const [px, py, pw, ph] = (await page.eval("sbPage.shownAt")).map((v) => v / dpr);
        if (b.x < px + pw && b.x + b.w > px && b.y < py + ph && b.y + b.h > py) return `the button ${JSON.stringify(b)} lies over the picture at ${[px, py, pw, ph]}`;
        if (!((await loudest()) > 0.001)) return "the title music is not heard before muting";

        await page.tap(b.x + b.w / 2, b.y + b.h / 2);
        await page.waitFor("document.getElementById('sound').getAttribute('aria-pressed') === 'true'", 5000, "the button to show the sound off");
        if (!/muted=1/.test(await stored())) return `the browser's storage holds ${JSON.stringify(await stored())}`;
        if (!(await page.eval(music))) return "muting stopped the music rather than silencing it";
        const mutedPeak = await loudest();
        if (mutedPeak !== 0) return `muted, the page still plays sound (peak ${mutedPeak})`;

        await page.reload();
        await page.waitFor("sbPage.state === 'running'", 30000, "the page after the reload");
        if ((await button()).pressed !== "true") return "after a reload the button shows the sound on";
        await page.tap(cssW / 2, cssH / 2); // the gate
        await page.waitFor(music, 10000, "the title music after the reload");
        const reloadedPeak = await loudest();
        if (reloadedPeak !== 0) return `after a reload the title music is heard (peak ${reloadedPeak})`;

        // M on a keyboard is the same switch.
        await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "m", code: "KeyM", text: "m" });
        await page.send("Input.dispatchKeyEvent", { type: "keyUp", key: "m", code: "KeyM" });
        await page.waitFor("document.getElementById('sound').getAttribute('aria-pressed') === 'false'", 5000, "M to bring the sound back");
        if (!/muted=0/.test(await stored())) return `after M the browser's storage holds ${JSON.stringify(await stored())}`;
        if (!((await loudest()) > 0.001)) return "after M the title music is still not heard";
        return null;
      });
      await check("where the picture fills the screen, the sound button sits in its top-left corner, clear of every button", async () => {
        const wide = await browser.newPage({ width: 640, height: 360, scale: 3, mobile: true });
        try {
          await wide.goto(url);
          await wide.waitFor("sbPage.state === 'running' && sbPage.frame() > 5", 30000, "the title room");
          const b = await wide.eval("(() => { const r = document.getElementById('sound').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; })()");
          const state = await wide.eval("sbPage.snapshot()");
          const [px, py, pw, ph] = (await wide.eval("sbPage.shownAt")).map((v) => v / 3);
          const scale = pw / state.roomWidth;
          if (b.w < 44 || b.h < 44) return `the button is ${b.w} x ${b.h} CSS pixels`;
          if (b.x < px || b.y < py || b.x + b.w > px + pw / 4 || b.y + b.h > py + ph / 4) return `the button ${JSON.stringify(b)} is not in the top-left corner of the picture at ${[px, py, pw, ph]}`;
          // In room pixels, against everything of the title room but its drifting clouds.
          const [x0, y0, x1, y1] = [(b.x - px) / scale, (b.y - py) / scale, (b.x + b.w - px) / scale, (b.y + b.h - py) / scale];
          const under = state.entities.filter((e) => !e.kind.startsWith("oCloud") && e.bbox[0] < x1 && e.bbox[2] > x0 && e.bbox[1] < y1 && e.bbox[3] > y0);
          if (under.length) return `the button covers ${under.map((e) => e.kind).join(", ")}`;
          return null;
        } finally {
          await browser.send("Target.closeTarget", { targetId: wide.targetId });
        }
      });
      await check("with the network gone the page still starts (service worker)", async () => {
        await page.waitFor("navigator.serviceWorker && navigator.serviceWorker.controller !== null", 20000, "the service worker to take the page");
        await page.send("Network.enable");
        await page.send("Network.emulateNetworkConditions", { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
        server.close();
        await page.goto(url);
        await page.waitFor("sbPage.firstFrameMs !== null || sbPage.state === 'failed'", 30000, "the first frame offline");
        if ((await page.eval("sbPage.state")) === "failed") return "the page failed offline";
        return null;
      });
    } finally {
      await browser.close();
    }
  } finally {
    server.close();
  }
}

main()
  .catch((e) => report("the page tests could run", e.stack || String(e)))
  .finally(() => {
    fs.rmSync(work, { recursive: true, force: true });
    console.log(`page: ${passed} passed, ${failed} failed`);
    process.exitCode = failed ? 1 : 0;
  });
