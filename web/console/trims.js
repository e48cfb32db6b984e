/* Tavrin console trims: one per factory show and one per bank. The look lives in
   console.css as the class "tr-" + id; this table holds what scripts need:
   the accent (knob glow, glint, sparkle, readout halo, learn pulse, and the
   colour handed to the knob design) and the readout colour (the glide curve).
   Registered in the art table 'trims'; also imported by the Node tests. */
import { Art } from '../art/tables.js';

// id, accent, readout colour; factory shows in show order, then the four banks.
var FACTORY = [
  ['lounge', '#e8c26a', '#ffb84a'],
  ['neon', '#ff4fb0', '#ff7cc8'],
  ['tv', '#e8c26a', '#ffb84a'],
  ['select', '#ffd23a', '#ffd23a'],
  ['beach', '#ff9a5a', '#ffa478'],
  ['broadcast', '#f2f2f2', '#dcffe6'],
  ['disco', '#dfe6ee', '#f6f2ff'],
  ['gold', '#f0c860', '#ffcf62'],
  ['choir', '#e8c26a', '#fff0cc'],
  ['winter', '#bfe0ff', '#c4e8ff'],
  ['moon', '#9ad0ff', '#cfe6ff'],
  ['aqua', '#2ad0c0', '#7cf2e2'],
  ['diner', '#c8323a', '#ff6a94'],
  ['haunt', '#8adca0', '#b6f28c'],
  ['carnival', '#ffd23a', '#ffd84e']
];
var BANKS = [
  ['pk1', '#f0c860', '#ffc861'],
  ['pk2', '#ffe7b8', '#ffe7b8'],
  ['pk3', '#5affa0', '#5affa0'],
  ['pk4', '#ff7cd0', '#ff7cd0']
];
var BASE_READOUT = '#ffb84a';

var TRIMS = FACTORY.map(function (t, i) {
  return { id: t[0], cls: 'tr-' + t[0], accent: t[1], readout: t[2], show: i };
}).concat(BANKS.map(function (t, i) {
  return { id: t[0], cls: 'tr-' + t[0], accent: t[1], readout: t[2], bank: i + 1 };
}));

// The trim of show k (0 ... 54), by id: a factory show its own, a bank show its bank's.
function trimIdForShow(k) {
  k = Math.trunc(Number(k));
  if (!(k >= 0 && k < 55)) k = 2;
  return k < 15 ? TRIMS[k].id : TRIMS[15 + Math.floor((k - 15) / 10)].id;
}

export { TRIMS, trimIdForShow, BASE_READOUT };
TRIMS.forEach(function (t) { Art.add('trims', t.id, t); });
