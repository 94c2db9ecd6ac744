#!/usr/bin/env python3
"""How long texsift-spell --lsp takes from a one-letter edit in a chapter to
that edit's diagnostics, and how much memory the server holds at most.

    bench/lsp_bench.py [--build DIR] [--corpus DIR] [--chapter NAME]
                       [--edits N] [--seed N] [--dictionary NAME]

The book in the corpus (TEXSIFT_CORPUS, else ../shared/corpus beside the
source tree) is copied to a temporary folder, the workspace. The chapter is
opened, and is checked in its main file's context (the file of the book that
includes it, so the whole book is filtered for each check). Then, one at a
time, each edit inserts a letter at a random place of a random line, as an
incremental change, and the time to the diagnostics of its version is
measured; the next edit is sent after them. The times include the server's
wait of 150 ms after the last change. The peak memory is the server's
resident set at most (VmHWM of /proc), read before it shuts down.

Prints a Markdown table. Not a test: nothing here is asserted.
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class Server:
    def __init__(self, binary, workspace, dictionary):
        self.process = subprocess.Popen([binary, "--lsp"], cwd=workspace,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL)
        self.lock = threading.Condition()
        self.published = {}  # version -> time it came
        self.answers = {}
        threading.Thread(target=self.read, daemon=True).start()
        self.request(1, "initialize", {
            "processId": os.getpid(), "rootUri": "file://" + workspace, "capabilities": {},
            "initializationOptions": {"texsift": {"dictionary": dictionary}}})
        self.notify("initialized", {})

    def read(self):
        out = self.process.stdout
        while True:
            length = None
            while True:
                line = out.readline()
                if not line:
                    return
                line = line.strip()
                if not line:
                    break
                name, _, value = line.partition(b":")
                if name.lower() == b"content-length":
                    length = int(value)
            message = json.loads(out.read(length))
            now = time.monotonic()
            with self.lock:
                if message.get("method") == "textDocument/publishDiagnostics":
                    self.published[message["params"].get("version")] = (
                        now, len(message["params"]["diagnostics"]))
                elif "id" in message:
                    self.answers[message["id"]] = message
                self.lock.notify_all()

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, ident, method, params):
        self.send({"jsonrpc": "2.0", "id": ident, "method": method, "params": params})
        with self.lock:
            self.lock.wait_for(lambda: ident in self.answers, timeout=600)
            return self.answers.get(ident)

    def wait_version(self, version):
        with self.lock:
            self.lock.wait_for(lambda: version in self.published, timeout=600)
            return self.published.get(version)

    def peak_kib(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def stop(self):
        try:
            self.request(2, "shutdown", None)
            self.notify("exit", None)
            self.process.wait(timeout=60)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--corpus", default=os.environ.get(
        "TEXSIFT_CORPUS", os.path.join(os.path.dirname(ROOT), "shared", "corpus")))
    parser.add_argument("--chapter", default="basics.tex")
    parser.add_argument("--edits", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--dictionary", default="en_US")
    args = parser.parse_args()
    binary = os.path.join(args.build, "spell", "texsift-spell")
    book = os.path.join(args.corpus, "hott-book")
    if not os.access(binary, os.X_OK) or not os.path.isdir(book):
        sys.exit("lsp_bench: needs %s and the book at %s" % (binary, book))

    work = os.path.realpath(tempfile.mkdtemp(prefix="texsift-lsp-bench-"))
    try:
        workspace = os.path.join(work, "book")
        shutil.copytree(book, workspace)
        chapter = os.path.join(workspace, args.chapter)
        with open(chapter, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.split("\n")
        uri = "file://" + chapter
        server = Server(binary, workspace, args.dictionary)
        try:
            start = time.monotonic()
            server.notify("textDocument/didOpen", {"textDocument": {
                "uri": uri, "languageId": "latex", "version": 1, "text": text}})
            first = server.wait_version(1)
            opened = first[0] - start if first else None
            rng = random.Random(args.seed)
            times = []
            for k in range(args.edits):
                line = rng.randrange(len(lines))
                # ASCII columns only: the same in every encoding.
                ascii_prefix = len(lines[line].encode("ascii", "ignore"))
                column = rng.randrange(min(len(lines[line]), ascii_prefix) + 1)
                if any(ord(c) > 127 for c in lines[line][:column]):
                    column = 0
                letter = rng.choice("etaoinshr")
                lines[line] = lines[line][:column] + letter + lines[line][column:]
                version = k + 2
                sent = time.monotonic()
                server.notify("textDocument/didChange", {
                    "textDocument": {"uri": uri, "version": version},
                    "contentChanges": [{"range": {
                        "start": {"line": line, "character": column},
                        "end": {"line": line, "character": column}}, "text": letter}]})
                got = server.wait_version(version)
                if got is None:
                    sys.exit("lsp_bench: no diagnostics for version %d" % version)
                times.append((got[0] - sent) * 1000)
            peak = server.peak_kib()
            diagnostics = server.published[args.edits + 1][1]
        finally:
            server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    times.sort()
    def pct(p):
        return times[min(len(times) - 1, int(p * len(times)))]
    print("| %s, %d one-letter edits (%s) | ms |" % (args.chapter, args.edits, args.dictionary))
    print("| --- | ---: |")
    print("| open to first diagnostics | %.0f |" % (opened * 1000 if opened else float("nan")))
    print("| edit to diagnostics, median | %.0f |" % statistics.median(times))
    print("| 90th percentile | %.0f |" % pct(0.9))
    print("| most | %.0f |" % times[-1])
    print("| of which the wait after a change | 150 |")
    print("| server's peak memory | %s MiB |" % ("%.1f" % (peak / 1024) if peak else "?"))
    print("| diagnostics at the end | %d |" % diagnostics)


if __name__ == "__main__":
    main()
