/* Tavrin stage effects and the intro: the slot where the pixel effects over the
   stage picture, the DOM effects (lens flare, neon buzz, note tag) and the intro
   "SIX SPOTLIGHTS" go. Registered now so its place in the view order is fixed;
   its hooks arrive with the effects themselves:
     frame.effects   pixel effects drawn onto the stage picture after each redraw
     dom             the DOM effects on the 30 Hz clock
     idle            the idle spotlight sweep
   The intro plugs into the shell's seam: TVRPage.intro = function (hero)
   returning a promise that resolves when the intro is over (TVRIntro.skip()
   must end it at once), and TVRPage.introCleanup removing its layer. */
(function () {
  'use strict';
  var P = window.TVRPage;
  P.view({ name: 'fx', order: P.ORDER.fx });
})();
