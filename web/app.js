// The page around the game: it loads the WebAssembly module, keeps the
// canvas the size of the screen, forwards touches, the mouse, the keyboard
// and the motion sensor to the web platform, plays the sound the game asks
// for through Web Audio, and keeps the game's files in the browser's storage.
//
// The address takes the desktop build's options:
//   ?seed=7&room=Level1&input=runs/level1.txt&frames=600&dump=1&signed-in=alice&autopilot=1
// A run with an input script starts when the gate is tapped, so its frames
// count from there; otherwise the title room runs behind the gate at once.
"use strict";

(function () {
  const STORE_PREFIX = "skyballoon:data/";
  const DATA_DIR = "/data";
  const DUMP_FILE = "/tmp/dump.jsonl";
  const INPUT_FILE = "/tmp/input.txt";

  const canvas = document.getElementById("screen");
  const gate = document.getElementById("gate");
  const gateText = document.getElementById("gate-text");
  const problem = document.getElementById("problem");
  const problemText = document.getElementById("problem-text");
  const soundButton = document.getElementById("sound");
  const params = new URLSearchParams(location.search);
  const scripted = params.has("input");
  // The module's functions exist as soon as its script has run, but calling
  // them before the WebAssembly is instantiated throws: until then the page
  // keeps what it sees (the canvas size) and hands it over when it is ready.
  let moduleReady = false;

  // What tests and measures read from outside.
  const page = {
    state: "loading", // loading, gate, running, finished, failed
    status: null,
    loadStartedAt: performance.timeOrigin,
    firstFrameMs: null, // from navigation start to the first frame on the canvas
    framesShown: 0,
    presentMs: 0, // time spent putting frames on the canvas
    log: [],
    dump: null,
    shownAt: null, // where the last frame went on the canvas: [x, y, w, h] in device pixels
    frame: () => (moduleReady && Module._sbweb_frame ? Module._sbweb_frame() : -1),
    // A run watched from a board: 0 finding it, 1 fast-forwarding, 2 playing, 3 ended; -1 none.
    watching: () => (moduleReady && Module._sbweb_watching ? Module._sbweb_watching() : -1),
    // The last frame as the desktop's --dump writes it, parsed; null before the game starts.
    snapshot: () => {
      const text = moduleReady && Module.ccall ? Module.ccall("sbweb_state", "string", [], []) : "";
      return text ? JSON.parse(text) : null;
    },
    dumpLineCount: () => (page.dump ? page.dump.length : 0),
    dumpLines: (from, count) => (page.dump ? page.dump.slice(from, from + count) : []),
    // Runs the simulation headless in this page, back to back, as the desktop's
    // --headless does; returns the milliseconds it took (for the measures).
    runHeadless: (words) => {
      const t0 = performance.now();
      const status = Module.ccall("sbweb_run_headless", "number", ["string"], [words.join("\n")]);
      return { status, ms: performance.now() - t0 };
    },
    // What is sounding: the audio's state and the sounds on their channels.
    sound: () => ({
      state: audio.ctx ? audio.ctx.state : "none",
      muted: audio.muted,
      level: audio.level(),
      channels: audio.channels.filter((c) => audio.busy(c)).map((c) => ({ sound: c.sound, loop: c.loop, playing: !!c.source, paused: c.paused })),
    }),
    // Lines of a text file in the page's file system (a dump written by runHeadless, say).
    fileLines: (file, from, count) => {
      const text = FS.readFile(file, { encoding: "utf8" });
      return text.split("\n").filter((l) => l.length > 0).slice(from, from + count);
    },
    storedFile: (name) => {
      const v = localStorage.getItem(STORE_PREFIX + name);
      return v === null ? null : new TextDecoder().decode(fromBase64(v));
    },
  };
  window.sbPage = page;

  function fail(text) {
    page.state = "failed";
    problemText.textContent = text;
    problem.classList.add("shown");
  }

  // ---- storage: the data folder, mirrored whole file by whole file ----

  function toBase64(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function fromBase64(text) {
    const s = atob(text);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
    return out;
  }

  function restoreFiles() {
    FS.mkdirTree(DATA_DIR);
    FS.mkdirTree("/tmp");
    let keys = [];
    try {
      for (let i = 0; i < localStorage.length; ++i) keys.push(localStorage.key(i));
    } catch (e) {
      // Storage turned off (a private window, say): the game plays, progress is not kept.
      console.warn("skyballoon: no browser storage, progress will not be kept: " + e);
      keys = [];
    }
    for (const key of keys) {
      if (!key || !key.startsWith(STORE_PREFIX)) continue;
      const name = key.slice(STORE_PREFIX.length);
      if (!name || name.includes("/")) continue;
      try {
        FS.writeFile(DATA_DIR + "/" + name, fromBase64(localStorage.getItem(key)));
      } catch (e) {
        console.warn("skyballoon: the stored " + name + " cannot be read back: " + e);
      }
    }
  }

  // ---- sound ----

  // The game picks the channel of every sound (two for music, sixteen for
  // effects shared by priority, as on the desktop); the page plays buffer N
  // on channel C and starts it, where it would be by now, on the first tap.
  const CHANNELS = 18;
  const audio = {
    ctx: null,
    pending: new Map(), // sound id -> { samples: Float32Array, rate }
    buffers: new Map(), // sound id -> AudioBuffer
    channels: [],
    now: () => performance.now() / 1000,
    duration(id) {
      const p = this.pending.get(id);
      return p ? p.samples.length / p.rate : 0;
    },
    load(id, int16, rate) {
      const samples = new Float32Array(int16.length);
      for (let i = 0; i < int16.length; ++i) samples[i] = int16[i] / 32768;
      this.pending.set(id, { samples, rate });
    },
    buffer(id) {
      if (!this.ctx) return null;
      let b = this.buffers.get(id);
      const p = this.pending.get(id);
      if (!b && p) {
        b = this.ctx.createBuffer(1, p.samples.length, p.rate);
        b.copyToChannel(p.samples, 0);
        this.buffers.set(id, b);
      }
      return b || null;
    },
    // A channel holds its sound while it plays or is paused.
    busy(ch) {
      if (ch.sound < 0) return false;
      if (ch.paused || ch.loop) return true;
      return this.now() < ch.startedAt + ch.length - ch.offset;
    },
    elapsed(ch) {
      const t = ch.paused ? ch.offset : ch.offset + (this.now() - ch.startedAt);
      return ch.length > 0 ? (ch.loop ? t % ch.length : Math.min(t, ch.length)) : 0;
    },
    startSource(ch) {
      const b = this.buffer(ch.sound);
      if (!b || !this.ctx || this.ctx.state === "closed") return;
      const src = this.ctx.createBufferSource();
      src.buffer = b;
      src.loop = ch.loop;
      src.connect(this.output());
      src.start(0, this.elapsed(ch));
      ch.source = src;
    },
    stopSource(ch) {
      if (ch.source) {
        try {
          ch.source.stop();
        } catch (e) {
          /* it had ended */
        }
        ch.source.disconnect();
        ch.source = null;
      }
    },
    silence(ch) {
      this.stopSource(ch);
      ch.sound = -1;
      ch.paused = ch.held = false;
    },
    // Everything plays through one gain, which the game's sound switch turns
    // down to nothing and up again (M, or the sound button, which sends M).
    // What comes out of it is measured, so the page can tell what is heard.
    muted: false,
    master: null,
    meter: null,
    output() {
      if (!this.master) {
        this.master = this.ctx.createGain();
        this.master.gain.value = this.muted ? 0 : 1;
        this.meter = this.ctx.createAnalyser();
        this.meter.fftSize = 2048;
        this.master.connect(this.meter);
        this.meter.connect(this.ctx.destination);
      }
      return this.master;
    },
    setMuted(on) {
      this.muted = on;
      if (this.master) this.master.gain.value = on ? 0 : 1;
      soundButton.setAttribute("aria-pressed", on ? "true" : "false");
      soundButton.title = on ? "Sound off (M)" : "Sound on (M)";
    },
    // The loudest sample of the last few milliseconds that went out, 0 to 1.
    level() {
      if (!this.meter) return 0;
      const samples = new Float32Array(this.meter.fftSize);
      this.meter.getFloatTimeDomainData(samples);
      let peak = 0;
      for (const v of samples) peak = Math.max(peak, Math.abs(v));
      return peak;
    },
    init() {
      for (let i = 0; i < CHANNELS; ++i) {
        this.channels.push({ sound: -1, loop: false, paused: false, held: false, startedAt: 0, offset: 0, length: 0, source: null });
      }
    },
    play(channel, id, loop) {
      const ch = this.channels[channel];
      if (!ch) return;
      this.silence(ch);
      Object.assign(ch, { sound: id, loop, paused: false, startedAt: this.now(), offset: 0, length: this.duration(id) });
      if (this.ctx && this.ctx.state === "running") this.startSource(ch);
    },
    halt(channel) {
      if (this.channels[channel]) this.silence(this.channels[channel]);
    },
    pauseAll() {
      for (const ch of this.channels) {
        if (!this.busy(ch) || ch.paused) continue;
        ch.offset = this.elapsed(ch);
        ch.paused = true;
        this.stopSource(ch);
      }
    },
    resumeAll() {
      for (const ch of this.channels) {
        if (ch.sound < 0 || !ch.paused) continue;
        ch.paused = false;
        ch.startedAt = this.now();
        if (this.ctx && this.ctx.state === "running") this.startSource(ch);
      }
    },
    // Browsers start sound only from a tap: then whatever should be playing
    // by now (the title music, say) starts where it would be.
    unlock() {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      if (!this.ctx) {
        try {
          this.ctx = new Context();
        } catch (e) {
          return;
        }
      }
      this.settle();
    },
    // Whatever should be sounding by now and is not, from where it would be.
    startMissing() {
      for (const ch of this.channels) if (this.busy(ch) && !ch.paused && !ch.source) this.startSource(ch);
    },
    // The sound runs while the page is seen and no full-screen view (the
    // video, the leaderboard) holds the game; either stops it where it is.
    isHidden: false,
    held: false,
    settle() {
      if (!this.ctx) return;
      if (this.isHidden || this.held) this.ctx.suspend().catch(() => {});
      else if (this.ctx.state === "running") this.startMissing();
      else this.ctx.resume().then(() => this.startMissing(), () => {});
    },
    hidden(isHidden) {
      this.isHidden = isHidden;
      this.settle();
    },
    hold(on) {
      // The channels' clocks stand still with the context (as the game's side keeps them).
      for (const ch of this.channels) {
        if (on && this.busy(ch) && !ch.paused) {
          ch.offset = this.elapsed(ch);
          ch.paused = ch.held = true;
        } else if (!on && ch.held) {
          ch.paused = ch.held = false;
          ch.startedAt = this.now();
        }
      }
      this.held = on;
      this.settle();
    },
  };
  audio.init();

  // ---- the picture ----

  const room = document.createElement("canvas");
  const roomCtx = room.getContext("2d");
  const screenCtx = canvas.getContext("2d", { alpha: false });
  let image = null;

  function displaySize() {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * dpr));
    const h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    return [w, h];
  }

  function resize() {
    const [w, h] = displaySize();
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    // Fractional scaling on dense screens (a phone), whole multiples elsewhere.
    if (moduleReady && Module._sbweb_display) Module._sbweb_display(w, h, window.devicePixelRatio || 1);
  }

  function present(pixels, w, h, bx, by, bw, bh) {
    const t0 = performance.now();
    if (room.width !== w || room.height !== h || !image) {
      room.width = w;
      room.height = h;
      image = roomCtx.createImageData(w, h);
    }
    image.data.set(pixels);
    roomCtx.putImageData(image, 0, 0);
    screenCtx.imageSmoothingEnabled = false;
    screenCtx.fillStyle = "#000";
    screenCtx.fillRect(0, 0, canvas.width, canvas.height);
    screenCtx.drawImage(room, 0, 0, w, h, bx, by, bw, bh);
    page.presentMs += performance.now() - t0;
    if (!page.shownAt || page.shownAt[0] !== bx || page.shownAt[1] !== by || page.shownAt[2] !== bw || page.shownAt[3] !== bh) {
      page.shownAt = [bx, by, bw, bh];
      placeSoundButton();
    }
    page.framesShown += 1;
    if (page.firstFrameMs === null) page.firstFrameMs = performance.now();
  }

  // ---- input ----

  function toDisplay(e) {
    const r = canvas.getBoundingClientRect();
    return [((e.clientX - r.left) * canvas.width) / Math.max(1, r.width), ((e.clientY - r.top) * canvas.height) / Math.max(1, r.height)];
  }
  const DEVICE = { mouse: 0, touch: 1, pen: 2 };
  function pointer(kind, e) {
    if (!moduleReady || !Module._sbweb_pointer) return;
    const [x, y] = toDisplay(e);
    Module._sbweb_pointer(kind, e.pointerId, DEVICE[e.pointerType] ?? 1, e.button, x, y);
  }
  canvas.addEventListener("pointerdown", (e) => {
    e.preventDefault();
    if (e.pointerType !== "mouse" || e.button === 0) {
      try {
        canvas.setPointerCapture(e.pointerId);
      } catch (err) {
        /* not capturable */
      }
    }
    pointer(0, e);
  });
  canvas.addEventListener("pointerup", (e) => {
    e.preventDefault();
    pointer(1, e);
  });
  canvas.addEventListener("pointermove", (e) => {
    e.preventDefault();
    const list = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
    pointer(2, list.length ? list[list.length - 1] : e);
  });
  canvas.addEventListener("pointercancel", (e) => pointer(3, e));
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  // No double-tap zoom, pinch zoom or scrolling anywhere on the page.
  for (const type of ["touchstart", "touchmove", "touchend", "gesturestart", "dblclick"]) {
    document.addEventListener(type, (e) => e.target instanceof Element && e.target.closest("#name-form") ? null : e.preventDefault(), { passive: false });
  }
  document.addEventListener("wheel", (e) => e.preventDefault(), { passive: false });

  const GAME_KEYS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", " ", "Escape", "Backspace", "Enter"]);
  // The page's own keys, as the desktop window has them: F11 and Alt+Enter for
  // full screen; the rest go to the game (M among them: the game's sound
  // switch takes it).
  function key(e, down) {
    if (e.key === "F11" || (e.key === "Enter" && e.altKey)) {
      if (down && !e.repeat) toggleFullscreen();
      e.preventDefault();
      return;
    }
    if (e.target instanceof Element && e.target.closest("#name-form")) return;
    // Enter or Space on the focused sound button are the button's.
    if (e.target === soundButton && (e.key === "Enter" || e.key === " ")) return;
    if (GAME_KEYS.has(e.key)) e.preventDefault();
    if (e.repeat || e.ctrlKey || e.metaKey || e.altKey) return;
    if (Module.ccall && page.state === "running") Module.ccall("sbweb_key", null, ["string", "number"], [e.key, down ? 1 : 0]);
  }
  window.addEventListener("keydown", (e) => key(e, true));
  window.addEventListener("keyup", (e) => key(e, false));

  // The sound button sends M, a press and its release, as the keyboard would:
  // the game turns its sound over, keeps the choice and tells the page.
  function pressSound() {
    if (Module.ccall && page.state === "running") {
      Module.ccall("sbweb_key", null, ["string", "number"], ["m", 1]);
      Module.ccall("sbweb_key", null, ["string", "number"], ["m", 0]);
    }
  }
  soundButton.addEventListener("pointerdown", (e) => e.preventDefault());
  soundButton.addEventListener("pointerup", (e) => {
    e.preventDefault();
    pressSound();
  });
  // A click that no pointer made: the keyboard's Enter or Space on the button.
  soundButton.addEventListener("click", (e) => {
    if (e.detail === 0) pressSound();
  });
  // In the bar beside the picture when one is wide (or high) enough to hold
  // the button clear of it, else in the picture's top-left corner: there is
  // only the score's text, and the shard bank starts 44 room pixels down.
  function placeSoundButton() {
    if (!page.shownAt) return;
    const dpr = window.devicePixelRatio || 1;
    const [x, y, w] = page.shownAt.map((v) => v / dpr);
    const need = 48 + 2 * 8;
    const inBar = window.innerWidth - (x + w) >= need || y >= need;
    soundButton.classList.toggle("corner", !inBar);
    soundButton.style.left = inBar ? "" : `${Math.round(x + 2)}px`;
    soundButton.style.top = inBar ? "" : `${Math.round(y)}px`;
  }

  function toggleFullscreen() {
    const d = document;
    if (d.fullscreenElement) d.exitFullscreen().catch(() => {});
    else if (d.documentElement.requestFullscreen) d.documentElement.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
  }

  function orientationNow() {
    const o = screen.orientation;
    return [o && o.type ? o.type : "", typeof window.orientation === "number" ? window.orientation : 0];
  }
  function sendOrientation() {
    if (!Module.ccall || page.state !== "running") return;
    const [type, angle] = orientationNow();
    if (!type && typeof window.orientation !== "number") return;
    Module.ccall("sbweb_orientation", null, ["string", "number"], [type, angle]);
  }
  if (screen.orientation && screen.orientation.addEventListener) screen.orientation.addEventListener("change", sendOrientation);
  else window.addEventListener("orientationchange", sendOrientation);

  function onMotion(e) {
    const g = e.accelerationIncludingGravity;
    if (!g || g.x === null || g.y === null || !moduleReady || !Module._sbweb_motion) return;
    Module._sbweb_motion(g.x, g.y);
  }
  let motionOn = false;
  function startMotion() {
    if (motionOn || !("DeviceMotionEvent" in window)) return;
    const listen = () => {
      motionOn = true;
      window.addEventListener("devicemotion", onMotion);
    };
    // Some phones ask the player first; the question may only come from a tap.
    if (typeof DeviceMotionEvent.requestPermission === "function") {
      DeviceMotionEvent.requestPermission().then((answer) => answer === "granted" && listen(), () => {});
    } else {
      listen();
    }
  }

  // A game controller, read once an animation frame and passed on when it changes.
  let padSent = "";
  function pollGamepad() {
    requestAnimationFrame(pollGamepad);
    if (!Module._sbweb_gamepad || page.state !== "running" || !navigator.getGamepads) return;
    let pad = null;
    for (const p of navigator.getGamepads()) {
      if (p && p.connected && (!pad || p.mapping === "standard")) pad = p;
    }
    let bits = 0;
    if (pad) pad.buttons.forEach((b, i) => { if (i < 32 && b.pressed) bits |= 1 << i; });
    const x = pad && pad.axes.length > 0 ? pad.axes[0] : 0, y = pad && pad.axes.length > 1 ? pad.axes[1] : 0;
    const now = `${pad ? 1 : 0} ${x.toFixed(3)} ${y.toFixed(3)} ${bits >>> 0}`;
    if (now === padSent) return;
    padSent = now;
    Module._sbweb_gamepad(pad ? 1 : 0, x, y, bits >>> 0);
  }
  requestAnimationFrame(pollGamepad);

  // Switching away pauses a running level, as the desktop's window does when it
  // loses the focus; a hidden page also gets no frames and no sound.
  const focusLost = () => {
    if (Module._sbweb_focus_lost && page.state === "running") Module._sbweb_focus_lost();
  };
  window.addEventListener("blur", focusLost);
  document.addEventListener("visibilitychange", () => {
    const visible = document.visibilityState === "visible";
    if (!visible) focusLost();
    audio.hidden(!visible);
    if (moduleReady && Module._sbweb_visibility) Module._sbweb_visibility(visible ? 1 : 0, performance.now());
  });
  // Held upright, a phone shows the "turn your phone" cover over the game (the
  // same query as the style sheet's), and the level pauses as if the page had
  // lost the focus; turning back leaves it paused until the player resumes.
  const upright = matchMedia("(orientation: portrait) and (pointer: coarse)");
  const coverShown = () => {
    if (upright.matches) focusLost();
  };
  if (upright.addEventListener) upright.addEventListener("change", coverShown);
  window.addEventListener("resize", resize);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", resize);


  // ---- the online game services ----
  // When the page is served by a skyballoon-server (its /api/health answers),
  // or the address says ?services=1, the game plays against it through fetch:
  // the same calls as the desktop's, the player's token kept in the browser's
  // storage, posts not yet delivered kept there too and tried again with
  // backoff (1, 2, 4 ... 60 s, or what the server's Retry-After asks), on
  // later visits as well. Each post has an id of its own, so a retry counts
  // once. Answers go to the game as service messages, which it takes in
  // between frames and records.
  const online = (() => {
    const ACCOUNTS = "skyballoon:online/accounts";
    const OUTBOX = "skyballoon:online/outbox";
    const PLAYER = "skyballoon:online/player";
    const FIRST_WAIT = 1;
    const LONGEST_WAIT = 60;
    let server = null;
    let player = "";
    let signInWait = 0;
    let outboxTimer = null;
    let sending = false;

    function load(key, fallback) {
      try {
        const v = JSON.parse(localStorage.getItem(key));
        return v && typeof v === "object" ? v : fallback;
      } catch (e) {
        return fallback;
      }
    }
    function keep(key, value) {
      try {
        localStorage.setItem(key, JSON.stringify(value));
        return true;
      } catch (e) {
        console.warn("skyballoon: " + key + " not kept: " + e);
        return false;
      }
    }
    // The accounts of this server, by player name.
    const accounts = () => load(ACCOUNTS, {})[server] || {};
    function keepAccount(name, account) {
      const all = load(ACCOUNTS, {});
      all[server] = all[server] || {};
      if (account) all[server][name] = account;
      else delete all[server][name];
      keep(ACCOUNTS, all);
    }

    function answer(fields) {
      if (!Module.ccall) return;
      for (const [key, value] of Object.entries(fields)) {
        if (typeof value === "boolean") Module.ccall("sbweb_online_flag", null, ["string", "number"], [key, value ? 1 : 0]);
        else if (typeof value === "number") Module.ccall("sbweb_online_number", null, ["string", "number"], [key, value]);
        else Module.ccall("sbweb_online_text", null, ["string", "string"], [key, String(value)]);
      }
      Module.ccall("sbweb_online_end", null, [], []);
    }
    const reasonOf = (body, status) =>
      (body && (typeof body.reason === "string" ? body.reason : typeof body.error === "string" ? body.error : null)) ||
      "the server answered " + status;

    // A body goes gzipped where the browser can pack it: a recording of a
    // finger that never rests is 4 MB an hour as text, a quarter of that packed.
    async function packed(text, headers) {
      if (typeof CompressionStream !== "function") return text;
      try {
        const stream = new Blob([text]).stream().pipeThrough(new CompressionStream("gzip"));
        const bytes = await new Response(stream).arrayBuffer();
        headers["Content-Encoding"] = "gzip";
        return bytes;
      } catch (e) {
        return text;
      }
    }

    async function call(method, path, body, token) {
      const headers = {};
      if (body !== undefined) headers["Content-Type"] = "application/json";
      if (token) headers["Authorization"] = "Bearer " + token;
      const response = await fetch(server + path, {
        method,
        headers,
        body: body === undefined ? undefined : await packed(JSON.stringify(body), headers),
        cache: "no-store",
      });
      const text = await response.text();
      let json = null;
      try {
        json = JSON.parse(text);
      } catch (e) {}
      return { status: response.status, text, json, retryAfter: Number(response.headers.get("Retry-After")) || 0 };
    }

    // The player's account on this server, made once.
    async function account(name) {
      const known = accounts()[name];
      if (known && typeof known.token === "string") return known;
      const r = await call("POST", "/api/players", { name });
      if (r.status !== 201 || !r.json || typeof r.json.token !== "string") throw new Error(reasonOf(r.json, r.status));
      const made = { player: String(r.json.player || ""), token: r.json.token };
      keepAccount(name, made);
      return made;
    }

    async function signIn(name, again) {
      try {
        const a = await account(name);
        player = name;
        signInWait = 0;
        keep(PLAYER, { server, name });
        answer({ type: "GooglePlayServices_SignIn", success: true, name, player: a.player });
      } catch (e) {
        const reason = e instanceof TypeError ? "cannot reach " + server : e.message;
        // Said once; the sign-in is tried again later.
        if (!again) {
          answer({ type: "GooglePlayServices_SignIn", success: false, reason });
          console.warn("skyballoon: " + server + ": cannot sign " + name + " in: " + reason + "; trying again");
        }
        signInWait = again ? Math.min(signInWait * 2, LONGEST_WAIT) : FIRST_WAIT;
        setTimeout(() => signIn(name, true), signInWait * 1000);
      }
    }

    function postId() {
      const bytes = new Uint8Array(8);
      crypto.getRandomValues(bytes);
      return Date.now() + "-" + Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
    }
    const outbox = () => load(OUTBOX, []).filter((p) => p && p.server === server && typeof p.post === "string");
    function keepOutbox(posts) {
      const others = load(OUTBOX, []).filter((p) => p && p.server !== server);
      keep(OUTBOX, others.concat(posts));
    }

    // One try of one post; true when the server gave its final word.
    async function attempt(p, live) {
      const retry = (reason, serverWait) => {
        p.wait = p.wait ? Math.min(p.wait * 2, LONGEST_WAIT) : FIRST_WAIT;
        p.due = Date.now() + Math.max(p.wait, Math.min(serverWait, LONGEST_WAIT * 10)) * 1000;
        if (live && !p.announced) {
          p.announced = true;
          answer({ type: "GooglePlayServices_Leaderboard_SubmitScore", success: false, status: "queued", leaderboardId: p.leaderboard, score: p.score, reason });
        }
        return false;
      };
      let a;
      try {
        a = await account(p.name);
      } catch (e) {
        return retry(e instanceof TypeError ? "the server cannot be reached" : e.message, 0);
      }
      let r;
      try {
        r = await call("POST", "/api/runs", { post: p.post, leaderboard: p.leaderboard, score: p.score, recording: p.recording }, a.token);
      } catch (e) {
        return retry("the server cannot be reached", 0);
      }
      if (r.status === 401) {
        // The server no longer knows the token: a new account for the name, then the post again.
        keepAccount(p.name, null);
        return retry("the server did not know the player", 0);
      }
      if (r.status === 429 || r.status >= 500) return retry(reasonOf(r.json, r.status), r.retryAfter);
      const verified = r.status === 200 && r.json && r.json.status === "verified";
      const e = { type: "GooglePlayServices_Leaderboard_SubmitScore", leaderboardId: p.leaderboard, score: p.score, success: verified, status: verified ? "verified" : "refused" };
      if (verified) {
        if (typeof r.json.rank === "number") e.rank = r.json.rank;
        if (typeof r.json.run === "string") e.run = r.json.run;
      } else {
        e.reason = reasonOf(r.json, r.status);
        if (!live) console.warn("skyballoon: a run posted earlier was refused: " + e.reason);
      }
      if (live) answer(e);
      return true;
    }

    // Sends what is due in the outbox, one post at a time, then waits for the
    // next one due. The posts of this visit's game are live: their answers go
    // to the game; those left from an earlier visit are only delivered.
    const live = new Set();
    let again = false;
    async function deliver() {
      if (sending) {
        again = true;
        return;
      }
      sending = true;
      clearTimeout(outboxTimer);
      try {
        do {
          again = false;
          for (const p of outbox()) {
            if (p.due && p.due > Date.now()) continue;
            const done = await attempt(p, live.has(p.post));
            if (done) live.delete(p.post);
            const rest = outbox().filter((q) => q.post !== p.post);
            keepOutbox(done ? rest : rest.concat([p]));
          }
        } while (again);
      } finally {
        sending = false;
      }
      const due = outbox().map((p) => p.due || 0);
      if (due.length) outboxTimer = setTimeout(deliver, Math.max(250, Math.min(...due) - Date.now()));
    }

    function post(board, score, recording) {
      const p = { post: postId(), server, name: player, leaderboard: board, score, recording, wait: 0, due: 0 };
      // Kept before it is sent: a page closed now sends it on the next visit.
      if (!keep(OUTBOX, load(OUTBOX, []).concat([p]))) {
        attempt(p, true);
        return;
      }
      live.add(p.post);
      deliver();
    }

    async function read(board) {
      const e = { type: "SkyBalloon_Leaderboard", leaderboardId: board };
      try {
        const known = player ? accounts()[player] : null;
        const r = await call("GET", "/api/leaderboards/" + encodeURIComponent(board) + "?limit=10", undefined, known && known.token);
        if (r.status === 200) Object.assign(e, { success: true, board: r.text });
        else Object.assign(e, { success: false, reason: "the server answered " + r.status });
      } catch (err) {
        Object.assign(e, { success: false, reason: "cannot reach " + server });
      }
      answer(e);
    }

    // A run on a board, to watch: its verified recording.
    async function watch(run) {
      const e = { type: "SkyBalloon_Run", run };
      try {
        const r = await call("GET", "/api/runs/" + encodeURIComponent(run));
        if (r.status === 200) Object.assign(e, { success: true, recording: r.text });
        else Object.assign(e, { success: false, reason: reasonOf(r.json, r.status) });
      } catch (err) {
        Object.assign(e, { success: false, reason: "cannot reach " + server });
      }
      answer(e);
    }

    // The page's own small form, over the game's picture: the name to sign in
    // with, the first time the game wants a player and nobody was named.
    function askName() {
      const form = document.getElementById("name-form");
      const input = document.getElementById("name-input");
      const note = document.getElementById("name-note");
      const close = () => {
        form.classList.remove("shown");
        input.blur();
      };
      form.onsubmit = (e) => {
        e.preventDefault();
        const name = input.value.trim();
        // 1 to 24 printable characters, as the server takes them.
        if (!/^[^\p{Cc}]{1,24}$/u.test(name)) {
          note.textContent = "A name is 1 to 24 characters.";
          return;
        }
        close();
        signIn(name, false);
      };
      document.getElementById("name-later").onclick = (e) => {
        e.preventDefault();
        close();
      };
      note.textContent = "";
      form.classList.add("shown");
      input.focus();
    }

    return {
      get server() {
        return server;
      },
      // The player signed in on this server on an earlier visit, if any.
      get lastPlayer() {
        const p = load(PLAYER, {});
        return server && p.server === server && typeof p.name === "string" ? p.name : "";
      },
      // Whether this page is served by an online server (or told to play against one).
      async find() {
        const asked = params.get("services");
        if (asked === "0") return;
        const origin = location.origin;
        try {
          const ctl = new AbortController();
          const timer = setTimeout(() => ctl.abort(), 3000);
          const r = await fetch(origin + "/api/health", { cache: "no-store", signal: ctl.signal });
          clearTimeout(timer);
          const j = r.ok ? await r.json() : null;
          if (j && j.ok === true) server = origin;
        } catch (e) {}
        if (!server && asked === "1") {
          server = origin;
          console.warn("skyballoon: " + origin + "/api/health does not answer; playing against it all the same");
        }
        if (server) deliver();
      },
      // What the game asks of the server (app/web/online_transport.cpp).
      send(kind, name, board, score, recording) {
        if (!server) return;
        if (kind === 0) signIn(name, false);
        else if (kind === 1) post(board, score, recording);
        else if (kind === 2) read(board);
        else if (kind === 4) watch(name);
        else askName();
      },
    };
  })();

  // ---- starting ----

  function commandLine() {
    const words = [];
    const option = (name, flag) => {
      if (!params.has(name)) return;
      words.push("--" + name);
      if (!flag) words.push(params.get(name));
    };
    option("seed");
    option("room");
    option("frames");
    option("signed-in");
    if (online.server) {
      words.push("--services", online.server);
      if (!params.has("signed-in") && online.lastPlayer) words.push("--signed-in", online.lastPlayer);
    }
    if (params.get("autopilot") === "1") words.push("--autopilot");
    if (scripted) words.push("--input", INPUT_FILE);
    if (params.get("dump") === "1") words.push("--dump", DUMP_FILE);
    return words;
  }

  function start() {
    if (page.state === "running" || page.state === "finished") return;
    resize();
    const [w, h] = [canvas.width, canvas.height];
    const logged = page.log.length;
    // ?time-passes=1 keeps the time of each pass of the loop (for the measures).
    if (params.get("time-passes") === "1") Module._sbweb_time_passes(Number(params.get("frames")) || 3600);
    const status = Module.ccall("sbweb_start", "number", ["string", "number", "number", "number"], [commandLine().join("\n"), w, h, window.devicePixelRatio || 1]);
    if (status >= 0) {
      page.status = status;
      // The game says why in one line; the address's options are the command line's.
      const said = page.log.slice(logged).find((l) => l.startsWith("skyballoon:")) || page.log.slice(logged)[0] || "";
      fail("The game could not start: " + (said || "status " + status));
      return;
    }
    page.state = "running";
    soundButton.hidden = false;
    const [type] = orientationNow();
    if (type && type !== "landscape-primary") sendOrientation();
    coverShown();
  }

  let replay = false;
  function openGate() {
    if (replay) {
      location.reload();
      return;
    }
    if (!gate.classList.contains("hidden") && page.state !== "loading") {
      gate.classList.add("hidden");
      audio.unlock();
      startMotion();
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
      if (matchMedia("(pointer: coarse)").matches && document.documentElement.requestFullscreen && !document.fullscreenElement) {
        document.documentElement
          .requestFullscreen({ navigationUI: "hide" })
          .then(() => screen.orientation && screen.orientation.lock && screen.orientation.lock("landscape").catch(() => {}))
          .catch(() => {});
      }
      if (scripted) start();
    }
  }
  gate.addEventListener("pointerup", (e) => {
    e.preventDefault();
    openGate();
  });
  gate.addEventListener("keydown", (e) => {
    if (e.key === "Enter" || e.key === " ") openGate();
  });

  async function ready() {
    await online.find();
    if (scripted) {
      try {
        const response = await fetch(params.get("input"), { cache: "no-store" });
        if (!response.ok) throw new Error("HTTP " + response.status);
        FS.writeFile(INPUT_FILE, new Uint8Array(await response.arrayBuffer()));
      } catch (e) {
        fail("The input script " + params.get("input") + " cannot be fetched: " + e.message);
        return;
      }
    }
    page.state = "gate";
    gateText.textContent = "Tap to play";
    if (!scripted) start();
  }

  window.Module = {
    canvas,
    preRun: [restoreFiles],
    onRuntimeInitialized: () => {
      moduleReady = true;
      resize();
      ready();
    },
    print: (text) => {
      page.log.push(text);
      console.log(text);
    },
    printErr: (text) => {
      page.log.push(text);
      console.warn(text);
    },
    onAbort: (what) => fail("The game stopped: " + what),
    sbHost: {
      audio,
      online,
      present,
      store(name, bytes) {
        try {
          localStorage.setItem(STORE_PREFIX + name, toBase64(bytes));
        } catch (e) {
          console.warn("skyballoon: " + name + " not kept: " + e);
        }
      },
      unstore(name) {
        try {
          localStorage.removeItem(STORE_PREFIX + name);
        } catch (e) {
          console.warn("skyballoon: " + name + " not removed: " + e);
        }
      },
      finished(status) {
        page.status = status;
        try {
          const text = FS.readFile(DUMP_FILE, { encoding: "utf8" });
          page.dump = text.split("\n").filter((l) => l.length > 0);
        } catch (e) {
          page.dump = null;
        }
        page.state = "finished";
        soundButton.hidden = true;
        // A player who quit from the title room gets the gate back, to play again.
        if (!scripted && !params.has("frames")) {
          gateText.textContent = "Tap to play again";
          gate.classList.remove("hidden");
          replay = true;
        }
      },
    },
  };

  if ("serviceWorker" in navigator && (location.protocol === "https:" || location.hostname === "127.0.0.1" || location.hostname === "localhost")) {
    window.addEventListener("load", () => navigator.serviceWorker.register("sw.js").catch((e) => console.warn("skyballoon: no offline copy: " + e)));
  }
})();
