#!/usr/bin/python3
# Records what the real Wget prints for the cases that tst_wgetoutput reads: it starts loopback HTTP and
# FTP servers of its own on free ports, runs /usr/bin/wget against them on a pseudo-terminal of 80x24
# columns (so that Wget draws its bar) or on a pipe (so that it prints dots), and stores each output byte
# for byte, "\r" included, as <name>.out next to this script.
#
# Re-run it from anywhere (it needs python3-pyftpdlib, which scripts/dev.sh installs):
#   /usr/bin/python3 tests/core/wget-output/capture.py
# The dates, ports and speeds in the files change with each run; the test's expected values do not.
import fcntl
import http.server
import os
import pty
import shutil
import signal
import socket
import socketserver
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
WGET = "/usr/bin/wget"
BODY = bytes(range(256)) * 400  # 102400 bytes: two lines of dots, several redraws of the bar, an "eta"
SMALL = b"hello, wget\n"
INDEX = b'<html><body><a href="a.txt">a</a> <a href="b.txt">b</a> <a href="c.jpg">c</a></body></html>\n'


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, length=True, type_="application/octet-stream", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", type_)
        for key, value in extra:
            self.send_header(key, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        return body

    def trickle(self, body, pieces=10, pause=0.5):
        step = (len(body) + pieces - 1) // pieces
        for at in range(0, len(body), step):
            self.wfile.write(body[at:at + step])
            self.wfile.flush()
            time.sleep(pause)

    def do_GET(self):
        path = self.path
        if path == "/length.bin":
            self.trickle(self.send(200, BODY))
        elif path == "/close.bin":
            self.close_connection = True
            self.trickle(self.send(200, BODY, length=False), pieces=3, pause=0.3)
        elif path == "/chunked.txt":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for piece in (SMALL, SMALL):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.3)
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/moved":
            self.send(302, b"", extra=[("Location", "/small.txt")])
        elif path == "/small.txt" or path == "/site/a.txt" or path == "/site/b.txt":
            self.wfile.write(self.send(200, SMALL, type_="text/plain"))
        elif path == "/site/c.jpg":
            self.wfile.write(self.send(200, SMALL, type_="image/jpeg"))
        elif path in ("/site/", "/site/index.html"):
            self.wfile.write(self.send(200, INDEX, type_="text/html"))
        elif path == "/caf%E9.txt":
            self.wfile.write(self.send(200, SMALL, type_="text/plain"))
        elif path == "/cut.bin":
            self.send(200, BODY)
            self.wfile.write(BODY[:40000])
            self.wfile.flush()
            self.close_connection = True
        elif path == "/part.bin":
            start = 0
            ranged = self.headers.get("Range", "")
            if ranged.startswith("bytes="):
                start = int(ranged[6:].split("-")[0])
            if start >= len(BODY):
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(BODY))
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif start:
                rest = BODY[start:]
                self.send_response(206)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(rest)))
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(BODY) - 1, len(BODY)))
                self.end_headers()
                self.wfile.write(rest)
            else:
                self.wfile.write(self.send(200, BODY))
        else:
            body = b"<html>Not Found</html>\n"
            self.wfile.write(self.send(404, body, type_="text/html"))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_on_terminal(argv, cwd, env):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave, stderr=slave,
                               start_new_session=True)
    os.close(slave)
    out = bytearray()
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: the terminal's last writer is gone
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    process.wait()
    return bytes(out)


def run_on_pipe(argv, cwd, env):
    return subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT).stdout


def main():
    http_port = free_port()
    httpd = Server(("127.0.0.1", http_port), Handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()

    ftp_root = tempfile.mkdtemp()
    with open(os.path.join(ftp_root, "file.bin"), "wb") as f:
        f.write(BODY)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(ftp_root)
    FTPHandler.authorizer = authorizer
    FTPHandler.passive_ports = range(40000, 40100)
    ftp_port = free_port()
    ftpd = FTPServer(("127.0.0.1", ftp_port), FTPHandler)
    threading.Thread(target=ftpd.serve_forever, daemon=True).start()

    refused_port = free_port()  # nobody listens there
    http = "http://127.0.0.1:%d" % http_port
    ftp = "ftp://127.0.0.1:%d" % ftp_port
    utf8 = "C.UTF-8"

    # name, locale, terminal?, files there before, arguments
    cases = [
        ("http-length-bar", utf8, True, {}, [http + "/length.bin"]),
        ("http-length-dots", utf8, False, {}, [http + "/length.bin"]),
        ("http-length-c-locale", "C", True, {}, [http + "/length.bin"]),
        ("http-close-bar", utf8, True, {}, [http + "/close.bin"]),
        ("http-chunked-dots", utf8, False, {}, [http + "/chunked.txt"]),
        ("http-redirect", utf8, True, {}, [http + "/moved"]),
        ("http-404", utf8, True, {}, [http + "/missing.bin"]),
        ("http-404-c-locale", "C", False, {}, [http + "/missing.bin"]),
        ("refused", utf8, True, {}, ["--tries=1", "http://127.0.0.1:%d/x" % refused_port]),
        ("unresolvable", utf8, True, {}, ["--tries=1", "http://nonexistent.invalid/x"]),
        ("recursive-accept", utf8, True, {}, ["-r", "-np", "-nH", "-A", "txt", http + "/site/"]),
        ("ftp-passive", utf8, True, {}, ["--passive-ftp", ftp + "/file.bin"]),
        ("ftp-missing", utf8, True, {}, ["--passive-ftp", ftp + "/none.bin"]),
        ("not-utf8-name", "C", True, {}, ["--restrict-file-names=nocontrol", http + "/caf%E9.txt"]),
        ("cut-short", utf8, True, {}, ["--tries=1", http + "/cut.bin"]),
        ("already-there", utf8, True, {"small.txt": SMALL}, ["-nc", http + "/small.txt"]),
        ("already-there-c-locale", "C", False, {"small.txt": SMALL}, ["-nc", http + "/small.txt"]),
        ("continue", utf8, True, {"part.bin": BODY[:30000]}, ["-c", http + "/part.bin"]),
        ("continue-complete", utf8, True, {"part.bin": BODY}, ["-c", http + "/part.bin"]),
    ]
    only = set(sys.argv[1:])
    for name, locale, terminal, before, args in cases:
        if only and name not in only:
            continue
        work = tempfile.mkdtemp()
        for file, content in before.items():
            with open(os.path.join(work, file), "wb") as f:
                f.write(content)
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "LC_ALL": locale, "TERM": "xterm",
               "COLUMNS": "80", "LINES": "24"}
        argv = [WGET, "--no-config"] + args
        out = (run_on_terminal if terminal else run_on_pipe)(argv, work, env)
        with open(os.path.join(HERE, name + ".out"), "wb") as f:
            f.write(out)
        shutil.rmtree(work)
        print("%-24s %6d bytes" % (name, len(out)))

    httpd.shutdown()
    ftpd.close_all()
    shutil.rmtree(ftp_root)


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    main()
