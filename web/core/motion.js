/* Tavrin reduced motion: the user's "prefers-reduced-motion" setting, asked for freshly each
   time (it may change while the page runs). */
var query = typeof window !== 'undefined' && window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;

export function reducedMotion() { return !!(query && query.matches); }
