#!/usr/bin/python3
"""Drives the program as built from a scanned sheet to a font, through the window system.

For each sheet (a grey and a colour JPEG at 300 dpi: letters in ruled boxes with corner
squares, turned 0.3 degrees, with noise) it starts the program with the sheet on its command
line, runs Image > Separate Shapes ("Table with borders"), then Image > Place Into Font in
"Unicode indexes" and in "Names" mode, first with no editor listening (the font goes to a KGX
file, read back with kgx_walk.py) and then with the fake editor listening (what it received is
read from its report). After every step the program must still run and its document look as
it did. Last, on the grey sheet, the Tool Options panel follows the cell tools to the Scale
tool. Each dialog's window goes to the artifacts folder.

A grey sheet is also retouched with the painting tools ("paint"): an ellipse filled and a
brush stroke, then one Undo. Tools > Options changes Undo levels, and a restarted program keeps
them ("options"). A page comes from SANE's test scanner through File > Import ("scan").

Handwriting sheets (written_sheets.py) go through Separate Shapes and Place Into Font with the
shipped whole-sheet name range: separate boxes photographed ("boxes"), the boxes of a bent page
photographed ("bent"), the boxes of a page whose ruled lines bow photographed ("bowed"), letters
on the guide lines of a ruled grid ("guides"), that grid scanned sideways and a little turned
("turned"), big letters in a grid whose inner upright lines are dashed ("dashed"), big letters
each against its box's left line ("against"), separate boxes with rounded corners
("rounded"), and a half-filled printed template of grey boxes, each with a circle and two
upright guides, separated at a threshold that keeps its grey lines ("template"). Those boxes
printed touching as a ruled chart ("chart") are separated, a cell is moved and Image > Baseline >
Search Again must keep the rows, the order and the baselines.

    road.py PROGRAM FAKE_EDITOR ARTIFACTS [--sheets grey,colour,bw,paint,options,scan,boxes,bent,bowed,guides,
                                           turned,dashed,against,rounded,template,chart]

Runs inside an X server (DISPLAY set); needs xdotool, ImageMagick's import, Pillow, fontTools.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from fontTools import agl
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

import written_sheets

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
KGX_WALK = os.path.join(SOURCE, "tests", "fontfiles", "kgx_walk.py")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# The cells in reading order: what is drawn, and the name the name range gives it.
NAMES = ["Agrave", "Eacute", "Icircumflex", "Otilde", "Udieresis", "AE",
         "Oslash", "germandbls", "Amacron", "Ccaron", "Gbreve", "Lslash"]
COLUMNS = 6
UNICODE_START = 0x41
RANGE_NAME = "Road capitals"
# The name range the program ships for a whole sheet written in the usual order.
SHEET_RANGE = "Whole sheet A-Z a-z 0-9 punctuation"
DOCUMENT_ORACLE = os.path.join(SOURCE, "tests", "imagedoc", "document", "document_oracle.py")

# Sheets separated at a threshold of their own, typed into Separate Shapes: the template's grey
# lines drop out at the default.
THRESHOLDS = {"template": 25, "chart": 25}
# Sheets whose glyphs' outlines are measured against their letters in the KGX file; on the
# template the printed lines inside a box could pass for writing.
MEASURED = {"template", "against", "rounded"}

# Where the left tool bar's buttons are, in the main window.
TOOL_ROWS = {"select": 86, "brush": 178, "fill": 229, "ellipse": 321, "text": 344, "zoom": 469}

DEADLINE = time.monotonic() + float(os.environ.get("LUMI_ROAD_SECONDS", "260"))


class RoadFailure(Exception):
    pass


def letters():
    return [agl.toUnicode(n) for n in NAMES]


def make_sheet(path, kind):
    """A scan-like sheet: boxes of 4-pixel lines, one letter each, four corner squares. A GIF
    sheet is the grey one in 256 greys, a BMP sheet the colour one in 24 bits."""
    file_type = {"gif": "GIF", "bmp": "BMP"}.get(kind, "JPEG")
    kind = {"gif": "grey", "bmp": "colour"}.get(kind, kind)
    box, line, margin = 200, 4, 160
    rows = (len(NAMES) + COLUMNS - 1) // COLUMNS
    width, height = 2 * margin + COLUMNS * box, 2 * margin + rows * box
    page = Image.new("L", (width, height), 255)
    draw = ImageDraw.Draw(page)
    font = ImageFont.truetype(FONT, 110)
    for i, ch in enumerate(letters()):
        r, c = divmod(i, COLUMNS)
        x, y = margin + c * box, margin + r * box
        draw.rectangle([x, y, x + box, y + box], outline=0, width=line)
        draw.text((x + box // 2, y + box - 45), ch, font=font, fill=0, anchor="ms")
    for x, y in [(40, 40), (width - 100, 40), (40, height - 100), (width - 100, height - 100)]:
        draw.rectangle([x, y, x + 60, y + 60], fill=0)
    page = page.rotate(0.3, resample=Image.BICUBIC, fillcolor=255).filter(ImageFilter.GaussianBlur(0.8))
    # The same grain on every run: a failure must not come and go with the noise.
    rng = random.Random(36)
    noise = Image.frombytes("L", (width, height), rng.randbytes(width * height))

    def paper(level):
        return noise.point(lambda v: max(0, min(255, round(level + (v - 128) * 0.15))))

    ink = page.point(lambda v: 255 - v)  # 255 where the ink is
    if kind == "bw":
        page.point(lambda v: 0 if v < 128 else 255).convert("1").save(path, dpi=(300, 300))
        return
    if kind == "grey":
        out = Image.composite(Image.new("L", (width, height), 35), paper(236), ink)
    else:
        tinted = Image.merge("RGB", [paper(v) for v in (244, 236, 214)])
        out = Image.composite(Image.new("RGB", (width, height), (25, 35, 120)), tinted, ink)
    # A few specks of dust, as on a real scan.
    d = ImageDraw.Draw(out)
    for _ in range(40):
        x, y = rng.randrange(width), rng.randrange(height)
        d.point((x, y), fill=(90, 90, 90) if kind == "colour" else 90)
    if file_type == "JPEG":
        out.save(path, "JPEG", quality=88, dpi=(300, 300))
    else:
        out.save(path, file_type)


def longest_black_column(im):
    """The longest vertical run of pure black pixels in a picture."""
    width, height = im.size
    px = im.load()
    longest = 0
    for x in range(width):
        run = 0
        for y in range(height):
            run = run + 1 if px[x, y] == (0, 0, 0) else 0
            longest = max(longest, run)
    return longest


def make_eps(path):
    """A drawing as an EPS file: the capitals' boxes as frames and a filled bar under each,
    400 by 300 points."""
    paths = []
    for i in range(12):
        r, c = divmod(i, 4)
        x, y = 20 + c * 95, 300 - 30 - (r + 1) * 90
        # A frame: the outer square clockwise, the inner one the other way round.
        paths.append("%d %d m %d %d l %d %d l %d %d l h" % (x, y, x + 80, y, x + 80, y + 80, x, y + 80))
        paths.append("%d %d m %d %d l %d %d l %d %d l h f" % (x + 4, y + 4, x + 4, y + 76, x + 76, y + 76, x + 76, y + 4))
        paths.append("%d %d m %d %d l %d %d l %d %d l f" % (x + 20, y + 15, x + 60, y + 15, x + 40, y + 65, x + 38, y + 65))
    with open(path, "w") as f:
        f.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 400 300\n%%EndProlog\n")
        f.write("\n".join(paths) + "\n%%Trailer\n")


class Road:
    def __init__(self, args):
        self.program = args.program
        self.editor_program = args.editor
        self.artifacts = args.artifacts
        self.work = tempfile.mkdtemp(prefix="lumi-road-")
        self.proc = None
        self.editor = None
        self.main = None
        self.shots = 0
        self.log = open(os.path.join(self.artifacts, "road.log"), "w")
        self.known = set()
        self.failures = []

    # -- plumbing ---------------------------------------------------------------------------

    def say(self, *what):
        text = " ".join(str(w) for w in what)
        print(text, flush=True)
        self.log.write(text + "\n")
        self.log.flush()

    def left(self):
        return DEADLINE - time.monotonic()

    def run(self, *cmd, timeout=10, check=True):
        try:
            r = subprocess.run(cmd, capture_output=True, text=True, timeout=min(timeout, max(self.left(), 1)))
        except subprocess.TimeoutExpired:
            raise RoadFailure("%s did not finish in %ss" % (" ".join(cmd), timeout))
        if check and r.returncode != 0:
            raise RoadFailure("%s failed: %s" % (" ".join(cmd), r.stderr.strip()))
        return r.stdout

    def env(self, run):
        home = os.path.join(self.work, run)
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                   XDG_STATE_HOME=home + "/state", XDG_CACHE_HOME=home + "/cache",
                   XDG_RUNTIME_DIR=home + "/runtime", TMPDIR=home + "/tmp", QT_QPA_PLATFORM="xcb",
                   LC_ALL="C.UTF-8")
        # The toolkit's own allocations at exit are not the program's.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0:strict_string_checks=0").lstrip(":")
        for d in ("config", "data", "state", "cache", "runtime", "tmp"):
            os.makedirs(os.path.join(home, d), mode=0o700, exist_ok=True)
        return home, env

    def alive(self, what):
        if self.proc.poll() is not None:
            raise RoadFailure("the program ended (status %s) %s; its output:\n%s"
                              % (self.proc.returncode, what, self.output()))

    def output(self):
        try:
            with open(self.proc_log) as f:
                return f.read()[-6000:]
        except OSError:
            return ""

    def visible(self, pattern):
        out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name", pattern,
                       check=False)
        return [int(w) for w in out.split()]

    def name_of(self, window):
        return self.run("xdotool", "getwindowname", str(window), check=False).strip()

    def wait_window(self, pattern, what, timeout=30, exclude=()):
        """A visible window of the program whose name matches, not among `exclude`."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and self.left() > 0:
            self.alive("while waiting for " + what)
            found = [w for w in self.visible(pattern) if w not in exclude and not self.progress(w)]
            if found:
                time.sleep(0.3)  # its first paint
                return found[0]
            time.sleep(0.1)
        raise RoadFailure("no %s window (name %r) within %ss; windows: %s"
                          % (what, pattern, timeout, self.windows()))

    def named(self, name, what, timeout=30):
        """The window of exactly that name: a search may also answer a tool window made in the
        same moment, whose name it read before it was set."""
        self.wait_window("^%s$" % re.escape(name), what, timeout=timeout)
        time.sleep(0.3)
        named = [w for w in self.visible("^%s$" % re.escape(name)) if self.name_of(w) == name]
        if not named:
            raise RoadFailure("no window is named %s; windows: %s" % (name, self.windows()))
        return named[0]

    def progress(self, window):
        # The progress window comes and goes by itself while the work lasts.
        return self.name_of(window) == "Processing..."

    def new_windows(self):
        return [w for w in self.visible(".") if w not in self.known and not self.progress(w)]

    def wait_gone(self, window, what, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end and self.left() > 0:
            self.alive("while " + what + " was open")
            if window not in self.visible(".*"):
                return
            time.sleep(0.1)
        raise RoadFailure("the %s window stayed open for %ss" % (what, timeout))

    def windows(self):
        ids = self.visible(".*") if self.proc and self.proc.poll() is None else []
        return ", ".join("%s %r" % (w, self.name_of(w)) for w in ids) or "none"

    def size(self, window):
        out = self.run("xdotool", "getwindowgeometry", str(window), check=False)
        m = re.search(r"Geometry: (\d+)x(\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else (0, 0)

    def choose_first(self, window, template, combo):
        """The first entry of a drop-down list, found from the dialog's template. Labels do not
        take their mnemonic's focus to the list beside them, and keys pressed in an open list
        reach the dialog too (Escape cancels it), so the wheel turns the list to its top."""
        width, height = self.size(window)
        x, y, w = combo
        self.run("xdotool", "mousemove", "--window", str(window), str(round((x + w / 2) * width / template[0])),
                 str(round((y + 6) * height / template[1])))
        time.sleep(0.2)
        self.run("xdotool", "click", "--repeat", "6", "--delay", "80", "4")
        # Out of every window: a pointer left over the image would change its status and tips.
        self.run("xdotool", "mousemove", "1275", "1019")
        time.sleep(0.3)

    def keys(self, window, *keys):
        self.run("xdotool", "windowfocus", "--sync", str(window), timeout=10)
        for k in keys:
            self.run("xdotool", "key", "--clearmodifiers", k)
            time.sleep(0.15)

    def type(self, window, text):
        self.run("xdotool", "windowfocus", "--sync", str(window), timeout=10)
        self.run("xdotool", "type", "--delay", "20", text, timeout=30)

    def shot(self, window, name):
        self.shots += 1
        path = os.path.join(self.artifacts, "%02d-%s.png" % (self.shots, name))
        target = str(window) if window else "root"
        self.run("import", "-window", target, path, timeout=20, check=False)
        return path

    def grab(self, window):
        path = os.path.join(self.work, "grab.png")
        self.run("import", "-window", str(window), path, timeout=20)
        with Image.open(path) as im:
            return im.convert("RGB")

    def steady(self, window, timeout=5):
        """The window's picture once two grabs a moment apart agree."""
        end = time.monotonic() + timeout
        last = self.grab(window)
        while time.monotonic() < end:
            time.sleep(0.3)
            now = self.grab(window)
            if not ImageChops.difference(last, now).getbbox():
                return now
            last = now
        return last

    def document_view(self):
        """The main window without its status bar, once no dialog is open. Without a window
        manager nothing gives the focus back when a dialog goes, and an inactive image window
        draws its title otherwise: the main window takes the focus first."""
        self.run("xdotool", "windowfocus", "--sync", str(self.main), timeout=10)
        time.sleep(0.4)
        im = self.grab(self.main)
        return im.crop((0, 0, im.width, im.height - 30))

    # -- the program ------------------------------------------------------------------------

    def start(self, run, sheet):
        home, self.env_run = self.env(run)
        # The program's own data folder with the name ranges it ships, and one name range a
        # user would add beside them.
        data = os.path.join(home, "shared")
        self.ranges = os.path.join(data, "name ranges")
        os.makedirs(self.ranges)
        for entry in os.listdir(os.path.join(SOURCE, "data")):
            if entry != "name ranges":
                os.symlink(os.path.join(SOURCE, "data", entry), os.path.join(data, entry))
        shipped = os.path.join(SOURCE, "data", "name ranges")
        for entry in os.listdir(shipped) if os.path.isdir(shipped) else []:
            os.symlink(os.path.join(shipped, entry), os.path.join(self.ranges, entry))
        with open(os.path.join(self.ranges, "road.dat"), "w") as f:
            f.write("%%KORVANE NAMERANGE " + RANGE_NAME + "\n" + "\n".join(NAMES) + "\n")
        if SHEET_RANGE not in self.range_captions():
            raise RoadFailure("the program ships no name range %r" % SHEET_RANGE)
        profile = os.path.join(home, "config", "Korvane")
        os.makedirs(profile)
        with open(os.path.join(profile, "Lumitrac5.conf"), "w") as f:
            f.write("[Options]\nApplicationPathPC=s:%s/\nApplicationPathUser=s:%s/\n" % (data, home + "/data"))
        self.proc_log = os.path.join(self.artifacts, run + "-program.log")
        self.launch([sheet] if sheet else [], home, "w")

    def launch(self, files, home, log_mode):
        self.say("start:", self.program, *files)
        self.proc = subprocess.Popen([self.program, "-nologo"] + files, env=self.env_run, cwd=home,
                                     stdout=open(self.proc_log, log_mode), stderr=subprocess.STDOUT)
        self.wait_window("^Lumitrac 5$", "main", timeout=90)
        # Its tool windows may carry the program's name for a moment: the largest is the frame.
        time.sleep(1)
        self.main = max(self.visible("^Lumitrac 5$"), key=lambda w: self.size(w)[0] * self.size(w)[1])
        self.known = set(self.visible(".*"))

    def stop(self):
        for p in (self.proc, self.editor):
            if p and p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.proc = self.editor = None

    def start_editor(self, run):
        report = os.path.join(self.work, run + "-editor.txt")
        log = open(os.path.join(self.artifacts, run + "-editor.log"), "w")
        self.editor = subprocess.Popen([self.editor_program, report], env=self.env_run,
                                       stdout=subprocess.PIPE, stderr=log, text=True)
        line = self.editor.stdout.readline()
        if not line.startswith("listening"):
            raise RoadFailure("the fake editor did not start: %r" % line)
        self.say("editor", line.strip())
        return report

    def menu(self, mnemonic, what, pattern):
        """Image menu command by its mnemonic; answers the dialog it opens."""
        for attempt in range(3):
            self.keys(self.main, "alt+i")
            self.keys(self.main, mnemonic)
            try:
                return self.wait_window(pattern, what, timeout=8 if attempt < 2 else 20, exclude=self.known)
            except RoadFailure:
                if attempt == 2:
                    raise
                self.keys(self.main, "Escape", "Escape")
        return None

    # -- the steps --------------------------------------------------------------------------

    def separate(self, run, threshold=None):
        """Image > Separate Shapes with "Table with borders" (at a threshold typed into the
        dialog, when given); returns once the cells are drawn on the document, or a message
        said there were none."""
        before = self.document_view()
        dlg = self.menu("s", "Separate Shapes", "^Separate Shapes$")
        self.shot(dlg, run + "-separate-shapes")
        # The grey and colour dialog and the black-and-white one: their size, and where the
        # separation algorithm's list lies in it; "Table with borders" is its first entry.
        if self.size(dlg)[0] > 2 * self.size(dlg)[1]:
            raise RoadFailure("the Separate Shapes dialog has an unknown shape %sx%s" % self.size(dlg))
        colour = self.size(dlg)[0] > 400
        template = (372, 196) if colour else (200, 112)
        self.choose_first(dlg, template, (7, 92, 169) if colour else (7, 19, 186))
        self.shot(dlg, run + "-separate-shapes-table")
        if threshold is not None:
            if not colour:
                raise RoadFailure("the black-and-white Separate Shapes dialog has no threshold")
            self.set_threshold(dlg, template, threshold)
            self.shot(dlg, "%s-separate-shapes-threshold-%d" % (run, threshold))
        self.keys(dlg, "Return")
        self.wait_gone(dlg, "Separate Shapes", timeout=60)
        self.alive("after Separate Shapes")
        self.separated(run, before)
        self.shot(self.main, run + "-separated")

    def set_threshold(self, dlg, template, threshold):
        """The threshold typed into its field beside the slider; the slider follows what is
        typed, so a slider that does not move means the field never took the value."""
        width, height = self.size(dlg)
        slider = tuple(round(v * s) for v, s in zip((7, 40, 137, 55), (width / template[0], height / template[1]) * 2))
        was = self.grab(dlg).crop(slider)
        self.run("xdotool", "mousemove", "--window", str(dlg), str(round(159 * width / template[0])),
                 str(round(46 * height / template[1])))
        self.run("xdotool", "click", "1")
        time.sleep(0.2)
        self.run("xdotool", "mousemove", "1275", "1019")
        self.keys(dlg, "End", "shift+Home")
        self.type(dlg, str(threshold))
        time.sleep(0.5)
        if not ImageChops.difference(was, self.grab(dlg).crop(slider)).getbbox():
            raise RoadFailure("the Separate Shapes slider did not move to the typed threshold %d" % threshold)

    def separated(self, run, before, timeout=120):
        """Waits for the separation to end: the cells drawn over the document (a view that
        differs from the one before and holds still, with no progress window up), or a
        message that it found none, which is a failure."""
        end = time.monotonic() + timeout
        last = None
        while time.monotonic() < end and self.left() > 0:
            self.alive("while Separate Shapes worked")
            extra = self.new_windows()
            if extra:
                time.sleep(0.5)
                for window in self.new_windows():
                    # A separation that finds nothing says so; the road goes on without cells.
                    self.shot(window, run + "-separate-shapes-message")
                    self.failures.append("%s: Separate Shapes answered with a window %r"
                                         % (run, self.name_of(window)))
                    self.keys(window, "Return")
                    self.wait_gone(window, "Separate Shapes' message")
                return
            if any(self.progress(w) for w in self.visible(".")):
                last = None
                time.sleep(0.3)
                continue
            now = self.document_view()
            if ImageChops.difference(before, now).getbbox():
                if last is not None and not ImageChops.difference(last, now).getbbox():
                    return
                last = now
            else:
                last = None
            time.sleep(0.3)
        raise RoadFailure("the document showed no cells %ss after Separate Shapes was accepted" % timeout)

    def range_captions(self):
        """The name ranges' captions in the order the program lists them: by their files'
        names."""
        captions = []
        for entry in sorted(os.listdir(self.ranges)):
            if entry.lower().endswith(".dat"):
                with open(os.path.join(self.ranges, entry), encoding="latin-1") as f:
                    first = f.readline().rstrip("\r\n")
                if first.startswith("%%KORVANE NAMERANGE"):
                    captions.append(first[len("%%KORVANE NAMERANGE"):].lstrip())
        return captions

    def place_dialog(self, run, mode, name_range=RANGE_NAME, skip_empty=False):
        dlg = self.menu("p", "Place into Font", "^Place into Font$")
        # The mode list has the focus: "Names" is its first entry, "Unicode indexes" its second.
        self.keys(dlg, "Home")
        if mode == "unicode":
            self.keys(dlg, "Down")
        else:
            # The name range by its caption, counted down the list from its top.
            captions = self.range_captions()
            if name_range not in captions:
                raise RoadFailure("no name range %r among %s" % (name_range, captions))
            self.keys(dlg, "Tab", "Home", *(["Down"] * captions.index(name_range)))
        if skip_empty:
            # A sheet with boxes left empty: their cells make no glyphs.
            was = self.grab(dlg)
            self.keys(dlg, "alt+k")
            time.sleep(0.3)
            if not ImageChops.difference(was, self.grab(dlg)).getbbox():
                raise RoadFailure("Alt+K did not tick Skip empty cells in Place into Font")
        self.shot(dlg, "%s-place-into-font-%s" % (run, mode))
        self.keys(dlg, "Return")
        self.wait_gone(dlg, "Place into Font")
        trace = self.wait_window("^Trace Options$", "Trace Options", exclude=self.known)
        self.shot(trace, "%s-trace-options-%s" % (run, mode))
        self.keys(trace, "Return")
        self.wait_gone(trace, "Trace Options", timeout=90)

    def place_into_file(self, run, mode, name_range=RANGE_NAME, skip_empty=False):
        self.place_dialog(run, mode, name_range, skip_empty)
        message = self.wait_window("^Lumitrac 5$", "no-editor message", timeout=90, exclude=self.known)
        self.shot(message, "%s-no-editor-%s" % (run, mode))
        self.keys(message, "Return")
        self.wait_gone(message, "no-editor message")
        question = self.wait_window("^Lumitrac 5$", "question offering a KGX file", timeout=15,
                                    exclude=self.known | {message})
        self.shot(question, "%s-kgx-question-%s" % (run, mode))
        self.keys(question, "Return")  # "Yes" is the default button
        self.wait_gone(question, "KGX question")
        save = self.wait_window(".", "KGX file dialog", timeout=15, exclude=self.known | {message, question})
        self.shot(save, "%s-kgx-save-%s" % (run, mode))
        path = os.path.join(self.work, "%s-%s.kgx" % (run, mode))
        # The proposed name goes; plain editing keys, none the main window also knows.
        self.keys(save, "End", "shift+Home")
        self.type(save, path)
        self.shot(save, "%s-kgx-save-typed-%s" % (run, mode))
        self.keys(save, "Return")
        self.wait_gone(save, "KGX file dialog")
        end = time.monotonic() + 20
        while not os.path.exists(path) and time.monotonic() < end:
            time.sleep(0.1)
        if not os.path.exists(path):
            raise RoadFailure("no KGX file at " + path)
        return path

    def place_into_editor(self, run, mode, report):
        before = read_report(report)
        self.place_dialog(run, mode)
        end = time.monotonic() + 60
        asked = False
        while time.monotonic() < end:
            self.alive("while the font went to the editor")
            # Once the editor holds a font, the program asks which one to place into.
            target = [w for w in self.new_windows() if self.name_of(w) == "Export as Outline Font"]
            if target and not asked:
                asked = True
                time.sleep(0.3)
                self.shot(target[0], "%s-editor-target-%s" % (run, mode))
                self.keys(target[0], "Return")  # "New font..."
                self.wait_gone(target[0], "Export as Outline Font")
                continue
            now = read_report(report)
            if len(now["fonts"]) > len(before["fonts"]) and now["commands"][-1:] == [11]:
                return now["fonts"][-1]
            if self.new_windows():
                time.sleep(0.5)
                extra = self.new_windows()
                # A window seen before its title was set is looked at again by name.
                if not asked and any(self.name_of(w) == "Export as Outline Font" for w in extra):
                    continue
                if extra:
                    self.shot(extra[0], "%s-editor-unexpected-%s" % (run, mode))
                    raise RoadFailure("a window %r came up instead of the font reaching the editor"
                                      % self.name_of(extra[0]))
            time.sleep(0.2)
        raise RoadFailure("the editor got no finished font; it has: %s" % read_report(report))

    def sheet(self, kind):
        run = kind
        sheet = os.path.join(self.work, "sheet-%s.%s" % (kind, "png" if kind == "bw" else "jpg"))
        make_sheet(sheet, kind)
        shutil.copy(sheet, os.path.join(self.artifacts, os.path.basename(sheet)))
        with open(sheet, "rb") as f:
            original = f.read()
        self.start(run, sheet)
        self.shot(self.main, run + "-opened")
        self.separate(run)
        view = self.document_view()
        expected = {
            "unicode": [UNICODE_START + i for i in range(len(NAMES))],
            "names": [ord(agl.toUnicode(n)) for n in NAMES],
        }
        failures = self.failures

        def unchanged(step):
            self.alive("after " + step)
            diff = ImageChops.difference(view, self.document_view()).getbbox()
            if diff:
                self.shot(self.main, run + "-changed")
                failures.append("%s: the document's window changed after %s (at %s)" % (run, step, diff))
            with open(sheet, "rb") as f:
                if f.read() != original:
                    failures.append("%s: the sheet's file changed after %s" % (run, step))

        def check(step, glyphs, unicodes, font_name=None):
            want = expected[step.split()[-1]]
            self.say("%s %s: %d glyphs, Unicode %s, font name %r"
                     % (run, step, glyphs, " ".join("%X" % u for u in unicodes), font_name))
            if glyphs != len(want):
                failures.append("%s %s: %d glyphs for %d cells" % (run, step, glyphs, len(want)))
            if unicodes != want:
                failures.append("%s %s: Unicode values %s, expected %s"
                                % (run, step, " ".join("%X" % u for u in unicodes),
                                   " ".join("%X" % u for u in want)))
            if font_name is not None and not font_name:
                failures.append("%s %s: no font name" % (run, step))

        for mode in ("unicode", "names"):
            step = "KGX " + mode
            try:
                path = self.place_into_file(run, mode)
                walked = walk(path)
                shutil.copy(path, os.path.join(self.artifacts, os.path.basename(path)))
                check(step, int(walked.get("glyphs", "0")),
                      [int(u, 16) for u in walked.get("unicodes", "").split()], walked.get("font_name", ""))
            except RoadFailure as e:
                failures.append("%s %s: %s" % (run, step, e))
                self.recover(run, step)
            unchanged(step)

        report = self.start_editor(run)
        for mode in ("unicode", "names"):
            step = "editor " + mode
            try:
                font = self.place_into_editor(run, mode, report)
                unicodes = [u for g in font["glyphs"] for u in g[1]]
                names = [g[0] for g in font["glyphs"]]
                self.say("%s %s: the editor got the font's texts %s and the glyph names %s"
                         % (run, step, font["strings"], " ".join(names)))
                if mode == "names" and names != NAMES:
                    failures.append("%s %s: glyph names %s, expected %s" % (run, step, names, NAMES))
                # Every cell holds a letter: its glyph must come with the outline traced from it.
                bare = [g[0] for g in font["glyphs"] if g[2] == 0]
                if bare:
                    failures.append("%s %s: glyphs without an outline: %s" % (run, step, " ".join(bare)))
                check(step, len(font["glyphs"]), unicodes)
            except RoadFailure as e:
                failures.append("%s %s: %s" % (run, step, e))
                self.recover(run, step)
            unchanged(step)
        shutil.copy(report, os.path.join(self.artifacts, os.path.basename(report)))
        if kind == "grey":
            try:
                self.tool_options(run)
            except RoadFailure as e:
                failures.append("%s Tool Options panel: %s" % (run, e))
        self.stop()

    def written(self, kind):
        """A handwriting sheet as a person brings it (written_sheets.py): separate boxes in a
        colour photo ("boxes"), those of a page that does not lie flat ("bent") or whose lines bow
        ("bowed"), letters on the guide lines of a ruled grid in a grey scan ("guides"), that
        grid scanned sideways and a little turned ("turned"), which Tools > Rotate > 90 CCW turns
        upright first, big letters in a grid of dashed upright lines ("dashed") or against their
        boxes' left lines ("against"), boxes with rounded corners ("rounded"), or a printed
        template of grey boxes with a circle and two upright guides in each, half filled in
        ("template", separated at a threshold that keeps the grey lines, its empty boxes' cells
        skipped when placed). Separate Shapes ("Table with borders") must make a cell of every
        written box and of nothing else, as check_cells() says (read back from Image > Save
        Separation Info); Place Into Font with the shipped whole-sheet name range must name
        each glyph after the letter written in its box, and on the sheets of MEASURED each
        glyph's outline must be its letter's, standing where the letter stands."""
        run = kind
        sheet = os.path.join(self.work, "sheet-%s.jpg" % kind)
        truth = written_sheets.make(kind, sheet)
        shutil.copy(sheet, os.path.join(self.artifacts, os.path.basename(sheet)))
        begun = time.monotonic()
        self.start(run, sheet)
        self.shot(self.main, run + "-opened")
        if kind == "turned":
            self.keys(self.main, "alt+t", "r", "Down", "Down", "Down", "Return")
            time.sleep(2)
            self.alive("after Tools > Rotate > 90 CCW")
            self.shot(self.main, run + "-turned-upright")
        # The template's grey lines are kept only below the default threshold.
        self.separate(run, THRESHOLDS.get(kind))
        # A closer look at the cells and their baselines: the sheet's middle at actual size.
        self.keys(self.main, "alt+v", "x")
        time.sleep(1)
        self.shot(self.main, run + "-separated-actual-pixels")
        cells = self.save_separation(run)
        wrong = self.check_cells(run, cells, truth)
        if wrong:
            self.closer(run, wrong, truth["picture"].size)
        step = "KGX names"
        try:
            # Boxes left empty must make no glyphs.
            empty = len(truth["letters"]) < len(truth["boxes"])
            path = self.place_into_file(run, "names", SHEET_RANGE, skip_empty=empty)
            walked = walk(path)
            shutil.copy(path, os.path.join(self.artifacts, os.path.basename(path)))
            letters = truth["letters"]
            unicodes = [int(u, 16) for u in walked.get("unicodes", "").split()]
            self.say("%s %s: %s glyphs, Unicode %s, names %s" % (run, step, walked.get("glyphs"),
                     " ".join("%X" % u for u in unicodes), walked.get("names", "(not listed)")))
            if int(walked.get("glyphs", "0")) != len(letters):
                self.failures.append("%s %s: %s glyphs for %d boxes" % (run, step, walked.get("glyphs"), len(letters)))
            if unicodes != [ord(ch) for ch in letters]:
                self.failures.append("%s %s: Unicode values %s, the letters are %s"
                                     % (run, step, " ".join("%X" % u for u in unicodes), "".join(letters)))
            names = [agl.UV2AGL[ord(ch)] for ch in letters]
            if walked.get("names", "").split() != names:
                self.failures.append("%s %s: glyph names %s, expected %s"
                                     % (run, step, walked.get("names", "(not listed)"), " ".join(names)))
            if kind in MEASURED:
                self.check_outlines(run, step, path, truth)
        except RoadFailure as e:
            self.failures.append("%s %s: %s" % (run, step, e))
            self.recover(run, step)
        self.alive("after placing the " + kind + " sheet")
        self.say("%s: %.0f s from the start of the program" % (run, time.monotonic() - begun))
        self.stop()

    def chart(self):
        """A ruled chart of the template's boxes printed touching (written_sheets.py's "chart"),
        scanned turned: Separate Shapes ("Table with borders" at the template's threshold), a
        cell dragged a little with the cell tool, then Image > Baseline > Search Again. Every cell
        must keep its row and its place in the reading order and the baselines stay where the
        separation put them: the moved cell's within 2 pixels (it lies a few pixels over now),
        the others' within 1 (the moved cell's row is measured again), each read back from Image
        > Save Separation Info before and after. What the separation made of the chart is said
        beside it, as check_cells() judges it, not held against the road."""
        run = "chart"
        sheet = os.path.join(self.work, "sheet-chart.jpg")
        truth = written_sheets.make("chart", sheet)
        shutil.copy(sheet, os.path.join(self.artifacts, os.path.basename(sheet)))
        self.start(run, sheet)
        self.shot(self.main, run + "-opened")
        self.separate(run, THRESHOLDS[run])
        separated = self.save_separation(run + "-separated")
        held, self.failures = self.failures, []
        self.check_cells(run, separated, truth)
        for f in self.failures:
            self.say("%s: the separation (not held against this road): %s" % (run, f))
        self.failures = held
        rows = sorted({c[4] for c in separated})
        self.say("%s: the separation made %d cells in %d rows of cells for %d boxes, %d of them written"
                 % (run, len(separated), len(rows), len(truth["boxes"]), len(truth["letters"])))
        if not separated:
            raise RoadFailure("the separation made no cell to move")
        # The whole sheet in the window: the cell of the ninth box (or the one nearest it) taken
        # by a point a quarter down it, clear of its edges and its baseline's handle.
        self.keys(self.main, "alt+v", "f")
        time.sleep(1)
        size = truth["picture"].size
        frame = self.image_frame(self.document_view(), size[0] / size[1])

        def on_screen(x, y):
            return (str(round(frame[0] + x * (frame[2] - frame[0]) / size[0])),
                    str(round(frame[1] + y * (frame[3] - frame[1]) / size[1])))

        box = truth["boxes"][8]
        mid = written_sheets.mapped(truth["seen"].projection, box)
        mid = ((mid[0] + mid[2]) / 2, (mid[1] + mid[3]) / 2)
        moved = min(range(len(separated)), key=lambda i: (
            not (separated[i][0] <= mid[0] < separated[i][2] and separated[i][1] <= mid[1] < separated[i][3]),
            abs((separated[i][0] + separated[i][2]) / 2 - mid[0]) + abs((separated[i][1] + separated[i][3]) / 2 - mid[1])))
        left, top, right, bottom = separated[moved][:4]
        grab = ((left + right) / 2, top + (bottom - top) / 4)
        self.run("xdotool", "mousemove", "--window", str(self.main), *on_screen(*grab))
        self.run("xdotool", "click", "1")
        time.sleep(0.5)
        self.shot(self.main, run + "-cell-selected")
        self.run("xdotool", "mousedown", "1")
        for k in range(1, 6):
            time.sleep(0.05)
            self.run("xdotool", "mousemove", "--window", str(self.main), *on_screen(grab[0] + 3 * k, grab[1] + 2 * k))
        time.sleep(0.2)
        self.run("xdotool", "mouseup", "1")
        self.run("xdotool", "mousemove", "1275", "1019")
        time.sleep(0.5)
        self.shot(self.main, run + "-cell-moved")
        edited = self.save_separation(run + "-edited")
        changed = [i for i, (a, b) in enumerate(zip(separated, edited)) if a[:4] != b[:4]]
        self.say("%s: cells whose box the drag changed: %s (%s)" % (run, changed, [edited[i][:4] for i in changed]))
        if len(edited) != len(separated) or changed != [moved]:
            raise RoadFailure("dragging cell %d changed cells %s of %d (of %d before)"
                              % (moved + 1, [i + 1 for i in changed], len(edited), len(separated)))
        # Image > Baseline > Search Again: the submenu opens on its first item; the command is the
        # last but one.
        self.keys(self.main, "alt+i", "b", "Up", "Up", "Return")
        time.sleep(1)
        self.alive("after Search Again")
        self.shot(self.main, run + "-searched")
        searched = self.save_separation(run + "-searched")
        self.say("%s: the moved cell's baseline %.1f after the search, %.1f as separated; its row %d, was %d"
                 % (run, searched[moved][5] if moved < len(searched) else float("nan"), separated[moved][5],
                    searched[moved][4] if moved < len(searched) else -1, separated[moved][4]))
        if [c[:4] for c in searched] != [c[:4] for c in edited]:
            self.failures.append("%s: Search Again changed the cells or their order: %s" % (run, searched))
        else:
            for i, (was, now) in enumerate(zip(separated, searched)):
                if now[4] != was[4]:
                    self.failures.append("%s: cell %d is in row %d after Search Again, was %d" % (run, i + 1, now[4], was[4]))
                if abs(now[5] - was[5]) > (2 if i == moved else 1):
                    self.failures.append("%s: cell %d's baseline %.1f after Search Again, was %.1f"
                                         % (run, i + 1, now[5], was[5]))
        self.closer(run, (int(grab[0]), int((top + bottom) / 2)), size, "searched")
        self.alive("after the chart")
        self.stop()

    def check_outlines(self, run, step, path, truth):
        """Each letter's glyph in the KGX file, found by its name, as tall as the letter's ink and
        standing where the letter stands on its line: the outline's bottom above or below the
        glyph's baseline by what the ink's bottom is above or below the line it was written on,
        within 4 pixels. Font units go to pixels by the glyphs' own median of height in units to
        the ink's in pixels, so a glyph that holds more than its letter shows against the rest."""
        by_name = {agl.UV2AGL[ord(l["ch"])]: l for l in truth["written"]}
        pairs = [(name, box, by_name[name]) for name, box in glyph_boxes(path) if box and name in by_name]
        if not pairs:
            self.failures.append("%s %s: no glyph outline of a written letter to measure" % (run, step))
            return
        ratios = sorted((box[3] - box[1]) / (l["ink"][3] - l["ink"][1]) for _, box, l in pairs)
        units = ratios[len(ratios) // 2]
        tall, off, worst = [], [], 0.0
        for name, box, l in pairs:
            ink = l["ink"]
            height = (box[3] - box[1]) / units
            if abs(height - (ink[3] - ink[1])) > max(6, 0.08 * (ink[3] - ink[1])):
                tall.append("%s (%.0f px for %d)" % (name, height, ink[3] - ink[1]))
            error = box[1] / units - (l["baseline"] - ink[3])
            worst = max(worst, error, key=abs)
            if abs(error) > 4:
                off.append("%s (%+.1f px)" % (name, error))
        self.say("%s %s: %d glyph outlines measured at %.2f units a pixel; the worst baseline %+.1f px off the "
                 "writing" % (run, step, len(pairs), units, worst))
        if tall:
            self.failures.append("%s %s: %d glyphs not as tall as their letters: %s"
                                 % (run, step, len(tall), ", ".join(tall)))
        if off:
            self.failures.append("%s %s: %d glyphs not on the line their letters stand on: %s"
                                 % (run, step, len(off), ", ".join(off)))

    def save_separation(self, run):
        """Image > Save Separation Info into a file (named after `run`), read back by the document
        file's oracle: the cells as (left, top, right, bottom, row, baseline)."""
        for attempt in range(3):
            # The item has no mnemonic: the fifth from the menu's end up (Crop by Selection, the
            # last, is disabled without a selection, and the keys pass it by).
            self.keys(self.main, "alt+i", *(["Up"] * 5), "Return")
            try:
                save = self.wait_window(".", "Save Separation Info file dialog", timeout=8 if attempt < 2 else 20,
                                        exclude=self.known)
                break
            except RoadFailure:
                if attempt == 2:
                    raise
                self.keys(self.main, "Escape", "Escape")
        path = os.path.join(self.work, run + "-separation.sep")
        self.keys(save, "End", "shift+Home")
        self.type(save, path)
        self.shot(save, run + "-save-separation")
        self.keys(save, "Return")
        self.wait_gone(save, "Save Separation Info file dialog")
        end = time.monotonic() + 20
        while not os.path.exists(path) and time.monotonic() < end:
            time.sleep(0.1)
        time.sleep(0.5)
        out = self.run(sys.executable, DOCUMENT_ORACLE, "walk", path, os.path.join(self.work, "separation.raw"),
                       timeout=30)
        cells = []
        for line in out.splitlines():
            f = line.split()
            if f and f[0] == "cell":
                cells.append((int(f[1]), int(f[2]), int(f[3]), int(f[4]), int(f[6]), float(f[7])))
        return cells

    def check_cells(self, run, cells, truth):
        """Every written box one cell in reading order and no cell elsewhere (an empty box none
        where boxes hold print), each cell in the row of cells of its row of boxes, clear of its
        box's lines (no pixel dark at the default threshold that the lines alone make at least
        half dark through the lens), holding its whole letter (one against a line at least 95 %
        of its pixels clear of the line), on no label or the title, its baseline within 4 pixels
        of where its letter stands and each row's within 3 on the mean (a turned row's baseline
        leans with it). Each fault is said with its cell and where; a failure for each kind of
        fault names the cells; the cells drawn on the sheet are left to look at when any is
        wrong."""
        boxes, columns, seen = truth["boxes"], truth["columns"], truth["seen"]
        hits, errors, rows, faults, firsts = [0] * len(boxes), {}, {}, {}, []
        previous, stray = -1, 0
        for i, (left, top, right, bottom, row, baseline) in enumerate(cells, 1):
            cell = (left, top, right, bottom)
            x, y = truth["back"]((left + right) / 2, (top + bottom) / 2)
            box = next((k for k, b in enumerate(boxes) if b[0] <= x < b[2] and b[1] <= y < b[3]), None)
            place = "in box %d" % box if box is not None else \
                "over boxes " + ("+".join(map(str, self.boxes_under(cell, truth))) or "none")

            def fault(kind, what, at=None):
                faults.setdefault(kind, []).append("%d (%s)" % (i, place))
                self.say("%s: cell %d (%d,%d,%d,%d) %s: %s" % (run, i, left, top, right, bottom, place, what))
                firsts.append(at or ((left + right) // 2, (top + bottom) // 2))

            if any(n[0] < right and left < n[2] and n[1] < bottom and top < n[3] for n in truth["notes"]):
                fault("are on a label or the title", "on a label or the title")
            held, where, parts = seen.line_pixels(cell)
            if held:
                fault("hold pixels of their boxes' lines", "%d pixels of the boxes' lines, within (%d,%d,%d,%d), in "
                      "its %s" % ((held,) + where + (", ".join(parts),)),
                      at=((where[0] + where[2]) // 2, (where[1] + where[3]) // 2))
            if box is None:
                stray += 1
                fault("are outside every box", "outside every box")
                continue
            hits[box] += 1
            if box <= previous:
                fault("are out of reading order", "not in reading order after box %d" % previous)
            previous = box
            known = rows.setdefault(box // columns, row)
            if row != known:
                fault("are in another row of cells than their row of boxes",
                      "row of cells %d, not that of its row of boxes, %d" % (row, known))
            for letter in (l for l in truth["written"] if l["box"] == box):
                every, inside, outside, near = seen.letter(letter, cell)
                whole = written_sheets.mapped(seen.projection, letter["ink"], 1)
                held_whole = cell[0] <= whole[0] and cell[1] <= whole[1] and whole[2] <= cell[2] and whole[3] <= cell[3]
                if not near and not held_whole:
                    fault("cut their letter", "not the whole letter (%d,%d,%d,%d)" % whole)
                if 100 * inside < 95 * every:
                    fault("cut their letter", "%d of the letter's %d pixels clear of the lines, those outside the cell "
                          "within (%d,%d,%d,%d)" % ((inside, every) + outside), at=outside[:2])
                error = baseline - truth["baselines"][box]
                if abs(error) > 4:
                    fault("have their baselines more than 4 pixels off their letters",
                          "the baseline %+.1f from where the letter stands" % error)
                errors.setdefault(box // columns, []).append(error)
        ordered = sorted(rows)
        if [rows[r] for r in ordered] != sorted(rows[r] for r in ordered):
            faults["rows of cells out of the order of the rows of boxes"] = []
        for kind, which in faults.items():
            # Each is said above; the first few name the rest's kind.
            listed = ", ".join(which[:16]) + (", and %d more" % (len(which) - 16) if len(which) > 16 else "")
            self.failures.append("%s: %d cells %s: %s" % (run, len(which), kind, listed) if which else
                                 "%s: %s" % (run, kind))
        written = {l["box"] for l in truth["written"]}
        missing = [k for k, h in enumerate(hits) if h == 0 and k in written]
        doubled = ["%d (%d cells)" % (k, h) for k, h in enumerate(hits) if h > 1]
        if missing:
            spans = []
            for k in missing:
                if spans and spans[-1][1] == k - 1:
                    spans[-1][1] = k
                else:
                    spans.append([k, k])
            self.failures.append("%s: %d boxes without a cell: %s" % (run, len(missing), " ".join(
                "%d" % a if a == b else "%d-%d" % (a, b) for a, b in spans)))
        if doubled:
            self.failures.append("%s: %d boxes with more than one cell: %s" % (run, len(doubled), ", ".join(doubled)))
        unwritten = [k for k, h in enumerate(hits) if h and k not in written and truth["print_inside"]]
        if unwritten:
            self.failures.append("%s: %d empty boxes with a cell of their print alone: %s"
                                 % (run, len(unwritten), " ".join(map(str, unwritten))))
        means = {r: sum(e) / len(e) for r, e in errors.items()}
        worst = max((e for each in errors.values() for e in each), key=abs, default=0.0)
        self.say("%s: %d cells for %d boxes (%d boxes without a cell, %d with more than one, %d cells outside "
                 "every box); baseline errors by row: %s; the worst cell's %+.1f"
                 % (run, len(cells), len(boxes), hits.count(0), len(doubled), stray,
                    " ".join("%+.1f" % means[r] for r in sorted(means)), worst))
        bad = [r for r, e in means.items() if abs(e) > 3]
        if bad:
            self.failures.append("%s: rows %s have their baselines more than 3 pixels off the writing" % (run, bad))
        if faults or missing or doubled or bad or unwritten:
            self.draw_cells(run, cells, truth["picture"])
        return firsts[0] if firsts else None

    def closer(self, run, at, size, name="first-fault"):
        """The picture's point in the middle of the window at actual size: a box round it, within
        what the window shows at that size, dragged with the zoom tool on the whole sheet."""
        self.keys(self.main, "alt+v", "f")
        time.sleep(1)
        frame = self.image_frame(self.document_view(), size[0] / size[1])

        def on_screen(x, y):
            return (str(round(frame[0] + x * (frame[2] - frame[0]) / size[0])),
                    str(round(frame[1] + y * (frame[3] - frame[1]) / size[1])))

        self.run("xdotool", "mousemove", "--window", str(self.main), "19", str(TOOL_ROWS["zoom"]))
        self.run("xdotool", "click", "1")
        self.run("xdotool", "mousemove", "--window", str(self.main), *on_screen(at[0] - 180, at[1] - 120))
        self.run("xdotool", "mousedown", "1")
        for k in range(1, 5):
            time.sleep(0.05)
            self.run("xdotool", "mousemove", "--window", str(self.main),
                     *on_screen(at[0] - 180 + 90 * k, at[1] - 120 + 60 * k))
        time.sleep(0.1)
        self.run("xdotool", "mouseup", "1")
        self.run("xdotool", "mousemove", "1275", "1019")
        time.sleep(1)
        self.shot(self.main, "%s-%s-actual-pixels" % (run, name))

    def boxes_under(self, cell, truth):
        """The boxes at least half of whose inside a cell covers (the cell taken back into the
        sheet as the box of its corners)."""
        corners = [truth["back"](x, y) for x in (cell[0], cell[2]) for y in (cell[1], cell[3])]
        l, t = min(c[0] for c in corners), min(c[1] for c in corners)
        r, b = max(c[0] for c in corners), max(c[1] for c in corners)
        return [k for k, box in enumerate(truth["boxes"])
                if 2 * max(min(r, box[2]) - max(l, box[0]), 0) * max(min(b, box[3]) - max(t, box[1]), 0)
                >= (box[2] - box[0]) * (box[3] - box[1])]

    def draw_cells(self, run, cells, page):
        """The picture with the cells outlined in red and their baselines in green, to look at."""
        grey = page.point(lambda v: min(v, 253))
        drawn = Image.frombytes("P", grey.size, grey.tobytes())
        drawn.putpalette([v for g in range(254) for v in (g, g, g)] + [255, 0, 0, 0, 190, 0])
        d = ImageDraw.Draw(drawn)
        for left, top, right, bottom, _, baseline in cells:
            if top <= baseline < bottom:
                d.line([left, int(baseline), right - 1, int(baseline)], fill=255)
            d.rectangle([left, top, right - 1, bottom - 1], outline=254)
        drawn.save(os.path.join(self.artifacts, "%s-cells.png" % run))

    def tool_options(self, run):
        """View > Tool Options Panel shows the panel beside the image window; the Tools bar's cell
        tool buttons, tried from the top down, each retitle it, up to the Scale tool."""
        self.keys(self.main, "alt+v")
        self.keys(self.main, "o")
        panel = self.wait_window("^(Tool Options|.* tool)$", "Tool Options panel", timeout=10, exclude=self.known)
        seen = [self.name_of(panel)]
        width, height = self.size(self.main)
        for y in range(60, height - 60, 10):
            self.run("xdotool", "mousemove", "--window", str(self.main), "20", str(y), "click", "1")
            time.sleep(0.15)
            name = self.name_of(panel)
            if name != seen[-1]:
                seen.append(name)
            if name == "Scale tool":
                break
        self.run("xdotool", "mousemove", "1275", "1019")
        time.sleep(0.3)
        self.shot(None, run + "-tool-options-panel")
        self.say("%s: the Tool Options panel was titled %s" % (run, ", ".join(seen)))
        for title in ("Cell tool", "Knife tool", "Scale tool"):
            if title not in seen:
                self.failures.append("%s: the Tool Options panel never showed %r (it showed %s)"
                                     % (run, title, ", ".join(seen)))
        self.alive("after the Tool Options panel")

    def open_only(self, kind):
        """A sheet in another file type opens into a document window that shows its ink."""
        sheet = os.path.join(self.work, "sheet-%s.%s" % (kind, kind))
        make_sheet(sheet, kind)
        self.start(kind, sheet)
        self.shot(self.main, kind + "-opened")
        view = self.document_view().convert("L")
        w, h = view.size
        middle = view.crop((w // 4, h // 4, 3 * w // 4, 3 * h // 4))
        dark = sum(1 for v in middle.getdata() if v < 128)
        self.say("%s: %d dark pixels in the middle of the window" % (kind, dark))
        if dark < 200:
            self.failures.append("%s: the opened sheet shows no ink (%d dark pixels)" % (kind, dark))
        self.alive("after opening the " + kind + " sheet")
        self.stop()

    def image_frame(self, view, aspect):
        """The black frame the view draws round the image: two rows whose longest black runs
        start and end together, as far apart as the image's aspect says."""
        # Black: the title bar's dark grey and the scan's ink are lighter.
        view = view.convert("L").point(lambda v: 0 if v < 20 else 255)
        w, h = view.size
        px = view.load()
        runs = {}
        for y in range(h):
            best, start = (0, 0), None
            for x in range(w + 1):
                black = x < w and px[x, y] == 0
                if black and start is None:
                    start = x
                elif not black and start is not None:
                    best = max(best, (x - start, start), key=lambda r: r[0])
                    start = None
            if best[0] > 100:
                runs[y] = (best[1], best[1] + best[0] - 1)
        for top in sorted(runs):
            for bottom in sorted(runs):
                (l0, r0), (l1, r1) = runs[top], runs[bottom]
                if bottom - top > 20 and abs(l0 - l1) <= 1 and abs(r0 - r1) <= 1 \
                        and abs((r0 - l0) / (bottom - top) - aspect) < 0.05 * aspect:
                    return (l0, top, r0, bottom)
        raise RoadFailure("no image frame to be seen in the window")

    def options(self):
        """Tools > Options: Undo levels set to 37 on the "Other options" page and accepted with
        Enter; the program ends through File > Exit, starts again and shows 37 there, and its
        second exit writes the 37 it loaded back to the settings file."""
        run = "options"
        sheet = os.path.join(self.work, "sheet-options.jpg")
        make_sheet(sheet, "grey")
        self.start(run, sheet)
        profile = os.path.join(self.work, run, "config", "Korvane", "Lumitrac5.conf")

        def open_options(attempts=3):
            for attempt in range(attempts):
                # "O" also marks the Outline submenu; the menu opens on its first item, and the
                # item is the last but one (Customize comes after it).
                self.keys(self.main, "alt+t", "Up", "Up", "Return")
                try:
                    return self.named("Options", "Options dialog", timeout=8 if attempt < attempts - 1 else 20)
                except RoadFailure:
                    if attempt == attempts - 1:
                        raise
                    self.keys(self.main, "Escape", "Escape")
            return None

        def exit_program():
            self.keys(self.main, "alt+f", "x")
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                raise RoadFailure("the program did not end after File > Exit")

        def undo_levels():
            with open(profile) as f:
                m = re.search(r"^UndoLevels=i:(-?\d+)$", f.read(), re.M)
            return int(m.group(1)) if m else None

        def session(shot, keys, text, close, what):
            dlg = open_options()
            self.shot(dlg, run + "-" + shot)
            self.keys(dlg, *keys)
            if text:
                self.type(dlg, text)
            self.shot(dlg, run + "-" + shot + "-other-options")
            self.keys(dlg, close)
            self.wait_gone(dlg, "Options")
            exit_program()
            if undo_levels() != 37:
                raise RoadFailure("the settings file holds UndoLevels %s %s, not 37" % (undo_levels(), what))
            self.say("%s: Undo levels 37 %s" % (run, what))

        # The tree has the focus: Ctrl+Tab steps to the next page, Tab enters it.
        session("opened", ("ctrl+Tab", "Tab", "ctrl+a"), "37", "Return", "after OK")
        # Had the start not read the 37, its exit would write its own value over it.
        self.launch([], os.path.join(self.work, run), "a")
        session("reopened", ("ctrl+Tab",), "", "Escape", "after a restart")

    def customize(self):
        """Toolbar buttons moved with the mouse: an Alt-drag takes the Fill tool up before the
        Brush on the tool bar down the left side, a second one drags the Ellipse off the bar into
        the window, and the next start shows the bar as it was left. On the way the Info panel
        is torn off the image window's colour strip."""
        run = "customize"
        sheet = os.path.join(self.work, "sheet-customize.jpg")
        make_sheet(sheet, "grey")
        self.start(run, sheet)

        def bar():
            self.run("xdotool", "mousemove", "1275", "1019")
            time.sleep(0.4)
            return self.grab(self.main).convert("L")

        def button(im, row):
            return im.crop((8, row - 7, 30, row + 7))

        def differs(a, b):
            return sum(abs(x - y) for x, y in zip(a.getdata(), b.getdata())) / max(1, a.width * a.height)

        def like(now, row, was, was_row):
            # The rows are places to click, not the buttons' middles: the best match nearby.
            return min(differs(button(now, row + dy), button(was, was_row)) for dy in range(-8, 9))

        def alt_drag(start, end):
            self.run("xdotool", "mousemove", "--window", str(self.main), "19", str(start))
            self.run("xdotool", "keydown", "alt")
            self.run("xdotool", "mousedown", "1")
            for x, y in (((38 + end[0]) // 3, (2 * start + end[1]) // 3), ((19 + 2 * end[0]) // 3, (start + 2 * end[1]) // 3), end):
                time.sleep(0.05)
                self.run("xdotool", "mousemove", "--window", str(self.main), str(x), str(y))
            time.sleep(0.1)
            self.run("xdotool", "mouseup", "1")
            self.run("xdotool", "keyup", "alt")
            time.sleep(0.4)

        rows = TOOL_ROWS
        before = bar()
        alt_drag(rows["fill"], (19, rows["brush"] - 6))
        moved = bar()
        self.shot(self.main, run + "-fill-moved")
        alt_drag(rows["ellipse"], (600, 500))
        taken = bar()
        self.shot(self.main, run + "-ellipse-taken-off")
        steps = ((moved, "brush", before, "fill", "the Fill tool did not move before the Brush"),
                 (taken, "ellipse", before, "text", "the Ellipse tool was not taken off the bar"))
        for now, at, was, tool_name, failure in steps:
            d = like(now, rows[at], was, rows[tool_name])
            self.say("%s: the button at the %s row against the %s button before: %.1f" % (run, at, tool_name, d))
            if d > 6:
                self.failures.append("%s: %s" % (run, failure))
        # The Info panel torn off the colour strip's swatch: its outline follows the mouse.
        self.run("xdotool", "mousemove", "--window", str(self.main), "53", "89")
        self.run("xdotool", "mousedown", "1")
        for x, y in ((120, 200), (260, 300), (400, 380)):
            time.sleep(0.1)
            self.run("xdotool", "mousemove", "--window", str(self.main), str(x), str(y))
        time.sleep(0.3)
        self.shot(None, run + "-info-panel-dragged")
        self.run("xdotool", "mouseup", "1")
        self.wait_window("^Info$", "Info panel torn off the strip", timeout=10, exclude=self.known)
        self.shot(None, run + "-info-panel-torn-off")
        self.say("%s: the Info panel came off the colour strip" % run)
        self.keys(self.main, "alt+f", "x")
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            raise RoadFailure("the program did not end after File > Exit")
        self.launch([], os.path.join(self.work, run), "a")
        again = bar()
        self.shot(self.main, run + "-restarted")
        d = differs(again.crop((0, 60, 38, 480)), taken.crop((0, 60, 38, 480)))
        self.say("%s: the tool bar after a restart against before the exit: %.1f" % (run, d))
        if d > 6:
            self.failures.append("%s: the tool bar was not kept across a restart" % run)
        self.alive("after a restart")
        self.stop()

    def paint(self):
        """A grey scan retouched by hand: an ellipse drawn round a stretch of the bottom margin
        and filled from its middle, a brush stroke across the top margin, then one Undo, which
        takes the stroke and only the stroke away again."""
        run = "paint"
        sheet = os.path.join(self.work, "sheet-paint.jpg")
        make_sheet(sheet, "grey")
        self.start(run, sheet)
        sheet_w, sheet_h = Image.open(sheet).size
        shown = self.document_view()
        frame = self.image_frame(shown, sheet_w / sheet_h)
        before = shown.convert("L")

        def at(sx, sy):
            return (round(frame[0] + sx * (frame[2] - frame[0]) / sheet_w),
                    round(frame[1] + sy * (frame[3] - frame[1]) / sheet_h))

        def drag(points):
            self.run("xdotool", "mousemove", "--window", str(self.main), *map(str, points[0]))
            self.run("xdotool", "mousedown", "1")
            for p in points[1:]:
                time.sleep(0.05)
                self.run("xdotool", "mousemove", "--window", str(self.main), *map(str, p))
            time.sleep(0.1)
            self.run("xdotool", "mouseup", "1")
            time.sleep(0.3)

        def tool(row):
            # The tool bar down the left side; the letter keys stay locked while the padlock is.
            self.run("xdotool", "mousemove", "--window", str(self.main), "19", str(row))
            self.run("xdotool", "click", "1")
            time.sleep(0.3)

        tool(TOOL_ROWS["ellipse"])
        drag([at(400, 585), at(750, 640), at(1100, 695)])
        tool(TOOL_ROWS["fill"])
        drag([at(750, 640)])
        tool(TOOL_ROWS["brush"])
        drag([at(200 + 50 * i, 100) for i in range(23)])
        self.run("xdotool", "mousemove", "1275", "1019")
        painted = self.document_view().convert("L")
        self.shot(self.main, run + "-painted")
        # The Brushes panel beside the stroke, its tip the brush that painted it.
        self.keys(self.main, "alt+v")
        self.keys(self.main, "b")
        brushes = self.wait_window("^Brushes$", "Brushes panel", timeout=10, exclude=self.known)
        self.run("xdotool", "mousemove", "1275", "1019")
        time.sleep(0.3)
        self.shot(None, run + "-brushes-panel")
        self.say("%s: View > Brushes Panel showed the panel" % run)
        # Nothing in the panel is pure black for long: a tip fits its cell, while a part of the
        # preset chart left unpainted shows as a black bar as tall as the chart.
        panel = self.steady(brushes)
        black = longest_black_column(panel)
        self.say("%s: the longest pure black run down the Brushes panel: %d px" % (run, black))
        if black > 40:
            self.failures.append("%s: the Brushes panel shows a black bar %d px tall" % (run, black))

        def dark(im, box):
            part = im.crop(box)
            return sum(1 for v in part.getdata() if v < 100) / max(1, part.width * part.height)

        def mean(im, box):
            part = im.crop(box)
            return sum(part.getdata()) / max(1, part.width * part.height)

        inside = at(600, 620) + at(900, 660)
        stroke = (at(300, 100)[0], at(300, 100)[1] - 1, at(1200, 100)[0], at(1200, 100)[1] + 2)
        self.say("%s: mean level inside the ellipse %.0f (before %.0f), dark share along the stroke %.2f (before %.2f)"
                 % (run, mean(painted, inside), mean(before, inside), dark(painted, stroke), dark(before, stroke)))
        # The fill grades the paper's grain by its closeness to the pressed pixel's grey.
        if mean(painted, inside) > mean(before, inside) - 40:
            self.failures.append("%s: the filled ellipse does not show" % run)
        if dark(painted, stroke) < 0.3:
            self.failures.append("%s: the brush stroke does not show" % run)
        self.keys(self.main, "ctrl+z")
        undone = self.document_view().convert("L")
        self.shot(self.main, run + "-stroke-undone")
        if dark(undone, stroke) > dark(before, stroke) + 0.05 or mean(undone, inside) > mean(before, inside) - 40:
            self.failures.append("%s: Undo did not take back exactly the stroke" % run)
        self.alive("after painting")
        self.stop()

    def select(self):
        """A grey scan edited by selection: a box selected and moved down into the margin, a zoom
        in by a click and out again by an Alt-click, and a line of text set into the top margin."""
        run = "select"
        sheet = os.path.join(self.work, "sheet-select.jpg")
        make_sheet(sheet, "grey")
        self.start(run, sheet)
        sheet_w, sheet_h = Image.open(sheet).size
        shown = self.document_view()
        frame = self.image_frame(shown, sheet_w / sheet_h)

        def at(sx, sy):
            return (round(frame[0] + sx * (frame[2] - frame[0]) / sheet_w),
                    round(frame[1] + sy * (frame[3] - frame[1]) / sheet_h))

        def drag(points):
            self.run("xdotool", "mousemove", "--window", str(self.main), *map(str, points[0]))
            self.run("xdotool", "mousedown", "1")
            for p in points[1:]:
                time.sleep(0.05)
                self.run("xdotool", "mousemove", "--window", str(self.main), *map(str, p))
            time.sleep(0.1)
            self.run("xdotool", "mouseup", "1")
            time.sleep(0.3)

        def tool(row):
            self.run("xdotool", "mousemove", "--window", str(self.main), "19", str(row))
            self.run("xdotool", "click", "1")
            time.sleep(0.3)

        def away():
            self.run("xdotool", "mousemove", "1275", "1019")
            time.sleep(0.3)

        tool(TOOL_ROWS["select"])
        drag([at(150, 150), at(400, 300), at(600, 400)])
        # Grabbed inside, the box goes down by 300 sheet pixels in steps.
        drag([at(350, 250)] + [at(350, 250 + 30 * i) for i in range(1, 11)])
        away()
        moved = self.document_view().convert("L")
        self.shot(self.main, run + "-moved")
        if not ImageChops.difference(shown.convert("L"), moved).getbbox():
            self.failures.append("%s: the moved selection does not show" % run)

        tool(TOOL_ROWS["zoom"])
        self.run("xdotool", "mousemove", "--window", str(self.main), *map(str, at(700, 500)))
        self.run("xdotool", "click", "1")
        away()
        zoomed = self.document_view().convert("L")
        self.shot(self.main, run + "-zoomed-in")
        if not ImageChops.difference(moved, zoomed).getbbox():
            self.failures.append("%s: a click with the zoom tool did not zoom in" % run)
        self.run("xdotool", "mousemove", "--window", str(self.main), *map(str, at(700, 500)))
        self.run("xdotool", "keydown", "alt")
        self.run("xdotool", "click", "1")
        self.run("xdotool", "keyup", "alt")
        away()
        back = self.document_view().convert("L")
        self.shot(self.main, run + "-zoomed-out")
        if not ImageChops.difference(zoomed, back).getbbox():
            self.failures.append("%s: an Alt-click with the zoom tool did not zoom out" % run)

        shown = self.document_view()
        frame = self.image_frame(shown, sheet_w / sheet_h)
        tool(TOOL_ROWS["text"])
        self.run("xdotool", "mousemove", "--window", str(self.main), *map(str, at(300, 120)))
        self.run("xdotool", "click", "1")
        time.sleep(0.5)
        options = self.named("Text Tool", "Text Tool window", timeout=10)
        # Without a window manager the click gives the edit field its focus.
        self.run("xdotool", "mousemove", "--window", str(options), "60", "14")
        self.run("xdotool", "click", "1")
        time.sleep(0.3)
        self.run("xdotool", "type", "--delay", "40", "Road text", timeout=30)
        time.sleep(1.2)
        self.shot(options, run + "-text-options")
        # The window opens beside the pointer, over the text: out of the way for the look.
        self.run("xdotool", "windowmove", str(options), "760", "640")
        self.run("xdotool", "windowfocus", "--sync", str(self.main), timeout=10)
        away()
        texted = self.document_view().convert("L")
        self.shot(None, run + "-text")
        if not ImageChops.difference(back, texted).getbbox():
            self.failures.append("%s: the typed text does not show" % run)
        # The Palette and Info panels beside the image; a click on the palette's map picks.
        self.keys(self.main, "alt+v")
        self.keys(self.main, "p")
        # By its own name: the search answers any window of the program as well.
        palette = self.named("Palette", "Palette panel", timeout=10)
        self.keys(self.main, "alt+v")
        self.keys(self.main, "i")
        info = self.named("Info", "Info panel", timeout=10)
        # Both open at the same default place: the Info panel steps aside.
        self.run("xdotool", "windowmove", str(info), "870", "420")
        # The palette opens over the image window's edge, and without a window manager either
        # may lie on top: it moves clear of the image so the click reaches the panel.
        self.run("xdotool", "windowmove", str(palette), "870", "230")
        time.sleep(0.3)
        # Until the palette has drawn itself where it now stands: a grab before that shows
        # what lay there.
        before = self.steady(palette)
        # A loaded machine may drop a click that arrives while the panel is still settling:
        # it is clicked again, up to three times, before the road says the click did nothing.
        for _ in range(3):
            self.run("xdotool", "mousemove", "--window", str(palette), "40", "45")
            self.run("xdotool", "click", "1")
            time.sleep(0.3)
            self.run("xdotool", "mousemove", "--window", str(palette), "60", "50")
            end = time.monotonic() + 10
            picked = self.grab(palette)
            while not ImageChops.difference(before, picked).getbbox() and time.monotonic() < end:
                time.sleep(0.3)
                picked = self.grab(palette)
            if ImageChops.difference(before, picked).getbbox():
                break
        self.shot(None, run + "-palette-info")
        self.say("%s: View > Palette Panel and Info Panel showed the panels" % run)
        if not ImageChops.difference(before, picked).getbbox():
            self.failures.append("%s: a click on the Palette panel's map did not change its alpha strip" % run)
        self.alive("after selecting, zooming and setting text")
        self.stop()

    def open_eps(self):
        """An EPS drawing asks for its size first, then opens as a page that shows its ink."""
        drawing = os.path.join(self.work, "drawing.eps")
        make_eps(drawing)
        self.start("eps", drawing)
        dialog = self.named("Open Image", "the drawing's size dialog")
        time.sleep(1)
        self.shot(dialog, "eps-size")
        # Shown while the program still starts up, the dialog may miss the first key.
        for attempt in range(3):
            self.keys(dialog, "Return")
            try:
                self.wait_gone(dialog, "size dialog", timeout=10 if attempt < 2 else 30)
                break
            except RoadFailure:
                if attempt == 2:
                    raise
        time.sleep(1)
        self.shot(self.main, "eps-opened")
        view = self.document_view().convert("L")
        w, h = view.size
        middle = view.crop((w // 4, h // 4, 3 * w // 4, 3 * h // 4))
        dark = sum(1 for v in middle.getdata() if v < 128)
        self.say("eps: %d dark pixels in the middle of the window" % dark)
        if dark < 200:
            self.failures.append("eps: the opened drawing shows no ink (%d dark pixels)" % dark)
        self.alive("after opening the drawing")
        self.stop()

    def dark_middle(self):
        """Dark pixels in the middle half of the document view."""
        view = self.document_view().convert("L")
        w, h = view.size
        return sum(1 for v in view.crop((w // 4, h // 4, 3 * w // 4, 3 * h // 4)).getdata() if v < 128)

    def file_import(self, downs, what, pattern):
        """An item of File > Import: the menu's third entry, then `downs` down its list."""
        for attempt in range(3):
            self.keys(self.main, "alt+f", "Down", "Down", "Right", *(["Down"] * downs), "Return")
            try:
                return self.wait_window(pattern, what, timeout=10 if attempt < 2 else 20, exclude=self.known)
            except RoadFailure:
                if attempt == 2:
                    raise
                self.keys(self.main, "Escape", "Escape", "Escape")
        return None

    def scan(self):
        """File > Import > Select Source lists SANE's test scanner; Acquire puts up the scanner's
        own dialog of mode and resolution, whose Scan opens the page as a new image."""
        conf = os.path.join(self.work, "sane")
        os.makedirs(conf, exist_ok=True)
        with open(os.path.join(conf, "dll.conf"), "w") as f:
            f.write("test\n")
        with open(os.path.join(conf, "test.conf"), "w") as f:
            f.write('number_of_devices 1\nresolution 25.0\nbr_x 120.0\nbr_y 80.0\ntest-picture "Color pattern"\n')
        os.environ["SANE_CONFIG_DIR"] = conf
        try:
            self.start("scan", None)
        finally:
            del os.environ["SANE_CONFIG_DIR"]
        chooser = self.file_import(0, "Select Source", "^Select Source$")
        time.sleep(0.5)
        self.shot(chooser, "scan-select-source")
        self.keys(chooser, "Return")
        self.wait_gone(chooser, "Select Source")
        source = self.file_import(1, "the scanner's dialog", "^Scan$")
        time.sleep(0.5)
        self.shot(source, "scan-source-dialog")
        self.keys(source, "Return")
        self.wait_gone(source, "the scanner's dialog", timeout=60)
        time.sleep(1)
        self.shot(self.main, "scan-acquired")
        dark = self.dark_middle()
        self.say("scan: %d dark pixels in the middle of the window" % dark)
        if dark < 200:
            self.failures.append("scan: the acquired page shows no ink (%d dark pixels)" % dark)
        self.alive("after acquiring a page")
        self.stop()

    def recover(self, run, step):
        """After a failed step: the screen for the record, then every dialog closed."""
        self.shot(None, "%s-failed-%s" % (run, step.replace(" ", "-")))
        self.say("windows:", self.windows())
        for _ in range(6):
            if self.proc.poll() is not None:
                return
            extra = self.new_windows()
            if not extra:
                return
            self.keys(extra[0], "Escape")
            time.sleep(0.5)


def walk(path):
    r = subprocess.run([sys.executable, KGX_WALK, path], capture_output=True, text=True, timeout=30)
    out = {}
    for line in r.stdout.splitlines():
        name, _, value = line.partition(" ")
        out[name] = value
    if r.returncode != 0:
        raise RoadFailure("kgx_walk: " + r.stdout.strip())
    return out


def glyph_boxes(path):
    """(name, box) of each glyph record of a KGX file: the box (left, bottom, right, top, in font
    units) round its outline's contours, curves followed, leaving out specks (contours under 20
    units either way: the paper's grain, traced); None without an outline."""
    sys.path.insert(0, os.path.dirname(KGX_WALK))
    import kgx_walk
    # Points a node stores, by its stored code: move, line, (none), curve (its end first, then
    # both controls), and two kinds of off-curve point.
    points = [1, 1, 0, 3, 1, 1]
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for key, payload, _ in kgx_walk.records(data):
        if key != 2001:
            continue
        c = kgx_walk.Coded(payload)
        c.raw(4)
        name = c.string() if c.byte() == 1 else ""
        if c.byte() != 8:
            out.append((name, None))
            continue
        masters, _, count = c.number(), c.number(), c.number()
        x = y = 0
        contours, last = [], (0, 0)
        for _ in range(count):
            code = c.byte() & 15
            at = []
            for _ in range(points[code]):
                for m in range(masters):
                    dx, dy = c.number(), c.number()
                    if m == 0:
                        x, y = x + dx, y + dy
                        at.append((x, y))
            if code == 0 or not contours:
                contours.append([])
            if code == 3:
                end, c1, c2 = at
                contours[-1] += [tuple((1 - t) ** 3 * a + 3 * (1 - t) ** 2 * t * b + 3 * (1 - t) * t * t * e
                                       + t ** 3 * d for a, b, e, d in zip(last, c1, c2, end))
                                 for t in (k / 16 for k in range(17))]
            else:
                contours[-1] += at
            if at:
                last = at[0]
        boxes = [(min(p[0] for p in q), min(p[1] for p in q), max(p[0] for p in q), max(p[1] for p in q))
                 for q in contours if q]
        boxes = [b for b in boxes if b[2] - b[0] >= 20 or b[3] - b[1] >= 20]
        out.append((name, (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
                           max(b[3] for b in boxes)) if boxes else None))
    return out


def read_report(path):
    fonts, commands = [], []
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        lines = []
    for line in lines:
        parts = line.split(" ")
        if parts[0] == "commands":
            commands = [int(c) for c in parts[1:]]
        elif parts[0] == "font":
            i = int(parts[1])
            while len(fonts) <= i:
                fonts.append({"strings": {}, "numbers": {}, "glyphs": []})
            if parts[2] == "string":
                fonts[i]["strings"][int(parts[3])] = " ".join(parts[4:])
            elif parts[2] == "number":
                fonts[i]["numbers"][int(parts[3])] = int(parts[4])
            elif parts[2] == "glyph":
                fonts[i]["glyphs"].append((parts[3], [int(u[2:], 16) for u in parts[5:]], int(parts[4])))
    return {"fonts": fonts, "commands": commands}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("editor")
    parser.add_argument("artifacts")
    parser.add_argument("--sheets", default="grey,colour,gif,bmp,eps,paint,select")
    args = parser.parse_args()
    args.program, args.editor = os.path.abspath(args.program), os.path.abspath(args.editor)
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)
    road = Road(args)
    failures = road.failures
    try:
        for kind in args.sheets.split(","):
            try:
                if kind in ("gif", "bmp"):
                    road.open_only(kind)
                elif kind == "eps":
                    road.open_eps()
                elif kind == "paint":
                    road.paint()
                elif kind == "select":
                    road.select()
                elif kind == "options":
                    road.options()
                elif kind == "scan":
                    road.scan()
                elif kind == "customize":
                    road.customize()
                elif kind in ("boxes", "bent", "bowed", "guides", "turned", "dashed", "against", "rounded", "template"):
                    road.written(kind)
                elif kind == "chart":
                    road.chart()
                else:
                    road.sheet(kind)
            except RoadFailure as e:
                failures.append("%s: %s" % (kind, e))
                road.shot(None, kind + "-failed")
                road.say("windows:", road.windows() if road.proc else "no program")
            finally:
                road.stop()
    finally:
        road.stop()
        shutil.rmtree(road.work, ignore_errors=True)
    road.say("screens and logs in", args.artifacts)
    for f in failures:
        road.say("FAIL", f)
    if not failures:
        road.say("road: every step passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
