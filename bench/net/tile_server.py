#!/usr/bin/env python3
"""The survey server's stand-in for the tile benchmark, on 127.0.0.1.

usage: tile_server.py PORT_FILE FOLDER

Every survey query (/cgi-bin/images?...) gets the next file of FOLDER/tiles/
in name order, round and round, as the image service's answer; each query
is counted in FOLDER/tiles.log. Without a FOLDER/tiles/ the server stalls:
each query is counted and held without an answer until the program gives
up. Any other path is a 404 (the program's connection test only connects).
The chosen port goes to PORT_FILE once listening.
"""
import http.server
import os
import sys
import threading

FOLDER = sys.argv[2]
TILE_FOLDER = os.path.join(FOLDER, "tiles")
TILES = sorted(os.path.join(TILE_FOLDER, n) for n in os.listdir(TILE_FOLDER)) if os.path.isdir(TILE_FOLDER) else []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    lock = threading.Lock()
    count = 0

    def log_message(self, *args):
        pass

    def do_GET(self):
        if not self.path.startswith("/cgi-bin/images?"):
            self.send_error(404)
            return
        with Handler.lock:
            n = Handler.count
            Handler.count += 1
            with open(os.path.join(FOLDER, "tiles.log"), "a") as log:
                log.write(self.path + "\n")
        if not TILES:
            # Held until the program closes the connection (or an hour).
            self.connection.settimeout(3600)
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            return
        with open(TILES[n % len(TILES)], "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
