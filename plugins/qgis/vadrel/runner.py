"""One run of vadrel-map as a child process, reported to a Processing feedback.

With VADREL_MAP_PROGRESS=machine the program prints `PROGRESS 0.42 label` lines on stderr;
they drive the dialog's bar, and a changed label is logged now and then. Its warnings
("vadrel-map: warning: ...") go to the log as warnings as they come, in its own words; what
else it says on stderr is kept for the end: a failure's message, or information after a
success. stdout (the summary, the scores) is logged at the end and returned.

Cancel (the feedback's isCanceled) sends SIGTERM, on which the program removes its scratch
and leaves the user's files as they were; SIGKILL follows when it has not ended after a grace
period.
"""

import os
import queue
import re
import subprocess
import threading
import time

from qgis.core import QgsProcessingException

GRACE_SECONDS = 10.0
POLL_SECONDS = 0.05
# A changed progress label is logged at most this often.
LABEL_SECONDS = 2.0

_PROGRESS = re.compile(r"^PROGRESS ([0-9]+(?:\.[0-9]*)?) ?(.*)$")


class Outcome:
    """What a finished run left: exit status, stdout, the stderr lines other than progress and
    warnings, and whether it was cancelled."""

    def __init__(self, status, stdout, messages, cancelled):
        self.status = status
        self.stdout = stdout
        self.messages = messages
        self.cancelled = cancelled


class LineSorter:
    """Sorts the program's stderr lines: progress to the bar, warnings to the log, the rest kept."""

    def __init__(self, feedback, program_name, clock=time.monotonic):
        self.feedback = feedback
        self.warning = f"{program_name}: warning: "
        self.messages = []
        self._clock = clock
        self._label = None
        self._label_at = None

    def line(self, text):
        text = text.rstrip("\r\n")
        match = _PROGRESS.match(text)
        if match:
            self.feedback.setProgress(min(100.0, 100.0 * float(match.group(1))))
            self._progress_label(match.group(2).strip())
        elif text.startswith(self.warning):
            self.feedback.pushWarning(text)
        elif text:
            self.messages.append(text)

    def _progress_label(self, label):
        if not label or label == "done" or label == self._label:
            return
        now = self._clock()
        if self._label_at is None or now - self._label_at >= LABEL_SECONDS:
            self.feedback.pushInfo(label)
            self._label, self._label_at = label, now


def _pump(stream, name, lines):
    for line in iter(stream.readline, ""):
        lines.put((name, line))
    stream.close()
    lines.put((name, None))


def run(argv, feedback, program_name="vadrel-map", environment=None, grace=GRACE_SECONDS):
    """Runs `argv` to its end (or its cancellation) and returns its Outcome."""
    env = dict(os.environ if environment is None else environment)
    env["VADREL_MAP_PROGRESS"] = "machine"
    try:
        process = subprocess.Popen(
            argv,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env,
            encoding="utf-8",
            errors="replace",
        )
    except OSError as error:
        raise QgsProcessingException(f"{argv[0]}: cannot start it: {error}") from error
    lines = queue.Queue()
    pumps = [
        threading.Thread(target=_pump, args=(process.stdout, "out", lines), daemon=True),
        threading.Thread(target=_pump, args=(process.stderr, "err", lines), daemon=True),
    ]
    for pump in pumps:
        pump.start()
    sorter = LineSorter(feedback, program_name)
    stdout = []
    open_streams = 2
    cancelled_at = None
    killed = False
    while open_streams or process.poll() is None:
        if cancelled_at is None and feedback.isCanceled():
            cancelled_at = time.monotonic()
            process.terminate()
        elif cancelled_at is not None and not killed and time.monotonic() - cancelled_at > grace:
            process.kill()
            killed = True
        try:
            name, line = lines.get(timeout=POLL_SECONDS)
        except queue.Empty:
            continue
        if line is None:
            open_streams -= 1
        elif name == "out":
            stdout.append(line)
        else:
            sorter.line(line)
    for pump in pumps:
        pump.join()
    return Outcome(process.wait(), "".join(stdout), sorter.messages, cancelled_at is not None)
