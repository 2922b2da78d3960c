"""Quillmere's XSLT engine for Python: the quillcore library through its C interface.

    import quillmere

    with quillmere.Engine() as engine:
        csv = engine.transform_job("river.xml", "wse.xsl", "wse.csv")
        log = engine.run_control_file("jobs.xml")

        engine.add_string_param("title", "Cedar Creek")
        engine.add_param("rows", "count(//CrossSection)")
        report = engine.transform_job("river.xml", "report.xsl", "report.txt")

An engine runs jobs as the Quillmere program does: a job transforms a source
XML file by an XSLT 1.0 stylesheet and writes the result to its target file;
a control file lists several jobs (see quillmere-control(5)). Relative names
are taken relative to the current folder. The engine's own messages ("NAME
does not exist.", error reports naming file and line) go to the console, as
the program's do: failures to stderr, the rest to stdout.

The library is the file named by the environment variable QUILLCORE_LIBRARY
when it is set; else the one in the library folder of the tree that holds the
module (PREFIX/lib or PREFIX/lib/<multiarch> for PREFIX/lib/python3/
dist-packages/quillmere: an install under any prefix, and the build tree's
copy of the module, BUILD/lib/python3/dist-packages); else libquillcore.so.1
as the system loader finds it by its soname (an installed package,
LD_LIBRARY_PATH).
"""

import ctypes
import os
import sysconfig

__all__ = ["Engine", "QuillmereError", "JobFailed", "ControlFileError", "SONAME"]

#: The library's soname: its major version is the project's.
SONAME = "libquillcore.so.1"

_library = None


class QuillmereError(Exception):
    """Base class of the engine's errors."""


class JobFailed(QuillmereError):
    """A job (or a job of a control file) failed; the engine has already
    reported why on stderr. `log` holds the job log of a control-file run."""

    def __init__(self, message, log=""):
        super().__init__(message)
        self.log = log


class ControlFileError(QuillmereError):
    """The control file could not be read or parsed; the message is the
    parser's, naming file and line."""


def _library_file():
    """The file or soname to load (see the module's documentation)."""
    named = os.environ.get("QUILLCORE_LIBRARY")
    if named:
        return named
    # The module sits in PREFIX/lib/python3/dist-packages/quillmere, so the
    # library folder of its own tree is three folders up; the build tree
    # keeps a copy of the module in that layout, so it needs no variable.
    lib = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                        os.pardir, os.pardir, os.pardir))
    folders = [lib]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        folders.append(os.path.join(lib, multiarch))
    for folder in folders:
        candidate = os.path.join(folder, SONAME)
        if os.path.isfile(candidate):
            return candidate
    return SONAME


def _load_library():
    """The C interface, loaded once; OSError when it cannot be found."""
    global _library
    if _library is not None:
        return _library
    lib = ctypes.CDLL(_library_file())
    core = ctypes.c_void_p
    # Texts handed out are freed by quill_free_string, so not c_char_p, which
    # would copy and lose the pointer.
    text = ctypes.POINTER(ctypes.c_char)
    lib.quill_create.argtypes = []
    lib.quill_create.restype = core
    lib.quill_free.argtypes = [core]
    lib.quill_free.restype = None
    lib.quill_get_show.argtypes = [core]
    lib.quill_set_show.argtypes = [core, ctypes.c_int]
    lib.quill_transform_control_file.argtypes = [core, ctypes.c_char_p]
    lib.quill_transform_control_file.restype = text
    lib.quill_transform_job.argtypes = [core, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.quill_transform_job.restype = text
    lib.quill_failure_reported.argtypes = [core]
    lib.quill_clear_failure.argtypes = [core]
    lib.quill_clear_failure.restype = None
    lib.quill_add_param.argtypes = [core, ctypes.c_char_p, ctypes.c_char_p]
    lib.quill_add_string_param.argtypes = [core, ctypes.c_char_p, ctypes.c_char_p]
    lib.quill_clear_params.argtypes = [core]
    lib.quill_clear_params.restype = None
    lib.quill_set_load_dtd.argtypes = [core, ctypes.c_int]
    lib.quill_set_load_dtd.restype = None
    lib.quill_set_keep_whitespace.argtypes = [core, ctypes.c_int]
    lib.quill_set_keep_whitespace.restype = None
    lib.quill_control_file_error.argtypes = [core]
    lib.quill_control_file_error.restype = text
    lib.quill_free_string.argtypes = [text]
    lib.quill_free_string.restype = None
    _library = lib
    return lib


def _file_name(name):
    """A file name as the C interface takes it: the bytes of a str, bytes or
    os.PathLike name, as the operating system would see them."""
    return os.fsencode(name)


class Engine:
    """One engine of the quillcore library, with its show flag.

    Use it in a `with` block, or call close() when done; a closed engine
    refuses further calls with ValueError.
    """

    def __init__(self, show=0, load_dtd=False, keep_whitespace=False):
        self._lib = _load_library()
        self._core = self._lib.quill_create()
        if not self._core:
            raise MemoryError("quillcore: no memory for an engine")
        self.show = show
        self.load_dtd = load_dtd
        self.keep_whitespace = keep_whitespace

    def close(self):
        """Frees the engine; closing twice is allowed."""
        if self._core:
            self._lib.quill_free(self._core)
            self._core = None

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.close()

    def __del__(self):
        # The library may already be gone at interpreter exit.
        if getattr(self, "_core", None) and getattr(self, "_lib", None):
            self.close()

    def _checked_core(self):
        if not self._core:
            raise ValueError("the engine is closed")
        return self._core

    @property
    def show(self):
        """The show flag: 1 prints each job's results as a control-file run
        goes (the program's message window, on the console); any other
        value runs silently. A whole number in -32768..32767."""
        return self._lib.quill_get_show(self._checked_core())

    @show.setter
    def show(self, value):
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError("the show flag is a whole number")
        if self._lib.quill_set_show(self._checked_core(), value) != 0:
            raise ValueError(f"show flag {value} is outside -32768..32767")

    @property
    def load_dtd(self):
        """True: external DTDs that are local files are read (never the
        network). False (the default): a document that needs its DTD (an
        entity, a default attribute or an ID it declares) fails, naming it."""
        return self._load_dtd

    @load_dtd.setter
    def load_dtd(self, value):
        self._lib.quill_set_load_dtd(self._checked_core(), 1 if value else 0)
        self._load_dtd = bool(value)

    @property
    def keep_whitespace(self):
        """True: whitespace-only text of the documents is kept (stylesheets
        written for xsltproc). False (the default): it is dropped, except
        under xml:space="preserve"."""
        return self._keep_whitespace

    @keep_whitespace.setter
    def keep_whitespace(self, value):
        self._lib.quill_set_keep_whitespace(self._checked_core(), 1 if value else 0)
        self._keep_whitespace = bool(value)

    def add_param(self, name, xpath):
        """Sets the stylesheets' top-level parameter `name` (or
        "prefix:name") to the value of the XPath expression `xpath`,
        evaluated against each job's source, for every job that follows."""
        self._add(self._lib.quill_add_param, name, xpath)

    def add_string_param(self, name, value):
        """Sets the top-level parameter `name` to the string `value`, whatever
        quotes it holds, for every job that follows."""
        self._add(self._lib.quill_add_string_param, name, value)

    def clear_params(self):
        """Forgets every parameter added so far."""
        self._lib.quill_clear_params(self._checked_core())

    def _add(self, function, name, value):
        if not name:
            raise ValueError("a parameter needs a name")
        if function(self._checked_core(), os.fsencode(name), os.fsencode(value)) != 0:
            raise MemoryError("quillcore: no memory for the parameter")

    def _take_text(self, pointer):
        """The text behind `pointer` as str, freed by the library. The bytes
        are decoded as UTF-8; bytes of another output encoding are kept as
        surrogate escapes (text.encode("utf-8", "surrogateescape") gives them
        back)."""
        if not pointer:
            raise MemoryError("quillcore: no memory for the result")
        try:
            return ctypes.cast(pointer, ctypes.c_char_p).value.decode("utf-8", "surrogateescape")
        finally:
            self._lib.quill_free_string(pointer)

    def _failed(self):
        """True when the engine reported a failure since the flag was last
        cleared; clears it, so that the next call starts clean."""
        failed = bool(self._lib.quill_failure_reported(self._core))
        self._lib.quill_clear_failure(self._core)
        return failed

    def transform_job(self, source, stylesheet, target=None):
        """Runs one job: transforms `source` by `stylesheet` and returns the
        result text. A result document is saved to `target` as the
        stylesheet's xsl:output asks, any other result written to it as text
        followed by CR LF; with no target (None or "") nothing is written.

        Raises JobFailed when the job failed (a missing file, a document that
        is not well-formed, a stylesheet error, a target that cannot be
        written); the engine has reported the reason on stderr.
        """
        core = self._checked_core()
        result = self._take_text(self._lib.quill_transform_job(
            core, _file_name(source), _file_name(stylesheet),
            _file_name(target) if target else None))
        if self._failed():
            raise JobFailed(f"the job {os.fsdecode(source)} -> {os.fsdecode(stylesheet)} failed")
        return result

    def run_control_file(self, control_file):
        """Runs every job of `control_file` and returns the job log: per job
        that ran, "*****TARGET*****", CR LF and its result text, the entries
        joined by CR LF. Every job that ran leaves its target holding its result
        text and CR LF; a failed job leaves its target as it was and what the
        run would have written, a single CR LF, in TARGET.partial.

        Raises ControlFileError when the file cannot be read or parsed, and
        JobFailed (with the log) when a job of it failed.
        """
        core = self._checked_core()
        log = self._take_text(self._lib.quill_transform_control_file(
            core, _file_name(control_file)))
        reason = self._take_text(self._lib.quill_control_file_error(core))
        if reason:
            self._failed()
            raise ControlFileError(reason)
        if self._failed():
            raise JobFailed(f"a job of {os.fsdecode(control_file)} failed", log)
        return log
