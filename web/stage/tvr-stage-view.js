/* Tavrin stage view: owns the stage region and the stage state (hero.stage),
   keeps the state in step with the engine ("tick") and the parameters
   ("params"), and shows the on-air tag. The pixel engine, the cast, the `tv`
   stage and the scenes build on this (see web/README.md, "The stage"). */
(function () {
  'use strict';
  var U = window.TVRUtil, P = window.TVRPage;
  var state = window.TVRStage.makeState();
  var onair = null;

  // The view's copy of the parameters the picture depends on.
  function copyParams() {
    var get = TVR.get;
    if (get('engine') !== undefined) state.setEngine(get('engine'));
    if (get('crowd') !== undefined) state.setCrowd(U.num(get('crowd'), 18));
    if (get('wear') !== undefined) state.setWear(get('wear'));
    if (get('encore') !== undefined) state.setOutro(Math.round(U.num(get('encore'), 0)) === 3);
    if (get('loop') !== undefined) state.setLoop(U.num(get('loop'), 0) >= 0.5);
  }
  function showOnAir() {
    P.setText(onair, U.num(TVR.get('bypass'), 0) > 0.5 ? '● OFF AIR' : '● ON AIR');
  }

  P.view({
    name: 'stage',
    order: P.ORDER.stage,
    build: function (hero) {
      var region = hero.regions.stage;
      var art = P.el('div', { class: 'stage-art' });
      onair = P.el('div', { class: 'onair' });
      region.insertBefore(onair, region.firstChild);
      region.insertBefore(art, onair);
      hero.stage = state;
      copyParams();
      showOnAir();
      return { state: state, art: art, onair: onair };
    },
    tick: function (engine) {
      state.setLit(engine.active);
      state.setMeters(engine.meters);
    },
    params: {
      state: copyParams,
      redraw: showOnAir
    },
    frame: {
      sign: function (frame, t) { state.expireSign(t); }
    }
  });
})();
