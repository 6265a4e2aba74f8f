// What the page costs in headless chromium at 1920x1080, beside an empty
// page that only runs requestAnimationFrame and a bare page that draws the
// same recorded frames with Canvas 2D: frames per second, main-thread
// milliseconds per frame, CPU seconds per second of every browser process,
// the first frame after navigation, and the single file's gzipped size.
// The pages are measured in turn, round after round; each one's cost over
// the bare page's is taken within a round, as the median and range of those.
//
// The first frame is timed five times cold (a new profile each) and five
// times warm (the same browser, loaded again), as the median and the range,
// for the single file from file:// and the split build served on 127.0.0.1;
// --vs BUILD puts another build's pages beside these, run in turn.
//
// Usage: node bench.mjs [--seconds N] [--size WxH] [--vs BUILD] [--runs N] [--rounds N] [--first-only]
// QUORVELS_WEB_BUILD and QUORVELS_SAVERHOST say where the builds are.
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const build = path.resolve(process.env.QUORVELS_WEB_BUILD || path.join(root, 'build-web'));
const saverhost = path.resolve(process.env.QUORVELS_SAVERHOST || path.join(root, 'build/bin/saverhost'));
const SEED = 1766400000;

let seconds = 10;
let [width, height] = [1920, 1080];
let versus = null;
let runs = 5;
let roundCount = 3;
let firstOnly = false;
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--help' || argv[i] === '-h') {
    console.log('Usage: node bench.mjs [--seconds N] [--size WxH] [--vs BUILD] [--runs N] [--rounds N] [--first-only]\nThe page at WxH (default 1920x1080) in headless chromium beside an empty\nrequestAnimationFrame page and a bare Canvas 2D page drawing the same frames,\nN seconds each (default 10); the first frame cold and warm, N runs each\n(default 5), of the single file and of the split build over HTTP; --vs BUILD:\nanother build folder\'s pages beside these; --rounds N: the pages measured in\nturn N times (default 3); --first-only: only the first frame.');
    process.exit(0);
  }
  if (argv[i] === '--version') { console.log('web bench (Quorvels) 1.10'); process.exit(0); }
  if (argv[i] === '--vs' && argv[i + 1]) versus = path.resolve(argv[++i]);
  else if (argv[i] === '--runs' && /^[1-9][0-9]*$/.test(argv[i + 1] || '')) runs = Number(argv[++i]);
  else if (argv[i] === '--rounds' && /^[1-9][0-9]*$/.test(argv[i + 1] || '')) roundCount = Number(argv[++i]);
  else if (argv[i] === '--first-only') firstOnly = true;
  else if (argv[i] === '--seconds' && /^[0-9]+(\.[0-9]+)?$/.test(argv[i + 1] || '')) seconds = Number(argv[++i]);
  else if (argv[i] === '--size' && /^[0-9]+x[0-9]+$/.test(argv[i + 1] || '')) [width, height] = argv[++i].split('x').map(Number);
  else { console.error(`web bench: bad argument '${argv[i]}' (--seconds N, --size WxH, --vs BUILD, --runs N, --rounds N, --first-only)`); process.exit(2); }
}

const scratch = fs.mkdtempSync(path.join(build, 'bench-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

// The saver's frames as drawn, from the native trace: per frame, each
// polygon with its colour, filled or stroked.
function recordedFrames(count) {
  const trace = path.join(scratch, 'frames.jsonl');
  execFileSync(saverhost, ['--headless', '--seed', `${SEED}`, '--size', `${width}x${height}`,
    '--frames', `${count}`, '--trace', trace]);
  const frames = [];
  let colour = '#000';
  for (const line of fs.readFileSync(trace, 'utf8').split('\n')) {
    if (!line) continue;
    const call = JSON.parse(line);
    if (call.op === 'Draw') frames.push([]);
    else if (call.op === 'SetHighColor') colour = `rgb(${call.color[0]},${call.color[1]},${call.color[2]})`;
    else if (call.op === 'FillPolygon' || call.op === 'StrokePolygon') {
      frames[frames.length - 1].push([call.op === 'FillPolygon' ? 1 : 0, colour, call.points.flat()]);
    } else if (call.op === 'FillRect') {
      const [l, t, r, b] = call.rect;
      frames[frames.length - 1].push([1, colour, [l, t, r + 1, t, r + 1, b + 1, l, b + 1]]);
    }
  }
  return frames;
}

function writePage(name, body) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, `<!DOCTYPE html><html><head><meta charset="utf-8"><style>html,body{margin:0;height:100%;overflow:hidden;background:#000}canvas{position:fixed;inset:0;width:100vw;height:100vh}</style></head><body><canvas id="c"></canvas><script>let frames=0;${body}</script></body></html>`);
  return pathToFileURL(file).href;
}

const emptyPage = writePage('empty.html', 'function tick(){frames++;requestAnimationFrame(tick)}requestAnimationFrame(tick);');
const barePage = writePage('bare.html', `
const frames_ = ${JSON.stringify(recordedFrames(600))};
const c = document.getElementById('c');
c.width = ${width}; c.height = ${height};
const g = c.getContext('2d', { alpha: false });
g.lineWidth = 1;
function tick() {
  const frame = frames_[frames % frames_.length];
  for (const [fill, colour, p] of frame) {
    g.beginPath();
    g.moveTo(p[0] + 0.5, p[1] + 0.5);
    for (let i = 2; i < p.length; i += 2) g.lineTo(p[i] + 0.5, p[i + 1] + 0.5);
    g.closePath();
    if (fill) { g.fillStyle = colour; g.fill(); } else { g.strokeStyle = colour; g.stroke(); }
  }
  frames++;
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);`);
const saverPage = `${pathToFileURL(path.join(build, 'quorvels.html')).href}?seed=${SEED}`;

// CPU seconds (user + system) of a process and all its descendants.
function treeCpu(pid) {
  const ticks = 100;  // USER_HZ on Linux
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({ pid: Number(entry), cpu: (Number(fields[11]) + Number(fields[12])) / ticks });
    } catch (e) { /* gone */ }
  }
  let total = 0;
  const walk = (p) => { for (const child of children.get(p) || []) { total += child.cpu; walk(child.pid); } };
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    total += (Number(fields[11]) + Number(fields[12])) / ticks;
  } catch (e) { /* gone */ }
  walk(pid);
  return total;
}

async function measure(url, label, framesOf) {
  const home = path.join(scratch, `home-${label}`);
  fs.mkdirSync(home);
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', `--window-size=${width},${height}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.QUORVELS_CHROMIUM || '/usr/bin/chromium', headless: true, args,
    userDataDir: path.join(scratch, `profile-${label}`), env: { ...process.env, HOME: home, TMPDIR: scratch },
    defaultViewport: { width, height, deviceScaleFactor: 1 },
  });
  const page = await browser.newPage();
  await page.goto(url);
  await new Promise((r) => setTimeout(r, 2000));   // past start-up
  const pid = browser.process().pid;
  const f0 = await page.evaluate(framesOf);
  const m0 = await page.metrics();
  const c0 = treeCpu(pid);
  const t0 = process.hrtime.bigint();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const f1 = await page.evaluate(framesOf);
  const m1 = await page.metrics();
  const c1 = treeCpu(pid);
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  const first = await page.evaluate(() => (window.quorvels ? window.quorvels.firstFrameMs : null));
  await browser.close();
  const frames = f1 - f0;
  return {
    label, fps: frames / wall, mainMs: frames > 0 ? (m1.TaskDuration - m0.TaskDuration) * 1000 / frames : NaN,
    cpu: (c1 - c0) / wall, first,
  };
}

function launch(label, size = [width, height]) {
  const home = path.join(scratch, `home-${label}`);
  fs.mkdirSync(home, { recursive: true });
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', `--window-size=${size[0]},${size[1]}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.QUORVELS_CHROMIUM || '/usr/bin/chromium', headless: true, args,
    userDataDir: path.join(scratch, `profile-${label}`), env: { ...process.env, HOME: home, TMPDIR: scratch },
    defaultViewport: { width: size[0], height: size[1], deviceScaleFactor: 1 },
  });
}

// Milliseconds from navigation to the first frame shown: runs alternate
// between the builds, so that a busy machine weighs on both alike.
async function firstFrames(urls, runs = 5) {
  const times = urls.map(() => ({ cold: [], warm: [], steps: { cold: [], warm: [] } }));
  const shown = async (page, k, kind) => {
    await page.waitForFunction(() => window.quorvels && window.quorvels.firstFrameMs !== null,
      { timeout: 60000, polling: 20 });
    const [first, steps] = await page.evaluate(() => [window.quorvels.firstFrameMs, window.quorvels.startMs || {}]);
    times[k].steps[kind].push(steps);
    return first;
  };
  for (let run = 0; run < runs; run++) {
    for (const [k, url] of urls.entries()) {
      const browser = await launch(`first-${k}-${run}`);
      const page = await browser.newPage();
      await page.goto(url);
      times[k].cold.push(await shown(page, k, 'cold'));
      await page.goto('about:blank');
      await page.goto(url);
      times[k].warm.push(await shown(page, k, 'warm'));
      await browser.close();
    }
  }
  return times;
}
function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return `${sorted[sorted.length >> 1].toFixed(1)} (${sorted[0].toFixed(1)}–${sorted[sorted.length - 1].toFixed(1)})`;
}

// Each build folder served on 127.0.0.1 as a server would: the WebAssembly
// as application/wasm, so that it can stream.
function serve(folder) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const name = new URL(request.url, 'http://127.0.0.1').pathname.replace(/\/$/, '/index.html');
      const file = path.join(folder, path.normalize(name));
      if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      fs.createReadStream(file).pipe(response);
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

const builds = [build, ...(versus ? [versus] : [])];
const servers = await Promise.all(builds.map(serve));
const firstUrls = [
  ...builds.map((b) => `${pathToFileURL(path.join(b, 'quorvels.html')).href}?seed=${SEED}`),
  ...servers.map((s) => `http://127.0.0.1:${s.address().port}/split/?seed=${SEED}`),
];
const first = await firstFrames(firstUrls, runs);
for (const s of servers) s.close();

const label = (k) => (k === 0 ? 'this build' : '--vs');
console.log(`first frame at ${width}x${height}, ms after navigation began, median (range) of ${runs}:`);
console.log('| build | page | cold (new profile) | warm (loaded again) | size | gzipped |');
console.log('|---|---|---|---|---|---|');
for (const [k, b] of builds.entries()) {
  const single = fs.readFileSync(path.join(b, 'quorvels.html'));
  console.log(`| ${label(k)} | quorvels.html, file:// | ${spread(first[k].cold)} | ${spread(first[k].warm)} | ` +
    `${(single.length / 1024).toFixed(0)} KiB | ${(zlib.gzipSync(single, { level: 9 }).length / 1024).toFixed(0)} KiB |`);
}
for (const [k, b] of builds.entries()) {
  const split = ['split/quorvels.js', 'split/quorvels.wasm'].map((f) => fs.readFileSync(path.join(b, f)));
  const size = split.reduce((n, f) => n + f.length, 0);
  const gz = split.reduce((n, f) => n + zlib.gzipSync(f, { level: 9 }).length, 0);
  const t = first[builds.length + k];
  console.log(`| ${label(k)} | split/, HTTP | ${spread(t.cold)} | ${spread(t.warm)} | ` +
    `${(size / 1024).toFixed(0)} KiB | ${(gz / 1024).toFixed(0)} KiB |`);
}
// Where the time goes: when each step of the start ended, as the page
// tells it (builds that do not tell are left out).
const STEPS = ['parsed', 'compiled', 'instantiated', 'ready', 'loaded', 'started', 'drawn'];
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const stepRows = [];
for (const [k, url] of firstUrls.entries()) {
  for (const kind of ['cold', 'warm']) {
    const steps = first[k].steps[kind].filter((s) => s.compiled !== undefined);
    if (steps.length === 0) continue;
    const page = k < builds.length ? 'quorvels.html' : 'split/';
    stepRows.push(`| ${label(k % builds.length)} | ${page} | ${kind} | ` +
      STEPS.map((name) => median(steps.map((s) => s[name])).toFixed(1)).join(' | ') + ' |');
  }
}
if (stepRows.length > 0) {
  console.log('the start step by step, ms after navigation began (median): the first script run, the WebAssembly compiled, instantiated, the loader ready, the module loaded, the saver started, the first frame drawn:');
  console.log(`| build | page | run | ${STEPS.join(' | ')} |`);
  console.log(`|---|---|---|${STEPS.map(() => '---|').join('')}`);
  for (const row of stepRows) console.log(row);
}
if (firstOnly) process.exit(0);

// Each page measured in turn, round after round, so that a busy machine
// weighs on all alike; the median and the range of the rounds.
const pages = [
  [emptyPage, 'empty rAF page', () => frames],
  [barePage, 'bare Canvas 2D, same frames', () => frames],
  [saverPage, 'Quorvels page', () => window.quorvels.frames],
  ...(versus ? [[`${pathToFileURL(path.join(versus, 'quorvels.html')).href}?seed=${SEED}`,
    'Quorvels page (--vs)', () => window.quorvels.frames]] : []),
];
const rounds = pages.map(() => []);
for (let round = 0; round < roundCount; round++) {
  for (const [k, [url, name, framesOf]] of pages.entries()) {
    rounds[k].push(await measure(url, `${name.replace(/[^a-z]+/gi, '-')}-${round}`, framesOf));
  }
}
const range = (values, digits) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `${median(values).toFixed(digits)} (${sorted[0].toFixed(digits)}–${sorted[sorted.length - 1].toFixed(digits)})`;
};
// Each page over the bare page of the same round: a busy machine moves
// both alike, so the ratio spreads less than either figure.
const overBare = (k, key) => range(rounds[k].map((r, i) => r[key] / rounds[1][i][key]), 2);
console.log(`${width}x${height}, ${seconds} s each, ${roundCount} rounds, headless chromium, CPU of all its processes; median (range), x bare round by round:`);
console.log('| page | fps | main-thread ms/frame | x bare (main thread) | CPU s/s | x bare (CPU) |');
console.log('|---|---|---|---|---|---|');
for (const [k, [, name]] of pages.entries()) {
  const r = rounds[k];
  console.log(`| ${name} | ${range(r.map((x) => x.fps), 1)} | ${range(r.map((x) => x.mainMs), 2)} | ` +
    `${overBare(k, 'mainMs')} | ${range(r.map((x) => x.cpu), 3)} | ${overBare(k, 'cpu')} |`);
}
