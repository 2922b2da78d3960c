"""The little of Markdown that the manuals' tests read: fenced blocks, the prose
between them, headings and the anchors GitHub makes of them, links.

Line numbers are 1-based, as an editor shows them.
"""

import re

FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})\s*([\w+-]*)")
MARKER = re.compile(r"^\s*<!--\s*not run:\s*(.*?)\s*-->\s*$")
MARKER_START = re.compile(r"^\s*<!--\s*not run\b")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+\"[^\"]*\")?\s*$")
CODE_SPAN = re.compile(r"(`+)(?:.*?[^`])?\1(?!`)")
HTML_ID = re.compile(r"<a\s+(?:[^>]*?\s)?(?:id|name)=\"([^\"]+)\"")


class Block:
    """A fenced block: its info word, the line of its opening fence, its lines
    as (line number, text) without the fence's indentation, and the reason and
    line of a `<!-- not run: ... -->` marker before it (None without one)."""

    def __init__(self, info, line, body, marker):
        self.info, self.line, self.body = info, line, body
        self.marker_line, self.not_run = marker if marker else (None, None)


def parse(text):
    """(blocks, prose, problems): the fenced blocks, the other lines as
    (line number, text), and the markers that stand before no block or give no
    reason, each as (line number, message)."""
    lines = text.split("\n")
    blocks, prose, problems = [], [], []
    pending = None  # (line, reason) of a marker not yet followed by its block
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if fence:
            indent, mark, info = len(fence.group(1)), fence.group(2), fence.group(3)
            closing = re.compile(r"^\s*" + re.escape(mark[0]) + "{" + str(len(mark)) + r",}\s*$")
            body, j = [], i + 1
            while j < len(lines) and not closing.match(lines[j]):
                body.append((j + 1, dedent(lines[j], indent)))
                j += 1
            blocks.append(Block(info, i + 1, body, pending))
            pending = None
            i = j + 1
            continue
        marker = MARKER.match(line)
        if marker:
            if pending:
                problems.append((pending[0], "a 'not run' marker that stands before no block"))
            if not marker.group(1):
                problems.append((i + 1, "a 'not run' marker without its reason"))
            pending = (i + 1, marker.group(1) or "?")
        elif MARKER_START.match(line):
            problems.append((i + 1, "a 'not run' marker not written <!-- not run: REASON -->"))
        elif line.strip() and pending:
            problems.append((pending[0], "a 'not run' marker that stands before no block"))
            pending = None
        prose.append((i + 1, line))
        i += 1
    if pending:
        problems.append((pending[0], "a 'not run' marker that stands before no block"))
    return blocks, prose, problems


def dedent(line, indent):
    """A line of a block without the indentation of its fence (a list item's)."""
    if line[:indent].strip():
        return line.lstrip()
    return line[indent:]


def without_code(line):
    """The line without its code spans, whose text is no link."""
    return CODE_SPAN.sub("", line)


def links(prose):
    """The link targets of the prose, as (line number, target)."""
    found = []
    for number, line in prose:
        plain = without_code(line)
        found += [(number, match.group(1)) for match in LINK.finditer(plain)]
        reference = REFERENCE.match(plain)
        if reference:
            found.append((number, reference.group(1)))
    return found


def slug(heading):
    """The anchor GitHub gives a heading: its text without markup, lower case,
    without punctuation but '-' and '_', blanks made '-'."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link: its text
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("`", "").replace("*", "")
    text = re.sub(r"[^\w\- ]", "", text.lower())
    return text.replace(" ", "-")


def anchors(text):
    """Every anchor of a page: its headings' (numbered -1, -2, ... when one
    repeats, as GitHub numbers them) and the ids of its HTML anchors."""
    _, prose, _ = parse(text)
    found, seen = set(), {}
    for _, line in prose:
        heading = HEADING.match(line)
        if heading:
            base = slug(heading.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        found.update(HTML_ID.findall(line))
    return found
