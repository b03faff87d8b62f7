// Touch screens: the demo's keys on a strip below the picture (never over
// it), a tap on the cover's picture to start, a tap on the screen to leave
// the DOS prompt. The strip's keys go the way the keyboard's do.
'use strict';

(() => {
  if (headless) return;
  const strip = document.getElementById('key-strip');
  const screen = document.getElementById('screen');
  let touching = matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0;

  // The strip stands while a program runs, on a touch screen; the picture
  // takes the room that is left.
  function place() {
    const wanted = touching && running;
    if (strip.hidden === !wanted) return;
    strip.hidden = !wanted;
    renderer.redraw();
  }

  function pressed(code) {
    return { code, key: code, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false,
             getModifierState: () => false };
  }

  strip.addEventListener('click', (e) => {
    const button = e.target.closest('button[data-code]');
    if (button && running) pressKey(pressed(button.dataset.code));
  });
  // A tap on a key must not take the focus, zoom or scroll the page.
  strip.addEventListener('pointerdown', (e) => e.preventDefault());

  document.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'touch' && !touching) {
      touching = true;
      place();
    }
  }, { capture: true });

  screen.addEventListener('click', (e) => {
    if (qwStats.atPrompt && !e.target.closest('#cover')) sendKey(pressed('Enter'));
  });

  document.getElementById('cover-art').addEventListener('click', () => {
    if (!startButton.disabled) document.getElementById('start-form').requestSubmit();
  });

  // The show starts and ends in the launcher; the strip follows.
  new MutationObserver(place).observe(cover, { attributes: true, attributeFilter: ['hidden'] });
  qwStats.touch = () => ({ touching, strip: !strip.hidden });
})();
