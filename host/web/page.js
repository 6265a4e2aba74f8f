// The page: a full-page canvas at the screen's device pixels, one saver frame
// per animation frame, and only the boxes a frame changed copied to the
// canvas. Nothing is erased between frames: the trails stay.
(function () {
  'use strict';

  const canvas = document.getElementById('screen');
  const fpsBox = document.getElementById('fps');
  const context = canvas.getContext('2d', { alpha: false });

  // What the page offers the test and the wrappers that host it.
  const api = {
    version: '@VERSION@',
    state: 'loading',       // loading, running, done (frames reached), ended, failed
    frames: 0,
    width: 0,
    height: 0,
    limited: '',            // why the picture is drawn smaller than the screen's pixels, when it is
    traceStopped: false,    // the trace has stopped keeping lines (it keeps a bounded amount)
    firstFrameMs: null,     // when the first frame was shown, from the start of navigation
    startMs: {},            // when each step of the start ended, from the start of navigation
    trace: () => '',
    error: '',
  };
  window.quorvels = api;

  // ---- The URL's parameters, as the host's options.
  const FLAGS = ['fps', 'preview', 'config', 'antialias', 'saver', 'trace'];
  const settings = {
    seed: -1, frames: -1, rate: 0,
    fps: false, preview: false, config: false, antialias: false, saver: false, trace: false,
  };
  function warn(name, value, expected) {
    console.warn(`quorvels: bad ?${name}=${value}: expected ${expected}; using the default`);
  }
  function whole(text, low, high) {
    if (!/^[0-9]{1,10}$/.test(text)) return null;
    const n = Number(text);
    return n >= low && n <= high ? n : null;
  }
  for (const [name, value] of new URLSearchParams(location.search)) {
    if (name === 'seed') {
      const n = whole(value, @SEED_LOWEST@, @SEED_HIGHEST@);
      if (n === null) warn(name, value, '@SEED_EXPECTED@');
      else settings.seed = n;
    } else if (name === 'frames') {
      const n = whole(value, 0, 2147483647);
      if (n === null) warn(name, value, 'a whole number 0 or more');
      else settings.frames = n;
    } else if (name === 'rate') {
      const n = /^[0-9]+(\.[0-9]+)?$/.test(value) ? Number(value) : NaN;
      if (!(n >= 0.1 && n <= 1000)) warn(name, value, 'frames per second from 0.1 to 1000');
      else settings.rate = n;
    } else if (FLAGS.includes(name)) {
      if (['', '1', 'true', 'yes', 'on'].includes(value)) settings[name] = true;
      else if (['0', 'false', 'no', 'off'].includes(value)) settings[name] = false;
      else warn(name, value, 'nothing, 1 or 0');
    } else {
      console.warn(`quorvels: unknown parameter ?${name}, ignored`);
    }
  }

  let core = null;
  let stopped = false;

  function fail(message) {
    api.state = 'failed';
    api.error = message;
    console.error(`quorvels: ${message}`);
    document.body.classList.remove('idle');
    const note = document.createElement('p');
    note.style.cssText = 'position:fixed;left:1em;top:1em;color:#ccc;font:16px sans-serif';
    note.textContent = `Quorvels cannot run here: ${message}`;
    document.body.appendChild(note);
  }

  // ---- Size: the canvas has the device pixels it covers, up to the most a
  // page can hold: browsers keep canvases of at most 268,435,456 pixels and
  // 32767 on a side, and the frame buffer must fit in the WebAssembly
  // memory. Past that the picture is drawn at the largest size that fits,
  // of the same shape, and stretched over the screen.
  const MAX_SIDE = 32767;
  let maxArea = 16384 * 16384;
  function fit(size) {
    const [w, h] = size;
    const scale = Math.min(1, MAX_SIDE / w, MAX_SIDE / h, Math.sqrt(maxArea / (w * h)));
    if (scale >= 1) return [w, h];
    return [Math.max(1, Math.floor(w * scale)), Math.max(1, Math.floor(h * scale))];
  }
  function noteLimit(asked, drawn) {
    const limited = drawn[0] !== asked[0] || drawn[1] !== asked[1];
    const text = limited ? `drawn at ${drawn[0]}x${drawn[1]}, the most this page can hold, ` +
      `stretched over ${asked[0]}x${asked[1]} device pixels` : '';
    if (text && text !== api.limited) console.warn(`quorvels: ${text}`);
    api.limited = text;
  }

  let deviceWidth = 0, deviceHeight = 0;
  function measure(entry) {
    const ratio = window.devicePixelRatio || 1;
    const rect = entry ? entry.contentRect : canvas.getBoundingClientRect();
    const size = [Math.round(rect.width * ratio), Math.round(rect.height * ratio)];
    // The browser's own count of device pixels is exact at fractional zoom;
    // it is taken when it agrees with the ratio (emulated ratios it ignores).
    if (entry && entry.devicePixelContentBoxSize) {
      const box = entry.devicePixelContentBoxSize[0];
      if (Math.abs(box.inlineSize - size[0]) <= 1 && Math.abs(box.blockSize - size[1]) <= 1) {
        return [box.inlineSize, box.blockSize];
      }
    }
    return size;
  }
  function follow(size) {
    const asked = [Math.max(1, size[0]), Math.max(1, size[1])];
    [deviceWidth, deviceHeight] = asked;
    if (!core || api.state === 'loading') return;
    const [w, h] = fit(asked);
    if (w === api.width && h === api.height) {
      noteLimit(asked, [w, h]);
      return;
    }
    const count = core._qv_resize(w, h);
    // A running saver follows on its next frame; the canvas changes with it.
    if (count === 0 && api.state === 'running' && !settings.config) return;
    if (core._qv_width() !== w || core._qv_height() !== h) {
      console.warn(`quorvels: cannot resize to ${w}x${h}; keeping ${api.width}x${api.height}`);
      return;
    }
    setCanvas(w, h);
    noteLimit(asked, [w, h]);
    present(count);
  }
  try {
    new ResizeObserver((entries) => follow(measure(entries[entries.length - 1])))
      .observe(canvas, { box: 'device-pixel-content-box' });
  } catch (e) {
    window.addEventListener('resize', () => follow(measure()));
  }
  // Zoom changes the ratio, not always the CSS size: watch the ratio too.
  function watchRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    query.addEventListener('change', () => { follow(measure()); watchRatio(); }, { once: true });
  }
  watchRatio();

  function setCanvas(w, h) {
    api.width = w;
    api.height = h;
    canvas.width = w;
    canvas.height = h;
  }

  // ---- Showing what a frame changed: each box put straight from the frame
  // buffer, whose bytes are the canvas's R, G, B, A. The view of it is made
  // again when the buffer moves or the memory grows (views of the old
  // memory are left empty).
  let image = null;
  function picture(h) {
    const [at, stride, buffer] = [core._qv_pixels(), core._qv_stride(), core.HEAPU8.buffer];
    if (image === null || image.data.buffer !== buffer || image.data.byteOffset !== at ||
        image.width * 4 !== stride || image.height !== h) {
      image = new ImageData(new Uint8ClampedArray(buffer, at, stride * h), stride / 4, h);
    }
    return image;
  }
  function present(count) {
    if (count <= 0) return;
    // The frame buffer follows a resize on the frame after it was asked for.
    const [w, h] = [core._qv_width(), core._qv_height()];
    if (w !== api.width || h !== api.height) setCanvas(w, h);
    const source = picture(h);
    const boxes = core.HEAP32.subarray(core._qv_boxes() >> 2, (core._qv_boxes() >> 2) + count * 4);
    for (let i = 0; i < count; i++) {
      context.putImageData(source, 0, 0, boxes[4 * i], boxes[4 * i + 1], boxes[4 * i + 2], boxes[4 * i + 3]);
    }
    if (api.firstFrameMs === null) {
      api.firstFrameMs = performance.now();
      api.startMs.drawn = drawnMs;
    }
  }

  // ---- Pacing: one frame per animation frame, or at ?rate on an absolute
  // schedule. A hidden page gets no animation frames, so it costs nothing.
  let scheduleStart = null, scheduled = 0;
  let drawnMs;
  let fpsCount = 0, fpsSince = null;
  function due(now) {
    if (settings.rate === 0) return 1;
    if (scheduleStart === null) scheduleStart = now;
    let wanted = Math.floor((now - scheduleStart) * settings.rate / 1000) + 1 - scheduled;
    // Back from a hidden spell: start the schedule over rather than catch up.
    if (wanted > 4) {
      scheduleStart = now;
      scheduled = 0;
      wanted = 1;
    }
    return Math.max(0, wanted);
  }
  function tick(now) {
    if (stopped) return;
    let n = due(now);
    if (settings.frames >= 0) n = Math.min(n, settings.frames - api.frames);
    for (let i = 0; i < n; i++) {
      const count = core._qv_frame();
      if (api.firstFrameMs === null) drawnMs = performance.now();
      if (count === -1) {
        api.state = 'ended';
        return;
      }
      present(count);
      scheduled++;
      api.frames++;
    }
    if (settings.trace && !api.traceStopped && core._qv_trace_stopped()) {
      api.traceStopped = true;
      console.warn('quorvels: the trace is full; later calls are not kept');
    }
    if (settings.fps) showFps(now, n);
    if (settings.frames >= 0 && api.frames >= settings.frames) {
      api.state = 'done';
      return;
    }
    requestAnimationFrame(tick);
  }
  function showFps(now, drawn) {
    if (fpsSince === null) fpsSince = now;
    fpsCount += drawn;
    if (now - fpsSince >= 1000) {
      fpsBox.textContent = `${(fpsCount * 1000 / (now - fpsSince)).toFixed(1)} fps`;
      fpsBox.style.display = 'block';
      fpsCount = 0;
      fpsSince = now;
    }
  }
  function showPanel() {
    present(core._qv_frame());
    api.frames++;
  }

  // ---- Full screen and a screen kept awake, asked for on a click or key.
  let wakeLock = null;
  async function keepAwake() {
    if (wakeLock !== null || !('wakeLock' in navigator) || document.visibilityState !== 'visible') return;
    try {
      wakeLock = await navigator.wakeLock.request('screen');
      wakeLock.addEventListener('release', () => { wakeLock = null; });
    } catch (e) {
      // Refused (no user gesture yet, a policy): the screen may sleep.
    }
  }
  function goFullscreen() {
    const root = document.documentElement;
    if (!document.fullscreenElement && root.requestFullscreen) {
      root.requestFullscreen().catch(() => {});
    }
    keepAwake();
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && document.fullscreenElement) keepAwake();
  });

  // ---- As a screen saver: the user coming back ends it.
  const MOTION_SLACK = 8;   // CSS pixels of pointer travel that are still jitter
  let anchor = null;
  function end(reason) {
    if (stopped) return;
    stopped = true;
    api.state = 'ended';
    if (core) core._qv_stop();
    if (wakeLock !== null) wakeLock.release().catch(() => {});
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(() => {});
    // The message holds only the reason. It goes to this page's own origin,
    // and to the parent's when the browser names it; a parent it does not
    // name (a file:// page, a browser without ancestorOrigins) gets it sent
    // to any origin, which gives away no more than that the user came back.
    const message = { type: 'quorvels-end', reason };
    window.postMessage(message, '/');
    if (window.parent !== window) {
      const named = location.ancestorOrigins && location.ancestorOrigins.length > 0 ?
        location.ancestorOrigins[0] : 'null';
      window.parent.postMessage(message, named !== 'null' ? named : '*');
    }
  }
  if (settings.saver) {
    window.addEventListener('keydown', () => end('key'), true);
    window.addEventListener('pointerdown', () => end('click'), true);
    window.addEventListener('pointermove', (event) => {
      if (anchor === null) {
        anchor = [event.screenX, event.screenY];
      } else if (Math.abs(event.screenX - anchor[0]) > MOTION_SLACK ||
                 Math.abs(event.screenY - anchor[1]) > MOTION_SLACK) {
        end('motion');
      }
    }, true);
  } else {
    window.addEventListener('pointerdown', goFullscreen);
    window.addEventListener('keydown', goFullscreen);
    // The pointer shows while it moves, and hides again when it rests.
    let resting = null;
    window.addEventListener('pointermove', () => {
      document.body.classList.remove('idle');
      clearTimeout(resting);
      resting = setTimeout(() => document.body.classList.add('idle'), 2000);
    });
  }

  // ---- Start: the wasm host, then the module, then the first frame.
  if (typeof QuorvelsCore !== 'function') {
    fail('the page lacks its WebAssembly host');
    return;
  }
  // Served over HTTP as the installable page, it keeps working offline.
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol) &&
      document.querySelector('link[rel="manifest"]')) {
    navigator.serviceWorker.register('worker.js').catch((e) => console.warn(`quorvels: no offline copy: ${e}`));
  }

  // The module the page started compiling early, instantiated with the
  // loader's imports; without it the loader fetches its own.
  const options = {};
  if (window.quorvelsWasm) {
    options.instantiateWasm = (imports, receive) => {
      window.quorvelsWasm
        .then((module) => {
          api.startMs.parsed = window.quorvelsCompileFromMs;
          api.startMs.compiled = window.quorvelsCompiledMs;
          return WebAssembly.instantiate(module, imports).then((instance) => {
            api.startMs.instantiated = performance.now();
            receive(instance, module);
          });
        })
        .catch((error) => fail(`the WebAssembly host did not start: ${error}`));
      return {};
    };
  }
  QuorvelsCore({
    ...options,
    quorvelsLoaded(ok) {
      api.startMs.loaded = performance.now();
      if (!ok) {
        fail(core.UTF8ToString(core._qv_error()));
        return;
      }
      const screen = deviceWidth > 0 ? [deviceWidth, deviceHeight] : measure();
      const asked = [Math.max(1, screen[0]), Math.max(1, screen[1])];
      // Too large for the memory the page can have: smaller until it fits.
      let status;
      for (;;) {
        const [w, h] = fit(asked);
        status = core._qv_start(w, h, settings.seed, settings.frames, settings.preview ? 1 : 0,
          settings.config ? 1 : 0, settings.antialias ? 1 : 0, settings.trace ? 1 : 0);
        if (status !== 2 || w * h <= 640 * 480) {
          setCanvas(w, h);
          noteLimit(asked, [w, h]);
          break;
        }
        maxArea = Math.floor(w * h * 0.7);
      }
      if (status !== 0) {
        fail(core.UTF8ToString(core._qv_error()));
        return;
      }
      api.startMs.started = performance.now();
      api.trace = () => core.UTF8ToString(core._qv_trace());
      api.state = 'running';
      if (settings.config) showPanel();
      else requestAnimationFrame(tick);
    },
  }).then((instance) => {
    api.startMs.ready = performance.now();
    core = instance;
    core._qv_load();
  }, (error) => fail(`the WebAssembly host did not start: ${error}`));
})();
