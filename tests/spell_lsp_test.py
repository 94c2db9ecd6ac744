#!/usr/bin/env python3
"""texsift-spell --lsp, spoken to over pipes as an editor speaks to it.

    TEXSIFT_SPELL=build/spell/texsift-spell tests/spell_lsp_test.py

Each test starts the server in a temporary workspace, with the small
dictionary of tests/spell (tiny.aff, tiny.dic) named in the client's
settings, and compares the diagnostics it publishes exactly. A wait for the
server gives up after a generous while, and the server is always ended.
"""
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "spell")
TINY = os.path.join(FIXTURES, "tiny")
BINARY = os.environ.get("TEXSIFT_SPELL", "")
WAIT = 60.0  # seconds: the longest any one answer is waited for


def uri(path):
    return "file://" + path


def diag(line, start, end, word, line_end=None):
    """One diagnostic as the server publishes it."""
    return {
        "range": {"start": {"line": line, "character": start},
                  "end": {"line": line if line_end is None else line_end, "character": end}},
        "severity": 3,
        "source": "texsift-spell",
        "message": "Unknown word: " + word,
        "data": {"word": word},
    }


class Client:
    """A client of the server on its standard input and output."""

    def __init__(self, workspace, env=None):
        environment = dict(os.environ)
        environment.pop("DICTIONARY", None)
        environment.pop("TEXSIFT_COMMANDS", None)
        environment.pop("TEXSIFT_ENVIRONMENTS", None)
        environment["DICPATH"] = FIXTURES
        environment.update(env or {})
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [BINARY, "--lsp"], cwd=workspace, env=environment,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors)
        self.messages = queue.Queue()
        self.next_id = 0
        self.diagnostics = {}  # uri -> every publication, in order
        self.notifications = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        out = self.process.stdout
        while True:
            length = None
            while True:
                line = out.readline()
                if not line:
                    self.messages.put(None)
                    return
                line = line.strip()
                if not line:
                    break
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value)
            body = out.read(length)
            self.messages.put(json.loads(body))

    def _take(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("no answer from the server in %d s" % WAIT)
        try:
            message = self.messages.get(timeout=left)
        except queue.Empty:
            raise AssertionError("no answer from the server in %d s" % WAIT)
        if message is None:
            raise AssertionError("the server closed its output")
        if message.get("method") == "textDocument/publishDiagnostics":
            params = message["params"]
            self.diagnostics.setdefault(params["uri"], []).append(params)
        elif "method" in message:
            self.notifications.append(message)
        return message

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        """The whole response (result or error) to a request."""
        self.next_id += 1
        ident = self.next_id
        self.send({"jsonrpc": "2.0", "id": ident, "method": method, "params": params})
        deadline = time.monotonic() + WAIT
        while True:
            message = self._take(deadline)
            if message.get("id") == ident and "method" not in message:
                return message

    def published(self, doc):
        return len(self.diagnostics.get(uri(doc), []))

    def wait_diagnostics(self, doc, version=None, after=0):
        """The diagnostics of the first publication for `doc` past the
        `after` first ones, with `version` when one is given."""
        deadline = time.monotonic() + WAIT
        seen = after
        while True:
            publications = self.diagnostics.get(uri(doc), [])
            for publication in publications[seen:]:
                seen += 1
                if version is None or publication.get("version") == version:
                    return publication["diagnostics"]
            self._take(deadline)

    def initialize(self, workspace, options=None, encodings=None):
        capabilities = {"textDocument": {"publishDiagnostics": {}}}
        if encodings is not None:
            capabilities["general"] = {"positionEncodings": encodings}
        if options is None:
            options = {"texsift": {"dictionary": TINY}}
        answer = self.request("initialize", {
            "processId": os.getpid(), "rootUri": uri(workspace),
            "capabilities": capabilities, "initializationOptions": options})
        self.notify("initialized", {})
        return answer["result"]

    def open(self, path, text, version=1):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(path), "languageId": "latex", "version": version, "text": text}})

    def change(self, path, version, changes):
        self.notify("textDocument/didChange", {
            "textDocument": {"uri": uri(path), "version": version}, "contentChanges": changes})

    def stop(self):
        """shutdown and exit; the exit status."""
        answer = self.request("shutdown", None)
        assert answer.get("result", "missing") is None, answer
        self.notify("exit", None)
        return self.process.wait(timeout=WAIT)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        self.errors.close()


def edit(line, start, end, text, line_end=None):
    return {"range": {"start": {"line": line, "character": start},
                      "end": {"line": line if line_end is None else line_end, "character": end}},
            "text": text}


class ServerTest(unittest.TestCase):
    def setUp(self):
        if not BINARY:
            self.skipTest("TEXSIFT_SPELL does not name the program")
        self.workspace = os.path.realpath(tempfile.mkdtemp(prefix="texsift-lsp-"))
        self.client = None

    def tearDown(self):
        if self.client is not None:
            self.client.close()
        shutil.rmtree(self.workspace, ignore_errors=True)

    def start(self, **kwargs):
        self.client = Client(self.workspace, **kwargs)
        return self.client

    def path(self, name, text=None):
        path = os.path.join(self.workspace, name)
        if text is not None:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        return path


class Lifecycle(ServerTest):
    def test_capabilities_and_shutdown(self):
        client = self.start()
        result = client.initialize(self.workspace)
        capabilities = result["capabilities"]
        self.assertEqual(capabilities["positionEncoding"], "utf-16")
        self.assertEqual(capabilities["textDocumentSync"],
                         {"openClose": True, "change": 2, "save": {"includeText": False}})
        self.assertEqual(capabilities["codeActionProvider"], {"codeActionKinds": ["quickfix"]})
        self.assertEqual(capabilities["executeCommandProvider"],
                         {"commands": ["texsift.addWord", "texsift.ignoreWord"]})
        self.assertEqual(result["serverInfo"]["name"], "texsift-spell")
        unknown = client.request("textDocument/hover", {})
        self.assertEqual(unknown["error"]["code"], -32601)
        self.assertEqual(client.stop(), 0)

    def test_requests_before_initialize_and_after_shutdown(self):
        client = self.start()
        early = client.request("textDocument/codeAction", {})
        self.assertEqual(early["error"]["code"], -32002)
        client.initialize(self.workspace)
        self.assertIsNone(client.request("shutdown", None)["result"])
        late = client.request("textDocument/codeAction", {})
        self.assertEqual(late["error"]["code"], -32600)
        client.notify("exit", None)
        self.assertEqual(client.process.wait(timeout=WAIT), 0)

    def test_exit_without_shutdown_fails(self):
        client = self.start()
        client.initialize(self.workspace)
        client.notify("exit", None)
        self.assertEqual(client.process.wait(timeout=WAIT), 1)

    def test_end_of_input_ends_the_server(self):
        client = self.start()
        client.initialize(self.workspace)
        client.process.stdin.close()
        self.assertEqual(client.process.wait(timeout=WAIT), 1)

    def test_malformed_message_is_answered_with_a_parse_error(self):
        client = self.start()
        client.initialize(self.workspace)
        body = b"{not json"
        client.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        client.process.stdin.flush()
        deadline = time.monotonic() + WAIT
        while True:
            message = client._take(deadline)
            if "error" in message:
                break
        self.assertEqual(message["error"]["code"], -32700)
        self.assertIsNone(message["id"])
        self.assertEqual(client.stop(), 0)


class Documents(ServerTest):
    def test_open_edit_and_close_in_utf16(self):
        client = self.start()
        client.initialize(self.workspace)
        doc = self.path("notes.tex")
        # U+1D538 counts two units of UTF-16, é one; the diagnostics are in
        # units of the line.
        client.open(doc, "This is one wrod.\n\U0001D538 caf\u00e9 zqx and \\emph{blorp}.\n")
        self.assertEqual(client.wait_diagnostics(doc, 1), [
            diag(0, 12, 16, "wrod"), diag(1, 8, 11, "zqx"), diag(1, 22, 27, "blorp")])

        # Incremental: several ranges in one notification, applied in turn;
        # one spans a line end.
        client.change(doc, 2, [
            edit(0, 12, 16, "word"),             # fixed
            edit(1, 8, 11, "two"),               # fixed
            edit(0, 17, 0, " Glorb ", line_end=1),  # joins the lines
        ])
        # "This is one word. Glorb \U0001D538 café two and \emph{blorp}.\n"
        self.assertEqual(client.wait_diagnostics(doc, 2), [
            diag(0, 18, 23, "Glorb"), diag(0, 46, 51, "blorp")])

        # A full text, without a range.
        client.change(doc, 3, [{"text": "one\n\nsnarf two\n"}])
        self.assertEqual(client.wait_diagnostics(doc, 3), [diag(2, 0, 5, "snarf")])

        count = client.published(doc)
        client.notify("textDocument/didClose", {"textDocument": {"uri": uri(doc)}})
        self.assertEqual(client.wait_diagnostics(doc, after=count), [])
        self.assertEqual(client.stop(), 0)

    def test_text_the_filter_cannot_read_as_meant_is_a_warning_where_it_opened(self):
        client = self.start()
        client.initialize(self.workspace)
        doc = self.path("notes.tex")
        # A missing $ runs the formula over the blank line; a formula still
        # open at the end is said where it opened. Neither has code actions.
        client.open(doc, "one wrod $x\n\nsnarf\n")
        notice = lambda line, start, message: {
            "range": {"start": {"line": line, "character": start},
                      "end": {"line": line, "character": start + 1}},
            "severity": 2, "source": "texsift-spell", "message": message}
        got = client.wait_diagnostics(doc, 1)
        self.assertEqual(got, [
            notice(0, 9, "inline formula runs over a blank line"),
            notice(0, 9, "inline formula still open at the end"),
            diag(0, 4, 8, "wrod")])
        actions = client.request("textDocument/codeAction", {
            "textDocument": {"uri": uri(doc)}, "range": got[0]["range"],
            "context": {"diagnostics": got[:2]}})
        self.assertEqual(actions["result"], [])
        self.assertEqual(client.stop(), 0)

    def test_utf8_positions_when_offered(self):
        client = self.start()
        result = client.initialize(self.workspace, encodings=["utf-8", "utf-16"])
        self.assertEqual(result["capabilities"]["positionEncoding"], "utf-8")
        doc = self.path("notes.tex")
        client.open(doc, "caf\u00e9 zqx \U0001D538 wrod\n")
        self.assertEqual(client.wait_diagnostics(doc, 1), [
            diag(0, 6, 9, "zqx"), diag(0, 15, 19, "wrod")])
        # Byte columns in the edit too: "wrod" starts at byte 15.
        client.change(doc, 2, [edit(0, 15, 19, "word"), edit(0, 0, 0, "blah ")])
        self.assertEqual(client.wait_diagnostics(doc, 2), [
            diag(0, 0, 4, "blah"), diag(0, 11, 14, "zqx")])
        self.assertEqual(client.stop(), 0)

    def test_accented_words_cover_their_commands(self):
        client = self.start()
        client.initialize(self.workspace)
        doc = self.path("notes.tex")
        client.open(doc, "na\\\"ive caf\\'e gr\\\"uss wr\\'od Stra\\ss e\n")
        # naïve and café are known; the others cover their source.
        self.assertEqual(client.wait_diagnostics(doc, 1), [
            diag(0, 15, 22, "grüss"), diag(0, 23, 29, "wród"), diag(0, 30, 39, "Straße")])
        self.assertEqual(client.stop(), 0)

    def test_typing_fast_ends_on_the_last_text(self):
        client = self.start()
        client.initialize(self.workspace)
        doc = self.path("notes.tex")
        client.open(doc, "one\n")
        self.assertEqual(client.wait_diagnostics(doc, 1), [])
        word = "qwertyuiop"
        for k, letter in enumerate(word):
            client.change(doc, k + 2, [edit(0, 3 + k, 3 + k, letter)])
        last = len(word) + 1
        self.assertEqual(client.wait_diagnostics(doc, last), [diag(0, 0, 13, "one" + word)])
        versions = [p["version"] for p in client.diagnostics[uri(doc)]]
        self.assertEqual(versions, sorted(versions))
        # Debounced: far fewer checks than changes.
        self.assertLess(len(versions), len(word))
        self.assertEqual(client.stop(), 0)


    def test_a_macro_s_word_is_reported_once_in_its_definition(self):
        text = "\\newcommand{\\net}{blorp}\nThe \\net and \\net, \\net.\n"
        doc = self.path("macros.tex", text)
        client = self.start()
        client.initialize(self.workspace)
        client.open(doc, text)
        self.assertEqual(client.wait_diagnostics(doc, 1), [diag(0, 18, 23, "blorp")])
        self.assertEqual(client.stop(), 0)


class MainFiles(ServerTest):
    MAIN = ("\\documentclass{book}\n\\usepackage{zzpkg}\n\\begin{document}\n"
            "Here is mainzz.\n\\input{chap}\n\\end{document}\n")
    CHAP = ("This chapter is here, with blorp.\n"
            "\\begin{equation} zqx \\end{equation}\n"
            "See \\cite{qqkey} and \\ref{lbl}.\n")

    def test_included_file_is_checked_in_its_main_files_context(self):
        self.path("main.tex", self.MAIN)
        chap = self.path("chap.tex", self.CHAP)
        client = self.start()
        client.initialize(self.workspace)
        # Alone, the chapter is not LaTeX: its equation and keys would be
        # words. Read from main.tex, only the prose is.
        client.open(chap, self.CHAP)
        self.assertEqual(client.wait_diagnostics(chap, 1), [diag(0, 27, 32, "blorp")])

        # The unsaved text is what is checked, not the file's.
        client.change(chap, 2, [edit(0, 27, 32, "snarf")])
        self.assertEqual(client.wait_diagnostics(chap, 2), [diag(0, 27, 32, "snarf")])
        self.assertEqual(client.stop(), 0)

    def test_unsaved_main_file_and_both_published(self):
        main = self.path("main.tex", self.MAIN)
        chap = self.path("chap.tex", self.CHAP)
        client = self.start()
        client.initialize(self.workspace)
        client.open(main, self.MAIN)
        self.assertEqual(client.wait_diagnostics(main, 1), [diag(3, 8, 14, "mainzz")])
        client.open(chap, self.CHAP)
        self.assertEqual(client.wait_diagnostics(chap, 1), [diag(0, 27, 32, "blorp")])
        # Without \begin{document} in the main file's unsaved text, LaTeX
        # mode never starts: the chapter's equation and keys are words now,
        # published for the chapter by the main file's check.
        after = client.published(chap)
        client.change(main, 2, [edit(2, 0, 0, "", line_end=3)])
        self.assertEqual(client.wait_diagnostics(main, 2), [
            diag(2, 8, 14, "mainzz"), diag(4, 5, 13, "document")])
        self.assertEqual(client.wait_diagnostics(chap, 1, after=after), [
            diag(0, 27, 32, "blorp"), diag(1, 7, 15, "equation"), diag(1, 17, 20, "zqx"),
            diag(1, 26, 34, "equation"), diag(2, 10, 15, "qqkey"), diag(2, 26, 29, "lbl")])
        self.assertEqual(client.stop(), 0)

    def test_root_line_names_the_main_file(self):
        # Nothing in the workspace includes part.tex by that path; its first
        # lines name the main file, in the folder above.
        self.path("book.tex", "\\begin{document}\n\\input{parts/part}\n\\end{document}\n")
        text = "% !TeX root = ../book.tex\n\\begin{equation} zqx \\end{equation} blorp\n"
        part = self.path("parts/part.tex", text)
        client = self.start()
        client.initialize(self.workspace)
        client.open(part, text)
        self.assertEqual(client.wait_diagnostics(part, 1), [diag(1, 36, 41, "blorp")])
        self.assertEqual(client.stop(), 0)

    def test_root_line_typed_counts_at_once(self):
        text = "\\cite{qqkey} blorp\n"
        alone = self.path("alone.tex", text)
        client = self.start()
        client.initialize(self.workspace)
        client.open(alone, text)
        self.assertEqual(client.wait_diagnostics(alone, 1), [
            diag(0, 6, 11, "qqkey"), diag(0, 13, 18, "blorp")])
        # A main file appears on disk, and the line that names it is typed:
        # no save is needed.
        self.path("book.tex", "\\begin{document}\n\\input{alone}\n\\end{document}\n")
        client.change(alone, 2, [edit(0, 0, 0, "% !tex ROOT = book\n")])
        self.assertEqual(client.wait_diagnostics(alone, 2), [diag(1, 13, 18, "blorp")])
        self.assertEqual(client.stop(), 0)

    def test_nested_includes_go_to_the_top(self):
        self.path("top.tex", "\\begin{document}\n\\include{chapters/one}\n\\end{document}\n")
        self.path("chapters/one.tex", "one\n\\input{chapters/two}\n")
        text = "\\cite{qqkey} two blorp\n"
        two = self.path("chapters/two.tex", text)
        client = self.start()
        client.initialize(self.workspace)
        client.open(two, text)
        self.assertEqual(client.wait_diagnostics(two, 1), [diag(0, 17, 22, "blorp")])
        self.assertEqual(client.stop(), 0)

    def test_file_no_one_includes_is_checked_alone(self):
        text = "\\cite{qqkey} blorp\n"
        alone = self.path("alone.tex", text)
        client = self.start()
        client.initialize(self.workspace)
        client.open(alone, text)
        # Not LaTeX: the key is a word.
        self.assertEqual(client.wait_diagnostics(alone, 1), [
            diag(0, 6, 11, "qqkey"), diag(0, 13, 18, "blorp")])
        self.assertEqual(client.stop(), 0)


class CodeActions(ServerTest):
    def actions(self, client, doc, diagnostic):
        answer = client.request("textDocument/codeAction", {
            "textDocument": {"uri": uri(doc)}, "range": diagnostic["range"],
            "context": {"diagnostics": [diagnostic]}})
        return answer["result"]

    def test_suggestions_word_list_and_ignore(self):
        self.path(".texsift-words", "snarf")  # no newline at its end
        one = self.path("one.tex")
        two = self.path("two.tex")
        client = self.start()
        client.initialize(self.workspace)
        client.open(one, "snarf wrod glorp\nwrod\n")
        client.open(two, "wrod glorp\n")
        first = client.wait_diagnostics(one, 1)
        self.assertEqual(first, [diag(0, 6, 10, "wrod"), diag(0, 11, 16, "glorp"),
                                 diag(1, 0, 4, "wrod")])
        self.assertEqual(client.wait_diagnostics(two, 1),
                         [diag(0, 0, 4, "wrod"), diag(0, 5, 10, "glorp")])

        actions = self.actions(client, one, first[0])
        self.assertEqual([a["title"] for a in actions], [
            'Replace with "word"', 'Add "wrod" to the word list',
            'Ignore "wrod" in this document'])
        self.assertEqual(actions[0]["kind"], "quickfix")
        self.assertTrue(actions[0]["isPreferred"])
        self.assertEqual(actions[0]["diagnostics"], [first[0]])
        self.assertEqual(actions[0]["edit"], {"changes": {uri(one): [
            {"range": first[0]["range"], "newText": "word"}]}})
        # Asked again: the same, from the cache.
        self.assertEqual(self.actions(client, one, first[0]), actions)
        # A diagnostic of another source gets none.
        other = dict(first[0], source="elsewhere")
        self.assertEqual(self.actions(client, one, other), [])

        # Ignored in one.tex: gone there, still in two.tex.
        ignore = actions[2]["command"]
        self.assertEqual(ignore["command"], "texsift.ignoreWord")
        after = client.published(one)
        answer = client.request("workspace/executeCommand",
                                {"command": ignore["command"], "arguments": ignore["arguments"]})
        self.assertIsNone(answer["result"])
        self.assertEqual(client.wait_diagnostics(one, after=after), [diag(0, 11, 16, "glorp")])

        # Added to the word list: gone everywhere, and written to the file.
        glorp = self.actions(client, two, diag(0, 5, 10, "glorp"))
        add = [a for a in glorp if a["title"] == 'Add "glorp" to the word list'][0]["command"]
        self.assertEqual(add, {"title": 'Add "glorp" to the word list',
                               "command": "texsift.addWord", "arguments": ["glorp"]})
        after_one, after_two = client.published(one), client.published(two)
        answer = client.request("workspace/executeCommand",
                                {"command": add["command"], "arguments": add["arguments"]})
        self.assertIsNone(answer["result"])
        self.assertEqual(client.wait_diagnostics(one, after=after_one), [])
        self.assertEqual(client.wait_diagnostics(two, after=after_two), [diag(0, 0, 4, "wrod")])
        with open(self.path(".texsift-words"), encoding="utf-8") as words:
            self.assertEqual(words.read(), "snarf\nglorp\n")

        bad = client.request("workspace/executeCommand", {"command": "texsift.nothing"})
        self.assertEqual(bad["error"]["code"], -32602)
        self.assertEqual(client.stop(), 0)


class Settings(ServerTest):
    TEXT = "\\mycmd{zzarg} one\n\\begin{myenv} zzbody \\end{myenv}\n\\othercmd{zzother}\n"

    def test_initialization_options_and_configuration_changes(self):
        client = self.start()
        # Dotted keys, lists as arrays, and macros (accepted, no effect yet).
        client.initialize(self.workspace, options={
            "texsift.dictionary": TINY, "texsift.commands": ["mycmd:p"],
            "texsift.environments": "myenv", "texsift.macros": {"x": "y"}})
        doc = self.path("doc.tex")
        client.open(doc, "\\begin{document}\n" + self.TEXT)
        self.assertEqual(client.wait_diagnostics(doc, 1), [diag(3, 10, 17, "zzother")])

        # The settings of the configuration replace the initial ones.
        after = client.published(doc)
        client.notify("workspace/didChangeConfiguration", {"settings": {"texsift": {
            "dictionary": TINY, "commands": "othercmd:p"}}})
        self.assertEqual(client.wait_diagnostics(doc, after=after), [
            diag(1, 7, 12, "zzarg"), diag(2, 14, 20, "zzbody")])

        # A malformed list is said, and passed over.
        after = client.published(doc)
        client.notify("workspace/didChangeConfiguration", {"settings": {"texsift": {
            "dictionary": TINY, "commands": "bad entry"}}})
        self.assertEqual(client.wait_diagnostics(doc, after=after), [
            diag(1, 7, 12, "zzarg"), diag(2, 14, 20, "zzbody"), diag(3, 10, 17, "zzother")])
        messages = [n for n in client.notifications if n["method"] == "window/showMessage"]
        self.assertEqual(len(messages), 1)
        self.assertEqual(messages[0]["params"]["type"], 1)
        self.assertTrue(messages[0]["params"]["message"].startswith("texsift.commands: "))
        self.assertEqual(client.stop(), 0)

    def test_dictionary_changes(self):
        # A second dictionary: the small one, knowing zzarg as well.
        with open(TINY + ".dic", encoding="utf-8") as dic:
            words = dic.read().split("\n")[1:]
        words = [w for w in words if w] + ["zzarg"]
        with open(self.path("more.dic"), "w", encoding="utf-8") as dic:
            dic.write("%d\n%s\n" % (len(words), "\n".join(words)))
        shutil.copy(TINY + ".aff", self.path("more.aff"))
        client = self.start()
        client.initialize(self.workspace)
        doc = self.path("doc.tex")
        client.open(doc, "zzarg one\n")
        self.assertEqual(client.wait_diagnostics(doc, 1), [diag(0, 0, 5, "zzarg")])
        # Relative to the workspace.
        after = client.published(doc)
        client.notify("workspace/didChangeConfiguration",
                      {"settings": {"texsift": {"dictionary": "./more"}}})
        self.assertEqual(client.wait_diagnostics(doc, after=after), [])
        self.assertEqual(client.stop(), 0)

    def test_project_file_wins(self):
        with open(self.path(".texsift.json"), "w") as project:
            json.dump({"dictionary": TINY, "commands": "othercmd:p",
                       "environments": ["myenv"]}, project)
        client = self.start()
        client.initialize(self.workspace, options={"texsift": {
            "dictionary": "/nowhere/none", "commands": "mycmd:p"}})
        doc = self.path("doc.tex")
        client.open(doc, "\\begin{document}\n" + self.TEXT)
        self.assertEqual(client.wait_diagnostics(doc, 1), [diag(1, 7, 12, "zzarg")])
        self.assertEqual(client.stop(), 0)

    def test_dictionary_that_does_not_open_is_said(self):
        client = self.start()
        client.initialize(self.workspace, options={"texsift": {"dictionary": "/nowhere/none"}})
        self.assertEqual(client.stop(), 0)
        messages = [n["params"]["message"] for n in client.notifications
                    if n["method"] == "window/showMessage"]
        self.assertEqual(messages, ["can't open dictionary /nowhere/none"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
