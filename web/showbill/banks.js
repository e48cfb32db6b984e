/* Tavrin showbill data: the four banks of ten shows (art table 'banks', by
   bank id, in bank order) and the tags of the fifteen factory shows (art table
   'showTags', by the show's scene id). A bank show's own tags come from its
   scene record. Data only; the showbill, the strip and the engine list look
   the records up here. Also imported by the Node tests. */
import { Art } from '../art/tables.js';

// id, name, line, first show index, count, accent, display name, badge
var BANKS = [
  ['hornsection', 'The Horn Section', 'The six as a brass line: tight clusters, stabs, falls and shakes.',
    15, 10, '#f0c860', 'THE HORN SECTION', 'HORN'],
  ['revival', 'The Revival', 'The gospel hall: five and six-part stacks, a full house behind them.',
    25, 10, '#ffe7b8', 'THE REVIVAL', 'REVIVAL'],
  ['machineroom', 'The Machine Room', 'A basement of tape machines: ring mod, splices, grains and glass.',
    35, 10, '#5affa0', 'THE MACHINE ROOM', 'MACHINE'],
  ['afterparty', 'The After Party', 'Two a.m.: sub-octave ad-libs, pitched-down doubles, wide loose stacks.',
    45, 10, '#ff7cd0', 'THE AFTER PARTY', 'AFTER']
].map(function (r, i) {
  var bare = r[1].replace(/^The /, '');
  return {
    id: r[0], bank: i + 1, name: r[1], line: r[2], first: r[3], count: r[4], accent: r[5],
    display: r[6], badge: r[7],
    tab: bare.toUpperCase(),                    // the list's tab: the name without "The ", in capitals
    short: bare.slice(0, 2).toUpperCase(),      // the preset window's badge: HO, RE, MA, AF
    title: r[1] + ' \u2014 expansion pack'      // the badge's title
  };
});

// The factory shows' tags, in show order (scene ids of shows 1 ... 15).
var FACTORY_TAGS = [
  ['lounge', ['WARM', 'CHOIR']], ['neon', ['WIDE', 'BRIGHT']], ['tv', ['CLASSIC', 'STACK']], ['select', ['SOLO']],
  ['beach', ['SWEET']], ['broadcast', ['DOUBLER', 'GUITAR']], ['disco', ['DISCO', 'OCTAVES']], ['gold', ['POLISHED']],
  ['choir', ['CHOIR', 'HUGE']], ['winter', ['DOUBLER', 'TAPE', 'GUITAR']], ['moon', ['CHANT', 'OCTAVES', 'GUITAR']],
  ['aqua', ['LUSH']], ['diner', ['DINER', 'TIGHT']], ['haunt', ['EERIE']], ['carnival', ['SPARKLE']]
];

BANKS.forEach(function (b) { Art.add('banks', b.id, b); });
FACTORY_TAGS.forEach(function (t) { Art.add('showTags', t[0], t[1]); });

export { BANKS, FACTORY_TAGS };
