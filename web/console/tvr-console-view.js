/* Tavrin console: the slot where the eight knobs, their trims and designs, the
   knob menu and the singer popover go (region hero.regions.console, its face
   .face between two cheeks). Registered now so its place in the view order is
   fixed; its hooks arrive with the console itself:
     build          the knobs into the face; hero.parts.console = { applyShow,
                    snapshot, twistScrews, locks, redrawKnob, openKnobMenu,
                    openSinger(i) } for the stage and the showbill
     params.knobs   redraw knobs whose parameter changed (not the one dragged)
     params.popovers  the singer popover while open
     midi, dom      learn state; heat and duck lamp on the 30 Hz clock
   Knob designs and trims are art tables ('designs', 'trims') in TVRArt. */
(function () {
  'use strict';
  var P = window.TVRPage;
  P.view({ name: 'console', order: P.ORDER.console });
})();
