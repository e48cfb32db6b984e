// In-page helpers of the stage tests and the spotlight check they share.

// In-page helpers: a pixel hash, a composed picture of show k at fixed frames, a live-canvas reader.
export const HELPERS = () => {
  window.__h = {
    hash(data) { let h = 2166136261; for (let i = 0; i < data.length; i++) { h ^= data[i]; h = Math.imul(h, 16777619) >>> 0; } return h.toString(16); },
    picture(k, view, o) {
      const cv = T.PXH.canvas(380, 118);
      TVRHero.parts.stage.composer.compose(cv.getContext('2d'), k, view || T.Stage.makeState(), 0, Object.assign({ cache: false }, o));
      return cv.getContext('2d').getImageData(0, 0, 380, 118).data;
    },
    live() { return TVRHero.parts.stage.canvas.getContext('2d').getImageData(0, 0, 380, 118).data; },
    // mean luminance of a rectangle of a 380 x 118 picture, counting only drawn pixels
    luma(d, x0, y0, w, h) {
      let s = 0, n = 0;
      for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) {
        const p = (y * 380 + x) * 4;
        s += 0.3 * d[p] + 0.59 * d[p + 1] + 0.11 * d[p + 2]; n++;
      }
      return s / n;
    },
    // the next stage beat that draws a new picture (on the virtual clock: moved on beat by beat, 5 s at most)
    async nextFrame() {
      const f = TVRHero.frame;
      if (TVRHero.clock.virtual) {
        for (let i = 0; i < 40 && TVRHero.frame <= f; i++) await TVRHero.clock.advance(125);
        return TVRHero.frame;
      }
      return new Promise((res) => { const w = () => (TVRHero.frame > f ? res(TVRHero.frame) : requestAnimationFrame(w)); w(); });
    }
  };
};

// The lifted singer against where its sprite really is: every lifted pixel lies in the sprite's
// silhouette (figure and outline) and nearly all of the silhouette is lifted.
export async function spotCheck(pg, show, i) {
  await pg.evaluate((k) => TVRMock.call('loadPreset', [k]), show);
  if (await pg.evaluate(() => TVRHero.clock.virtual)) await pg.evaluate(() => TVRHero.clock.advance(200));
  await pg.waitForFunction((k) => TVRHero.parts.stage.current() === k, show);
  await pg.evaluate((s) => TVRHero.moments.spotlight(s), i);
  for (let f = 0; f < 5; f++) await pg.evaluate(() => __h.nextFrame());
  return pg.evaluate((s) => {
    const S = TVRHero.parts.stage, E = T.E;
    const hl = document.querySelector('.spot-hl').getContext('2d').getImageData(0, 0, 380, 118).data;
    const pos = S.positions()[s];
    const rec = S.composer.scene(S.current());
    const sprite = E.paint(S.sets.rasters[s], rec.V, S.sceneFrame(), new ImageData(50, 110)).data;
    const vc = T.U.VC[s].match(/\w\w/g).map((h) => parseInt(h, 16));
    let lifted = 0, outside = 0, silhouette = 0, outline = 0, badOutline = 0;
    for (let y = 0; y < 118; y++) for (let x = 0; x < 380; x++) {
      const p = (y * 380 + x) * 4, sx = x - pos.x, sy = y - pos.y;
      const inSprite = sx >= 0 && sx < 50 && sy >= 0 && sy < 110 && sprite[(sy * 50 + sx) * 4 + 3] > 0;
      if (inSprite) silhouette++;
      if (hl[p + 3] !== 255) continue;
      const isOutline = hl[p] === vc[0] && hl[p + 1] === vc[1] && hl[p + 2] === vc[2];
      if (isOutline) { outline++; if (inSprite && sprite[(sy * 50 + sx) * 4 + 3] === 255) badOutline++; continue; }
      lifted++;
      if (!inSprite) outside++;
    }
    return { lifted, outside, silhouette, outline, badOutline, spot: TVRHero.parts.stage.state.spotlight, lean: TVRHero.parts.stage.state.lean,
      veil: !document.querySelector('.spot-veil').hidden, hlWidth: document.querySelector('.spot-hl').style.width, counted: S.spotPixels() };
  }, i);
}

