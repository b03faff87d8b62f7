// How the browser's keys become the keystrokes a US keyboard BIOS puts in its
// buffer: [scan code, character]. Keys are taken by their place on the
// keyboard (KeyboardEvent.code), as a PC keyboard reports them, and given
// the US layout's characters, as the native window does.
'use strict';

const QwKeys = (() => {
  // The typing keys: place, plain, shifted, scan code.
  const typing = [
    ['Digit1', '1', '!', 0x02], ['Digit2', '2', '@', 0x03], ['Digit3', '3', '#', 0x04],
    ['Digit4', '4', '$', 0x05], ['Digit5', '5', '%', 0x06], ['Digit6', '6', '^', 0x07],
    ['Digit7', '7', '&', 0x08], ['Digit8', '8', '*', 0x09], ['Digit9', '9', '(', 0x0A],
    ['Digit0', '0', ')', 0x0B], ['Minus', '-', '_', 0x0C], ['Equal', '=', '+', 0x0D],
    ['KeyQ', 'q', 'Q', 0x10], ['KeyW', 'w', 'W', 0x11], ['KeyE', 'e', 'E', 0x12],
    ['KeyR', 'r', 'R', 0x13], ['KeyT', 't', 'T', 0x14], ['KeyY', 'y', 'Y', 0x15],
    ['KeyU', 'u', 'U', 0x16], ['KeyI', 'i', 'I', 0x17], ['KeyO', 'o', 'O', 0x18],
    ['KeyP', 'p', 'P', 0x19], ['BracketLeft', '[', '{', 0x1A], ['BracketRight', ']', '}', 0x1B],
    ['KeyA', 'a', 'A', 0x1E], ['KeyS', 's', 'S', 0x1F], ['KeyD', 'd', 'D', 0x20],
    ['KeyF', 'f', 'F', 0x21], ['KeyG', 'g', 'G', 0x22], ['KeyH', 'h', 'H', 0x23],
    ['KeyJ', 'j', 'J', 0x24], ['KeyK', 'k', 'K', 0x25], ['KeyL', 'l', 'L', 0x26],
    ['Semicolon', ';', ':', 0x27], ['Quote', "'", '"', 0x28], ['Backquote', '`', '~', 0x29],
    ['Backslash', '\\', '|', 0x2B], ['KeyZ', 'z', 'Z', 0x2C], ['KeyX', 'x', 'X', 0x2D],
    ['KeyC', 'c', 'C', 0x2E], ['KeyV', 'v', 'V', 0x2F], ['KeyB', 'b', 'B', 0x30],
    ['KeyN', 'n', 'N', 0x31], ['KeyM', 'm', 'M', 0x32], ['Comma', ',', '<', 0x33],
    ['Period', '.', '>', 0x34], ['Slash', '/', '?', 0x35], ['Space', ' ', ' ', 0x39],
  ];
  const typingByCode = new Map(typing.map((t) => [t[0], t]));
  // Ctrl with a non-letter key: only these give a character.
  const ctrlSymbols = new Map([['[', 0x1B], [']', 0x1D], ['\\', 0x1C], ['-', 0x1F], ['6', 0x1E], ['2', 0x00]]);
  // Keys without a character: scan code plain and with Ctrl.
  const extended = new Map([
    ['Home', [0x47, 0x77]], ['ArrowUp', [0x48, 0x8D]], ['PageUp', [0x49, 0x84]],
    ['ArrowLeft', [0x4B, 0x73]], ['ArrowRight', [0x4D, 0x74]], ['End', [0x4F, 0x75]],
    ['ArrowDown', [0x50, 0x91]], ['PageDown', [0x51, 0x76]], ['Insert', [0x52, 0x92]],
    ['Delete', [0x53, 0x93]],
  ]);
  // The number pad: scan code, digit, and the key it is without Num Lock.
  const pad = new Map([
    ['Numpad7', [0x47, '7', 'Home']], ['Numpad8', [0x48, '8', 'ArrowUp']],
    ['Numpad9', [0x49, '9', 'PageUp']], ['Numpad4', [0x4B, '4', 'ArrowLeft']],
    ['Numpad5', [0x4C, '5', null]], ['Numpad6', [0x4D, '6', 'ArrowRight']],
    ['Numpad1', [0x4F, '1', 'End']], ['Numpad2', [0x50, '2', 'ArrowDown']],
    ['Numpad3', [0x51, '3', 'PageDown']], ['Numpad0', [0x52, '0', 'Insert']],
    ['NumpadDecimal', [0x53, '.', 'Delete']],
  ]);
  const ch = (c) => c.charCodeAt(0);

  function ext(code, ctrl, alt) {
    const e = extended.get(code);
    if (!e || alt) return null;
    return [ctrl ? e[1] : e[0], 0];
  }

  function functionKey(n, shift, ctrl, alt) {
    // F1-F10 in one run per modifier; F11 and F12 came later, in pairs.
    if (n <= 10) {
      const base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
      return [base + n - 1, 0];
    }
    const base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
    return [base + n - 11, 0];
  }

  // The keystroke for a key going down, or null for keys the BIOS buffers
  // nothing for (modifiers, lock keys, keys a PC of the time lacked).
  function biosKey(event) {
    const code = event.code;
    const shift = event.shiftKey, ctrl = event.ctrlKey, alt = event.altKey;
    const caps = event.getModifierState && event.getModifierState('CapsLock');
    const num = event.getModifierState && event.getModifierState('NumLock');
    const f = /^F([0-9]+)$/.exec(code);
    if (f && +f[1] >= 1 && +f[1] <= 12) return functionKey(+f[1], shift, ctrl, alt);
    switch (code) {
      case 'Escape': return [0x01, alt ? 0 : 0x1B];
      case 'Enter': return [0x1C, alt ? 0 : ctrl ? 0x0A : 0x0D];
      case 'NumpadEnter': return [0x1C, ctrl ? 0x0A : 0x0D];
      case 'Backspace': return [0x0E, alt ? 0 : ctrl ? 0x7F : 0x08];
      case 'Tab': return alt || ctrl ? null : [0x0F, shift ? 0 : 0x09];
      case 'NumpadAdd': return [0x4E, ch('+')];
      case 'NumpadSubtract': return [0x4A, ch('-')];
      case 'NumpadMultiply': return [0x37, ch('*')];
      case 'NumpadDivide': return [0x35, ch('/')];
      default: break;
    }
    const e = ext(code, ctrl, alt);
    if (e) return e;
    const p = pad.get(code);
    if (p) {
      if (num !== shift && !ctrl && !alt) return [p[0], ch(p[1])];
      return p[2] ? ext(p[2], ctrl, alt) : null;
    }
    const t = typingByCode.get(code);
    if (!t) return null;
    const letter = t[1] >= 'a' && t[1] <= 'z';
    if (alt) {
      if (letter) return [t[3], 0];
      if (t[3] >= 0x02 && t[3] <= 0x0D) return [0x78 + t[3] - 0x02, 0];
      if (t[1] === ' ') return [t[3], 0x20];
      return null;
    }
    if (ctrl) {
      if (letter) return [t[3], ch(t[1]) - ch('a') + 1];
      if (t[1] === ' ') return [t[3], 0x20];
      return ctrlSymbols.has(t[1]) ? [t[3], ctrlSymbols.get(t[1])] : null;
    }
    let up = shift;
    if (letter && caps) up = !up;
    return [t[3], ch(up ? t[2] : t[1])];
  }

  return { biosKey };
})();

if (typeof module !== 'undefined') module.exports = QwKeys;
