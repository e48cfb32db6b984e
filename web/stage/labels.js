/* Tavrin stage labels: the on-air tag, "CH 6 · LIVE" and the soundcheck line,
   the MONITOR button with its key line and a wedge under each singer, the
   sign box of scene stages, the PREVIEW tag and the scene's overlay labels.
   Texts are written only when they change (30 Hz clock). */
import * as U from '../core/util.js';
import * as P from '../core/widgets.js';
import { store } from '../core/store.js';

var el = P.el, setText = P.setText, setClass = P.setClass;

function fmtInterval(n) { return n > 0 ? '+' + n : n < 0 ? '−' + (-n) : '0'; }
// The monitor's interval and note of singer i from the latest tick and the parameters.
function wedgeOf(i, eng, get) {
  var note = eng.notes && eng.notes[i] >= 0 ? eng.notes[i] : -1;
  var midi = Number(eng.midi);
  var iv = note >= 0 && midi >= 0 ? note - Math.round(midi) : Math.round(U.num(get(U.vid(i, 'semi')), 0));
  return { interval: fmtInterval(iv), note: note >= 0 ? U.NOTES[((note % 12) + 12) % 12] : '—' };
}
function voicesLine(ki, n) { return U.NOTES[ki.root] + ' ' + ki.label + ' · ' + n + ' VOICE' + (n === 1 ? '' : 'S'); }

function makeLabels(region, state) {
  var onair = el('div', { class: 'onair' });
  var ch6 = el('div', { class: 'st-lbl ch6', text: 'CH 6 · LIVE' });
  var snd = el('div', { class: 'st-lbl sndchk' });
  snd.hidden = true;
  var monOn = false;
  var monBtn = el('button', { class: 'st-lbl mon-btn', 'aria-pressed': 'false', text: 'MONITOR', title: 'Monitor: the interval and note of each singer' });
  var monLine = el('div', { class: 'st-lbl mon-line' });
  monLine.hidden = true;
  var wedges = [], wedgeRow = el('div', { class: 'wedges' });
  for (var i = 0; i < 6; i++) {
    var iv = el('b'), nt = el('i');
    var w = el('div', { class: 'wedge' }, [iv, nt]);
    w.style.setProperty('--vc', U.VC[i]);
    w.style.left = ((40 + 50 * i) / 380 * 100) + '%';
    w.style.width = (50 / 380 * 100) + '%';
    wedges.push({ el: w, iv: iv, nt: nt });
    wedgeRow.appendChild(w);
  }
  wedgeRow.hidden = true;
  var sign = el('div', { class: 'st-sign' });
  sign.hidden = true;
  var preview = el('div', { class: 'st-preview', text: 'PREVIEW' });
  preview.hidden = true;
  var overlay = el('div', { class: 'st-ov' });
  [overlay, sign, onair, ch6, snd, monBtn, monLine, wedgeRow, preview].forEach(function (n) { region.appendChild(n); });

  monBtn.addEventListener('click', function (ev) {
    ev.stopPropagation();
    monOn = !monOn;
    setClass(monBtn, 'on', monOn);
    P.setAttr(monBtn, 'aria-pressed', monOn ? 'true' : 'false');
    P.setHidden(monLine, !monOn);
    P.setHidden(wedgeRow, !monOn);
    if (monOn) refresh();
  });

  var sceneStage = false;
  var skin = null;
  function setStage(isScene, sk) {
    sceneStage = isScene;
    skin = sk;
    setClass(region, 'scene-stage', isScene);
    if (sk) {
      sign.style.setProperty('--sign-bg', sk.plateBg);
      sign.style.setProperty('--sign-line', sk.plateLine);
      sign.style.setProperty('--sign-ink', sk.highlight);
    }
  }
  var overlayOf = -1;
  function setOverlay(k, html) {
    overlayOf = k;
    overlay.innerHTML = html || '';
  }

  // The 30 Hz refresh: on-air, soundcheck, sign, monitor (while shown), preview tag.
  function refresh(previewing) {
    var eng = store.engine;
    setText(onair, U.num(store.get('bypass'), 0) > 0.5 ? '● OFF AIR' : '● ON AIR');
    var looping = !!(eng.sc && eng.sc.looping);
    P.setHidden(snd, !looping);
    if (looping) setText(snd, '↻ SOUNDCHECK · BAR ' + eng.sc.loopBar);
    P.setHidden(ch6, looping || sceneStage);
    P.setHidden(onair, sceneStage);
    var s = state.sign;
    P.setHidden(sign, !(sceneStage && s));
    if (sceneStage && s) setText(sign, s);
    if (previewing !== undefined) P.setHidden(preview, !previewing);
    if (!monOn) return;
    var big = state.show > 0.35;
    var lit = 0;
    for (var i = 0; i < 6; i++) {
      var on = state.isLit(i);
      if (on) lit++;
      var wd = wedgeOf(i, eng, store.get);
      setText(wedges[i].iv, wd.interval);
      setText(wedges[i].nt, wd.note);
      setClass(wedges[i].el, 'dim', !(on || big));
    }
    setText(monLine, voicesLine(store.keyInfo(), big ? 6 : lit));
  }

  return {
    onair: onair, ch6: ch6, soundcheck: snd, monitor: monBtn, monitorLine: monLine, wedges: wedgeRow,
    sign: sign, preview: preview, overlay: overlay,
    setStage: setStage, setOverlay: setOverlay, overlayOf: function () { return overlayOf; },
    refresh: refresh, monitorOn: function () { return monOn; }
  };
}

export { makeLabels, wedgeOf };
