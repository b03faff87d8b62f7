// The keyboard's keys for the running program. A key goes by its place
// (KeyboardEvent.code), with what is held and locked, to the show module,
// whose key table is the native window's: the BIOS keystroke comes back as
// [scan code, character], or null for a key the PC takes nothing from.
'use strict';

const QwKeys = {
  biosKey(show, e) {
    const locked = (name) => !!(e.getModifierState && e.getModifierState(name));
    return show.biosKey(e.code, !!e.shiftKey, !!e.ctrlKey, !!e.altKey,
                        locked('CapsLock'), locked('NumLock'));
  },
};
