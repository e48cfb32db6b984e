/* Tavrin engine catalogue as the page shows it: the 22 engines in the order of
   the `engine` parameter (ENGINE_IDS), each with its display name, era, family
   and bank, and the family colours. Data only: the records go into the art
   table 'algos' by page id; window.TVRAlgos holds the lists. */
(function (root) {
  'use strict';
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
  var ALGOS = ROWS.map(function (r) {
    var a = { id: r[0], name: r[1], era: r[2], family: r[3] };
    if (r[4]) a.pack = r[4];
    return a;
  });
  var ENGINE_IDS = ALGOS.map(function (a) { return a.id; });
  // Engine k's name as the page writes it in capitals (a typographic apostrophe becomes a plain one).
  function upperName(k) {
    var a = ALGOS[((Math.trunc(Number(k) || 0) % 22) + 22) % 22];
    return a.name.toUpperCase().replace(/\u2019/g, "'");
  }
  ALGOS.forEach(function (a) { if (root.TVRArt) root.TVRArt.add('algos', a.id, a); });
  var api = { ALGOS: ALGOS, ENGINE_IDS: ENGINE_IDS, FAMC: FAMC, upperName: upperName };
  if (typeof module !== 'undefined' && module.exports) { module.exports = api; return; }
  root.TVRAlgos = api;
})(typeof window !== 'undefined' ? window : globalThis);
