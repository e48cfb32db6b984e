/* Tavrin SAVE popover ("SAVE · TICKET STUB"): a preview of the current show's
   ticket and two buttons. SAVE PRESET names and saves a user preset through
   "savePreset" (names the plug-in cannot store as a file are refused here
   with the reason, and nothing is sent); PRINT STUB draws the 1080 x 1350
   stub and hands it to "saveStub", numbering stubs from 5000 in browser
   storage ("tvr.stubNo"). Built by the showbill view (buildSave(hero, sb)). */
import * as P from '../core/widgets.js';
import * as M from './model.js';
import * as T from './ticket.js';
import { clock } from '../core/clock.js';
import { bridge } from '../core/bridge.js';
import { moments } from '../core/moments.js';
import { spriteSets } from '../stage/art.js';
var el = P.el, setText = P.setText, setClass = P.setClass;
var MSG_MS = 4000, PRINT_RESET_MS = 1400, WIDTH = 340;
var STUB_KEY = 'tvr.stubNo';

function readStub() {
  try { return window.localStorage.getItem(STUB_KEY); } catch (e) { return null; }
}
function writeStub(n) {
  try { window.localStorage.setItem(STUB_KEY, String(n)); } catch (e) { /* the number is kept for this page only */ }
}

function buildSave(hero, sb) {
  var stubShown = null;  // the number the preview shows when storage fails
  function nextNumber() {
    var stored = readStub();
    var n = M.nextStub(stored);
    return stubShown !== null && stubShown > n ? stubShown : n;
  }

  var preview = null;
  var ticketBox = el('div', { class: 'sv-ticket' });
  var savePresetBtn = el('button', { class: 'chip sv-act sv-save', text: 'SAVE PRESET' });
  var printBtn = el('button', { class: 'chip sv-act sv-print', text: 'PRINT STUB' });
  var input = el('input', {
    class: 'sv-name', type: 'text', maxlength: String(M.NAME_MAX), placeholder: 'NAME THIS SHOW',
    'aria-label': 'Preset name', spellcheck: 'false', autocomplete: 'off'
  });
  var doSave = el('button', { class: 'chip sv-go', text: 'SAVE' });
  var cancel = el('button', { class: 'chip sv-x', 'aria-label': 'Cancel', text: '\u2715' });
  var naming = el('div', { class: 'sv-naming' }, [input, doSave, cancel]);
  naming.hidden = true;
  var msg = el('div', { class: 'sv-msg', role: 'status', 'aria-live': 'polite' });
  var path = el('div', { class: 'sv-path' });
  var pop = el('div', { class: 'pop pop-save', role: 'dialog', 'aria-label': 'Save and ticket stub' }, [
    el('div', { class: 'pop-head' }, [
      el('span', { class: 'pop-title', text: 'SAVE \u00b7 TICKET STUB' }),
      el('span', { class: 'pop-sub', text: '1080 \u00d7 1350 PNG' }),
      el('button', { class: 'pop-x', 'aria-label': 'Close', text: '\u2715', onclick: function () { P.Pop.closeAll(); } })
    ]),
    ticketBox,
    el('div', { class: 'sv-acts' }, [savePresetBtn, printBtn]),
    naming, msg, path
  ]);
  hero.root.appendChild(pop);

  // A path breaks only after its separators; a piece too long for a line shortens the middle
  // of the path with an ellipsis instead (the whole path stays in the title).
  function showPath(where) {
    where = where || '';
    path.textContent = '';
    P.setAttr(path, 'title', where || null);
    if (!where) return;
    var pieces = M.pathPieces(where);
    var most = pieces.length + String(pieces[pieces.length - 1]).length;
    for (var cut = 0; cut <= most; cut++) {
      var shown = M.elidePath(pieces, cut);
      path.textContent = '';
      shown.forEach(function (piece, i) {
        if (i) path.appendChild(el('wbr'));
        path.appendChild(el('span', { text: piece }));
      });
      if (path.scrollWidth <= path.clientWidth) return;
    }
  }
  var msgTimer = null;
  function say(text, kind, where) {
    setText(msg, text || '');
    showPath(where);
    setClass(msg, 'err', kind === 'err');
    setClass(msg, 'ok', kind === 'ok');
    clock.clearTimeout(msgTimer);
    if (text) msgTimer = clock.setTimeout(function () { setText(msg, ''); showPath(''); }, MSG_MS);
  }

  function info() { return sb.ticketInfo(); }
  function refresh() {
    if (!P.Pop.isOpen('save')) return;
    if (!preview) {
      preview = T.makePreview(spriteSets());
      ticketBox.appendChild(preview.el);
    }
    preview.update(info(), nextNumber());
  }

  // ---- SAVE PRESET -------------------------------------------------------------------------
  function openNaming() {
    naming.hidden = false;
    input.value = sb.showName();
    input.focus({ preventScroll: true });
    input.select();
  }
  function closeNaming() {
    naming.hidden = true;
    savePresetBtn.focus({ preventScroll: true });
  }
  var saving = false;
  function save() {
    if (saving) return;
    var name = input.value;
    var problem = M.nameProblem(name);
    if (problem) {
      say(problem, 'err');
      input.focus({ preventScroll: true });
      return;
    }
    saving = true;
    say('SAVING\u2026');
    bridge.call('savePreset', name.trim()).then(function (r) {
      saving = false;
      if (r && r.ok) {
        say('SAVED \u2713', 'ok', typeof r.path === 'string' && r.path ? r.path : name.trim());
        naming.hidden = true;
        moments.confetti(savePresetBtn);
        sb.refreshUsers();
      } else {
        say('COULD NOT SAVE THE PRESET', 'err');
      }
    }, function () {
      saving = false;
      say('COULD NOT SAVE THE PRESET', 'err');
    });
  }
  savePresetBtn.addEventListener('click', openNaming);
  doSave.addEventListener('click', save);
  cancel.addEventListener('click', closeNaming);
  input.addEventListener('keydown', function (ev) {
    if (ev.key === 'Enter') { ev.preventDefault(); save(); }
    else if (ev.key === 'Escape') {
      // Escape leaves the name, not the popover
      ev.preventDefault();
      ev.stopPropagation();
      closeNaming();
    }
  });

  // ---- PRINT STUB ----------------------------------------------------------------------------
  var printing = false;
  function print() {
    if (printing) return;
    printing = true;
    printBtn.disabled = true;
    setText(printBtn, 'PRINTING\u2026');
    var i = info(), number = nextNumber();
    T.render(spriteSets(), i, number).then(function (cv) {
      return bridge.call('saveStub', cv.toDataURL('image/png'), M.stubFileName(i.name));
    }).then(function (r) {
      if (r && r.ok) {
        writeStub(number);
        stubShown = number + 1;
        setText(printBtn, 'STUB SAVED \u2713');
        say('STUB SAVED \u2713', 'ok', typeof r.path === 'string' && r.path ? r.path : 'SAVED');
        refresh();
        moments.confetti(printBtn);
      } else {
        setText(printBtn, 'PRINT FAILED');
        say('COULD NOT SAVE THE STUB', 'err');
      }
    }).catch(function (e) {
      console.error('[TVR] printing the stub', e);
      setText(printBtn, 'PRINT FAILED');
      say('COULD NOT SAVE THE STUB', 'err');
    }).then(function () {
      clock.setTimeout(function () {
        printing = false;
        printBtn.disabled = false;
        setText(printBtn, 'PRINT STUB');
      }, PRINT_RESET_MS);
    });
  }
  printBtn.addEventListener('click', print);

  // ---- the popover -------------------------------------------------------------------------
  function place() {
    var slot = P.rectIn(hero.root, hero.slots.save);
    var left = Math.round(slot.x + slot.w / 2 - WIDTH / 2);
    P.setStyle(pop, 'left', Math.max(6, Math.min(980 - WIDTH - 6, left)) + 'px');
  }
  P.Pop.register('save', pop, sb.saveButton, {
    open: function () {
      place();
      naming.hidden = true;
      refresh();
    },
    close: function () { naming.hidden = true; }
  });

  return {
    el: pop, refresh: refresh, isOpen: function () { return P.Pop.isOpen('save'); },
    nextNumber: nextNumber, print: print
  };
}

export { buildSave };
