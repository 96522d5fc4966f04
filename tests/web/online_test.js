#!/usr/bin/env node
// The page against a live skyballoon-server on 127.0.0.1 (SQLite in a scratch
// folder), which serves the page at / as well as the API:
//   node tests/web/online_test.js --page build/web --native build/release/skyballoon \
//        --server build/release/server/skyballoon-server
//
//   1. A player signed in on the page plays an autopilot run in Level6; the
//      run reaches the server, which verifies it: on the board, its score is
//      the shard count the game posted at the pop. The page keeps the
//      player's token in its storage and its outbox is empty afterwards.
//   2. On a phone, a page with nobody named asks for a name in a small,
//      finger-sized form of its own, and signs that player in.
//   3. The desktop build, signed in as another player, posts its own run to
//      the same server, and the board read back holds both runs.
//   4. The page's run, fetched from the server, replays natively to the
//      page's frames.
//   5. Another player's page, at its game over, taps the top score on the
//      board and watches that run: every frame shown is the frame
//      `skyballoon --replay-run` plays.
// Prints one PASS or FAIL line a check and closes with "online page: N passed, N failed".
"use strict";

const { execFileSync, spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { Browser } = require("./browser.js");

const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const root = path.resolve(__dirname, "../..");
const pageDir = path.resolve(option("--page", path.join(root, "build/web")));
const native = path.resolve(option("--native", path.join(root, "build/release/skyballoon")));
const serverBinary = path.resolve(option("--server", path.join(root, "build/release/server/skyballoon-server")));
const BOARD = "CgkI00000000EAIQBg"; // Level6's
// Autopilot runs in Level6 that pop early (as the desktop's end-to-end tests play them).
const PAGE_RUN = { name: "Pia", seed: 8, frames: 1500 };
const DESKTOP_RUN = { name: "Dev", seed: 6, frames: 1800 };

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

const work = fs.mkdtempSync(path.join(os.tmpdir(), "skyballoon-online-page-test-"));

// The server on a free port of 127.0.0.1; resolves with its address.
// The page the server serves: a copy, so the checks can put input scripts beside it.
const servedPage = path.join(work, "page");

function startServer() {
  fs.cpSync(pageDir, servedPage, { recursive: true });
  const child = spawn(serverBinary, ["--listen", "127.0.0.1:0", "--data-dir", path.join(work, "server"), "--page", servedPage], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("the server did not say its address: " + err)), 20000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /serving (http:\/\/127\.0\.0\.1:\d+)\//.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1] });
      }
    });
    child.on("exit", (code) => reject(new Error(`the server exited with ${code}: ${err}`)));
  });
}

// The shard counts the game posted, from a --dump's lines.
function postsOf(lines) {
  const posts = [];
  for (const line of lines) {
    const j = JSON.parse(line);
    for (const c of j.services || []) if (c.call === "submitScore") posts.push({ frame: j.frame, score: c.args[1] });
  }
  return posts;
}

async function board(url) {
  const r = await fetch(`${url}/api/leaderboards/${BOARD}?limit=10`);
  if (r.status !== 200) throw new Error(`the board answered ${r.status}: ${await r.text()}`);
  return (await r.json()).entries;
}

async function waitForEntry(url, name, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const entry = (await board(url)).find((e) => e.name === name);
    if (entry || Date.now() > until) return entry;
    await new Promise((r) => setTimeout(r, 250));
  }
}

async function main() {
  for (const [file, what] of [[path.join(pageDir, "index.html"), "build the page (scripts/web build)"], [native, "build the native game"], [serverBinary, "build the server"]]) {
    if (!fs.existsSync(file)) throw new Error(`${file} is missing: ${what}`);
  }
  const { child, url } = await startServer();
  try {
    let pageDump = [];
    let pagePosts = [];
    let pageEntry = null;
    const browser = await Browser.launch();
    try {
      const page = await browser.newPage({ width: 568, height: 320, scale: 1, mobile: true });
      await check("a player signed in on the page posts an autopilot run, verified at the shard count of its pop", async () => {
        const r = PAGE_RUN;
        await page.goto(`${url}/?seed=${r.seed}&room=Level6&autopilot=1&frames=${r.frames}&dump=1&signed-in=${r.name}`);
        await page.waitFor("sbPage.state === 'finished' || sbPage.state === 'failed'", 120000, "the end of the run");
        if ((await page.eval("sbPage.status")) !== 0) return `the run ended with status ${await page.eval("sbPage.status")}: ${page.console.slice(-5).join(" | ")}`;
        pageDump = (await page.eval("sbPage.dump")) || [];
        pagePosts = postsOf(pageDump);
        if (pagePosts.length === 0) return "the run posted no score: " + page.console.slice(-5).join(" | ");
        pageEntry = await waitForEntry(url, r.name, 20000);
        if (!pageEntry) return `${r.name} is not on the board: ${JSON.stringify(await board(url))} | ${page.console.slice(-5).join(" | ")}`;
        const best = Math.max(...pagePosts.map((p) => p.score));
        if (pageEntry.score !== best) return `the board says ${pageEntry.score}, the pop had ${best} shards`;
        const kept = await page.eval("[localStorage.getItem('skyballoon:online/accounts'), localStorage.getItem('skyballoon:online/outbox')]");
        const accounts = JSON.parse(kept[0] || "{}")[url] || {};
        if (!/^[0-9a-f]{64}$/.test((accounts[r.name] || {}).token || "")) return `no token kept for ${r.name}: ${kept[0]}`;
        if (JSON.parse(kept[1] || "[]").length !== 0) return `the outbox still holds posts: ${kept[1].slice(0, 200)}`;
        return null;
      });
      await check("a page that taps the board's top score watches its run: the frames of its native replay", async () => {
        const top = (await board(url))[0];
        if (!top) return "the board is empty";
        const replayDump = path.join(work, "watched-replay.jsonl");
        execFileSync(native, ["--headless", "--replay-run", top.run, "--services", url, "--dump", replayDump], { stdio: ["ignore", "ignore", "pipe"] });
        const replayed = fs.readFileSync(replayDump, "utf8").split("\n").filter((l) => l);
        // Wes flies the top run's own input to its game over, where the board
        // button comes; half a second on Wes taps it, a second later the top row.
        const SHOW = "Obj_GooglePlayServices_Leaderboard_Show";
        const at = replayed.findIndex((l) => JSON.parse(l).entities.some((e) => e.kind === SHOW));
        if (at < 0) return "the top run never reaches its game-over board button";
        const show = JSON.parse(replayed[at]).entities.find((e) => e.kind === SHOW);
        const tapShow = at + 1 + 30;
        const recording = await (await fetch(`${url}/api/runs/${top.run}`)).text();
        const events = recording.split("\n").filter((l) => /^\d+ (press|release|move|tap|rrelease|keydown|keyup|tilt|orientation) /.test(l) && Number(l.split(" ")[0]) < tapShow);
        events.push(`${tapShow} tap ${(show.bbox[0] + show.bbox[2]) / 2} ${(show.bbox[1] + show.bbox[3]) / 2}`, `${tapShow + 60} tap 284 58`);
        fs.writeFileSync(path.join(servedPage, "watch.txt"), events.join("\n") + "\n");
        const watcher = await browser.newPage({ width: 568, height: 320, scale: 1, mobile: true });
        await watcher.goto(`${url}/?seed=${PAGE_RUN.seed}&room=Level6&input=/watch.txt&frames=${tapShow + 600}&dump=1&signed-in=Wes`);
        await watcher.waitFor("sbPage.state === 'gate' || sbPage.state === 'failed'", 30000, "the page's gate");
        // The room fills the 568 by 320 page: room pixels are CSS pixels.
        await watcher.tap(284, 160);
        await watcher.waitFor("sbPage.watching() >= 0 || sbPage.state !== 'running'", 120000, "the viewer to open");
        if ((await watcher.eval("sbPage.watching()")) < 0) return `no run was watched: the page is ${await watcher.eval("sbPage.state")}: ${watcher.console.slice(-5).join(" | ")}`;
        await watcher.waitFor("sbPage.watching() === -1", 120000, "the viewer to close by itself after the run");
        const watched = await watcher.eval(`sbPage.fileLines("/tmp/dump.jsonl.run-${top.run}", 0, 1000000)`);
        if (replayed.length === 0 || watched.length !== replayed.length) return `the page showed ${watched.length} frames of the run, its replay has ${replayed.length}`;
        const differs = replayed.findIndex((line, i) => line !== watched[i]);
        if (differs >= 0) return `frame ${differs + 1} differs:\n  watched: ${watched[differs].slice(0, 300)}\n  replay:  ${replayed[differs].slice(0, 300)}`;
        return null;
      });
      await check("on a phone, with nobody named, the page asks for a name in a finger-sized form of its own and signs that player in", async () => {
        const phone = await browser.newPage({ width: 844, height: 390, scale: 3, mobile: true });
        await phone.goto(`${url}/?seed=${PAGE_RUN.seed}&room=Level6&autopilot=1&frames=${PAGE_RUN.frames}`);
        await phone.eval("localStorage.removeItem('skyballoon:online/player'), true");
        await phone.reload();
        await phone.waitFor("getComputedStyle(document.getElementById('name-form')).display !== 'none' || sbPage.state === 'failed' || sbPage.state === 'finished'", 60000, "the name form");
        const form = await phone.eval(`(() => {
          const f = document.getElementById("name-form"), i = document.getElementById("name-input");
          const b = f.querySelector("button[type=submit]").getBoundingClientRect(), r = i.getBoundingClientRect();
          return { shown: getComputedStyle(f).display !== "none", inputH: r.height, buttonH: b.height, buttonW: b.width, font: parseFloat(getComputedStyle(i).fontSize),
                   inside: r.left >= 0 && r.right <= innerWidth && b.top >= 0 && b.bottom <= innerHeight };
        })()`);
        if (!form.shown) return `no form: the page is ${await phone.eval("sbPage.state")}: ${phone.console.slice(-5).join(" | ")}`;
        if (form.inputH < 44 || form.buttonH < 44 || form.buttonW < 44 || form.font < 16 || !form.inside) return `the form is not finger-sized and readable on the screen: ${JSON.stringify(form)}`;
        // Not a name: the form says so and stays.
        await phone.eval(`document.getElementById("name-input").value = "   "; document.getElementById("name-form").requestSubmit(); true`);
        if (!(await phone.eval(`document.getElementById("name-note").textContent`))) return "an empty name was taken";
        await phone.eval(`document.getElementById("name-input").value = "Quinn"; document.getElementById("name-form").requestSubmit(); true`);
        await phone.waitFor(`(JSON.parse(localStorage.getItem("skyballoon:online/player") || "{}").name === "Quinn")`, 20000, "the sign-in of Quinn");
        const accounts = JSON.parse((await phone.eval("localStorage.getItem('skyballoon:online/accounts')")) || "{}")[url] || {};
        if (!/^[0-9a-f]{64}$/.test((accounts.Quinn || {}).token || "")) return `no token kept for Quinn: ${JSON.stringify(Object.keys(accounts))}`;
        if (await phone.eval(`getComputedStyle(document.getElementById("name-form")).display !== "none"`)) return "the form stays after the sign-in";
        return null;
      });
    } finally {
      await browser.close();
    }

    await check("the desktop build posts to the same server and reads the board the page posted to", async () => {
      const r = DESKTOP_RUN;
      const dump = path.join(work, "desktop.jsonl");
      execFileSync(native, ["--headless", "--autopilot", "--services", url, "--signed-in", r.name, "--room", "Level6", "--seed", String(r.seed), "--frames", String(r.frames), "--data-dir", path.join(work, "desktop"), "--dump", dump], { stdio: ["ignore", "ignore", "pipe"] });
      const posts = postsOf(fs.readFileSync(dump, "utf8").split("\n").filter((l) => l));
      if (posts.length === 0) return "the desktop run posted no score";
      const entries = await board(url);
      // (The phone's player may have posted too, once signed in.)
      const expected = { [PAGE_RUN.name]: Math.max(...pagePosts.map((p) => p.score)), [r.name]: Math.max(...posts.map((p) => p.score)) };
      const shown = entries.filter((e) => e.name in expected).map((e) => [e.name, e.score]).sort();
      if (JSON.stringify(shown) !== JSON.stringify(Object.entries(expected).sort()))
        return `the board holds ${JSON.stringify(entries)}, expected ${JSON.stringify(expected)}`;
      return null;
    });

    await check("the page's verified run replays natively to the page's frames", async () => {
      if (!pageEntry) return "no run of the page's to fetch";
      const r = await fetch(`${url}/api/runs/${pageEntry.run}`);
      if (r.status !== 200) return `the run answered ${r.status}`;
      const file = path.join(work, "page-run.txt");
      fs.writeFileSync(file, await r.text());
      const dump = path.join(work, "page-replay.jsonl");
      execFileSync(native, ["--headless", "--replay", file, "--dump", dump], { stdio: ["ignore", "ignore", "pipe"] });
      const replayed = fs.readFileSync(dump, "utf8").split("\n").filter((l) => l);
      if (replayed.length === 0 || replayed.length > pageDump.length) return `the replay ran ${replayed.length} frames, the page ${pageDump.length}`;
      const at = replayed.findIndex((line, i) => line !== pageDump[i]);
      if (at >= 0) return `frame ${at} differs:\n  page:   ${pageDump[at].slice(0, 300)}\n  replay: ${replayed[at].slice(0, 300)}`;
      if (postsOf(replayed).length === 0) return "the replay stops before the post";
      return null;
    });
  } finally {
    child.kill("SIGTERM");
  }
}

main()
  .catch((e) => report("the online page tests could run", e.stack || String(e)))
  .finally(() => {
    fs.rmSync(work, { recursive: true, force: true });
    console.log(`online page: ${passed} passed, ${failed} failed`);
    process.exitCode = failed ? 1 : 0;
  });
