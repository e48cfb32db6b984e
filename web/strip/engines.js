/* Tavrin engine list: the Green Room's popover of the 22 engines in catalogue
   order, with their eras, family colours and the four banks' headings and
   colours. A registered popover (opening it closes the others; a click
   elsewhere, Escape or another popover closes it). It opens above the engine's
   name in the Green Room, marks and focuses the current engine; Up and Down
   move through the rows, wrapping; a click sets the engine. */
import * as P from '../core/widgets.js';
import * as SU from './util.js';
import * as A from '../art/algos.js';
import { store } from '../core/store.js';

var el = P.el;
var ID = 'engines', WIDTH = 210, GAP = 8, EDGE = 6;

function make(hero) {
  var anchor = null;          // the Green Room's name button of the current bay
  var rows = [];
  var list = el('div', { class: 'pop pop-engines', role: 'dialog', 'aria-label': 'Engine list' });
  list.appendChild(el('div', { class: 'el-head', text: A.LIST_HEADER }));
  var body = el('div', { class: 'el-body', role: 'list' });
  list.appendChild(body);
  var lastBank = null;
  A.ALGOS.forEach(function (a, k) {
    var bank = A.bankOf(k);
    if (bank && bank !== lastBank) {
      var head = el('div', { class: 'el-bank', text: bank.upper });
      head.style.setProperty('--bank', bank.colour);
      body.appendChild(head);
    }
    lastBank = bank;
    var row = el('button', { class: 'el-row' + (bank ? ' bank' : ''), role: 'listitem', title: a.desc || a.name, 'data-k': k }, [
      el('i', { class: 'el-dot' }),
      el('span', { class: 'el-name', text: A.upperName(k) }),
      el('span', { class: 'el-era', text: A.eraLabel(k) })
    ]);
    row.style.setProperty('--dot', bank ? bank.colour : A.colourOf(k));
    if (bank) row.style.setProperty('--bank', bank.colour);
    row.addEventListener('click', function () { choose(k); });
    rows.push(row);
    body.appendChild(row);
  });
  hero.root.appendChild(list);

  function current() { return SU.engineIndex(store.get('engine')); }
  function choose(k) {
    P.setParam('engine', k);
    P.Pop.closeAll();
    if (anchor) anchor.focus({ preventScroll: true });
  }
  function mark() {
    var e = current();
    rows.forEach(function (r, k) {
      P.setClass(r, 'on', k === e);
      if (k === e) r.setAttribute('aria-current', 'true'); else r.removeAttribute('aria-current');
    });
    return e;
  }
  // Centred over the name and above it, kept inside the page.
  function place() {
    if (!anchor) return;
    var r = P.rectIn(hero.root, anchor);
    var pw = hero.root.offsetWidth || 980;
    var h = list.offsetHeight;
    var x = Math.round(r.x + r.w / 2 - WIDTH / 2);
    x = Math.max(EDGE, Math.min(pw - EDGE - WIDTH, x));
    var y = Math.max(EDGE, Math.round(r.y - GAP - h));
    list.style.left = x + 'px';
    list.style.top = y + 'px';
  }
  P.Pop.register(ID, list, null, {
    open: function () {
      var e = mark();
      place();
      if (anchor) { P.setClass(anchor, 'on', true); anchor.setAttribute('aria-expanded', 'true'); }
      var row = rows[e];
      row.focus({ preventScroll: true });
      // bring the current row to the middle of the list's own view, never scrolling the page
      var top = row.offsetTop - body.offsetTop;
      body.scrollTop = Math.max(0, top - (body.clientHeight - row.offsetHeight) / 2);
    },
    close: function () {
      if (anchor) { P.setClass(anchor, 'on', false); anchor.setAttribute('aria-expanded', 'false'); }
    }
  });
  list.addEventListener('keydown', function (ev) {
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      var at = rows.indexOf(document.activeElement);
      var next = at < 0 ? current() : (at + (ev.key === 'ArrowDown' ? 1 : -1) + rows.length) % rows.length;
      rows[next].focus({ preventScroll: true });
      var top = rows[next].offsetTop - body.offsetTop;
      if (top < body.scrollTop || top + rows[next].offsetHeight > body.scrollTop + body.clientHeight) {
        body.scrollTop = Math.max(0, top - (body.clientHeight - rows[next].offsetHeight) / 2);
      }
    } else if (ev.key === 'Escape') {
      ev.preventDefault();
      P.Pop.closeAll();
      if (anchor) anchor.focus({ preventScroll: true });
    }
  });

  // The name button of a new bay: a click, Enter, Up or Down opens the list (a click on an
  // open list's name closes it).
  function attach(nameBtn) {
    anchor = nameBtn;
    nameBtn.setAttribute('aria-haspopup', 'dialog');
    nameBtn.setAttribute('aria-expanded', P.Pop.isOpen(ID) ? 'true' : 'false');
    nameBtn.addEventListener('click', function (ev) {
      ev.stopPropagation();
      if (P.Pop.isOpen(ID)) P.Pop.closeAll(); else P.Pop.open(ID);
    });
    nameBtn.addEventListener('keydown', function (ev) {
      if (ev.key !== 'ArrowUp' && ev.key !== 'ArrowDown') return;
      ev.preventDefault();
      ev.stopPropagation();
      P.Pop.open(ID);
    });
    if (P.Pop.isOpen(ID)) place();
  }

  return {
    el: list, rows: rows, attach: attach,
    open: function () { P.Pop.open(ID); },
    close: function () { P.Pop.close(ID); },
    isOpen: function () { return P.Pop.isOpen(ID); },
    refresh: function () { if (P.Pop.isOpen(ID)) mark(); }
  };
}

export { make as makeEngineList, ID };
