#!/usr/bin/env python3
"""Serves the built web site on 127.0.0.1 the way any static host should:
each file's .br or .gz copy, when the build made one and the browser takes
that encoding, sent as it is with the matching Content-Encoding (so what
travels is the compressed size), the right types for .wasm and
.webmanifest, revalidation by Last-Modified, and the two headers that
make the page cross-origin isolated (the running program shares memory
with the page, which only such a page may).

  serve.py [--port N] SITE     serves SITE until Ctrl+C (port 0: a free one)
"""

import argparse
import contextlib
import email.utils
import http.server
import os
import socketserver
import sys
import threading
from functools import partial

# Tried in this order: brotli packs the site tighter than gzip.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The encodings an Accept-Encoding header takes (q=0 refuses one)."""
    taken = set()
    for item in (header or "").split(","):
        name, _, params = item.strip().partition(";")
        q = 1.0
        for param in params.split(";"):
            key, _, value = param.strip().partition("=")
            if key == "q":
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            taken.add(name.strip().lower())
    return taken


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".webmanifest": "application/manifest+json",
                             ".dat": "application/octet-stream"})
    # Bytes of response bodies sent, for the benchmark: the server's own
    # count of what travelled.
    sent_bytes = 0
    sent_lock = threading.Lock()

    def log_message(self, *args):
        if self.server_verbose:
            super().log_message(*args)

    server_verbose = False
    # Off, this is a host that sends no isolation headers: the page's
    # service worker then adds them.
    isolates = True

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's "/"
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()
        encoding, served = None, path
        taken = accepted(self.headers.get("Accept-Encoding"))
        for name, suffix in ENCODINGS:
            if name in taken and os.path.isfile(path + suffix):
                encoding, served = name, path + suffix
                break
        try:
            f = open(served, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return None
        stat = os.fstat(f.fileno())
        since = self.headers.get("If-Modified-Since")
        if since and "If-None-Match" not in self.headers:
            try:
                then = email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError, IndexError, OverflowError):
                then = None
            if then is not None and int(os.stat(path).st_mtime) <= then:
                f.close()
                self.send_response(304)
                self.send_header("Vary", "Accept-Encoding")
                self.end_headers()
                return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(stat.st_size))
        self.send_header("Last-Modified", self.date_time_string(int(os.stat(path).st_mtime)))
        # Always asked again: the file names do not change with a new build.
        self.send_header("Cache-Control", "no-cache")
        if self.isolates:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.end_headers()
        return f

    def copyfile(self, source, outputfile):
        before = source.tell()
        super().copyfile(source, outputfile)
        with SiteHandler.sent_lock:
            SiteHandler.sent_bytes += source.tell() - before


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


@contextlib.contextmanager
def serve(site, port=0, isolates=True):
    """The site on 127.0.0.1 in a thread of this process; yields its URL.
    `isolates` off: without the isolation headers."""
    handler = type("Handler", (SiteHandler,), {"isolates": isolates})
    server = Server(("127.0.0.1", port), partial(handler, directory=site))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site", help="the built site (build-web/wasm/site)")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print(f"serve.py: no index.html in {args.site} (build the site first)", file=sys.stderr)
        return 2
    SiteHandler.server_verbose = True
    with serve(args.site, args.port) as url:
        print(f"Serving the web form at {url} (Ctrl+C stops)", flush=True)
        try:
            threading.Event().wait()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
