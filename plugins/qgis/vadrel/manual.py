"""A command's section of the manual page (pandoc Markdown) as the HTML of Processing's help panel.

The manual uses a small part of Markdown, and only that part is read: headings, paragraphs,
definition lists (a term line, then ":   " and lines indented by four spaces), blocks of
lines indented by four spaces (code), lists of "- " items, pipe tables, **bold**, *italic* and backslash escapes. Anything else stays text.
"""

import html
import re

_ESCAPE = re.compile(r"\\([\\`*_{}\[\]()#+\-.!|=<>~])")
_BOLD = re.compile(r"\*\*(.+?)\*\*")
_ITALIC = re.compile(r"\*([^*\s](?:[^*]*[^*\s])?)\*")
_HEADING = re.compile(r"^(#{1,6})\s+(.*)$")


def inline(text):
    """One run of text: escapes kept literal, bold and italic marked, HTML escaped."""
    kept = []

    def keep(match):
        kept.append(match.group(1))
        return f"\x00{len(kept) - 1}\x00"

    text = _ESCAPE.sub(keep, text)
    text = html.escape(text, quote=False)
    text = _BOLD.sub(r"<b>\1</b>", text)
    text = _ITALIC.sub(r"<i>\1</i>", text)
    return re.sub("\x00([0-9]+)\x00", lambda m: html.escape(kept[int(m.group(1))]), text)


def _table(rows):
    cells = []
    for number, row in enumerate(rows):
        parts = [part.strip() for part in row.strip().strip("|").split("|")]
        if all(re.fullmatch(r":?-+:?", part) for part in parts if part):
            continue  # the line under the header
        tag = "th" if number == 0 else "td"
        cells.append("<tr>" + "".join(f"<{tag}>{inline(p)}</{tag}>" for p in parts) + "</tr>")
    return '<table border="1" cellspacing="0" cellpadding="3">' + "".join(cells) + "</table>"


def to_html(markdown):
    """The HTML of `markdown` (see the module's note for what is read)."""
    lines = markdown.replace("\r\n", "\n").split("\n")
    out = []
    paragraph = []
    i = 0

    def flush():
        if paragraph:
            out.append("<p>" + inline(" ".join(paragraph)) + "</p>")
            paragraph.clear()

    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        following = lines[i + 1] if i + 1 < len(lines) else ""
        heading = _HEADING.match(line)
        if not stripped:
            flush()
            i += 1
        elif heading:
            flush()
            level = min(len(heading.group(1)) + 1, 6)  # the page's own title is h1
            out.append(f"<h{level}>{inline(heading.group(2))}</h{level}>")
            i += 1
        elif line.startswith("    ") and not paragraph:
            code = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                code.append(lines[i][4:])
                i += 1
            while code and not code[-1].strip():
                code.pop()
            out.append("<pre>" + html.escape("\n".join(code), quote=False) + "</pre>")
        elif stripped.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                rows.append(lines[i])
                i += 1
            out.append(_table(rows))
        elif line.startswith("- "):
            flush()
            items = []
            while i < len(lines) and lines[i].startswith("- "):
                item = [lines[i][2:].strip()]
                i += 1
                while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                    item.append(lines[i].strip())
                    i += 1
                items.append("<li>" + inline(" ".join(item)) + "</li>")
            out.append("<ul>" + "".join(items) + "</ul>")
        elif following.startswith(":   ") and not paragraph:
            term = line
            i += 1
            parts, part = [], []
            while i < len(lines):
                current = lines[i]
                if current.startswith(":   ") or (current.startswith("    ") and current.strip()):
                    part.append(current[4:].strip())
                    i += 1
                elif not current.strip() and part and lines[i + 1 : i + 2] and lines[
                    i + 1
                ].startswith("    "):
                    parts.append(part)  # a further paragraph of the same definition
                    part = []
                    i += 1
                else:
                    break
            parts.append(part)
            body = "".join("<p>" + inline(" ".join(p)) + "</p>" for p in parts if p)
            out.append(f"<dl><dt>{inline(term)}</dt><dd>{body}</dd></dl>")
        else:
            paragraph.append(stripped)
            i += 1
    flush()
    return "\n".join(out)
