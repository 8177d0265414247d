#!/usr/bin/env python3
"""Serves the demo web app on this machine's loopback for `make demo`.

/app and every path under it are the app's pages and get index.html, which
loads its files by absolute path; every other path is a file of the demo
folder. Nothing is cached, so an edited demo shows on the next reload.
"""

import argparse
import functools
import http.server
import urllib.parse


class DemoHandler(http.server.SimpleHTTPRequestHandler):
    def translate_path(self, path):
        route = urllib.parse.urlsplit(path).path
        if route == "/app" or route.startswith("/app/"):
            path = "/index.html"
        return super().translate_path(path)

    def log_request(self, code="-", size="-"):
        # Only what went wrong: the shell's terminal is the user's.
        if isinstance(code, int) and code >= 400:
            super().log_request(code, size)

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--directory", required=True)
    options = parser.parse_args()
    handler = functools.partial(DemoHandler, directory=options.directory)
    with http.server.ThreadingHTTPServer(("127.0.0.1", options.port), handler) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
