"""python -m texsift: the command line, on the module.

    python -m texsift [ -clnstw ] [ -e environment-list ] [ filename[.tex] ... ]

The same arguments, environment (TEXINPUT, TEXINPUTS, TEXSIFT_COMMANDS,
TEXSIFT_ENVIRONMENTS), standard input and
output, messages and exit status as the program texsift. The text is
written once the run is over, and the messages after it: where both go to
one terminal they come after the text rather than among it.
"""

import os
import signal
import sys

import texsift
from texsift import _texsift


def _write(fd, data):
    """Writes data whole to a file descriptor, unbuffered; False when that
    fails."""
    view = memoryview(data)
    try:
        while view:
            view = view[os.write(fd, view):]
    except OSError:
        return False
    return True


def _fail(name, error):
    _write(2, os.fsencode(f"{name}: error: {error}\n"))
    return 1


def _usage(name):
    if _write(1, os.fsencode(texsift.usage_text(name))):
        return 0
    _write(2, os.fsencode(f"{name}: error: write error on standard output\n"))
    return 1


def main(argv):
    """Runs the command line on argv (the arguments after the program's
    name) and gives its exit status."""
    line = texsift.parse_command_line(["texsift", *argv])
    name = line.options["program_name"]
    # The search path, the declared commands and the more ignored
    # environments from the environment, as the program reads them.
    options, _, _ = texsift._options(line.options)
    status, error = _texsift.options_from_environment(options)

    # The search path is judged before the options, the ignore list and the
    # declared commands after.
    if status == _texsift.Status.TOO_MANY_PATHS:
        return _fail(name, error)
    if line.usage:
        return _usage(name)
    if status != _texsift.Status.NORMAL:
        return _fail(name, error)

    # The text is for standard output, which therefore is no input.
    if line.files:
        result = texsift._run("files", [os.fsencode(f) for f in line.files], None,
                              _given=options, _standard_output=True)
    elif os.isatty(0):
        return _usage(name)
    else:
        result = texsift._run("stdin", [], None, _given=options, _standard_output=True)

    warnings = b"".join(os.fsencode(w.line) for w in result.warnings)
    error = result.stderr[len(warnings):]
    status = result.status
    if not _write(1, result.text):
        # Text that could not be written is reported first, then what ended
        # the run.
        error = os.fsencode(f"{name}: error: write error on standard output\n") + error
        status = 1
    _write(2, warnings + error)
    return status


if __name__ == "__main__":
    # A closed pipe ends the process by its signal, as it ends the program.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main(sys.argv[1:]))
