"""Reading a generated page the way a browser does: html5lib's parser, the links it
finds, and the files they lead to."""

import codecs
import os
import pathlib
import urllib.parse

import html5lib

# The elements the page is made of; anything else came from a name, a title or a tag.
PAGE_ELEMENTS = {"html", "head", "meta", "body", "h2", "ul", "li", "a", "font", "br"}


def _latin1_fallback(error):
    """Bytes that are not UTF-8 show as the Latin-1 characters of those bytes."""
    bad = error.object[error.start:error.end]
    return "".join(chr(b) for b in bad), error.end


codecs.register_error("latin1-fallback", _latin1_fallback)


# A numeric reference to a C1 control shows the windows-1252 character of its byte
# instead, as the HTML parser's table says; the five bytes that table leaves open stay.
_C1_SHOWN = {code: bytes([code]).decode("cp1252") for code in range(0x80, 0xA0)
             if code not in (0x81, 0x8D, 0x8F, 0x90, 0x9D)}


def shown_name(name):
    """The text a browser shows for a native file name or title word (bytes), which the
    page writes with markup and every character beyond ASCII as references."""
    return name.decode("utf-8", "latin1-fallback").translate(_C1_SHOWN)


def shown_tag_text(text):
    """The text a browser shows for a decoded tag field (str), which the page writes as it
    writes names."""
    return text.translate(_C1_SHOWN)


def parse(document, encoding="windows-1252"):
    """The page's element tree, parsed as a browser parses a page that declares no
    character set (or, given its `encoding`, one that declares it)."""
    return html5lib.parse(document, treebuilder="etree", namespaceHTMLElements=False,
                          transport_encoding=encoding)


def parse_links(document):
    """The links of the page as a browser sees them: (href, text) of every <a>."""
    return [(a.get("href"), "".join(a.itertext())) for a in parse(document).iter("a")]


def resolve(href, index):
    """The file a link leads to, from the page at `index`, as bytes; None for a link that
    carries a query or a fragment or leaves the file system."""
    url = urllib.parse.urlsplit(urllib.parse.urljoin(pathlib.Path(index).as_uri(), href))
    if url.query or url.fragment or url.scheme != "file":
        return None
    return os.path.normpath(urllib.parse.unquote_to_bytes(url.path))
