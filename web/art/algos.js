/* Tavrin engine catalogue as the page shows it: the 22 engines in the order of
   the `engine` parameter (ENGINE_IDS), each with its display name, era, family,
   bank and a line on what it does; the family colours; the four banks with
   their names, badges and colours. Data only: the records go into the art
   table 'algos' by page id; the module exports the lists. */
import { Art } from './tables.js';

// page id, display name, era, family, bank
var ROWS = [
  ['shifter', 'Ring Shift', '1963', 'Frequency shifter'],
  ['adt', 'ADT Varispeed', '1966', 'Tape'],
  ['splice', 'Splice ’75', '1975', 'Delay-line'],
  ['random', 'Random Splice', '1977', 'Delay-line'],
  ['ensemble', 'Ensemble BBD', '1979', 'Bucket brigade'],
  ['studio', 'Studio Double', '1982', 'Delay-line'],
  ['hall', 'Hall Shift', '1984', 'Reverb-coupled'],
  ['smart', 'Smart Scale', '1990', 'Pitch tracking'],
  ['throat', 'Throat Model', '1999', 'PSOLA + formant'],
  ['spectral', 'Spectral Choir', '1999', 'Phase vocoder'],
  ['sequin', 'Sequin Grains', 'ours', 'Granular'],
  ['rooms', 'Six Rooms', 'ours', 'Hybrid'],
  ['bell', 'Brass Bell', '1968', 'Formant', 'hornsection'],
  ['fan', 'Section Fan', '1972', 'Delay-line', 'hornsection'],
  ['valve', 'Valve Stack', '1959', 'Delay-line', 'hornsection'],
  ['pulpit', 'Pulpit Plate', '1965', 'Formant', 'revival'],
  ['congregation', 'Congregation', '1971', 'Delay-line', 'revival'],
  ['gearbox', 'Gearbox', '1981', 'Delay-line', 'machineroom'],
  ['servo', 'Servo Shift', '1974', 'Frequency shift', 'machineroom'],
  ['punch', 'Punch Card', '1986', 'Granular', 'machineroom'],
  ['lateplate', 'Late Plate', '1993', 'Delay-line', 'afterparty'],
  ['smoke', 'Smoke Ring', '2003', 'Granular', 'afterparty']
];
var FAMC = { 'Delay-line': '#ffb03a', 'Tape': '#ff8a3a', 'Bucket brigade': '#ff5a7a', 'Reverb-coupled': '#8a8aff',
  'Pitch tracking': '#5ad0ff', 'PSOLA + formant': '#e8c26a', 'Phase vocoder': '#b06aff', 'Frequency shifter': '#6dd6a0',
  'Granular': '#ff7ac8', 'Hybrid': '#f3e6c8' };
// One line per engine on what it does to the voice (the engine list shows it as the row's title).
var DESC = {
  shifter: 'Every partial moved by the same number of hertz: metallic, bell-like, never quite in tune.',
  adt: 'A second tape machine chasing the first, its speed nudged to the interval; warm and a little driven.',
  splice: 'A delay line cut and spliced every 48 ms, sampled coarsely: the first boxes that changed pitch.',
  random: 'Splices of uneven length with a slow wobble: a shifter that never repeats itself.',
  ensemble: 'Bucket-brigade chips clocked to the interval: dark, soft, gently chorused.',
  studio: 'Two short tap windows a hair apart with a lifted top: the polished double of the eighties.',
  hall: 'A shifter fed into the room, so the harmony arrives already in a hall.',
  smart: 'Tracks the sung pitch and snaps the harmony to the scale: clean and forward.',
  throat: 'Pitch-synchronous grains that keep the throat where it was: the voice moves, the formants stay.',
  spectral: 'A phase vocoder that moves every bin: glassy, wide, a choir made of light.',
  sequin: 'A cloud of short grains at the new pitch: sparkling, scattered, never the same twice.',
  rooms: 'Six singers in six small rooms, each with its own taps and its own colour.',
  bell: 'A brass formant stack with a driven edge: the voice through a bell.',
  fan: 'Two windows fanned wide with a honk at 900 Hz: a section, not a soloist.',
  valve: 'One window through an asymmetric valve stage: thick, warm and pushed.',
  pulpit: 'Grains kept in the throat, sent into a bright plate with a long tail.',
  congregation: 'Two loose windows with a wide wobble and a late start: a hall full of people.',
  gearbox: 'Coarse splices, crushed samples and a metal comb: machinery that sings.',
  servo: 'A frequency shifter through a narrow horn, slightly driven: a robot at the microphone.',
  punch: 'Grains crushed to nine bits with a telephone band: data that hums.',
  lateplate: 'A dark window into a long, feeding plate: the harmony after closing time.',
  smoke: 'A drifting window and a grain cloud, both slowed and smudged: smoke in the light.'
};
var ALGOS = ROWS.map(function (r) {
  var a = { id: r[0], name: r[1], era: r[2], family: r[3], desc: DESC[r[0]] };
  if (r[4]) a.pack = r[4];
  return a;
});
// The four banks as the engine list and the Green Room show them: display name, name in
// capitals, short badge and colour (the banks' accents).
var BANKS = {
  hornsection: { id: 'hornsection', name: 'The Horn Section', upper: 'THE HORN SECTION', badge: 'HORN', colour: '#f0c860' },
  revival: { id: 'revival', name: 'The Revival', upper: 'THE REVIVAL', badge: 'REVIVAL', colour: '#ffe7b8' },
  machineroom: { id: 'machineroom', name: 'The Machine Room', upper: 'THE MACHINE ROOM', badge: 'MACHINE', colour: '#5affa0' },
  afterparty: { id: 'afterparty', name: 'The After Party', upper: 'THE AFTER PARTY', badge: 'AFTER', colour: '#ff7cd0' }
};
// The engine list's header.
var LIST_HEADER = 'THE GREEN ROOM · TWENTY-TWO ENGINES';
var ENGINE_IDS = ALGOS.map(function (a) { return a.id; });
// Engine k's name as the page writes it in capitals (a typographic apostrophe becomes a plain one).
function upperName(k) {
  var a = ALGOS[index(k)];
  return a.name.toUpperCase().replace(/\u2019/g, "'");
}
function index(k) { return ((Math.trunc(Number(k) || 0) % 22) + 22) % 22; }
// The era as shown: the year, or OURS for the program's own engines.
function eraLabel(k) { var e = ALGOS[index(k)].era; return e === 'ours' ? 'OURS' : e; }
// The bank of engine k (engines 12 ... 21), or null.
function bankOf(k) { var a = ALGOS[index(k)]; return a.pack ? BANKS[a.pack] : null; }
// Engine k's colour: its family's, or (for a family without one) its bank's.
function colourOf(k) {
  var a = ALGOS[index(k)], b = bankOf(k);
  return FAMC[a.family] || (b ? b.colour : '#c8b89a');
}
ALGOS.forEach(function (a) { Art.add('algos', a.id, a); });
export { ALGOS, ENGINE_IDS, FAMC, BANKS, LIST_HEADER, upperName, eraLabel, bankOf, colourOf, index };
