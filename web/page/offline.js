// After the first visit the site plays without a network: the service
// worker keeps every file of it. Registered once the page has what it needs,
// so that keeping a copy never competes with the first start.
//
// The service worker also makes the page cross-origin isolated where the
// host does not (see sw.js): a first visit to such a host registers it at
// once and reloads, once, when it is active. qwStats.isolation says how it
// stands: 'isolated', 'reloading' (to be), or 'none' (it cannot be here);
// a 'qw-isolation' event on the window tells a change.
'use strict';

(() => {
  const kReloaded = 'qw-reloaded-for-isolation';
  const canKeep = 'serviceWorker' in navigator && window.isSecureContext;
  const session = (() => {
    try {
      return window.sessionStorage;
    } catch (e) {
      return null;  // storage refused: no reload, which could not be told from a second
    }
  })();
  if (window.crossOriginIsolated) {
    qwStats.isolation = 'isolated';
    if (session) session.removeItem(kReloaded);
  } else {
    qwStats.isolation = canKeep && session && !session.getItem(kReloaded) ? 'reloading' : 'none';
  }
  if (!canKeep) return;
  qwStats.offline = 'registering';
  const register = () => navigator.serviceWorker.register('sw.js').then(
    (registration) => navigator.serviceWorker.ready.then(() => {
      qwStats.offline = registration.active ? 'kept' : 'waiting';
      if (qwStats.isolation === 'reloading') {
        session.setItem(kReloaded, '1');
        location.reload();
      }
    }),
    (e) => {
      qwStats.offline = `not kept: ${e.message}`;
      if (qwStats.isolation === 'reloading') {
        qwStats.isolation = 'none';
        window.dispatchEvent(new Event('qw-isolation'));
      }
      console.log(`the site is not kept for offline play (${e.message})`);
    });
  if (qwStats.isolation === 'reloading' || document.readyState === 'complete') register();
  else window.addEventListener('load', register, { once: true });
})();
