/* Tavrin art tables: every piece of art is looked up by id in one table, never
   hard-coded inside the view that draws it. Data scripts (the cast, the scenes,
   the knob designs, the trims, the strip skins) add their records here; views
   read them (import { Art } from 'art/tables.js').

   Tables the views share (the script that fills each one):
     scenes   stage/scenes/vibes-*.js one record per show, index = show number - 1
     cast     stage/cast.js           the six singers
     algos    art/algos.js            the engine catalogue
     designs  console/                knob designs by id (spot, neon, amp, ...)
     trims    console/                console trims by show id (tr-<id>)
     skins    strip/skins.js      strip skins by factory show id
     banks    showbill/               the four banks
*/

function makeTables() {
  var tables = {};
  function table(name) {
    if (!tables[name]) tables[name] = { order: [], byId: {} };
    return tables[name];
  }
  return {
    // Adds a record under its id; the table keeps the order records were added in.
    add: function (name, id, record) {
      var t = table(name);
      if (typeof id !== 'string' || !id) throw new Error('[TVR] art ' + name + ': a record needs an id');
      if (t.byId[id]) throw new Error('[TVR] art ' + name + ': two records with the id ' + id);
      t.byId[id] = record;
      t.order.push(id);
      return record;
    },
    get: function (name, id) { var t = tables[name]; return t && t.byId[id] || null; },
    // Records in the order they were added (or by an explicit index field: the caller sorts).
    all: function (name) { var t = tables[name]; return t ? t.order.map(function (id) { return t.byId[id]; }) : []; },
    ids: function (name) { var t = tables[name]; return t ? t.order.slice() : []; },
    size: function (name) { var t = tables[name]; return t ? t.order.length : 0; }
  };
}

// The page's tables.
var Art = makeTables();

export { Art, makeTables };
