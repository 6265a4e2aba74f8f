// The page in Debian's chromium, driven headlessly: the same pictures and
// the same drawing trace as the native headless host, from file:// and over
// HTTP on 127.0.0.1, with no network and no console errors.
//
// QUORVELS_WEB_BUILD: the web build folder (default build-web)
// QUORVELS_SAVERHOST: the native host (default build/bin/saverhost)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const build = path.resolve(process.env.QUORVELS_WEB_BUILD || path.join(root, 'build-web'));
const saverhost = path.resolve(process.env.QUORVELS_SAVERHOST || path.join(root, 'build/bin/saverhost'));
const single = path.join(build, 'quorvels.html');
const SEED = 1766400000;

// Scratch space of our own: /tmp may not be writable here.
const scratch = fs.mkdtempSync(path.join(build, 'test-'));

let browser;
let server;
let origin;

// Serves the build folder on 127.0.0.1; resolves to its origin and server.
function serveBuild() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const url = new URL(request.url, 'http://127.0.0.1');
      const name = url.pathname === '/' ? '/quorvels.html' : url.pathname.replace(/\/$/, '/index.html');
      const file = path.join(build, path.normalize(name));
      if (!file.startsWith(build + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      fs.createReadStream(file).pipe(response);
    });
    server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

before(async () => {
  assert.ok(fs.existsSync(single), `${single} is missing: run scripts/web`);
  assert.ok(fs.existsSync(saverhost), `${saverhost} is missing: build the native host`);
  const home = path.join(scratch, 'home');
  fs.mkdirSync(home);
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox refuses root; as any other user it stays on.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: process.env.QUORVELS_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
    userDataDir: path.join(scratch, 'profile'),
    env: { ...process.env, HOME: home, TMPDIR: scratch },
    defaultViewport: null,
    timeout: 60000,
  });
  ({ server, origin } = await serveBuild());
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page at width x height CSS pixels, its console lines, errors and requests.
async function open(url, { width = 640, height = 480, ratio = 1 } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: ratio });
  const log = { console: [], errors: [], requests: [] };
  page.on('console', (m) => log.console.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => log.errors.push(e.message));
  page.on('request', (r) => log.requests.push(r.url()));
  await page.goto(url);
  return { page, log };
}

async function settle(page, states = ['done', 'failed', 'ended']) {
  await page.waitForFunction((s) => window.quorvels && s.includes(window.quorvels.state),
    { timeout: 60000, polling: 50 }, states);
  return page.evaluate(() => ({ ...window.quorvels }));
}

function fileUrl(query) {
  return `${pathToFileURL(single).href}?${query}`;
}

function native(args, name) {
  const out = path.join(scratch, name);
  execFileSync(saverhost, ['--headless', ...args, out.endsWith('.png') ? '--png' : '--trace', out]);
  return out;
}

// Pixels that differ between two images of the same size (ImageMagick).
function differing(a, b) {
  try {
    execFileSync('compare', ['-metric', 'AE', a, b, 'null:'], { stdio: ['ignore', 'ignore', 'pipe'] });
    return 0;
  } catch (e) {
    const figure = Number(String(e.stderr).trim().split(/\s/)[0]);
    assert.ok(Number.isFinite(figure), `compare failed: ${e.stderr}`);
    return figure;
  }
}

function size(png) {
  return execFileSync('identify', ['-format', '%wx%h', png]).toString();
}

async function shot(page, name) {
  const file = path.join(scratch, name);
  await page.screenshot({ path: file });
  return file;
}

function consoleErrors(log) {
  return [...log.errors, ...log.console.filter((c) => c.type === 'error').map((c) => c.text)];
}

describe("the browser's kit", () => {
  test('draws the very bytes the system cairo draws, curves and dashes included', () => {
    const source = path.join(here, 'cairo_bytes.c');
    const prefix = path.join(build, 'deps/prefix');
    const nativeProgram = path.join(scratch, 'cairo_bytes');
    const wasmProgram = path.join(scratch, 'cairo_bytes.js');
    const cflags = execFileSync('pkg-config', ['--cflags', '--libs', 'cairo']).toString().trim().split(/\s+/);
    execFileSync('cc', ['-O2', source, '-o', nativeProgram, ...cflags]);
    execFileSync('emcc', ['-O2', source, `-I${prefix}/include/cairo`, `-L${prefix}/lib`, '-lcairo', '-lpixman-1',
      '-lfreetype', '-sENVIRONMENT=node', '-sSINGLE_FILE=1', '-o', wasmProgram],
    { env: { ...process.env, NODE_PATH: '/usr/share/nodejs', TMPDIR: scratch }, stdio: ['ignore', 'ignore', 'pipe'] });
    const want = execFileSync(nativeProgram).toString();
    const got = execFileSync(process.execPath, [wasmProgram]).toString();
    assert.equal(want.split('\n').filter(Boolean).length, 5);
    assert.equal(got, want);
  });

  test('cleans text as the Linux kit does, malformed and undrawable sequences alike', () => {
    const source = path.join(here, 'utf8_table.cpp');
    const prefix = path.join(build, 'deps/prefix');
    const lib = path.resolve(path.dirname(saverhost), '../lib');
    const includes = [`-I${root}`, `-I${root}/saver/platform`];
    const nativeProgram = path.join(scratch, 'utf8_table');
    const wasmProgram = path.join(scratch, 'utf8_table.js');
    execFileSync('c++', ['-std=c++20', source, ...includes, `-L${lib}`, '-lbe', `-Wl,-rpath,${lib}`, '-o', nativeProgram]);
    execFileSync('em++', ['-std=c++20', '-O2', source, ...includes, path.join(build, 'page/libquorvels_page_kit.a'),
      `-L${prefix}/lib`, '-lcairo', '-lpixman-1', '-lfreetype', '-sENVIRONMENT=node', '-sSINGLE_FILE=1',
      '-o', wasmProgram],
    { env: { ...process.env, NODE_PATH: '/usr/share/nodejs', TMPDIR: scratch }, stdio: ['ignore', 'ignore', 'pipe'] });
    const want = execFileSync(nativeProgram).toString();
    assert.equal(want.split('\n').filter(Boolean).length, 15);
    assert.equal(execFileSync(process.execPath, [wasmProgram]).toString(), want);
  });
});

describe('the page', () => {
  test('blooms appear from file:// and over HTTP, with no other request and no console error', async () => {
    const cases = [
      { url: fileUrl(`seed=${SEED}&frames=60`), allowed: (u) => u.startsWith('file:') },
      { url: `${origin}/quorvels.html?seed=${SEED}&frames=60`, allowed: (u) => u.startsWith(origin) },
      { url: `${origin}/split/?seed=${SEED}&frames=60`, allowed: (u) => u.startsWith(origin) },
    ];
    for (const c of cases) {
      const { page, log } = await open(c.url);
      const state = await settle(page);
      assert.equal(state.state, 'done', `${c.url}: ${state.error}`);
      assert.equal(state.frames, 60);
      const lit = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let n = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) n++;
        return n;
      });
      assert.ok(lit > 1000, `${c.url}: only ${lit} lit pixels`);
      assert.deepEqual(consoleErrors(log), [], c.url);
      assert.deepEqual(log.requests.filter((u) => !c.allowed(u) && !u.startsWith('data:')), [], c.url);
      await page.close();
    }
  });

  test('the screenshot is the native headless PNG, pixel for pixel', async () => {
    const cases = [
      { query: `seed=${SEED}&frames=120`, args: ['--seed', `${SEED}`, '--frames', '120'] },
      { query: 'seed=1000000&frames=45', args: ['--seed', '1000000', '--frames', '45'] },
      { query: `seed=${SEED}&frames=90&antialias`, args: ['--seed', `${SEED}`, '--frames', '90', '--antialias'] },
      { query: 'config', args: ['--config'] },
    ];
    for (const [i, c] of cases.entries()) {
      const { page } = await open(fileUrl(c.query));
      if (c.query === 'config') {
        await page.waitForFunction(() => window.quorvels.frames >= 1, { timeout: 60000 });
      } else {
        assert.equal((await settle(page)).state, 'done');
      }
      const web = await shot(page, `web-${i}.png`);
      const want = native([...c.args, '--size', '640x480'], `native-${i}.png`);
      assert.equal(size(web), '640x480');
      assert.equal(differing(web, want), 0, `?${c.query}`);
      await page.close();
    }
  });

  test('the drawing trace is the native headless trace', async () => {
    for (const [seed, frames] of [[SEED, 60], [4000000000, 20]]) {
      const { page } = await open(fileUrl(`seed=${seed}&frames=${frames}&trace`));
      assert.equal((await settle(page)).state, 'done');
      const web = await page.evaluate(() => window.quorvels.trace());
      const want = fs.readFileSync(native(['--seed', `${seed}`, '--frames', `${frames}`, '--size', '640x480'],
        `trace-${seed}.jsonl`), 'utf8');
      assert.ok(web.includes(`"clock":${seed}`), 'the trace names the fixed clock');
      const [a, b] = [web.split('\n'), want.split('\n')];
      assert.equal(a.length, b.length, 'as many calls');
      // The page's sinf and cosf are the kit's, as on Linux: every line the same.
      let worst = 0, differ = 0;
      for (let i = 0; i < a.length; i++) {
        if (a[i] === b[i]) continue;
        differ++;
        const numbers = (line) => line.match(/-?[0-9][0-9.e+-]*/g) || [];
        assert.equal(a[i].replace(/-?[0-9][0-9.e+-]*/g, '#'), b[i].replace(/-?[0-9][0-9.e+-]*/g, '#'), `line ${i + 1}`);
        const [x, y] = [numbers(a[i]), numbers(b[i])];
        for (let k = 0; k < x.length; k++) worst = Math.max(worst, Math.abs(Number(x[k]) - Number(y[k])));
      }
      console.log(`seed ${seed}, ${frames} frames: ${a.length} calls, ${differ} lines differ, largest difference ${worst.toExponential(2)}`);
      assert.equal(differ, 0, `${differ} lines differ, a number by up to ${worst}`);
      await page.close();
    }
  });

  test('at a device pixel ratio of 2 the canvas has the device pixels, and follows a resize', async () => {
    const { page } = await open(fileUrl(`seed=${SEED}&frames=40`), { width: 400, height: 300, ratio: 2 });
    const state = await settle(page);
    assert.deepEqual([state.width, state.height], [800, 600]);
    const web = await shot(page, 'dpr2.png');
    assert.equal(size(web), '800x600');
    assert.equal(differing(web, native(['--seed', `${SEED}`, '--frames', '40', '--size', '800x600'], 'dpr2-native.png')), 0);

    const before = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
    });
    await page.setViewport({ width: 500, height: 350, deviceScaleFactor: 2 });
    await page.waitForFunction(() => window.quorvels.width === 1000 && window.quorvels.height === 700,
      { timeout: 20000 });
    const kept = await page.evaluate((old) => {
      const c = document.getElementById('screen');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let same = true, blackBeyond = true;
      for (let y = 0; y < 700 && same; y++) {
        for (let x = 0; x < 1000; x++) {
          const i = (y * 1000 + x) * 4;
          if (x < 800 && y < 600) {
            const j = (y * 800 + x) * 4;
            if (data[i] !== old[j] || data[i + 1] !== old[j + 1] || data[i + 2] !== old[j + 2]) { same = false; break; }
          } else if (data[i] | data[i + 1] | data[i + 2]) {
            blackBeyond = false;
          }
        }
      }
      return { same, blackBeyond, width: c.width, height: c.height };
    }, before);
    assert.deepEqual(kept, { same: true, blackBeyond: true, width: 1000, height: 700 });
    await page.close();
  });

  test('?saver ends on a key, a click and motion, but not on jitter, and says so to its host', async () => {
    const inputs = {
      key: async (page) => page.keyboard.press('a'),
      click: async (page) => page.mouse.click(300, 200),
      motion: async (page) => { await page.mouse.move(300, 200); await page.mouse.move(330, 200); },
    };
    for (const [reason, act] of Object.entries(inputs)) {
      const { page, log } = await open(fileUrl(`saver&seed=${SEED}`));
      await page.waitForFunction(() => window.quorvels.state === 'running' && window.quorvels.frames > 5);
      await page.evaluate(() => {
        window.heard = [];
        window.addEventListener('message', (e) => window.heard.push(e.data));
      });
      if (reason === 'motion') {
        // Jitter first: a few pixels either way leave it running.
        await page.mouse.move(300, 200);
        await page.mouse.move(304, 197);
        await page.mouse.move(297, 203);
        await new Promise((r) => setTimeout(r, 200));
        assert.equal(await page.evaluate(() => window.quorvels.state), 'running', 'jitter ended it');
      }
      await act(page);
      await page.waitForFunction(() => window.heard.length > 0, { timeout: 10000 });
      const result = await page.evaluate(() => ({ state: window.quorvels.state, heard: window.heard,
        frames: window.quorvels.frames }));
      assert.equal(result.state, 'ended');
      assert.deepEqual(result.heard, [{ type: 'quorvels-end', reason }]);
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(await page.evaluate(() => window.quorvels.frames), result.frames, 'it drew after it ended');
      assert.deepEqual(consoleErrors(log), []);
      await page.close();
    }
  });

  test("?saver framed by a page of another origin tells that page it ended", async () => {
    const parent = path.join(scratch, 'parent.html');
    const framed = `${origin.replace('127.0.0.1', 'localhost')}/quorvels.html?saver&seed=${SEED}`;
    fs.writeFileSync(parent, `<!DOCTYPE html><html><head><link rel="icon" href="data:,"></head><body style="margin:0">
<iframe src="${framed}" style="border:0;width:600px;height:400px"></iframe>
<script>window.heard = []; window.addEventListener('message', (e) => window.heard.push({ origin: e.origin, data: e.data }));</script>
</body></html>`);
    const { page, log } = await open(`${origin}/${path.basename(scratch)}/parent.html`);
    const frame = await (await page.waitForSelector('iframe')).contentFrame();
    await frame.waitForFunction(() => window.quorvels && window.quorvels.frames > 5, { timeout: 60000 });
    await page.mouse.click(300, 200);
    await page.waitForFunction(() => window.heard.length > 0, { timeout: 10000 });
    assert.deepEqual(await page.evaluate(() => window.heard),
      [{ origin: new URL(framed).origin, data: { type: 'quorvels-end', reason: 'click' } }]);
    assert.deepEqual(consoleErrors(log), []);
    await page.close();
  });

  test('a click asks for full screen and keeps the screen awake; a saver that ends leaves full screen', async () => {
    const { page, log } = await open(fileUrl(`seed=${SEED}`));
    await page.waitForFunction(() => window.quorvels.frames > 3);
    await page.evaluate(() => {
      window.locks = [];
      const request = navigator.wakeLock.request.bind(navigator.wakeLock);
      navigator.wakeLock.request = (kind) => { window.locks.push(kind); return request(kind); };
    });
    await page.mouse.click(100, 100);
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 10000 });
    assert.deepEqual(await page.evaluate(() => window.locks), ['screen']);
    assert.equal(await page.evaluate(() => window.quorvels.state), 'running');
    await page.close();

    const saver = await open(fileUrl(`saver&seed=${SEED}`));
    await saver.page.waitForFunction(() => window.quorvels.frames > 3);
    await saver.page.evaluate(() => document.documentElement.requestFullscreen());
    await saver.page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 10000 });
    await saver.page.keyboard.press('Shift');
    await saver.page.waitForFunction(() => window.quorvels.state === 'ended' && document.fullscreenElement === null,
      { timeout: 10000 });
    assert.deepEqual(consoleErrors(log), []);
    assert.deepEqual(consoleErrors(saver.log), []);
    await saver.page.close();
  });

  test('a bad parameter is one console line and the default', async () => {
    const { page, log } = await open(fileUrl('seed=soon&frames=-3&rate=0&fps=maybe&colour=red'));
    await page.waitForFunction(() => window.quorvels.state === 'running' && window.quorvels.frames > 3);
    const warnings = log.console.filter((c) => c.type === 'warn' || c.type === 'warning').map((c) => c.text);
    assert.equal(warnings.length, 5, warnings.join('\n'));
    for (const name of ['seed=soon', 'frames=-3', 'rate=0', 'fps=maybe', 'colour']) {
      assert.equal(warnings.filter((w) => w.includes(`?${name}`)).length, 1, name);
    }
    assert.deepEqual(consoleErrors(log), []);
    await page.close();
  });

  test('a browser that cannot inflate the single file says why, instead of a blank page', async () => {
    const page = await browser.newPage();
    await page.setViewport({ width: 640, height: 480 });
    await page.evaluateOnNewDocument(() => { delete window.DecompressionStream; });
    await page.goto(fileUrl(`seed=${SEED}&frames=5`));
    const state = await settle(page);
    assert.equal(state.state, 'failed');
    assert.match(state.error, /cannot inflate it \(no DecompressionStream\)/);
    assert.match(await page.evaluate(() => document.body.innerText), /Quorvels cannot run here: .*DecompressionStream/);
    await page.close();
  });

  test('a hidden page draws nothing', async () => {
    const { page } = await open(fileUrl(`seed=${SEED}`));
    await page.waitForFunction(() => window.quorvels.frames > 5);
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 10000 });
    const at = await page.evaluate(() => window.quorvels.frames);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await page.evaluate(() => window.quorvels.frames), at);
    await page.bringToFront();
    await page.waitForFunction((n) => window.quorvels.frames > n + 5, { timeout: 10000 }, at);
    await other.close();
    await page.close();
  });

  test('a canvas larger than the page can hold is drawn at the largest size that fits, and says so', async () => {
    // Longer on a side than a canvas may be, and more pixels than it may
    // hold (16384x16384, a 1 GiB frame buffer, is the most).
    const cases = [
      { width: 17000, height: 100, ratio: 2, asked: '34000x200', drawn: [32767, 192] },
      { width: 8192, height: 8192, ratio: 3, asked: '24576x24576', drawn: [16384, 16384] },
    ];
    for (const c of cases) {
      const { page, log } = await open(fileUrl(`seed=${SEED}&frames=60`), c);
      const state = await settle(page);
      assert.equal(state.state, 'done', state.error);
      assert.deepEqual([state.width, state.height], c.drawn);
      assert.equal(state.limited, `drawn at ${c.drawn[0]}x${c.drawn[1]}, the most this page can hold, ` +
        `stretched over ${c.asked} device pixels`);
      const lit = await page.evaluate(() => {
        const small = document.createElement('canvas');
        small.width = small.height = 1024;
        const g = small.getContext('2d');
        g.drawImage(document.getElementById('screen'), 0, 0, 1024, 1024);
        const data = g.getImageData(0, 0, 1024, 1024).data;
        let n = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) n++;
        return n;
      });
      assert.ok(lit > 100, `${c.asked}: only ${lit} lit pixels`);
      assert.deepEqual(consoleErrors(log), []);
      assert.equal(log.console.filter((m) => m.text.includes(state.limited)).length, 1);
      await page.close();
    }
  });

  test('the trace keeps a bounded amount and says when it stops keeping lines', async () => {
    const { page, log } = await open(fileUrl(`seed=${SEED}&rate=1000&trace`), { width: 320, height: 240 });
    await page.waitForFunction(() => window.quorvels.traceStopped, { timeout: 120000, polling: 200 });
    const first = await page.evaluate(() => window.quorvels.trace());
    await page.waitForFunction((n) => window.quorvels.frames > n + 20, { timeout: 20000 },
      await page.evaluate(() => window.quorvels.frames));
    const later = await page.evaluate(() => window.quorvels.trace());
    assert.equal(later, first, 'the trace grew after it stopped');
    const lines = first.split('\n');
    assert.equal(lines.pop(), '');
    const calls = lines.map((line) => JSON.parse(line));
    const last = calls.pop();
    assert.equal(last.op, 'TraceStopped');
    assert.equal(last.keptBytes, first.length - lines[lines.length - 1].length - 1);
    assert.ok(last.keptBytes <= 16 * 1024 * 1024 && last.keptBytes > 15 * 1024 * 1024, `${last.keptBytes} bytes`);
    assert.ok(calls.filter((c) => c.op === 'Draw').length > 1000);
    assert.equal(calls.filter((c) => c.op === 'TraceStopped').length, 0);
    assert.equal(log.console.filter((c) => c.text.includes('trace is full')).length, 1);
    assert.deepEqual(consoleErrors(log), []);
    await page.close();
  });

  test('the split build installs, and reloads offline once loaded over HTTP', async () => {
    const own = await serveBuild();
    try {
      const url = `${own.origin}/split/?seed=${SEED}&frames=30`;
      const { page, log } = await open(url);
      assert.equal((await settle(page)).state, 'done');
      await page.waitForFunction(async () => {
        const registration = await navigator.serviceWorker.ready;
        return registration.active !== null && navigator.serviceWorker.controller !== null;
      }, { timeout: 20000, polling: 200 });
      const session = await page.createCDPSession();
      const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
      assert.equal(manifest.name, 'Quorvels');
      assert.equal(manifest.display, 'fullscreen');
      assert.equal(manifest.background_color, '#000000');
      for (const icon of manifest.icons) {
        const png = path.join(build, 'split', icon.src);
        assert.equal(size(png), icon.sizes, icon.src);
      }
      // The server gone, the page comes back from the worker's copy.
      const closed = new Promise((resolve) => own.server.close(resolve));
      own.server.closeAllConnections();
      await closed;
      await page.reload();
      const state = await settle(page);
      assert.equal(state.state, 'done', state.error);
      assert.equal(state.frames, 30);
      const web = await shot(page, 'offline.png');
      const want = native(['--seed', `${SEED}`, '--frames', '30', '--size', '640x480'], 'offline-native.png');
      assert.equal(differing(web, want), 0);
      assert.deepEqual(consoleErrors(log), []);
      await page.close();
    } finally {
      own.server.close();
    }
  });

  test("the single file has the module's icon as its favicon, a line without script and a named canvas", async () => {
    const { page } = await open(fileUrl(`seed=${SEED}&frames=5`));
    await settle(page);
    const found = await page.evaluate(() => ({
      icon: document.querySelector('link[rel="icon"]').href,
      noscript: document.querySelector('noscript').textContent,
      label: document.getElementById('screen').getAttribute('aria-label'),
    }));
    assert.match(found.icon, /^data:image\/png;base64,/);
    const favicon = path.join(scratch, 'favicon.png');
    fs.writeFileSync(favicon, Buffer.from(found.icon.split(',')[1], 'base64'));
    assert.equal(size(favicon), '32x32');
    assert.equal(differing(favicon, path.join(build, 'split/icon-32.png')), 0);
    assert.match(found.noscript, /needs JavaScript/);
    const tree = await page.accessibility.snapshot({ interestingOnly: false });
    const names = JSON.stringify(tree);
    assert.ok(names.includes(found.label), names);
    await page.close();
  });

  test('the page in docs/ is the one this build makes', () => {
    const committed = fs.readFileSync(path.join(root, 'docs/quorvels.html'));
    assert.ok(committed.equals(fs.readFileSync(single)),
      'docs/quorvels.html differs from the build: run scripts/web --docs and commit it');
  });
});
