// Text contrast in Chromium on the mock: every text on the page against what it sits on, on every
// console trim and with each popover open, in the normal and the largest text size. What a text
// sits on is read from a screenshot of the page with every text made transparent (so gradients,
// pictures and plates count as drawn); its colour is the computed one, faded by its opacity and
// laid over that. Normal text needs 4.5:1 and large text (24 px, or 18.66 px bold) 3:1 against the
// mean of the pixels under it. Text hidden from assistive technology and disabled controls are left
// out, as the contrast rules leave out decoration and inactive controls.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage, booted, advance, withPixels } from './browser.mjs';

let srv, br;
before(async () => { srv = await startServer(); br = await launch(); });
after(async () => { await br.close(); await srv.close(); });

async function page() {
  const p = await openPage(br.browser, srv.base + '/plugin.html', {
    init: [{ fn: () => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify({ intro: false, grain: false })); } }],
    clock: 'virtual', reducedMotion: 'reduce'
  });
  await booted(p.page);
  await p.page.evaluate(() => { TVRMock.stop(); return document.fonts.ready; });
  return p;
}

const HIDE_TEXT = 'tvr-contrast-hide';
// The texts inside the elements the selector finds, each as its box on the page, its colour laid
// over nothing yet (r, g, b, alpha with opacities multiplied in) and whether it is large.
function texts(scope) {
  const out = [];
  const roots = [...document.querySelectorAll(scope)];
  const walker = (root) => document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (const root of roots) {
    const w = walker(root);
    for (let n = w.nextNode(); n; n = w.nextNode()) {
      const text = n.textContent.trim();
      const e = n.parentElement;
      if (!text || !e || e.closest('[aria-hidden="true"], [hidden], :disabled, svg, script, style')) continue;
      const cs = getComputedStyle(e);
      if (cs.visibility !== 'visible' || cs.display === 'none') continue;
      const range = document.createRange();
      range.selectNodeContents(n);
      const r = range.getBoundingClientRect();
      if (r.width < 2 || r.height < 2 || r.right <= 0 || r.bottom <= 0 || r.left >= innerWidth || r.top >= innerHeight) continue;
      let alpha = 1;
      for (let a = e; a; a = a.parentElement) alpha *= Number(getComputedStyle(a).opacity);
      if (alpha < 0.05) continue;
      const m = cs.color.match(/[\d.]+/g).map(Number);
      const size = parseFloat(cs.fontSize) * (parseFloat(getComputedStyle(document.documentElement).zoom) || 1);
      const bold = Number(cs.fontWeight) >= 700;
      out.push({ text: text.slice(0, 24), cls: e.className && typeof e.className === 'string' ? e.className : e.tagName,
        x: r.left, y: r.top, w: r.width, h: r.height, rgb: m.slice(0, 3), a: (m.length > 3 ? m[3] : 1) * alpha,
        large: size >= 24 || (bold && size >= 18.66), size: Math.round(size * 10) / 10 });
    }
  }
  return out;
}

// Measures the texts of scope on the page as it stands: the failures, as lines.
async function measure(pg, scope, label) {
  const list = await pg.evaluate(texts, scope);
  assert.ok(list.length > 0, `${label}: texts found in ${scope}`);
  await pg.evaluate((id) => {
    const s = document.createElement('style');
    s.id = id;
    s.textContent = '*, *::before, *::after, ::placeholder { color: transparent !important; text-shadow: none !important; caret-color: transparent !important; }';
    document.head.appendChild(s);
  }, HIDE_TEXT);
  const png = await pg.screenshot();
  await pg.evaluate((id) => document.getElementById(id).remove(), HIDE_TEXT);
  return withPixels(pg, png, (px, width, height, [items, what]) => {
    const sx = width / innerWidth;
    const lin = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    const lum = (p) => 0.2126 * lin(p[0]) + 0.7152 * lin(p[1]) + 0.0722 * lin(p[2]);
    const faults = [];
    for (const t of items) {
      const x0 = Math.max(0, Math.floor(t.x * sx)), y0 = Math.max(0, Math.floor(t.y * sx));
      const w = Math.max(1, Math.min(width - x0, Math.round(t.w * sx))), h = Math.max(1, Math.min(height - y0, Math.round(t.h * sx)));
      const bg = [0, 0, 0];
      for (let y = y0; y < y0 + h; y++) {
        for (let x = x0; x < x0 + w; x++) {
          const i = (y * width + x) * 4;
          bg[0] += px[i]; bg[1] += px[i + 1]; bg[2] += px[i + 2];
        }
      }
      for (let k = 0; k < 3; k++) bg[k] /= w * h;
      const fg = t.rgb.map((v, k) => v * t.a + bg[k] * (1 - t.a));
      const [l1, l2] = [lum(fg), lum(bg)].sort((a, b) => b - a);
      const ratio = (l1 + 0.05) / (l2 + 0.05);
      const need = t.large ? 3 : 4.5;
      if (ratio < need) {
        faults.push(`${what}: "${t.text}" (.${String(t.cls).split(' ').join('.')}, ${t.size}px) ${ratio.toFixed(2)}:1 < ${need}:1` +
          ` rgb(${fg.map(Math.round)}) on rgb(${bg.map(Math.round)})`);
      }
    }
    return faults;
  }, [list, label]);
}

const SIZES = ['normal', 'xl'];
const TRIM_SHOWS = [...Array(15).keys(), 15, 25, 35, 45];  // every factory trim, then each bank's
const ALL_SHOWS = [...Array(55).keys()];  // every scene's own signs and plates

test('every text of the page on every show (console trim, scene, strip plates), in both text sizes, is readable against what it sits on', async () => {
  const { page: pg, context, errors } = await page();
  const faults = [];
  for (const size of SIZES) {
    await pg.evaluate((t) => T.shell.applyTextSize(t), size);
    for (const k of size === 'normal' ? ALL_SHOWS : TRIM_SHOWS) {
      await pg.evaluate((i) => TVRMock.call('loadPreset', [i]), k);
      await pg.evaluate(() => TVRMock.automate({ loop: 1 }));   // Soundcheck's SING FIRST shows too
      await advance(pg, 600);
      faults.push(...await measure(pg, '.plug', `${size} show ${k + 1}`));
    }
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(errors, []);
  await context.close();
});

// Each popover, opened as a user opens it, on the default show and on a pale console.
const POPOVERS = [
  ['singer', '.pop-singer', (pg) => pg.evaluate(() => TVRHero.parts.console.openSinger(2))],
  ['knob menu', '.pop-knob', (pg) => pg.evaluate(() => TVRHero.parts.console.openKnobMenu(0))],
  ['settings', '.pop-set', (pg) => pg.click('.gear')],
  ['key detective', '.pop-key', (pg) => pg.click('.keychip')],
  ['showbill', '.pop-bill', (pg) => pg.click('.pwin .pbtn')],
  ['save', '.pop-save', async (pg) => {
    await pg.click('.save');
    await pg.click('.pop-save .sv-save');
    await pg.fill('.pop-save .sv-name', 'Night Shift');
    await pg.press('.pop-save .sv-name', 'Enter');
  }],
  ['engine list', '.pop-engines', (pg) => pg.click('.dio-green .dio-name')]
];

test('every text of every popover, in both text sizes, is readable against what it sits on', async () => {
  const { page: pg, context, errors } = await page();
  const faults = [];
  for (const size of SIZES) {
    await pg.evaluate((t) => T.shell.applyTextSize(t), size);
    for (const k of [2, 25]) {
      await pg.evaluate((i) => TVRMock.call('loadPreset', [i]), k);
      await advance(pg, 600);
      for (const [name, scope, open] of POPOVERS) {
        await open(pg);
        await advance(pg, 400);
        faults.push(...await measure(pg, scope, `${size} show ${k + 1} ${name}`));
        await pg.evaluate(() => T.P.Pop.closeAll());
        await advance(pg, 200);
      }
    }
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(errors, []);
  await context.close();
});
