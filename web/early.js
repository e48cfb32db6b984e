/* Tavrin early script: runs while the page is still being read, before anything is painted
   and before the modules load. Embedded mode (?embed=...) takes the page's own frame and the
   boot veil away at once, and a press or Escape from now on asks for the intro to be skipped
   (marked on the document as data-skip="1"; core/hooks.js reads it). */
(function () {
  'use strict';
  var mode = null;
  try { mode = new URLSearchParams(window.location.search).get('embed'); } catch (e) { mode = null; }
  var root = document.getElementById('app');
  if (mode !== null) {
    root.classList.add('embed', 'embed-' + mode);
    if (mode !== 'full') root.classList.add('embed-crop');
    var veil = document.getElementById('veil');
    if (veil) veil.remove();
  }
  function skip() { document.documentElement.setAttribute('data-skip', '1'); }
  window.addEventListener('pointerdown', skip, true);
  window.addEventListener('keydown', function (e) { if (e.key === 'Escape') skip(); }, true);
})();
