// A simulated native side of JUCE's web view: the page's window.__JUCE__ with a
// postMessage that answers "__juce__invoke" the way the plug-in's native functions do.
export const FAKE_JUCE = () => {
  const fake = { calls: [] };
  window.__fake = fake;
  const state = {
    params: { mix: 0.5, bypass: 0, keymode: 0, key: 2, scale: 0, seed: 7 },
    preset: 4, favs: [], ui: { grain: false, intro: false, tour: true, scale: 1 }, userPresets: [], version: '1.0.0'
  };
  const handlers = {
    getState: () => state,
    getLocks: () => ['mix']
  };
  window.__JUCE__ = {
    initialisationData: {
      __juce__platform: ['linux'],
      __juce__functions: ['frontendReady', 'getState', 'setParam', 'beginGesture', 'endGesture', 'loadPreset', 'setFavs',
        'keyAction', 'setUi', 'savePreset', 'loadUserPreset', 'presetParams', 'midiLearn', 'midiForget', 'getMidiMap',
        'setLocks', 'getLocks', 'setInputMute', 'openUrl', 'setWindowScale', 'saveStub'],
      __juce__registeredGlobalEventIds: [], __juce__sliders: [], __juce__toggles: [], __juce__comboBoxes: []
    },
    postMessage(text) {
      const m = JSON.parse(text);
      if (m.eventId !== '__juce__invoke') return;
      const { name, params, resultId } = m.payload;
      fake.calls.push([name, params]);
      const h = handlers[name];
      const result = h ? h(...params) : null;
      setTimeout(() => window.__JUCE__.backend.emitByBackend('__juce__complete',
        JSON.stringify({ promiseId: resultId, result: result === undefined ? null : result })), 0);
    }
  };
  fake.emit = (ev, payload) => window.__JUCE__.backend.emitByBackend(ev, JSON.stringify(payload));
};
