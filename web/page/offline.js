// After the first visit the site plays without a network: the service
// worker keeps every file of it. Registered once the page has what it needs,
// so that keeping a copy never competes with the first start.
'use strict';

(() => {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  qwStats.offline = 'registering';
  const register = () => navigator.serviceWorker.register('sw.js').then(
    (registration) => navigator.serviceWorker.ready.then(() => {
      qwStats.offline = registration.active ? 'kept' : 'waiting';
    }),
    (e) => {
      qwStats.offline = `not kept: ${e.message}`;
      console.log(`the site is not kept for offline play (${e.message})`);
    });
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register, { once: true });
})();
