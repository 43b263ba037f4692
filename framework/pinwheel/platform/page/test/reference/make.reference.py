#!/usr/bin/env python3
"""Lays out the reference pages in a real browser and writes where it put
their boxes, for the layout comparison test (page.reference.test.cpp).

Run by hand, never by the tests or CI: it needs Debian's chromium
(apt-get install chromium), which nothing else here needs.

  make.reference.py [NAME...]     every page, or only those named

Each page is laid out at its layout width (980, or the phone's 320 for a
page whose viewport is the device's width) in a window of that width (a
frame of it in a wider window for the narrow ones) with scrollbars hidden, with the
DejaVu faces the page engine draws with and no other font: a fontconfig
setup of the run's own sees only DejaVu's folder and names the families
as the engine's fonts do (page.fonts.cpp), and the browser's default faces
are DejaVu's. A script added after the page's end waits for its load
(pictures in or failed), then writes into the page, for the script to
read from the dumped DOM:
  - every element of the body (the body first) in document order: its tag,
    its computed display and its border box;
    what a closed <details> folds away (all but its summary) is left out,
    and its words too, which the browser measures though it shows none;
  - the words of its text (split at spaces, as the engine splits them) that
    open a line, and the first of each text node: the word's index among
    the words shown, the word and its box.
The fixture also holds the page's FNV-1a hash (64 bits), so that a page
that changed in its package is named instead of compared.
"""
import gzip
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
BOXES = os.path.join(HERE, "boxes")
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
WIDTH = 980  # the desktop width a page declaring no viewport is laid out at
# Pages that declare a viewport as wide as the device, laid out at the
# phone's width in CSS pixels (the test's pagetest::kWidth).
DEVICE_WIDTH = 320
DEVICE_WIDE = {"attrs_why", "xargs_pandoc", "node_path", "break_word", "convert_pandoc"}
HEIGHT = 800

# Real pages of older markup, from packages scripts/install-deps.sh installs
# for the tests (base-passwd is essential).
REAL = {
    "zlib_how": "/usr/share/doc/zlib1g-dev/examples/zlib_how.html",
    "users_and_groups": "/usr/share/doc/base-passwd/users-and-groups.html",
    "bc": "/usr/share/doc/bc/bc.html",
    "xslt_index": "/usr/share/doc/libxslt1-dev/html/index.html",
    "xslt_faq": "/usr/share/doc/libxslt1-dev/html/FAQ.html",
    "xslt_attributes": "/usr/share/doc/libxslt1-dev/gtk-doc/html/libxslt/libxslt-attributes.html",
    # DocBook manuals, every title in nested divs: bzip2's whole manual,
    # and valgrind's first page and two chapters.
    "bzip2_manual": "/usr/share/doc/bzip2/manual.html",
    "valgrind_manual": "/usr/share/doc/valgrind/html/manual.html",
    "valgrind_intro": "/usr/share/doc/valgrind/html/manual-intro.html",
    "valgrind_quick_start": "/usr/share/doc/valgrind/html/quick-start.html",
    # Pages of other generators: an AsciiDoc manual page, a Sphinx page, a
    # javadoc class and a makeinfo manual on one page.
    "tig_manpage": "/usr/share/doc/tig/tig.1.html",
    "attrs_why": "/usr/share/doc/python-attr-doc/html/why.html",
    "junit_assume": "/usr/share/doc/junit4/api/org/junit/Assume.html",
    "nano_manual": "/usr/share/doc/nano/nano.html",
    # A Node.js API page: a History table folded in a <details> under each
    # function, and its contents in an open one.
    "node_path": "/usr/share/doc/nodejs/api/path.html",
    # A PostgreSQL manual page under XHTML 1.0 Transitional's doctype: its
    # tables' cells hold code alone.
    "postgresql_numeric": "/usr/share/doc/postgresql-doc-15/html/datatype-numeric.html",
}

# Real pages made from a packaged source by a generator no package's pages
# were made with: the source's bytes (ungzipped) go to the command's input,
# with SOURCE_DATE_EPOCH=0 so that its output holds no date of its own. The
# test makes the page again the same way (page.reference.test.cpp).
MADE = {
    # xargs(1) by groff -Thtml: its contents list ends in a break before a rule.
    "xargs_groff": ("/usr/share/man/man1/xargs.1.gz", "groff -Thtml -man"),
    # The same manual page by pandoc's default template, whose code wraps.
    "xargs_pandoc": ("/usr/share/man/man1/xargs.1.gz", "pandoc -s -f man -t html"),
    # ImageMagick's convert(1) by the same template, which breaks words too
    # long for a line (its addresses, at the phone's width).
    "convert_pandoc": ("/usr/share/man/man1/convert-im6.q16.1.gz", "pandoc -s -f man -t html"),
}

FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>{fonts}</dir>
  <cachedir>{cache}</cachedir>
  <config></config>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  {names}
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintfull</const></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
"""

# Family names pages ask for, as the engine reads them: mono and courier as
# DejaVu Sans Mono, serif, times and georgia as DejaVu Serif, the rest Sans.
NAMED = {
    "DejaVu Sans Mono": ["Courier", "Courier New", "Monospace", "Lucida Console", "Andale Mono"],
    "DejaVu Serif": ["Times", "Times New Roman", "Georgia", "Serif"],
    "DejaVu Sans": ["Arial", "Helvetica", "Verdana", "Sans", "Tahoma", "Lucida Grande", "Trebuchet MS",
                    "Liberation Sans", "Bitstream Vera Sans"],
}

PREFERENCES = {
    "webkit": {"webprefs": {"fonts": {
        "standard": {"Zyyy": "DejaVu Sans"},
        "sansserif": {"Zyyy": "DejaVu Sans"},
        "serif": {"Zyyy": "DejaVu Serif"},
        "fixed": {"Zyyy": "DejaVu Sans Mono"},
    }}}
}

SCRIPT = r"""
<script id="__reference">
addEventListener('load', function () {
  var out = {width: document.documentElement.clientWidth, mode: document.compatMode, elements: [], words: []};
  var r = function (v) { return Math.round(v * 100) / 100; };
  var box = function (b) { return [r(b.left + scrollX), r(b.top + scrollY), r(b.width), r(b.height)]; };
  var body = document.body;
  var all = [body].concat(Array.prototype.slice.call(body.getElementsByTagName('*')));
  // What a closed <details> holds but its summary is not shown.
  var folded = function (e) {
    for (var p = e; p !== body && p.parentElement; p = p.parentElement) {
      var d = p.parentElement;
      if (d.tagName === 'DETAILS' && !d.open && p !== d.querySelector(':scope > summary')) return true;
    }
    return false;
  };
  all.forEach(function (e) {
    if (e.id === '__reference' || e.id === '__boxes' || folded(e)) return;
    out.elements.push([e.tagName.toLowerCase(), getComputedStyle(e).display].concat(box(e.getBoundingClientRect())));
  });
  // The words shown, in document order; a line opens where the next word
  // starts left of where the last one ended, or below its bottom.
  var walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  var index = 0, last = null, node;
  while ((node = walker.nextNode())) {
    var p = node.parentNode;
    if (p && (p.id === '__reference' || p.id === '__boxes')) continue;
    if (folded(node)) continue;  // the browser measures it, but shows none of it
    var text = node.data, re = /[^ \t\n\r\f]+/g, m, first = true;
    while ((m = re.exec(text))) {
      var range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      var rects = range.getClientRects();
      if (!rects.length) continue;  // not shown
      var b = rects[0];
      var opens = !last || b.left < last.right - 1 || b.top >= last.bottom;
      if (opens || first) out.words.push([index, m[0]].concat(box(b)));
      first = false;
      last = b;
      ++index;
    }
  }
  // A page laid out in a frame (narrower than the browser's window may be)
  // hands them to the page around it.
  if (parent !== window) {
    parent.postMessage(JSON.stringify(out), '*');
    return;
  }
  var pre = document.createElement('pre');
  pre.id = '__boxes';
  pre.textContent = JSON.stringify(out);
  document.documentElement.appendChild(pre);
});
</script>
"""

# The browser's window is at least 500 pixels wide: a narrower page is laid
# out in a frame of its width, whose page sends its boxes here.
FRAME = """<!DOCTYPE html><html><body style="margin: 0">
<iframe src="{page}" style="border: 0; width: {width}px; height: {height}px"></iframe>
<script>addEventListener('message', function (e) {{
  var pre = document.createElement('pre');
  pre.id = '__boxes';
  pre.textContent = e.data;
  document.documentElement.appendChild(pre);
}});</script></body></html>
"""
WINDOW_LEAST = 500


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("make.reference.py: chromium is missing (apt-get install chromium)")


def made(source, command):
    """The page `command` makes of the packaged `source`, as the test makes it."""
    with open(source, "rb") as f:
        data = f.read()
    if source.endswith(".gz"):
        data = gzip.decompress(data)
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    return subprocess.run(command.split(), input=data, env=env, stdout=subprocess.PIPE, check=True,
                          timeout=120).stdout


def lay_out(browser, path, width, work, page=None):
    """The boxes the browser gives the page at `path` (or the bytes `page`,
    as though they lay there) laid out `width` wide."""
    beside = page is None  # a page made by a generator has nothing beside it
    if beside:
        with open(path, "rb") as f:
            page = f.read()
    # The script goes after the page's end, where the parser puts it at the
    # body's end; the page's own bytes and charset are as they were.
    copy = os.path.join(work, "page", os.path.basename(path).replace(".gz", ".html"))
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    # The copy lies in a tree of links to the files of the page's own
    # folder and those below it, so that its pictures are found as they
    # would be beside it; not its style sheets, which the view never
    # fetches, nor its scripts, which it never runs (a Sphinx page keeps
    # both in a folder below its own).
    folder = os.path.dirname(path)
    for root, _, files in os.walk(folder) if beside else ():
        into = os.path.join(os.path.dirname(copy), os.path.relpath(root, folder))
        os.makedirs(into, exist_ok=True)
        for entry in files:
            if entry.lower().endswith((".css", ".js")):
                continue
            link = os.path.join(into, entry)
            if not os.path.lexists(link):
                os.symlink(os.path.join(root, entry), link)
    if os.path.lexists(copy):
        os.remove(copy)
    with open(copy, "wb") as f:
        f.write(page + SCRIPT.encode("ascii"))
    shown = copy
    if width < WINDOW_LEAST:
        shown = os.path.join(work, "page", "__frame.html")
        with open(shown, "w") as f:
            f.write(FRAME.format(page=os.path.basename(copy), width=width, height=HEIGHT))
    env = dict(os.environ, FONTCONFIG_FILE=os.path.join(work, "fonts.conf"), HOME=work)
    dom = subprocess.run(
        [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         "--disable-font-subpixel-positioning", "--force-device-scale-factor=1",
         "--user-data-dir=" + os.path.join(work, "profile"), "--allow-file-access-from-files",
         "--window-size=%d,%d" % (max(width, WINDOW_LEAST), HEIGHT), "--virtual-time-budget=5000", "--dump-dom",
         "file://" + shown],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, timeout=120).stdout.decode("utf-8")
    shutil.rmtree(os.path.dirname(copy))
    found = re.search(r'<pre id="__boxes">(.*?)</pre>', dom, re.S)
    if not found:
        sys.exit("make.reference.py: no boxes came back for " + path)
    out = json.loads(html.unescape(found.group(1)))
    if out["width"] != width:
        sys.exit("make.reference.py: %s laid out %d wide, not %d" % (path, out["width"], width))
    out["fnv1a64"] = fnv1a64(page)
    return out


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
    return "%016x" % h


def check_fonts(browser, work):
    """The browser's default, sans, serif and monospace faces are DejaVu's:
    each measured against the face named outright, at a size given (the
    generic monospace family alone is otherwise set smaller)."""
    probe = os.path.join(work, "fonts.html")
    with open(probe, "w") as f:
        f.write("<!DOCTYPE html><body>" + "".join(
            '<span style="font-family: %s; font-size: 16px">Mmm Wiggly 0123 fj</span><br>' % fam for fam in (
                "inherit", "'DejaVu Sans'", "sans-serif", "serif", "'DejaVu Serif'", "monospace",
                "'DejaVu Sans Mono'", "Verdana", "Courier")) + "</body>")
    env = dict(os.environ, FONTCONFIG_FILE=os.path.join(work, "fonts.conf"), HOME=work)
    script = ("<script>addEventListener('load', function () { var w = [];"
              "document.querySelectorAll('span').forEach(function (s) { w.push(s.getBoundingClientRect().width); });"
              "document.body.setAttribute('data-widths', w.join(',')); });</script>")
    with open(probe, "a") as f:
        f.write(script)
    dom = subprocess.run(
        [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         "--disable-font-subpixel-positioning", "--user-data-dir=" + os.path.join(work, "profile"),
         "--window-size=%d,%d" % (WIDTH, HEIGHT), "--virtual-time-budget=2000", "--dump-dom", "file://" + probe],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, timeout=120).stdout.decode("utf-8")
    widths = [float(w) for w in re.search(r'data-widths="([^"]*)"', dom).group(1).split(",")]
    default, sans, sans_generic, serif, serif_named, mono, mono_named, verdana, courier = widths
    if not (default == sans == sans_generic == verdana and serif == serif_named and mono == mono_named == courier):
        sys.exit("make.reference.py: the browser's faces are not DejaVu's: " + str(widths))


def main():
    browser = chromium()
    names = sys.argv[1:]
    small = {os.path.splitext(n)[0]: os.path.join(PAGES, n) for n in sorted(os.listdir(PAGES)) if n.endswith(".html")}
    pages = dict(small, **REAL, **{name: source for name, (source, _) in MADE.items()})
    for name in names:
        if name not in pages:
            sys.exit("make.reference.py: no page " + name)
    work = tempfile.mkdtemp(prefix="page-reference.")
    try:
        names_xml = "\n  ".join(
            '<alias binding="same"><family>%s</family><prefer><family>%s</family></prefer></alias>' % (n, face)
            for face, ns in NAMED.items() for n in ns)
        with open(os.path.join(work, "fonts.conf"), "w") as f:
            f.write(FONTS_CONF.format(fonts=FONT_DIR, cache=os.path.join(work, "cache"), names=names_xml))
        os.makedirs(os.path.join(work, "profile", "Default"))
        with open(os.path.join(work, "profile", "Default", "Preferences"), "w") as f:
            json.dump(PREFERENCES, f)
        check_fonts(browser, work)
        for name, path in pages.items():
            if names and name not in names:
                continue
            width = DEVICE_WIDTH if name in DEVICE_WIDE else WIDTH
            if name in MADE:
                out = lay_out(browser, path, width, work, made(*MADE[name]))
                out["made"] = MADE[name][1]
            else:
                out = lay_out(browser, path, width, work)
            out["page"] = path if name in REAL or name in MADE else "pages/" + os.path.basename(path)
            with open(os.path.join(BOXES, name + ".json"), "w") as f:
                # One element or word a line, so that a change reads as a diff.
                f.write("{\n")
                for key in ("page", "made", "fnv1a64", "width", "mode"):
                    if key in out:
                        f.write("  %s: %s,\n" % (json.dumps(key), json.dumps(out[key])))
                for key in ("elements", "words"):
                    f.write('  "%s": [\n' % key)
                    f.write(",\n".join("    " + json.dumps(item, ensure_ascii=False) for item in out[key]))
                    f.write("\n  ]%s\n" % ("," if key == "elements" else ""))
                f.write("}\n")
            print("%s: %d elements, %d words (%s)" % (name, len(out["elements"]), len(out["words"]), out["mode"]))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
