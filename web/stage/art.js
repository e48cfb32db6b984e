/* Tavrin stage art: the sprite sets of the cast and the composer built on them, made once
   and shared by everything that draws singers or scenes: the stage itself, the strip's
   dioramas, the effects, the intro and the showbill's stills. The scene modules are
   imported here so that every scene is in the art table before the composer is made. */
import * as E from './engine.js';
import { CAST } from './cast.js';
import { makeComposer } from './compose.js';
import { realNow } from '../core/clock.js';
import './scenes/vibes-a.js';
import './scenes/vibes-b.js';
import './scenes/vibes-c.js';
import './scenes/vibes-packs.js';

var sets = null, composer = null;
// What building the sets cost (real milliseconds).
export var artStats = { setsMs: 0 };

// The sprite sets (engine.js, buildSets): built on the first call. The sign's letters are
// measured then, so the stage asks for them once its fonts are there.
export function spriteSets() {
  if (!sets) {
    var t0 = realNow();
    sets = E.buildSets(CAST);
    artStats.setsMs = realNow() - t0;
  }
  return sets;
}

// The composer of stage pictures over those sets.
export function stageComposer() {
  if (!composer) composer = makeComposer(spriteSets());
  return composer;
}
