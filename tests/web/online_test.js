#!/usr/bin/env node
// The page against a live skyballoon-server on 127.0.0.1, which serves the
// page at / as well as the API, once on SQLite (in a scratch folder) and once
// on PostgreSQL (a private cluster of scripts/pg_cluster):
//   node tests/web/online_test.js --page build/web --native build/release/skyballoon \
//        --server build/release/server/skyballoon-server [--db sqlite|postgresql]
//
// On each database:
//   1. A player signed in on the page plays autopilot runs in Level6 and
//      Level4; each reaches the server, which verifies it: on the board, its
//      score is the shard count the game posted at the pop. The page keeps the
//      player's token in its storage and its outbox is empty afterwards.
//   2. The desktop build, signed in as another player, posts its own runs in
//      the same two levels, and both boards read back hold both players' bests.
//   3. The game's own leaderboard button, tapped at the game over, shows the
//      same board in the page as in the desktop build: the page's fetch and
//      the desktop's recorded answer carry the same entries, and each its own
//      player's place. The page's post went gzipped.
//   4. The page's run, fetched from the server, replays natively to the
//      page's frames.
// Once (on SQLite): a second player's page flies the Level6 board's top run
// to its game over, taps the leaderboard button and then the top score, and
// watches that run: every frame the viewer shows is the frame
// `skyballoon --replay-run` plays.
// Once (on SQLite): on a phone, a page with nobody named asks for a name in a
// small, finger-sized form of its own, and signs that player in.
// Prints one PASS or FAIL line a check and closes with "online page: N passed, N failed".
"use strict";

const { execFileSync, spawn, spawnSync } = require("child_process");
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
const databases = option("--db", "sqlite,postgresql").split(",");
const BOARDS = { Level6: "CgkI00000000EAIQBg", Level4: "CgkI00000000EAIQBA" };
// Autopilot runs that pop early, one a level for each player.
const PAGE_RUNS = [
  { name: "Pia", room: "Level6", seed: 8, frames: 1500 },
  { name: "Pia", room: "Level4", seed: 8, frames: 1500 },
];
const DESKTOP_RUNS = [
  { name: "Dev", room: "Level6", seed: 6, frames: 1800 },
  { name: "Dev", room: "Level4", seed: 5, frames: 1500 },
];
// The game over's leaderboard button (its box is 96,44 to 133,81), tapped a
// little after the score is posted.
const SHOW = { x: 114, y: 62, after: 20 };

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
// The cluster's folder must be one the postgres user can reach, so not inside work (mode 0700).
const clusterDir = path.join(os.tmpdir(), `skyballoon-online-page-pg-${process.pid}`);

// A private PostgreSQL cluster; resolves with its URL. It stops by itself if this test dies.
function startCluster() {
  return execFileSync(path.join(root, "scripts/pg_cluster"), ["start", clusterDir, String(process.pid)], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "inherit"],
  }).trim();
}

// The server on a free port of 127.0.0.1; resolves with its address.
function startServer(db, dataDir) {
  const argv = ["--listen", "127.0.0.1:0", "--data-dir", dataDir, "--page", pageDir];
  if (db) argv.push("--db", db);
  const child = spawn(serverBinary, argv, { stdio: ["ignore", "pipe", "pipe"] });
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

// The scores the game posted, from a --dump's lines.
function postsOf(lines) {
  const posts = [];
  for (const line of lines) {
    const j = JSON.parse(line);
    for (const c of j.services || []) if (c.call === "submitScore") posts.push({ frame: j.frame, board: c.args[0], score: c.args[1] });
  }
  return posts;
}

async function board(url, id) {
  const r = await fetch(`${url}/api/leaderboards/${id}?limit=10`);
  if (r.status !== 200) throw new Error(`the board answered ${r.status}: ${await r.text()}`);
  return (await r.json()).entries;
}

// The best each player posted to each board: { board: { name: score } }.
function bests(runs) {
  const out = {};
  for (const r of runs) {
    for (const p of r.posts) {
      const b = (out[p.board] ||= {});
      b[r.name] = Math.max(b[r.name] ?? -1, p.score);
    }
  }
  return out;
}

// The board's entries as names and scores, in order.
const shown = (entries) => JSON.stringify(entries.map((e) => [e.rank, e.name, e.score, e.run]));

// What the desktop runs said on stderr, to show with a check that fails.
let desktopSaid = [];
const said = () => (desktopSaid.length ? `\n  the desktop runs said:\n    ${desktopSaid.join("\n    ")}` : "");

function playNative(url, r, dataDir, extra = []) {
  const dump = path.join(work, `desktop-${r.room}-${r.seed}-${extra.length}.jsonl`);
  const argv = ["--headless", "--autopilot", "--services", url, "--signed-in", r.name, "--room", r.room, "--seed", String(r.seed), "--frames", String(r.frames), "--data-dir", dataDir, "--dump", dump, ...extra];
  const run = spawnSync(native, argv, { stdio: ["ignore", "ignore", "pipe"], encoding: "utf8" });
  const lines = (run.stderr || "").split("\n").filter((l) => l);
  desktopSaid.push(...lines.map((l) => `${r.room} seed ${r.seed}: ${l}`));
  if (run.status !== 0) throw new Error(`the desktop run ${r.room} seed ${r.seed} ended with ${run.status ?? run.signal}${said()}`);
  return postsOf(fs.readFileSync(dump, "utf8").split("\n").filter((l) => l));
}

async function onDatabase(browser, db, first) {
  const tag = `[${db}]`;
  desktopSaid = [];
  const dbUrl = db === "postgresql" ? startCluster() : "";
  const { child, url } = await startServer(dbUrl, path.join(work, `server-${db}`));
  try {
    const page = await browser.newPage({ width: 568, height: 320, scale: 1, mobile: true });
    const pageRuns = [];
    let pageDump = [];
    await check(`${tag} a player signed in on the page posts autopilot runs in two levels, each verified at the shard count of its pop`, async () => {
      for (const r of PAGE_RUNS) {
        await page.goto(`${url}/?seed=${r.seed}&room=${r.room}&autopilot=1&frames=${r.frames}&dump=1&signed-in=${r.name}`);
        await page.waitFor("sbPage.state === 'finished' || sbPage.state === 'failed'", 120000, "the end of the run");
        if ((await page.eval("sbPage.status")) !== 0) return `${r.room}: the run ended with status ${await page.eval("sbPage.status")}: ${page.console.slice(-5).join(" | ")}`;
        const dump = (await page.eval("sbPage.dump")) || [];
        const posts = postsOf(dump);
        if (!posts.some((p) => p.board === BOARDS[r.room])) return `${r.room}: the run posted no score: ${page.console.slice(-5).join(" | ")}`;
        if (r.room === "Level6") pageDump = dump;
        pageRuns.push({ ...r, posts });
        // Delivered before the page is left: its outbox empties.
        await page.waitFor("JSON.parse(localStorage.getItem('skyballoon:online/outbox') || '[]').length === 0", 20000, `the post of ${r.room}`);
      }
      for (const [id, best] of Object.entries(bests(pageRuns))) {
        const entry = (await board(url, id)).find((e) => e.name === "Pia");
        if (!entry || entry.score !== best.Pia) return `board ${id} has ${JSON.stringify(entry)}, the pop had ${best.Pia} shards`;
      }
      const accounts = JSON.parse((await page.eval("localStorage.getItem('skyballoon:online/accounts')")) || "{}")[url] || {};
      if (!/^[0-9a-f]{64}$/.test((accounts.Pia || {}).token || "")) return `no token kept for Pia: ${JSON.stringify(Object.keys(accounts))}`;
      return null;
    });

    const desktopRuns = [];
    await check(`${tag} the desktop build posts in the same two levels, and both boards hold both players' verified bests`, async () => {
      const dataDir = path.join(work, `desktop-${db}`);
      for (const r of DESKTOP_RUNS) {
        const posts = playNative(url, r, dataDir);
        if (!posts.some((p) => p.board === BOARDS[r.room])) return `${r.room} seed ${r.seed}: the desktop run posted no score`;
        desktopRuns.push({ ...r, posts });
      }
      const expected = bests([...pageRuns, ...desktopRuns]);
      for (const id of Object.values(BOARDS)) {
        const entries = await board(url, id);
        // Entry by entry: a player who became two accounts shows as the same name twice.
        const got = entries.map((e) => [e.name, e.score]).sort();
        const want = expected[id] || {};
        if (Object.keys(want).length !== 2 || JSON.stringify(got) !== JSON.stringify(Object.entries(want).sort()))
          return `board ${id} holds ${JSON.stringify(entries)}, expected ${JSON.stringify(want)}${said()}`;
        if (!entries.every((e, i) => e.rank === i + 1 && (i === 0 || entries[i - 1].score >= e.score))) return `board ${id} is not in order: ${JSON.stringify(entries)}`;
      }
      return null;
    });

    await check(`${tag} the leaderboard button shows the page the same board as the desktop build, each with its own player's place`, async () => {
      const id = BOARDS.Level6;
      const before = await board(url, id);
      // The page: the run in Level6 again, the button tapped at its game over, what the page fetches kept.
      const r = PAGE_RUNS[0];
      const posted = pageRuns[0]?.posts.find((p) => p.board === id);
      if (!posted) return "no Level6 run of the page's to go by";
      const script = `${posted.frame + SHOW.after} tap ${SHOW.x} ${SHOW.y}\n`;
      const frames = posted.frame + SHOW.after + 600;
      await page.goto(`${url}/?seed=${r.seed}&room=${r.room}&autopilot=1&frames=${frames}&signed-in=${r.name}&input=${encodeURIComponent("data:text/plain," + script)}`);
      await page.waitFor("sbPage.state === 'gate' || sbPage.state === 'failed'", 30000, "the gate");
      await page.eval(`(() => {
        window.sbSeen = [];
        const plain = window.fetch;
        window.fetch = async (what, init = {}) => {
          const r = await plain(what, init);
          if (String(what).includes("/api/")) {
            const text = await r.clone().text();
            sbSeen.push({ url: String(what), method: init.method || "GET", packing: (init.headers || {})["Content-Encoding"] || "", status: r.status, text });
          }
          return r;
        };
        return true;
      })()`);
      await page.tap(284, 160); // the gate
      await page.waitFor("sbPage.state === 'finished' || sbPage.state === 'failed'", 120000, "the end of the run");
      const seen = await page.eval("sbSeen");
      const read = seen.find((s) => s.method === "GET" && s.url.includes(`/api/leaderboards/${id}`));
      if (!read || read.status !== 200) return `the page read no board: ${JSON.stringify(seen.map((s) => [s.method, s.url, s.status]))}`;
      const repost = seen.find((s) => s.method === "POST" && s.url.endsWith("/api/runs"));
      if (!repost || repost.packing !== "gzip" || repost.status !== 200) return `the page's post went ${JSON.stringify(repost && { packing: repost.packing, status: repost.status })}`;
      const pageView = JSON.parse(read.text);

      // The desktop build: its Level6 run again, the button tapped likewise, the board's answer in its recording.
      const d = DESKTOP_RUNS[0];
      const dPosted = desktopRuns[0]?.posts.find((p) => p.board === id);
      if (!dPosted) return "no Level6 run of the desktop's to go by";
      const tapFile = path.join(work, `tap-${db}.txt`);
      const recording = path.join(work, `desktop-view-${db}.rec`);
      fs.writeFileSync(tapFile, `${dPosted.frame + SHOW.after} tap ${SHOW.x} ${SHOW.y}\n`);
      // Headless frames take no time, so the session runs on long enough for the answers to come.
      playNative(url, { ...d, frames: 60000 }, path.join(work, `desktop-${db}`), ["--input", tapFile, "--record", recording]);
      const answer = fs
        .readFileSync(recording, "utf8")
        .split("\n")
        .map((l) => /^\d+ service (\{.*\})$/.exec(l))
        .filter((m) => m)
        .map((m) => JSON.parse(m[1]))
        .find((e) => e.type === "SkyBalloon_Leaderboard" && e.leaderboardId === id);
      if (!answer || !answer.success) return `the desktop build's recording holds no board: ${JSON.stringify(answer)}`;
      const desktopView = JSON.parse(answer.board);

      // Each client posted its run again before its read, and either may come
      // first: a player's repost of the same run changes nothing, so each view
      // shows the board as it was before. (The desktop session plays on past
      // its read and may better its score later, but stays one player.)
      const after = await board(url, id);
      const names = after.map((e) => e.name);
      if (new Set(names).size !== names.length) return `a player is on the board twice: ${shown(after)}${said()}`;
      if (shown(pageView.entries) !== shown(before)) return `the page shows ${shown(pageView.entries)}, the board is ${shown(before)}`;
      if (shown(desktopView.entries) !== shown(before)) return `the desktop build shows ${shown(desktopView.entries)}, the board ${shown(before)}${said()}`;
      for (const [view, name] of [[pageView, "Pia"], [desktopView, "Dev"]]) {
        const mine = view.entries.find((e) => e.name === name);
        if (!view.me || !mine || view.me.rank !== mine.rank || view.me.score !== mine.score) return `${name}'s own place is ${JSON.stringify(view.me)}, the board has ${JSON.stringify(mine)}`;
      }
      return null;
    });

    await check(`${tag} the page's verified run replays natively to the page's frames`, async () => {
      const entry = (await board(url, BOARDS.Level6)).find((e) => e.name === "Pia");
      if (!entry || pageDump.length === 0) return "no run of the page's to fetch";
      const r = await fetch(`${url}/api/runs/${entry.run}`);
      if (r.status !== 200) return `the run answered ${r.status}`;
      const file = path.join(work, `page-run-${db}.txt`);
      fs.writeFileSync(file, await r.text());
      const dump = path.join(work, `page-replay-${db}.jsonl`);
      execFileSync(native, ["--headless", "--replay", file, "--dump", dump], { stdio: ["ignore", "ignore", "pipe"] });
      const replayed = fs.readFileSync(dump, "utf8").split("\n").filter((l) => l);
      if (replayed.length === 0 || replayed.length > pageDump.length) return `the replay ran ${replayed.length} frames, the page ${pageDump.length}`;
      const at = replayed.findIndex((line, i) => line !== pageDump[i]);
      if (at >= 0) return `frame ${at} differs:\n  page:   ${pageDump[at].slice(0, 300)}\n  replay: ${replayed[at].slice(0, 300)}`;
      if (postsOf(replayed).length === 0) return "the replay stops before the post";
      return null;
    });

    if (first) {
      await check("a page that taps the board's top score watches its run: the frames of its native replay", async () => {
        const top = (await board(url, BOARDS.Level6))[0];
        if (!top) return "the board is empty";
        const replayDump = path.join(work, "watched-replay.jsonl");
        execFileSync(native, ["--headless", "--replay-run", top.run, "--services", url, "--dump", replayDump], { stdio: ["ignore", "ignore", "pipe"] });
        const replayed = fs.readFileSync(replayDump, "utf8").split("\n").filter((l) => l);
        // Wes flies the top run's own input from its own seed and a fresh
        // save to its game over; a little after, Wes taps the leaderboard
        // button, and a second later the top row (rows are 18 pixels apart from y = 54).
        const recording = await (await fetch(`${url}/api/runs/${top.run}`)).text();
        const seed = /^seed (\d+)$/m.exec(recording);
        const room = /^room (\w+)$/m.exec(recording);
        if (!seed || !room) return `the run's recording names no seed or room: ${recording.slice(0, 200)}`;
        const posted = postsOf(replayed).find((p) => p.board === BOARDS.Level6);
        if (!posted) return "the top run posts nothing to the board";
        const tapShow = posted.frame + SHOW.after;
        const events = recording.split("\n").filter((l) => /^\d+ (press|release|move|tap|rrelease|keydown|keyup|tilt|orientation) /.test(l) && Number(l.split(" ")[0]) < tapShow);
        events.push(`${tapShow} tap ${SHOW.x} ${SHOW.y}`, `${tapShow + 60} tap 284 58`);
        const watcher = await browser.newPage({ width: 568, height: 320, scale: 1, mobile: true });
        const address = `${url}/?seed=${seed[1]}&room=${room[1]}&frames=${tapShow + 600}&dump=1&signed-in=Wes&input=${encodeURIComponent("data:text/plain," + events.join("\n") + "\n")}`;
        await watcher.goto(address);
        await watcher.eval("Object.keys(localStorage).filter((k) => k.startsWith('skyballoon:data/')).forEach((k) => localStorage.removeItem(k)), true");
        await watcher.reload();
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
        const r = PAGE_RUNS[0];
        const phone = await browser.newPage({ width: 844, height: 390, scale: 3, mobile: true });
        await phone.goto(`${url}/?seed=${r.seed}&room=${r.room}&autopilot=1&frames=${r.frames}`);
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
    }
  } finally {
    child.kill("SIGTERM");
    await new Promise((r) => (child.exitCode !== null ? r() : child.on("exit", r)));
    if (dbUrl) execFileSync(path.join(root, "scripts/pg_cluster"), ["stop", clusterDir], { stdio: "inherit" });
  }
}

async function main() {
  for (const [file, what] of [[path.join(pageDir, "index.html"), "build the page (scripts/web build)"], [native, "build the native game"], [serverBinary, "build the server"]]) {
    if (!fs.existsSync(file)) throw new Error(`${file} is missing: ${what}`);
  }
  const browser = await Browser.launch();
  try {
    for (const [i, db] of databases.entries()) {
      if (db !== "sqlite" && db !== "postgresql") throw new Error(`--db takes sqlite and postgresql, not ${db}`);
      try {
        await onDatabase(browser, db, i === 0);
      } catch (e) {
        report(`${db}: the server and its database`, e.stack || String(e));
      }
    }
  } finally {
    await browser.close();
  }
}

main()
  .catch((e) => report("the online page tests could run", e.stack || String(e)))
  .finally(() => {
    fs.rmSync(work, { recursive: true, force: true });
    console.log(`online page: ${passed} passed, ${failed} failed`);
    process.exitCode = failed ? 1 : 0;
  });
