/* Tavrin diorama strip: the slot where the six dioramas, their skins and the
   engine list go (region hero.regions.strip). Registered now so its place in
   the view order is fixed; its hooks arrive with the strip itself:
     build            the bay for the current show; hero.parts.strip = { buildBay(show) }
     params.cue       the cue announcement (a stage sign through hero.stage.setSign)
     params.strip     every diorama follows the parameters
     frame.strip      the diorama draws and the Showstopper's state
                      (hero.stage.setShow, hero.stage.setHopping) on every 8 Hz beat
     dom              the Showstopper plate and the Soundcheck monitor while looping
   Strip skins are the art table 'skins' in TVRArt; pixels come from TVRPx. */
(function () {
  'use strict';
  var P = window.TVRPage;
  P.view({ name: 'strip', order: P.ORDER.strip });
})();
