"""A small client of Firefox's Marionette protocol: starts a headless
Firefox with a fresh profile, opens pages and runs scripts in them
(messages are "LENGTH:JSON", commands [0, id, name, params], answers
[1, id, error, result])."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time


class MarionetteError(Exception):
    pass


class Firefox:
    def __init__(self, firefox="/usr/bin/firefox-esr", timeout=60, env=None):
        self.profile = tempfile.mkdtemp(prefix="qw-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            f.write('user_pref("marionette.port", 0);\n'
                    'user_pref("browser.shell.checkDefaultBrowser", false);\n'
                    'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n'
                    'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);\n'
                    # Sound may start on the click that starts the show.
                    'user_pref("media.autoplay.default", 0);\n'
                    'user_pref("media.autoplay.blocking_policy", 0);\n')
        self.process = subprocess.Popen(
            [firefox, "--headless", "--marionette", "--no-remote", "--profile", self.profile],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
            env=dict(os.environ, **(env or {})))
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.monotonic() + timeout
        while not os.path.exists(port_file):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise MarionetteError("Firefox did not open its Marionette port")
            time.sleep(0.1)
        time.sleep(0.2)
        with open(port_file) as f:
            port = int(f.read().strip())
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=900)
        self.buffer = b""
        self.next_id = 0
        self._read()  # the greeting
        self.call("WebDriver:NewSession", capabilities={})
        self.call("WebDriver:SetTimeouts", script=900000, pageLoad=60000)

    def _read(self):
        while b":" not in self.buffer:
            self.buffer += self._recv()
        length, rest = self.buffer.split(b":", 1)
        n = int(length)
        while len(rest) < n:
            rest += self._recv()
        self.buffer = rest[n:]
        return json.loads(rest[:n])

    def _recv(self):
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise MarionetteError("Firefox closed the connection")
        return chunk

    def call(self, name, **params):
        self.next_id += 1
        body = json.dumps([0, self.next_id, name, params]).encode()
        self.sock.sendall(str(len(body)).encode() + b":" + body)
        while True:
            reply = self._read()
            if reply[0] == 1 and reply[1] == self.next_id:
                if reply[2]:
                    raise MarionetteError(f"{name}: {reply[2]}")
                return reply[3]

    def navigate(self, url):
        self.call("WebDriver:Navigate", url=url)

    def run_async(self, body):
        """Runs a script whose last argument is the callback for its result."""
        return self.call("WebDriver:ExecuteAsyncScript", script=body, args=[])["value"]

    def run(self, body):
        """Runs a script in the page; its `return` is the result."""
        return self.call("WebDriver:ExecuteScript", script=body, args=[])["value"]

    def wait_for(self, condition, seconds):
        """Waits in the page until a JavaScript condition holds."""
        ok = self.run_async(f"""const done = arguments[arguments.length - 1];
            const until = performance.now() + {seconds * 1000};
            const test = () => ({condition}) ? done(true)
                : performance.now() > until ? done(false) : setTimeout(test, 20);
            test();""")
        if not ok:
            raise AssertionError(f"waited {seconds} s in vain for {condition}")

    def _element(self, selector):
        found = self.call("WebDriver:FindElement", using="css selector", value=selector)
        return next(iter(found["value"].values()))

    def click(self, selector):
        """A click on an element, as a person's."""
        self.call("WebDriver:ElementClick", id=self._element(selector))

    def send_keys(self, selector, text):
        """Text typed into an element."""
        self.call("WebDriver:ElementSendKeys", id=self._element(selector), text=text)

    # WebDriver's code points for the keys without a character.
    KEYS = {"ArrowDown": "\ue015", "ArrowUp": "\ue013", "Enter": "\ue007", "Escape": "\ue00c"}

    def press(self, key):
        """A key pressed and let go, on the page's focused element."""
        value = self.KEYS.get(key, key)
        self.call("WebDriver:PerformActions", actions=[{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}])
        self.call("WebDriver:ReleaseActions")

    def close(self):
        try:
            self.sock.close()
        except (OSError, AttributeError):
            pass
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, 15)
                self.process.wait(timeout=15)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, 9)
                except ProcessLookupError:
                    pass
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
