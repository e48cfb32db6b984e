// The forty scenes of the four banks in Chromium on the mock: the show table (ids, names, rates,
// tags, labels), each bank's look shared by its ten shows while each show stays its own, the banks'
// singer paints, floor reflections at each bank's strength, the club's giant silhouette, backdrops
// drawn once and only from string-seeded generators, the spotlight on bank scenes, blinking labels.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openPage, booted } from './browser.mjs';
import { HELPERS, spotCheck } from './stage-helpers.mjs';

const QUIET = { fn: () => { localStorage.setItem('tvr.tour', '1'); localStorage.setItem('tvrmock.ui', JSON.stringify({ intro: false })); } };

// One booted page for the whole file, on the virtual clock with its engine stopped: the tests
// compose pictures of their own, and those that change the stage put it back.
let srv, br, shared;
before(async () => {
  srv = await startServer();
  br = await launch();
  shared = await openPage(br.browser, srv.base + '/plugin.html', { init: [QUIET, HELPERS], clock: 'virtual', ownContext: true });
  await booted(shared.page);
  await shared.page.evaluate(() => TVRMock.stop());
});
after(async () => { await shared.context.close(); await br.close(); await srv.close(); });

// The bank shows 16 ... 55: id, name, frame rate, tags, overlay label.
const SHOWS = [
  ['hs1', 'Brass Stabs', 8, 'WARM TIGHT', 'STABS · 4 HORNS'], ['hs2', 'Horn Line', 5, 'CLASSIC WARM', 'THE HORN LINE'],
  ['hs3', 'Fanfare', 6, 'BRIGHT HUGE', 'FANFARE'], ['hs4', 'The Doit', 8, 'WARM SWEET', '↑ DOIT'],
  ['hs5', 'Falls', 8, 'WARM LUSH', '↓ FALL'], ['hs6', 'Harmon Mute', 5, 'TIGHT SOLO', 'HARMON · STEM OUT'],
  ['hs7', 'Bari Bottom', 5, 'WARM HUGE', 'BARI · BOTTOM'], ['hs8', 'Section Shake', 8, 'WARM WIDE', 'SHAKE'],
  ['hs9', 'Bell Up', 6, 'BRIGHT WARM', 'BELLS UP'], ['hs10', 'Big Hit', 8, 'HUGE BRIGHT', 'BIG HIT · 6/6'],
  ['rv1', 'Revival Tent', 4, 'GOSPEL HUGE', 'REVIVAL TENT · 10:40 AM'], ['rv2', 'Amen Corner', 4, 'GOSPEL WARM', 'AMEN CORNER'],
  ['rv3', 'Choir Loft', 4, 'CHOIR HUGE', 'CHOIR LOFT · 6 UP'], ['rv4', 'Handclap Row', 6, 'GOSPEL BRIGHT', '★ HANDCLAP ROW ★'],
  ['rv5', 'Organ Swell', 5, 'GOSPEL LUSH', 'SWELL · OPEN'], ['rv6', 'The Balcony', 5, 'CHOIR WIDE', 'THE BALCONY'],
  ['rv7', 'Full Congregation', 5, 'CHOIR HUGE', 'FULL HOUSE · 6/6'], ['rv8', 'Testify', 4, 'GOSPEL SOLO', 'TESTIFY'],
  ['rv9', 'Sunday Best', 4, 'BRIGHT SWEET', 'SUNDAY BEST · 12:05'], ['rv10', 'Raise The Roof', 6, 'GOSPEL HUGE', 'RAISE THE ROOF'],
  ['mr1', 'Oscillator Row', 6, 'MACHINE EERIE', 'OSC 1–6 · FREE RUN'], ['mr2', 'Patch Bay', 5, 'MACHINE TAPE', 'PATCH · 96 PT'],
  ['mr3', 'Test Tone', 8, 'MACHINE TIGHT', '1000 Hz · −20 dBu'], ['mr4', 'Magnetic Ghost', 6, 'TAPE EERIE', 'PRINT-THROUGH'],
  ['mr5', 'Reel Two', 6, 'TAPE WARM', 'REEL 2 · 15 IPS'], ['mr6', 'Glass Choir', 5, 'GLASS CHOIR', 'GLASS CHOIR'],
  ['mr7', 'Cold Storage', 4, 'GLASS EERIE', 'VAULT · 15 °C'], ['mr8', 'Short Circuit', 8, 'MACHINE EERIE', 'FAULT · CH 3'],
  ['mr9', 'Vacuum Tube', 5, 'WARM GLASS', 'HT · 340 V'], ['mr10', 'Signal Lost', 8, 'EERIE MACHINE', '— NO SIGNAL —'],
  ['ap1', 'Two A.M.', 5, 'NEON OCTAVES LUSH', '2:04 AM'], ['ap2', 'Smoke Machine', 6, 'NEON LUSH', 'HAZE · 100%'],
  ['ap3', 'Strobe', 8, 'NEON TIGHT', 'STROBE'], ['ap4', 'Back Room', 5, 'NEON SMOKY', 'BACK ROOM'],
  ['ap5', 'Ad-Libs', 6, 'NEON SOLO', 'AD-LIB'], ['ap6', 'Sub Octave', 4, 'OCTAVES HUGE', '−2 OCT'],
  ['ap7', 'Neon Rain', 8, 'NEON SPARKLE', 'NEON RAIN'], ['ap8', 'Coat Check', 5, 'WARM NEON', 'COAT CHECK · 112'],
  ['ap9', 'Last Song', 6, 'HUGE DISCO', '★ LAST SONG ★'], ['ap10', 'Daylight', 4, 'NEON EERIE', '05:41 · DOORS']
];
const SPOTS = ['ovl-tl', 'ovl-tr', 'ovl-bl', 'ovl-br', 'ovl-bc'];
const STYLES = ['ovl-gold', 'ovl-amber', 'ovl-white', 'ovl-sunset', 'ovl-disco', 'ovl-frost', 'ovl-ghost'];

test('the forty bank scenes: ids, names, rates, tags, bank and one overlay label each, in one of the five spots and a colour style', async () => {
  const pg = shared.page, errors = shared.errors;
  const r = await pg.evaluate(() => Array.from({ length: 40 }, (_, j) => {
    const s = TVRHero.parts.stage.composer.scene(15 + j);
    const div = document.createElement('div');
    div.innerHTML = s.overlay();
    const el = div.firstElementChild;
    return { id: s.id, name: s.name, fps: s.fps, tags: s.tags.join(' '), pack: s.pack, index: s.index, size: [s.W, s.H, s.scale],
      placeholder: !!s.placeholder, n: div.children.length, text: el.textContent, cls: [...el.classList] };
  }));
  SHOWS.forEach(([id, name, fps, tags, label], j) => {
    const s = r[j], what = `show ${j + 16} (${id})`;
    assert.deepEqual([s.id, s.name, s.fps, s.tags, s.pack, s.index, s.size, s.placeholder], [id, name, fps, tags, 1 + Math.floor(j / 10), 15 + j, [300, 118, 0.25], false], what);
    assert.deepEqual([s.n, s.text], [1, label], what);
    assert.equal(s.cls.filter((c) => SPOTS.includes(c)).length, 1, `${what}: one of the five spots, ${s.cls}`);
    assert.equal(s.cls.filter((c) => STYLES.includes(c)).length, 1, `${what}: one colour style, ${s.cls}`);
  });
  assert.deepEqual(errors, []);
});

test('each bank\'s ten stills share the bank\'s palette, and no two of them are near copies', async () => {
  const pg = shared.page;
  // each still's scene area as a histogram over 4 x 4 x 4 colour bins, and the fraction of pixels
  // that differ clearly (channel differences summing over 48) between two stills of a bank
  const r = await pg.evaluate(() => {
    const S = TVRHero.parts.stage;
    const px = Array.from({ length: 40 }, (_, j) => S.still(15 + j).getContext('2d').getImageData(40, 0, 300, 118).data);
    const hist = px.map((d) => {
      const h = new Array(64).fill(0);
      for (let p = 0; p < d.length; p += 4) h[(d[p] >> 6) * 16 + (d[p + 1] >> 6) * 4 + (d[p + 2] >> 6)]++;
      return h.map((v) => v / (d.length / 4));
    });
    const apart = [];
    for (let b = 0; b < 4; b++) {
      for (let a = b * 10; a < b * 10 + 10; a++) {
        for (let c = a + 1; c < b * 10 + 10; c++) {
          let n = 0;
          for (let p = 0; p < px[a].length; p += 4) {
            if (Math.abs(px[a][p] - px[c][p]) + Math.abs(px[a][p + 1] - px[c][p + 1]) + Math.abs(px[a][p + 2] - px[c][p + 2]) > 48) n++;
          }
          apart.push([a + 16, c + 16, n / (px[a].length / 4)]);
        }
      }
    }
    return { hist, apart };
  });
  const l1 = (a, b) => a.reduce((s, v, i) => s + Math.abs(v - b[i]), 0);
  const mean = (hs) => hs[0].map((_, i) => hs.reduce((s, h) => s + h[i], 0) / hs.length);
  r.hist.forEach((h, j) => {
    const bank = Math.floor(j / 10);
    // the bank's look without this show, against the other banks' looks
    const d = [0, 1, 2, 3].map((b) => l1(h, mean(r.hist.filter((_, k) => Math.floor(k / 10) === b && k !== j))));
    const nearest = d.indexOf(Math.min(...d));
    assert.equal(nearest, bank, `show ${j + 16} looks like bank ${nearest + 1}, not its own bank ${bank + 1}: ${d.map((x) => x.toFixed(2))}`);
  });
  for (const [a, c, f] of r.apart) assert.ok(f > 0.04, `shows ${a} and ${c} differ in only ${(f * 100).toFixed(1)} % of their pixels`);
});

test('the banks\' singer paints: warm with a hot key rim; high key; shadow lit only green on one edge and amber on the other; purple with magenta and cyan rims', async () => {
  const pg = shared.page;
  // mean colour of every singer's interior, dark-edge and light-edge pixels (no sequins, no face),
  // and the darkest figure pixel, painted lit at frame 3 with each show's options
  const r = await pg.evaluate(() => {
    const S = TVRHero.parts.stage, E = T.E;
    return Array.from({ length: 40 }, (_, j) => {
      const rec = S.composer.scene(15 + j);
      return S.sets.rasters.map((sp) => {
        const d = E.paint(sp, rec.V, 3).data, acc = [[0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]];
        const bare = E.paint(sp, Object.assign({}, rec.V, { rim: null }), 3).data, lightBare = [0, 0, 0, 0];
        let darkest = 255;
        for (let q = 0; q < sp.w * sp.h; q++) {
          if (sp.role[q] < 0) continue;
          darkest = Math.min(darkest, 0.3 * d[q * 4] + 0.59 * d[q * 4 + 1] + 0.11 * d[q * 4 + 2]);
          if (sp.seq[q] || sp.face[q] >= 0) continue;
          const a = acc[sp.shade[q]];
          a[0] += d[q * 4]; a[1] += d[q * 4 + 1]; a[2] += d[q * 4 + 2]; a[3]++;
          if (sp.shade[q] === 2) { lightBare[0] += bare[q * 4]; lightBare[1] += bare[q * 4 + 1]; lightBare[2] += bare[q * 4 + 2]; lightBare[3]++; }
        }
        const [inner, dark, light, noRim] = acc.concat([lightBare]).map((a) => [a[0] / a[3], a[1] / a[3], a[2] / a[3]]);
        const rim = rec.V.rim ? rec.V.rim(sp.index, 3, 0, 0, 2) : null;
        return { inner, dark, light, noRim, darkest, rim: rim && [].concat(T.PXH.rgb(rim.c), [rim.a]) };
      });
    });
  });
  const L = (c) => 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
  const fmt = (c) => c.map(Math.round).join(',');
  // which singers each bandstand keys; Section Shake keys all six with the same key colour
  const KEYED = { hs1: [0, 1, 2, 3], hs2: [0, 1, 2, 4], hs4: [0, 1, 3], hs5: [0, 1, 2, 5], hs6: [1, 2, 3], hs7: [2, 3, 4, 5] };
  const shake = r[7];
  r.forEach((singers, j) => {
    const id = SHOWS[j][0];
    singers.forEach((s, i) => {
      const what = `${id} singer ${i + 1}: inner ${fmt(s.inner)}, dark edge ${fmt(s.dark)}, light edge ${fmt(s.light)}, darkest ${s.darkest.toFixed(0)}`;
      if (j < 10) {
        assert.ok(s.inner[0] - s.inner[2] > 100, `warm fill: ${what}`);
      } else if (j < 20) {
        assert.ok(s.darkest >= 40, `high key, no deep shadow: ${what}`);
        // a warm light on the edge, lifting it
        assert.ok(s.rim && s.rim[0] >= s.rim[1] && s.rim[1] >= s.rim[2] && s.rim[0] - s.rim[2] >= 30 && L(s.light) > L(s.noRim) + 3,
          `warm rim: ${what}, without the rim ${fmt(s.noRim)}, rim ${s.rim}`);
      } else if (j < 30) {
        assert.ok(L(s.inner) < 60, `in shadow: ${what}`);
        assert.ok(s.light[1] > s.light[0] + 40 && s.light[1] > s.light[2], `CRT green on the light edge: ${what}`);
        assert.ok(s.dark[0] > s.dark[1] && s.dark[1] > s.dark[2] + 30, `tube amber on the dark edge: ${what}`);
      } else {
        assert.ok(s.inner[2] > s.inner[1] + 50 && s.inner[0] > s.inner[1] + 30, `purple fill: ${what}`);
        assert.ok(s.light[0] > s.light[1] + 80 && s.light[2] > s.light[1] + 80, `magenta rim: ${what}`);
        assert.ok(s.dark[2] > s.dark[0] + 40 && s.dark[1] > s.dark[0], `cyan rim: ${what}`);
      }
    });
    if (KEYED[id]) {
      // a keyed singer's rim as hot as when everyone is keyed; the others' clearly softer
      singers.forEach((s, i) => {
        const d = L(shake[i].light) - L(s.light);
        if (KEYED[id].includes(i)) assert.ok(Math.abs(d) < 3, `${id} singer ${i + 1} keyed: ${d.toFixed(1)}`);
        else assert.ok(d > 12, `${id} singer ${i + 1} not keyed, a softer rim: ${d.toFixed(1)}`);
      });
    }
  });
});

test('floor reflections: the bandstand\'s at 0.18 and the club\'s at 0.26 unless the show sets another, fainter for an unlit singer, none while a singer is spotlit', async () => {
  const pg = shared.page;
  // the rows just under the floor line (105) against the same picture without singer 4: where the
  // mirrored sprite is opaque, the floor is mixed towards the sprite by the strength (what is drawn
  // over the floor afterwards, such as rain, may cover a few pixels)
  const cases = [[15, 0.18], [20, 0.12], [45, 0.26], [51, 0.34]];
  const r = await pg.evaluate((cases) => {
    const C = TVRHero.parts.stage.composer, feet = TVRHero.parts.stage.sets.feet, i = 3;
    const view = (lit, hidden, spot) => {
      const v = T.Stage.makeState();
      if (!lit) v.setLit([0, 1, 2, 4, 5]);
      if (hidden) v.setHidden(i);
      if (spot) v.setSpotlight(0);
      return v;
    };
    const out = [];
    for (const [k, strength] of cases) {
      for (const lit of [true, false]) {
        const withIt = __h.picture(k, view(lit), { vt: 3 }), without = __h.picture(k, view(lit, true), { vt: 3 });
        const spr = C.paintSprites(k, view(lit), 3, C.makeBufs())[i].getContext('2d').getImageData(0, 0, 50, 110).data;
        const a = strength * (lit ? 1 : 0.45);
        let n = 0, good = 0;
        for (let j = 2; j <= 4; j++) {
          const y = 105 + j, sy = feet[i] - 1 - j;   // row axis + j mirrors sprite row feetRow - 1 - j
          for (let sx = 0; sx < 50; sx++) {
            const s = (sy * 50 + sx) * 4;
            if (spr[s + 3] !== 255) continue;
            const p = (y * 380 + 40 + 50 * i + sx) * 4;
            let worst = 0;
            for (let c = 0; c < 3; c++) worst = Math.max(worst, Math.abs(withIt[p + c] - (without[p + c] + (spr[s + c] - without[p + c]) * a)));
            n++;
            if (worst <= 2) good++;
          }
        }
        // spotlit (singer 1): singer 4 leaves no mark on the floor
        const spot = __h.picture(k, view(lit, false, true), { vt: 3 }), spotWithout = __h.picture(k, view(lit, true, true), { vt: 3 });
        let spotDiff = 0;
        for (let y = 106; y < 118; y++) for (let x = 40 + 50 * i; x < 90 + 50 * i; x++) if (spot[(y * 380 + x) * 4] !== spotWithout[(y * 380 + x) * 4]) spotDiff++;
        out.push({ k, lit, n, good, spotDiff });
      }
    }
    return out;
  }, cases);
  for (const c of r) {
    assert.ok(c.n > 20, `show ${c.k + 1}: the feet's rows are there to compare (${c.n})`);
    assert.ok(c.good >= 0.9 * c.n, `show ${c.k + 1}, singer 4 ${c.lit ? 'lit' : 'unlit'}: ${c.good} of ${c.n} reflected pixels at the show's strength`);
    assert.equal(c.spotDiff, 0, `show ${c.k + 1}: no reflection while a singer is spotlit`);
  }
});

test('the club\'s giant silhouette: BIG LOU at 1.26 times his size, half transparent in purple on the back wall of Sub Octave only, head in the picture', async () => {
  const pg = shared.page;
  const r = await pg.evaluate(() => {
    const S = TVRHero.parts.stage, K = T.K;
    const sp = T.E.rasterise(T.Cast.CAST[5], 0.25 * 1.26);
    // the head just under the ceiling strip (row 9), the shins hidden by the floor
    let top = 0;
    while (!sp.role.slice(top * sp.w, (top + 1) * sp.w).some((r) => r >= 0)) top++;
    const x0 = Math.round(150 - sp.w / 2), y0 = 9 - top;
    const purple = (d, p) => d[p + 2] > 90 && d[p] > 50 && d[p + 1] < 50;
    return Array.from({ length: 10 }, (_, j) => {
      const rec = S.composer.scene(45 + j), bg = K.backdrop(rec).getContext('2d').getImageData(0, 0, 300, 118).data;
      let both = 0, either = 0, off = 0;
      for (let y = 8; y < 104; y++) {
        for (let x = 100; x < 200; x++) {
          const sx = x - x0, sy = y - y0;
          const inSprite = sx >= 0 && sx < sp.w && sy >= 0 && sy < sp.h && sp.role[sy * sp.w + sx] >= 0;
          const p = (y * 300 + x) * 4, shown = purple(bg, p);
          if (inSprite && shown) {
            both++;
            // #7a2ac0 at alpha 0.5 over a near-black wall: about (61 ... 69, 21 ... 26, 96 ... 117)
            if (bg[p] < 58 || bg[p] > 72 || bg[p + 1] < 18 || bg[p + 1] > 30 || bg[p + 2] < 94 || bg[p + 2] > 120) off++;
          }
          if (inSprite || shown) either++;
        }
      }
      return { id: rec.id, both, either, off };
    });
  });
  const sub = r[5];
  assert.equal(sub.id, 'ap6');
  assert.ok(sub.both / sub.either > 0.9, `the silhouette has BIG LOU's shape: ${JSON.stringify(sub)}`);
  assert.equal(sub.off, 0, `half transparent purple over the wall: ${JSON.stringify(sub)}`);
  for (const o of r.filter((x) => x.id !== 'ap6')) assert.ok(o.both < sub.both * 0.05, `no giant in ${o.id}: ${JSON.stringify(o)}`);
});

test('bank scenes draw their backdrop once and take every random draw from a string-seeded generator', async () => {
  const pg = shared.page;
  const r = await pg.evaluate(() => {
    const C = TVRHero.parts.stage.composer, counts = {};
    const random = Math.random;
    Math.random = () => { throw new Error('Math.random called'); };
    try {
      for (let k = 15; k < 55; k++) {
        const rec = C.scene(k);
        delete rec._bg;
        const draw = rec.backdrop;
        counts[rec.id] = 0;
        rec.backdrop = function () { counts[rec.id]++; return draw.apply(this, arguments); };
        const v = T.Stage.makeState();
        for (let f = 0; f < 12; f++) { v.setLit(f % 2 ? 63 : 21); __h.picture(k, v, { vt: f }); }
        v.setSpotlight(2);
        __h.picture(k, v, { vt: 3, only: 2, flat: '#ff0000' });
        rec.backdrop = draw;
      }
    } finally { Math.random = random; }
    return counts;
  });
  assert.equal(Object.keys(r).length, 40);
  for (const [id, n] of Object.entries(r)) assert.equal(n, 1, `${id} drew its backdrop ${n} times`);
});

test('the spotlight on bank scenes lifts only the singer: not the horns, stands, congregation, ghosts, static or silhouette around them', async () => {
  const pg = shared.page;
  // shows where nothing stands in front of the singer: lifted whole; the others: nothing but the singer
  for (const [show, i, whole] of [[45, 3, true], [50, 5, true], [38, 2, true], [44, 4, true], [15, 1, false], [30, 1, false], [40, 0, false]]) {
    const r = await spotCheck(pg, show, i);
    assert.equal(r.outside, 0, `show ${show + 1}, singer ${i + 1}: nothing outside the singer is lifted ${JSON.stringify(r)}`);
    assert.ok(r.lifted >= (whole ? 0.97 : 0.75) * r.silhouette - 6, `show ${show + 1}, singer ${i + 1}: the singer is lifted ${JSON.stringify(r)}`);
    assert.ok(r.outline > 40, `an outline round the singer ${JSON.stringify(r)}`);
    await pg.evaluate(() => TVRHero.moments.spotlight(-1));
  }
});

test('blinking labels: Short Circuit, Strobe and Signal Lost show their label on their own beats, again after the show came back', async () => {
  const pg = shared.page;
  const r = await pg.evaluate(() => [42, 47, 44].map((k) => {
    const rec = TVRHero.parts.stage.composer.scene(k), ov = document.createElement('div');
    const run = () => {
      ov.innerHTML = rec.overlay();
      return Array.from({ length: 12 }, (_, vt) => { rec.tick(ov, vt); return ov.firstElementChild.style.visibility === 'hidden' ? 0 : 1; }).join('');
    };
    return [rec.id, run(), run()];
  }));
  assert.deepEqual(r, [['mr8', '111011101110', '111011101110'], ['ap3', '100010001000', '100010001000'], ['mr10', '111100111100', '111100111100']]);
});

test('every bank label stands out from the picture behind it: its text against its plaque, or against the scene pixels under it', async () => {
  const pg = shared.page;
  // each show previewed at once (its picture and labels drawn); the label's box mapped onto the
  // 380 x 118 stage canvas; the lightness of the text colour against the plaque's, or against the
  // mean lightness of the canvas pixels under the box
  const r = await pg.evaluate(async () => {
    const S = TVRHero.parts.stage, cv = S.canvas, out = [];
    const L = (c) => 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
    const rgba = (s) => s.match(/[\d.]+/g).map(Number);
    for (let k = 15; k < 55; k++) {
      S.preview(k);
      await TVRHero.clock.advance(40);
      const el = document.querySelector('.st-ov .ovl'), cs = getComputedStyle(el);
      const box = el.getBoundingClientRect(), cr = cv.getBoundingClientRect();
      const x0 = Math.floor((box.left - cr.left) / cr.width * 380), x1 = Math.ceil((box.right - cr.left) / cr.width * 380);
      const y0 = Math.floor((box.top - cr.top) / cr.height * 118), y1 = Math.ceil((box.bottom - cr.top) / cr.height * 118);
      const bg = rgba(cs.backgroundColor);
      let behind;
      if (bg.length > 3 && bg[3] >= 0.8) behind = L(bg);
      else {
        const d = cv.getContext('2d').getImageData(x0, y0, x1 - x0, y1 - y0).data;
        let s = 0;
        for (let p = 0; p < d.length; p += 4) s += L([d[p], d[p + 1], d[p + 2]]);
        behind = s / (d.length / 4);
      }
      out.push({ id: S.composer.scene(k).id, text: L(rgba(cs.color)), behind, box: [x0, y0, x1, y1] });
    }
    S.preview(-1);
    return out;
  });
  assert.equal(r.length, 40);
  for (const o of r) {
    assert.ok(o.box[0] >= 40 && o.box[2] <= 340 && o.box[1] >= 0 && o.box[3] <= 118, `${o.id}: the label lies over the scene ${o.box}`);
    assert.ok(Math.abs(o.text - o.behind) > 90, `${o.id}: text ${o.text.toFixed(0)} against ${o.behind.toFixed(0)} behind it`);
  }
});
