/* Tavrin tick schema: the shape of the "tick" event the plug-in sends 30 times a second
   (source/editor/TavrinEditor.cpp, tickObject), in one place. The plug-in's event-stream
   tests read it from the stored page (the JSON between the two marker lines, kept strict
   JSON for them), the mock engine's ticks are checked against it, and the page fills what a
   tick leaves out from its defaults.

   Every field: "type" (number, int, bool or object), for a list "count", for an object
   "fields" in the order the plug-in sends them, "nullable" when null is allowed, and
   "default" where the page shows something before the first tick (no default: the field is
   left out until a tick brings it). */

// -- tick schema begins --
export const TICK_SCHEMA = {
  "meters": { "type": "number", "count": 6, "default": 0 },
  "notes": { "type": "int", "count": 6, "default": -1 },
  "active": { "type": "bool", "count": 6, "default": true },
  "lead": { "type": "number", "default": 0 },
  "midi": { "type": "number", "default": -1 },
  "show": { "type": "number", "default": 0 },
  "key": { "type": "object", "fields": {
    "root": { "type": "int", "default": 0 },
    "minor": { "type": "bool", "default": false },
    "conf": { "type": "number", "default": 0 },
    "auto": { "type": "bool", "default": true },
    "locked": { "type": "bool", "default": false },
    "listened": { "type": "number", "default": 0 },
    "pending": { "type": "object", "nullable": true, "default": null, "fields": {
      "root": { "type": "int" },
      "minor": { "type": "bool" },
      "bar": { "type": "int" }
    } },
    "listen": { "type": "object", "fields": {
      "on": { "type": "bool" },
      "ready": { "type": "bool" },
      "progress": { "type": "number" },
      "heard": { "type": "number" },
      "root": { "type": "int" },
      "minor": { "type": "bool" },
      "conf": { "type": "number" },
      "altRoot": { "type": "int" },
      "altMinor": { "type": "bool" },
      "secs": { "type": "number" },
      "limit": { "type": "number" },
      "failed": { "type": "bool" }
    } },
    "chroma": { "type": "number", "count": 12 },
    "from": { "type": "text", "default": "" }
  } },
  "sc": { "type": "object", "fields": {
    "bar": { "type": "int", "default": 0 },
    "looping": { "type": "bool", "default": false },
    "loopBar": { "type": "int", "default": -1 },
    "phase": { "type": "number", "default": 0 },
    "cues": { "type": "int", "count": 3, "default": -1 },
    "levels": { "type": "number", "count": 32, "default": 0 }
  } },
  "bpm": { "type": "number", "default": 120 },
  "playing": { "type": "bool", "default": false },
  "duck": { "type": "number" },
  "sib": { "type": "number" },
  "inGainDb": { "type": "number" },
  "latencyMs": { "type": "number" },
  "gliding": { "type": "bool", "count": 6 },
  "inMuted": { "type": "bool" },
  "band": { "type": "object", "fields": {
    "on": { "type": "bool", "default": false },
    "playing": { "type": "bool", "default": false },
    "level": { "type": "number", "default": 0 },
    "chord": { "type": "object", "nullable": true, "default": null, "fields": {
      "name": { "type": "text" },
      "root": { "type": "int" },
      "kind": { "type": "text" },
      "bass": { "type": "int" }
    } }
  } }
};
// -- tick schema ends --

function hasDefault(spec) { return Object.prototype.hasOwnProperty.call(spec, 'default'); }

// The page's picture of the engine before any tick: every field with a default (objects with
// at least one).
export function tickDefaults(fields = TICK_SCHEMA) {
  const out = {};
  for (const [name, spec] of Object.entries(fields)) {
    if (spec.type === 'object' && !spec.nullable) {
      const inner = tickDefaults(spec.fields);
      if (Object.keys(inner).length) out[name] = inner;
    } else if (hasDefault(spec)) {
      out[name] = spec.count ? new Array(spec.count).fill(spec.default) : spec.default;
    }
  }
  return out;
}

const DEFAULTS = tickDefaults();

// A tick over the defaults, object by object (a tick may leave fields out).
export function mergeTick(tick, fields = TICK_SCHEMA) {
  if (!tick || typeof tick !== 'object' || Array.isArray(tick)) return tickDefaults(fields);
  const defaults = fields === TICK_SCHEMA ? DEFAULTS : tickDefaults(fields);
  const out = Object.assign({}, defaults, tick);
  for (const [name, spec] of Object.entries(fields)) {
    if (spec.type !== 'object' || spec.nullable) continue;
    const given = tick[name];
    out[name] = Object.assign({}, defaults[name], given && typeof given === 'object' && !Array.isArray(given) ? given : null);
  }
  return out;
}

function typeOk(type, v) {
  if (type === 'number') return typeof v === 'number' && isFinite(v);
  if (type === 'int') return Number.isInteger(v);
  if (type === 'bool') return typeof v === 'boolean';
  if (type === 'text') return typeof v === 'string';
  return false;
}

// What is wrong with a tick, as readable lines ([] when it has every field of the right type
// and nothing else).
export function checkTick(tick, fields = TICK_SCHEMA, where = 'tick') {
  const problems = [];
  if (!tick || typeof tick !== 'object' || Array.isArray(tick)) return [`${where} is not an object`];
  for (const name of Object.keys(tick)) if (!Object.prototype.hasOwnProperty.call(fields, name)) problems.push(`${where}.${name} is not in the schema`);
  for (const [name, spec] of Object.entries(fields)) {
    const at = `${where}.${name}`, v = tick[name];
    if (!Object.prototype.hasOwnProperty.call(tick, name)) { problems.push(`${at} is missing`); continue; }
    if (v === null) { if (!spec.nullable) problems.push(`${at} is null`); continue; }
    if (spec.type === 'object') { problems.push(...checkTick(v, spec.fields, at)); continue; }
    if (spec.count) {
      if (!Array.isArray(v) || v.length !== spec.count) { problems.push(`${at} is not a list of ${spec.count}`); continue; }
      v.forEach((x, i) => { if (!typeOk(spec.type, x)) problems.push(`${at}[${i}] is not ${spec.type}`); });
    } else if (!typeOk(spec.type, v)) problems.push(`${at} is not ${spec.type}`);
  }
  return problems;
}
