/* Tavrin bridge client: the page's only way to the engine.
   Attaches to JUCE's native bridge inside the plug-in, or to the mock engine
   (tvr-mock.js) in a plain browser. Every view talks through window.TVR. */
(function () {
  'use strict';

  // Read at once: JUCE's interop script installs a placeholder __JUCE__ when it
  // is imported without a native side, which must not make us think we are hosted.
  var HAS_JUCE = typeof window.__JUCE__ !== 'undefined';

  var params = {};
  var L = {};
  var subscribed = new Set();
  var backend = null;
  var resolveReady;
  var ready = new Promise(function (res) { resolveReady = res; });

  function isObject(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  }

  function emitLocal(event, payload) {
    var list = L[event];
    if (!list || !list.length) return;
    // A copy, so a listener may unsubscribe itself while being called.
    list = list.slice();
    for (var i = 0; i < list.length; i++) {
      try { list[i](payload); }
      catch (err) { console.error('[TVR] ' + event + ' listener', err); }
    }
  }

  function subscribe(event) {
    if (!backend || subscribed.has(event)) return;
    subscribed.add(event);
    backend.on(event, function (payload) {
      if (event === 'params' && isObject(payload)) Object.assign(params, payload);
      emitLocal(event, payload);
    });
  }

  function attach(b, mock) {
    if (backend) return;
    backend = b;
    TVR.isMock = !!mock;
    ['params', 'preset', 'tick', 'midi'].forEach(subscribe);
    Object.keys(L).forEach(function (ev) { if (L[ev].length) subscribe(ev); });
    resolveReady();
  }

  function jucebackend() {
    var fns = {};
    return {
      call: function (name, args) {
        if (!fns[name]) fns[name] = window.Juce.getNativeFunction(name);
        return fns[name].apply(null, args);
      },
      on: function (event, fn) {
        window.__JUCE__.backend.addEventListener(event, fn);
      }
    };
  }

  function attachMock() {
    var m = window.TVRMock;
    if (!m) {
      console.error('[TVR] no JUCE backend and tvr-mock.js is missing');
      return;
    }
    attach(m, true);
    m.start();
  }

  var TVR = {
    isMock: !HAS_JUCE,
    ready: function () { return ready; },
    get: function (id) { return arguments.length ? params[id] : params; },
    set: function (id, value) {
      if (typeof value === 'boolean') value = value ? 1 : 0;
      params[id] = value;
      TVR.call('setParam', id, value);
      var one = {};
      one[id] = value;
      emitLocal('params', one);
    },
    begin: function (id) { return TVR.call('beginGesture', id); },
    end: function (id) { return TVR.call('endGesture', id); },
    call: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      return ready.then(function () {
        return backend.call(name, args);
      }).then(function (r) {
        return r === undefined ? null : r;
      }, function (err) {
        console.warn('[TVR] ' + name + ' failed', err);
        return null;
      });
    },
    on: function (event, fn) {
      (L[event] || (L[event] = [])).push(fn);
      subscribe(event);
      return function off() {
        var list = L[event];
        var i = list ? list.indexOf(fn) : -1;
        if (i >= 0) list.splice(i, 1);
      };
    },
    seed: function (obj) {
      if (isObject(obj)) Object.assign(params, obj);
    }
  };
  window.TVR = TVR;

  if (HAS_JUCE) {
    if (window.Juce) attach(jucebackend(), false);
    else window.addEventListener('juce-ready', function () { attach(jucebackend(), false); }, { once: true });
  } else if (window.TVRMock) {
    attachMock();
  } else {
    document.addEventListener('DOMContentLoaded', attachMock, { once: true });
  }
})();
