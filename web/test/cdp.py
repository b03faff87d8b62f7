"""A small client of Chromium's DevTools protocol: starts a headless
Chromium, opens one page and sends it commands over the protocol's
WebSocket (Debian's python3-websocket)."""

import base64
import json
import os
import re
import select
import shutil
import subprocess
import tempfile
import time

import websocket


class ProtocolError(Exception):
    pass


class Browser:
    """Debian's headless Chromium, ended by its own process id on close."""

    def __init__(self, chromium="/usr/bin/chromium", width=1280, height=1000, extra=(), env=None):
        self.profile = tempfile.mkdtemp(prefix="qw-chromium-")
        # Chromium refuses to start as root with its sandbox on.
        root = ["--no-sandbox"] if hasattr(os, "geteuid") and os.geteuid() == 0 else []
        args = [chromium, "--headless=new", *root, "--disable-gpu", "--disable-quic",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--enable-unsafe-swiftshader", "--remote-debugging-port=0", f"--user-data-dir={self.profile}",
                "--no-first-run", "--no-default-browser-check",
                "--force-color-profile=srgb", "--force-device-scale-factor=1",
                f"--window-size={width},{height}", *extra, "about:blank"]
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True, env=env)
        url = self._devtools_url(timeout=30)
        self.ws = websocket.create_connection(url, timeout=600, suppress_origin=True)
        self.next_id = 0
        self.events = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]

    def _devtools_url(self, timeout):
        deadline = time.monotonic() + timeout
        seen = b""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stderr], [], [], 0.5)
            if ready:
                chunk = os.read(self.process.stderr.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
                m = re.search(rb"DevTools listening on (ws://\S+)", seen)
                if m:
                    # Keep draining stderr so the browser never blocks on it.
                    self._drain()
                    return m.group(1).decode()
        raise ProtocolError(f"Chromium did not open its DevTools port: {seen[-500:]!r}")

    def _drain(self):
        import threading

        def run():
            try:
                while os.read(self.process.stderr.fileno(), 65536):
                    pass
            except OSError:
                pass
        threading.Thread(target=run, daemon=True).start()

    def call(self, method, session=True, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session and getattr(self, "session", None):
            message["sessionId"] = self.session
        self.ws.send(json.dumps(message))
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise ProtocolError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method, seconds, match=lambda params: True):
        """The parameters of the first event `method` (seen or to come) that
        `match` takes, within `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and match(event.get("params", {})):
                    del self.events[i]
                    return event["params"]
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError(f"no {method} event within {seconds} s")
            self.ws.settimeout(left)
            try:
                self.events.append(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                pass
            finally:
                self.ws.settimeout(600)

    def evaluate(self, expression, timeout_ms=None):
        """The value of a JavaScript expression in the page; a promise is
        waited for."""
        params = {"expression": expression, "awaitPromise": True, "returnByValue": True}
        if timeout_ms:
            params["timeout"] = timeout_ms
        result = self.call("Runtime.evaluate", **params)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url):
        self.call("Page.enable")
        self.call("Page.navigate", url=url)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.evaluate("document.readyState") == "complete":
                return
            time.sleep(0.05)
        raise ProtocolError(f"{url} did not load")

    def screenshot(self, x, y, width, height):
        """PNG bytes of a region of the page, in CSS pixels at scale 1."""
        result = self.call("Page.captureScreenshot", format="png",
                           clip={"x": x, "y": y, "width": width, "height": height, "scale": 1})
        return base64.b64decode(result["data"])

    def emulate_phone(self, width=390, height=844):
        """A touch screen of a phone's size, held upright."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=True)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def tap(self, x, y):
        """A finger on the screen and off it again."""
        point = [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=point)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def drag(self, x0, y, x1, steps=8):
        """The left button pressed at (x0, y), moved along to x1, let go."""
        self.call("Input.dispatchMouseEvent", type="mousePressed", x=x0, y=y, button="left",
                  buttons=1, clickCount=1)
        for i in range(1, steps + 1):
            self.call("Input.dispatchMouseEvent", type="mouseMoved", x=x0 + (x1 - x0) * i / steps,
                      y=y, button="left", buttons=1)
        self.call("Input.dispatchMouseEvent", type="mouseReleased", x=x1, y=y, button="left",
                  buttons=0, clickCount=1)

    # Keys by their place on the keyboard: code -> (key, Windows key code,
    # text typed).
    KEYS = {
        "ArrowDown": ("ArrowDown", 40, ""), "ArrowUp": ("ArrowUp", 38, ""),
        "Enter": ("Enter", 13, "\r"), "Escape": ("Escape", 27, ""),
        "F9": ("F9", 120, ""), "F12": ("F12", 123, ""), "Pause": ("Pause", 19, ""),
        "ArrowLeft": ("ArrowLeft", 37, ""), "ArrowRight": ("ArrowRight", 39, ""),
        "PageUp": ("PageUp", 33, ""), "PageDown": ("PageDown", 34, ""),
    }
    ALT, CTRL, SHIFT = 1, 2, 8

    def press(self, code, modifiers=0):
        """A key pressed and let go, as the keyboard sends it."""
        key, vk, text = self.KEYS[code]
        if modifiers & self.ALT:
            text = ""
        common = {"code": code, "key": key, "windowsVirtualKeyCode": vk,
                  "nativeVirtualKeyCode": vk, "modifiers": modifiers}
        self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown",
                  text=text, unmodifiedText=text, **common)
        self.call("Input.dispatchKeyEvent", type="keyUp", **common)

    def type_text(self, text):
        self.call("Input.insertText", text=text)

    def centre(self, selector):
        """The middle of an element, in page coordinates."""
        return self.evaluate(f"(() => {{ const r = document.querySelector({selector!r})"
                             ".getBoundingClientRect(); return {x: r.x + r.width / 2,"
                             " y: r.y + r.height / 2}; })()")

    def close(self):
        self.ws.close()
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, 15)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
