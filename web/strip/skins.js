/* Tavrin strip skins: one per factory show, each with its divider family, the
   strip's label colours, the page's background tint and the stage's drapes
   (three colours and a trim), and what its dividers are made of (deco). A bank
   show borrows the skin of a factory room (BANK_ROOM, forShow). Data only: the
   records go into the art table 'skins' by show id; the strip draws the
   families (dividers.js), the stage reads the drapes, tint and sign colours.
   Also imported by the Node tests. */
import { Art } from '../art/tables.js';

// Divider families: gap between sections, then left, right, top and bottom margins (px).
var GEO = {
  pil: { name: 'Gilded Pilasters', gap: 14 },
  jew: { name: 'Hairline & Jewel', gap: 10 },
  pan: { name: 'Seamless Panorama', gap: 0 },
  cor: { name: 'Backstage Corridor', gap: 18, margins: [8, 8, 8, 6] },
  box: { name: 'Shadowbox', gap: 12, margins: [8, 8, 7, 7] }
};
var BANK_ROOM = { 1: 'gold', 2: 'choir', 3: 'haunt', 4: 'disco' };
// id, family, look, plate bg, plate line, ink, number, highlight, title, page tint, drapes (3), trim
var ROWS = [
  ['lounge', 'box', 'burgundy velvet panel', 'rgba(30,6,12,.8)', 'rgba(232,194,106,.42)', '#f3e6c8', '#ffe7b0', '#e8c26a', '#e8c26a', '#2a0e18', ['#6a1426', '#4a0c1a', '#2a0610'], '#c89a3a'],
  ['neon', 'jew', 'pink neon hairline, cyan jewel', 'rgba(12,6,30,.82)', 'rgba(255,79,176,.55)', '#ffe0f4', '#bff4ff', '#ff4fb0', '#ffd6f0', '#1c0c32', ['#2a1250', '#1c0a3a', '#0e0622'], '#ff4fb0'],
  ['tv', 'pil', 'chrome-and-gold TV-studio columns', 'rgba(10,6,7,.78)', 'rgba(232,194,106,.35)', '#f3e6c8', '#ffe7b0', '#e8c26a', '#e8c26a', '#12201f', null, null],
  ['select', 'jew', 'pixel gold line, cursor-arrow jewel', 'rgba(10,10,30,.86)', 'rgba(120,120,255,.6)', '#ffffff', '#ffe08a', '#ffd23a', '#ffd23a', '#0e0e28', ['#1e1e4a', '#14143a', '#0a0a24'], '#5a5aff'],
  ['beach', 'pan', 'sand-and-sky horizon seams', 'rgba(44,12,26,.78)', 'rgba(255,160,100,.55)', '#fff0d0', '#ffe0b0', '#ff9a5a', '#ffc07a', '#2c1018', ['#b8483a', '#8a3028', '#4a161a'], '#ffc07a'],
  ['broadcast', 'cor', 'black-and-white studio corridor', 'rgba(8,8,8,.86)', 'rgba(230,230,230,.45)', '#f2f2f2', '#ffffff', '#f2f2f2', '#f2f2f2', '#181818', ['#4a4a4a', '#303030', '#161616'], '#bdbdbd'],
  ['disco', 'jew', 'silver line, mirror jewel throwing sparkles', 'rgba(18,8,26,.82)', 'rgba(210,220,240,.5)', '#f4f0ff', '#ffffff', '#dfe6ee', '#f0f4ff', '#1c1028', ['#3a1a4a', '#261034', '#140820'], '#dfe6ee'],
  ['gold', 'pil', 'gold-leaf columns with a sheen', 'rgba(20,14,6,.82)', 'rgba(248,226,160,.55)', '#f8e2a0', '#fff0c0', '#f0c860', '#f8e2a0', '#1e160a', ['#3a2a10', '#261a08', '#140e04'], '#d4a13e'],
  ['choir', 'pil', 'white marble columns, gold capitals', 'rgba(26,18,30,.8)', 'rgba(240,224,190,.5)', '#fff6e4', '#fff0c8', '#e8c26a', '#fff0c8', '#1e1624', ['#5a2a5a', '#3e1a40', '#221026'], '#e8c26a'],
  ['winter', 'pan', 'snowfield seams, snow drifting across', 'rgba(10,20,42,.8)', 'rgba(180,220,255,.5)', '#eef6ff', '#ffffff', '#bfe0ff', '#ffffff', '#0e1a2c', ['#8a1a26', '#6a101c', '#3a0810'], '#dfe8f4'],
  ['moon', 'pan', 'one starfield with slow stars', 'rgba(6,8,24,.86)', 'rgba(154,208,255,.45)', '#d8ecff', '#cfe6ff', '#9ad0ff', '#cfe6ff', '#0a0e20', ['#1a2238', '#10162a', '#080c18'], '#9ad0ff'],
  ['aqua', 'box', 'deep-teal glass, scenes as inset tanks', 'rgba(4,26,30,.82)', 'rgba(42,208,192,.5)', '#d8fff4', '#bff8ee', '#2ad0c0', '#bff8ee', '#071c20', ['#0e4a50', '#0a3238', '#051c20'], '#2ad0c0'],
  ['diner', 'cor', 'checkered tile wall, chrome trim', 'rgba(10,10,14,.86)', 'rgba(255,90,176,.55)', '#ffe0f0', '#ffe0f0', '#5ad8d0', '#ff8ac8', '#161018', ['#8a1a3a', '#5a1028', '#300818'], '#dfe6ee'],
  ['haunt', 'cor', 'peeling wallpaper, flickering sconces', 'rgba(8,14,10,.86)', 'rgba(106,255,154,.32)', '#d8ffe0', '#d8ffe0', '#8adca0', '#b8f0c0', '#0e1410', ['#1e2a22', '#141c16', '#0a100c'], '#6a8a70'],
  ['carnival', 'box', 'candy-striped panel, game-stall windows', 'rgba(40,8,16,.82)', 'rgba(255,210,58,.55)', '#fff2d0', '#ffe8a0', '#ffd23a', '#ffd23a', '#240a12', ['#a82a36', '#7a1a26', '#4a0e16'], '#ffd23a']
];
var SKINS = ROWS.map(function (r) {
  return { id: r[0], family: r[1], look: r[2], plateBg: r[3], plateLine: r[4], ink: r[5], number: r[6],
    highlight: r[7], title: r[8], tint: r[9], drapes: r[10], trim: r[11] };
});
// Geometry overrides of single skins.
SKINS[11].corner = 8;
SKINS[14].margins = [8, 8, 14, 4];

// What each skin's dividers are made of (drawn by the family's builder, dividers.js).
var GOLD_RAMP = ['#4a2e0c', '#7a5218', '#b0802a', '#e0b656', '#ffe2a0', '#fff6dc'];
var DECO = {
  // Gilded Pilasters: the bay behind the columns, a five-colour shaft, the capital's gold ramp
  tv: { bg: '#0a0c0c', shaft: ['#2a2e34', '#6a727c', '#e4ecf4', '#a0aab6', '#4a5058'], ramp: GOLD_RAMP },
  gold: { bg: '#0e0a04', shaft: ['#5a3c10', '#a87a26', '#f4cc66', '#d4a13e', '#7a5a1e'], ramp: GOLD_RAMP, sheen: '#fff6dc' },
  choir: { bg: '#120e16', shaft: ['#a8a298', '#d8d2c8', '#fbf7f0', '#e6e0d6', '#b8b2a6'], ramp: GOLD_RAMP, veins: '#7a7468' },
  // Hairline & Jewel: the line and the jewel at mid-height
  neon: { bg: '#0a0616', line: '#ff4fb0', glow: '#ff4fb0', jewel: 'diamond', gem: ['#5af0ff', '#bff8ff', '#1a9ab0'] },
  select: { bg: '#08081c', line: '#ffd23a', lineLo: '#7a5a0a', jewel: 'cursor', gem: ['#ffffff', '#ffd23a', '#5a5aff'] },
  disco: { bg: '#0e0616', line: '#dfe6ee', lineLo: '#8a94a8', jewel: 'mirror', gem: ['#ffffff', '#8a94a8', '#4a5264'],
    sparkles: ['#ff5a7a', '#ffb03a', '#fff06a', '#5aff9a', '#5ad0ff', '#b06aff'] },
  // Seamless Panorama: the world painted through the seams (bands from the top: t, colour)
  beach: { world: 'beach', sky: [[0, '#1e0a22'], [0.45, '#6a1e3a'], [0.85, '#c0503a']], sea: ['#14304a', '#1e4a66', '#ffb060'], sand: ['#8a5a3a', '#6a4028'] },
  winter: { world: 'winter', sky: [[0, '#050a1e'], [1, '#1a2a50']], field: ['#dfe8f4', '#b8c8dc', '#ffffff'], flake: '#ffffff' },
  moon: { world: 'moon', sky: [[0, '#03040c'], [1, '#0c1228']], stars: ['#ffffff', '#cfe6ff', '#9ad0ff'] },
  // Backstage Corridor: the wall, crown and skirting, and the casing (four rings, light and dark)
  broadcast: { wall: 'studio', colours: ['#3a3a3a', '#2c2c2c', '#4a4a4a'], crown: ['#6a6a6a', '#b0b0b0', '#2a2a2a'], skirt: ['#1a1a1a', '#5a5a5a'],
    casing: ['#8a8a8a', '#2a2a2a', '#c8c8c8', '#4a4a4a', '#a0a0a0', '#1a1a1a', '#e6e6e6', '#3a3a3a'] },
  diner: { wall: 'tile', colours: ['#2a8a84', '#1e6a66', '#f2f2f2', '#161616'], chrome: ['#ffffff', '#dfe6ee', '#8a94a0'], crown: ['#8a94a0', '#ffffff', '#4a5058'], skirt: ['#101014', '#5ad8d0'],
    casing: ['#dfe6ee', '#5a626e', '#ffffff', '#8a94a0', '#c0c8d2', '#3a4048', '#ff8ac8', '#8a1a4a'] },
  haunt: { wall: 'damask', colours: ['#1a3222', '#243e2c', '#3a3220', '#6a5a3a'], crown: ['#3a4a3e', '#6a8a70', '#141c16'], skirt: ['#0a100c', '#3a4a3e'],
    casing: ['#4a5a4e', '#141c16', '#6a8a70', '#1e2a22', '#3a4a3e', '#0a100c', '#8adca0', '#1a2a1e'], sconce: ['#6a8a70', '#e8e0c8', '#ffd23a', '#ff8a3a'] },
  // Shadowbox: the panel and its ridges
  lounge: { panel: 'velvet', colours: ['#4a0c1a', '#5e1424', '#36060f'], ridge: ['#8a3a4a', '#1a0208'] },
  aqua: { panel: 'glass', colours: ['#083036', '#0c4048', '#2ad0c0'], ridge: ['#3ae0d0', '#021216'] },
  carnival: { panel: 'candy', colours: ['#a82a36', '#f0dcc0', '#7a1a26'], ridge: ['#ffd23a', '#3a0810'], awning: ['#c82a36', '#fff2d0', '#ffd23a'] }
};
SKINS.forEach(function (s) { s.deco = DECO[s.id]; });

// The skin a show wears: its own for the fifteen factory shows (in show order), its bank's
// borrowed room for a bank show (shows 16 ... 55 are the four banks of ten).
function forShow(k) {
  k = Math.trunc(Number(k) || 0);
  if (k >= 0 && k < SKINS.length) return SKINS[k];
  var bank = Math.min(4, Math.max(1, Math.floor((k - 15) / 10) + 1));
  return SKINS.filter(function (s) { return s.id === BANK_ROOM[bank]; })[0];
}
SKINS.forEach(function (s) { Art.add('skins', s.id, s); });
export { GEO, BANK_ROOM, SKINS, forShow };
