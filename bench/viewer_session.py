"""What the side-by-side viewer benchmarks share: their own Xvfb, the programs compared (Kestrel and
the peers installed), each started with fresh settings, pinned, and brought to its first picture,
the frame watcher that presses keys and tells when a picture appeared, and the sample cards."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = "1920x1080x24"


def cores(spec):
    """The CPU numbers of a taskset list such as 0-3 or 0,2."""
    result = []
    for part in spec.split(","):
        first, _, last = part.partition("-")
        result.extend(range(int(first), int(last or first) + 1))
    return result


def other_cores(pin):
    """The cores outside PIN, where the X server and the watcher run so as not to take the measured
    program's; all cores when PIN takes them all."""
    rest = [c for c in sorted(os.sched_getaffinity(0)) if c not in cores(pin)]
    return ",".join(map(str, rest)) if rest else pin


class ViewerSession:
    """One Xvfb (1920 x 1080) for a benchmark; every program started in it gets its own settings."""

    def __init__(self, build, pin, name):
        self.build = os.path.abspath(build)
        self.pin = pin
        self.name = name
        self.watch = os.path.join(self.build, "bench", "frame-watch")
        for path in (self.watch, self.kestrel()):
            if not os.access(path, os.X_OK):
                sys.exit(f"{name}: {path} not built")
        self.helpers = other_cores(pin)
        self.work = tempfile.mkdtemp(prefix=f"kestrel-{name}.")
        read, write = os.pipe()
        self.server = subprocess.Popen(["taskset", "-c", self.helpers, "Xvfb", "-displayfd", str(write), "-screen", "0",
                                        SCREEN, "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as answer:
            display = answer.readline().strip()
        if not display:
            sys.exit(f"{name}: Xvfb did not start")
        self.display = ":" + display
        self.runs = 0

    def close(self):
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def kestrel(self):
        return os.path.join(self.build, "app", "kestrel")

    def environment(self):
        """Fresh settings, caches and session files for each start: no program resumes an earlier run."""
        self.runs += 1
        home = os.path.join(self.work, f"home{self.runs}")
        os.makedirs(home)
        env = dict(os.environ, DISPLAY=self.display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1")
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def watcher(self, *arguments, timeout=600):
        """Runs the frame watcher (on the helper cores) and returns its JSON answer."""
        done = subprocess.run(["taskset", "-c", self.helpers, self.watch, *map(str, arguments)],
                              env=dict(os.environ, DISPLAY=self.display), stdout=subprocess.PIPE, text=True,
                              timeout=timeout)
        if done.returncode != 0:
            raise RuntimeError(f"frame-watch {arguments[0]} failed")
        return json.loads(done.stdout.strip().splitlines()[-1])

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *map(str, arguments)], env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=30).stdout.strip()


class Program:
    """A running viewer: started pinned, its window found, focused and under the pointer."""

    def __init__(self, session, viewer, card):
        self.session = session
        self.viewer = viewer
        self.started = time.monotonic()
        self.process = subprocess.Popen(["taskset", "-c", session.pin, *viewer.command(session, card)],
                                        env=session.environment(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        self.first_frame_ms = None
        if viewer.reports_first_frame:
            line = self.process.stdout.readline()
            if line.strip() != "first frame":
                self.stop()
                raise RuntimeError(f"{viewer.name} reported no first frame")
            self.first_frame_ms = (time.monotonic() - self.started) * 1000
        window = session.xdotool("search", "--sync", "--onlyvisible", "--pid", self.process.pid)
        if not window:
            self.stop()
            raise RuntimeError(f"{viewer.name} showed no window")
        self.window = window.splitlines()[0]
        # No window manager: every program gets the whole screen the same way.
        session.xdotool("windowmove", self.window, 0, 0)
        session.xdotool("windowsize", self.window, 1920, 1080)
        session.xdotool("windowfocus", "--sync", self.window)
        session.xdotool("mousemove", "960", "540")

    def cpu_seconds(self):
        """User and system time of the whole process so far (every thread)."""
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_rss_mb(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return float("nan")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


class Viewer:
    """How one program is started on a card and stepped: its command, the keys that open the card's
    first picture and step to the next one."""

    def __init__(self, name, command, step_key, open_keys=(), reports_first_frame=False):
        self.name = name
        self.command = command
        self.step_key = step_key
        self.open_keys = open_keys
        self.reports_first_frame = reports_first_frame


def viewers(wanted):
    """Kestrel and the peers of WANTED that are installed. Kestrel opens the card on its card screen
    (Return); Geeqie and qimgv are given the first file of a flat folder holding the card's shots in
    Kestrel's order."""
    table = {
        "kestrel": Viewer("kestrel", lambda s, card: [s.kestrel(), card["root"], "--report-first-frame"], "Right",
                          ("Return",), reports_first_frame=True),
        "geeqie": Viewer("geeqie", lambda s, card: ["geeqie", card["flat"][0]], "Page_Down"),
        "qimgv": Viewer("qimgv", lambda s, card: ["qimgv", card["flat"][0]], "Right"),
    }
    chosen = []
    for name in wanted:
        if name not in table:
            sys.exit(f"unknown program {name}: kestrel, geeqie or qimgv")
        if name != "kestrel" and not shutil.which(name):
            print(f"{name}: not installed, left out (apt-get install {name})", file=sys.stderr)
            continue
        chosen.append(table[name])
    return chosen


def sample_card(build, work, name, arguments):
    """A sample card under WORK (written once, kept for later runs) and a flat folder linking its
    shots in the order Kestrel shows them: capture time, then name."""
    root = os.path.join(work, name)
    if not os.path.isdir(os.path.join(root, "DCIM")):
        print(f"writing the {name} card ({' '.join(arguments)}) ...", file=sys.stderr)
        subprocess.run([os.path.join(build, "tools", "make-sample-card"), root, *arguments], check=True,
                       stdout=subprocess.DEVNULL)
    probe = os.path.join(build, "tools", "kestrel-probe")
    scan = subprocess.run([probe, "scan", root, "--json"], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout
    shots = [json.loads(line) for line in scan.splitlines() if line.strip()]
    files = [s.get("preview") or s.get("raw") for s in shots]
    files = [f if os.path.isabs(f) else os.path.join(root, f) for f in files if f]
    flat = os.path.join(work, name + "-flat")
    if not os.path.isdir(flat):
        os.makedirs(flat)
        for index, path in enumerate(files):
            link = os.path.join(flat, f"{index + 1:05d}{os.path.splitext(path)[1]}")
            try:
                os.link(path, link)
            except OSError:
                os.symlink(path, link)
    return {"name": name, "root": root, "files": files,
            "flat": [os.path.join(flat, f) for f in sorted(os.listdir(flat))]}


def busy_process(core):
    """Another CPU-bound process on one core, for as long as the run."""
    return subprocess.Popen(["taskset", "-c", str(core), "sh", "-c", "while :; do :; done"], start_new_session=True)


def stop_busy(process):
    if process is not None:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
