#!/usr/bin/env python3
"""A bass clip of the corpus, with its kick in the sidechain, rendered through the VST 3 module
in an Ardour session (Debian's ardour7-lua on its None (Dummy) backend) equals sarnet-render's
render of it through the CLAP module with the same settings; the session saved, closed and
opened again in a second ardour7-lua process renders the same.

usage: ardour_render.py --bundle Sarnet.vst3 --render SARNET_RENDER --corpus DIR --lua SCRIPT

The steps, each its own luasession process (one opens one session only):
  create   a 48 kHz session with the stereo tracks "Bass" and "Kick", saved;
  (here)   the clip's files put into the session's interchange folder and, as the .ardour file
           describes them, a Source per channel and a Region on each track's Playlist (Ardour's
           Lua has no audio import outside the editor);
  insert   Sarnet inserted on Bass by class id, Kick's outputs into its sidechain, Split 120 Hz
           and Kick lock on (both away from their defaults), saved, exported;
  reopen   opened again, the settings read back, exported.

How Ardour renders it, and so what the reference is:
  - the export compensates the plug-in's latency on the Bass track: it lines up with the input,
    as sarnet-render --align does;
  - the Kick track feeding the sidechain is not compensated: the kick reaches the plug-in late
    by the plug-in's latency, so the reference's kick is delayed by that much;
  - Sarnet analyses in 5 ms hops (240 frames at 48 kHz) counted from its activation, and the
    plug-in has run through the idle engine's cycles and the export's pre-roll before the clip:
    its render equals sarnet-render's of the clip after P silent frames, P being that count
    modulo 240. The engine runs 960-frame cycles, so P is the pre-roll's alone and the same in
    both processes; the test finds it, then the reopened export must equal the first.
Ardour 7.3's exports crash now and then (a double free as the export finishes, or heap
corruption found later, with no plug-in in the session too) and the output of such a process can
hold garbage samples: a step whose process did not end cleanly is discarded and run again, up
to STEP_ATTEMPTS times, the session restored to what it was before the step.
Equal means the largest difference is at most 1e-6 (float rounding; measured: 0). The render
must also differ from the default settings' and from one without the kick, so that Split, Kick
lock and the sidechain are shown to have reached the plug-in.

Exit status 77 (skipped) when ardour7-lua, Ardour's VST 3 scanner, NumPy/SciPy or the clip is
missing.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
RATE = 48000
CLIP = "d05_slap_octaves"
SECONDS = 5
HOP = 240  # Sarnet's analysis hop at 48 kHz
TOLERANCE = 1e-6
PRESET_ID = "3f0d2c9e-5b7a-4e11-9a53-6c1e8b2d4f70"
# Ardour's own export format "BWAV 32float Export": 32-bit float WAV at the session's rate,
# no dither, no normalisation.
FLOAT_FORMAT_ID = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"
SUPERCLOCK = 282240000  # Ardour 7's time unit per second
STEP_TIMEOUT = 120
STEP_ATTEMPTS = 8

try:
    import numpy as np
    import scipy.io.wavfile as wavfile
except ImportError as e:
    print(f"ardour_render.py: {e}: skipped")
    sys.exit(SKIPPED)


def skip(why):
    print(f"ardour_render.py: {why}: skipped")
    sys.exit(SKIPPED)


def fail(why):
    print(f"ardour_render.py: FAILED: {why}")
    sys.exit(1)


def read_wav(path):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # Ardour's bext chunk
        rate, data = wavfile.read(path)
    return rate, data


def to_float(data):
    if data.dtype == np.int16:
        return data.astype(np.float32) / 32768.0
    if data.dtype == np.int32:
        return data.astype(np.float32) / 2147483648.0
    return data.astype(np.float32)


def stereo(data):
    return np.ascontiguousarray(np.stack([data, data], axis=1) if data.ndim == 1 else data[:, :2])


class Ardour:
    def __init__(self, lua_tool, script, work):
        self.lua_tool, self.script, self.work = lua_tool, script, work
        home = os.path.join(work, "home")
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_STATE_HOME=os.path.join(home, "state"), VST3_PATH=os.path.join(work, "vst3"))
        self.env.pop("DISPLAY", None)

    def step(self, name, session, *args):
        """Runs one step on the session folder until a process ends cleanly with the step done;
        returns its results as a dict. A crashed attempt's session and exports are put back."""
        results = os.path.join(self.work, f"{name}.results")
        before = session + ".before"
        if os.path.exists(session):
            shutil.copytree(session, before)
        for attempt in range(1, STEP_ATTEMPTS + 1):
            started = time.monotonic()
            if os.path.exists(results):
                os.remove(results)
            try:
                done = subprocess.run([self.lua_tool, self.script, name, session, results, *args],
                                      env=self.env, capture_output=True, text=True, timeout=STEP_TIMEOUT)
                status, output = done.returncode, done.stdout + done.stderr
            except subprocess.TimeoutExpired as e:
                status, output = "timeout", str(e.stdout or "") + str(e.stderr or "")
            lines = open(results).read().splitlines() if os.path.exists(results) else []
            values = dict(line.split(" ", 1) if " " in line else (line, "") for line in lines)
            print(f"  {name}: {time.monotonic() - started:.1f} s, exit status {status}, results {lines}")
            if "error" in values:
                print(output[-4000:])
                fail(f"the {name} step failed: {values['error']}")
            if status == 0 and "done" in values:
                shutil.rmtree(before, ignore_errors=True)
                return values
            print(f"  ({name}: luasession did not end cleanly, attempt {attempt} discarded)")
            if os.path.exists(before):
                shutil.rmtree(session)
                shutil.copytree(before, session)
        print(output[-4000:])
        fail(f"the {name} step did not finish in {STEP_ATTEMPTS} attempts")


def set_up_home(ardour, bundle, scanner):
    """The module where VST3_PATH points, Ardour's scanner's cache for it, the export preset."""
    vst3 = ardour.env["VST3_PATH"]
    copy = os.path.join(vst3, os.path.basename(bundle.rstrip("/")))
    shutil.copytree(bundle, copy)
    # Ardour trusts a cache entry only when it is newer than the module, in whole seconds.
    past = time.time() - 60
    for root, _, files in os.walk(copy):
        for f in files:
            os.utime(os.path.join(root, f), (past, past))
    env = dict(ardour.env, LD_LIBRARY_PATH=os.path.dirname(scanner))
    done = subprocess.run([scanner, "-f", copy], env=env, capture_output=True, text=True, timeout=60)
    caches = glob.glob(os.path.join(ardour.env["XDG_CACHE_HOME"], "ardour*", "vst", "*.v3i"))
    if done.returncode != 0 or not caches:
        print(done.stdout + done.stderr)
        fail("Ardour's VST 3 scanner made no cache entry for the bundle")
    export = os.path.join(ardour.env["XDG_CONFIG_HOME"], "ardour7", "export")
    os.makedirs(export)
    with open(os.path.join(export, "sarnet-test-float.preset"), "w") as f:
        f.write(f'''<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="{PRESET_ID}" name="Float WAV at the session rate">
  <ExportFormat id="{FLOAT_FORMAT_ID}"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
''')


def add_clips(session, clips, frames):
    """Each clip's channels as files in the interchange folder, a Source per file, a whole-file
    Region in the region list and a Region on the track's Playlist, fades off."""
    audio = os.path.join(session, "interchange", os.path.basename(session), "audiofiles")
    path = os.path.join(session, "render.ardour")
    xml = open(path).read()
    ids = int(re.search(r'id-counter="(\d+)"', xml).group(1)) + 1000
    length = f"a{SUPERCLOCK // RATE * frames}@a0"
    sources, regions = [], []
    for track, data in clips.items():
        channel_ids = []
        for c in range(data.shape[1]):
            name = f"{track.lower()}-{c + 1}.wav"
            wavfile.write(os.path.join(audio, name), RATE, np.ascontiguousarray(data[:, c]))
            sources.append(f'<Source name="{name}" take-id="" type="audio" flags="" id="{ids}" '
                           f'natural-position="a0" channel="0" origin="" gain="1"/>')
            channel_ids.append(ids)
            ids += 1
        refs = " ".join(f'source-{c}="{i}" master-source-{c}="{i}"' for c, i in enumerate(channel_ids))

        def region(whole, rid):
            return (f'<Region name="{track.lower()}" muted="0" opaque="1" locked="0" whole-file="{whole}" '
                    f'start="a0" length="{length}" position="a0" sync-position="a0" ancestral-start="a0" '
                    f'ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" envelope-active="0" '
                    f'default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" '
                    f'scale-amplitude="1" id="{rid}" type="audio" {refs} channels="{len(channel_ids)}"/>')

        regions.append(region(1, ids))
        playlist = re.compile(r'(<Playlist [^>]*name="%s"[^>]*)/>' % track)
        if not playlist.search(xml):
            fail(f"no empty playlist {track} in the created session")
        xml = playlist.sub(lambda m: m.group(1) + ">" + region(0, ids + 1) + "</Playlist>", xml)
        ids += 2
    for tag, items in (("Sources", sources), ("Regions", regions)):
        if f"<{tag}/>" not in xml:
            fail(f"the created session has no empty <{tag}/>")
        xml = xml.replace(f"<{tag}/>", f"<{tag}>" + "".join(items) + f"</{tag}>")
    xml = re.sub(r'id-counter="\d+"', f'id-counter="{ids + 1}"', xml)
    open(path, "w").write(xml)


class Reference:
    """sarnet-render's renders of the clip after `lead` silent frames, the lead cut off again."""

    def __init__(self, tool, work, bass, kick):
        self.tool, self.work, self.bass, self.kick = tool, work, bass, kick
        self.latency = None

    def render(self, lead, kick_delay, settings, with_kick=True):
        frames = len(self.bass)
        silence = np.zeros((lead, 2), np.float32)
        bass_in = os.path.join(self.work, "ref-bass.wav")
        wavfile.write(bass_in, RATE, np.concatenate([silence, self.bass]))
        args = [self.tool, bass_in, os.path.join(self.work, "ref-out.wav"), "--align", "--bits", "32f", "--force"]
        if with_kick:
            kick = np.concatenate([np.zeros((lead + kick_delay, 2), np.float32), self.kick])[: lead + frames]
            kick_in = os.path.join(self.work, "ref-kick.wav")
            wavfile.write(kick_in, RATE, kick)
            args += ["--kick", kick_in]
        for s in settings:
            args += ["--set", s]
        done = subprocess.run(args, capture_output=True, text=True)
        if done.returncode != 0:
            fail(f"sarnet-render failed: {done.stderr.strip()}")
        m = re.search(r"latency (\d+) samples", done.stderr)
        if m:
            self.latency = int(m.group(1))
        return read_wav(os.path.join(self.work, "ref-out.wav"))[1][lead:]


def largest_difference(a, b):
    if a.shape != b.shape:
        return float("inf")
    return float(np.max(np.abs(a.astype(np.float64) - b.astype(np.float64))))


def find_lead(reference, render, kick_delay, settings, first=0):
    """The hop phase under which sarnet-render equals the render; (phase, difference), or
    (None, smallest difference found)."""
    best = (None, float("inf"))
    for k in range(HOP):
        lead = (first + k) % HOP
        d = largest_difference(render, reference.render(lead, kick_delay, settings))
        if d <= TOLERANCE:
            return lead, d
        if d < best[1]:
            best = (None, d)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--render", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--lua", required=True)
    ap.add_argument("--keep", help="work in this folder and leave it")
    a = ap.parse_args()

    lua_tool = shutil.which("ardour7-lua")
    if lua_tool is None:
        skip("ardour7-lua (Debian's ardour) not installed")
    scanners = sorted(glob.glob("/usr/lib/ardour*/ardour-vst3-scanner") +
                      glob.glob("/usr/lib/*/ardour*/ardour-vst3-scanner"))
    if not scanners:
        skip("Ardour's ardour-vst3-scanner not installed")
    bass_file = os.path.join(a.corpus, f"{CLIP}.wav")
    kick_file = os.path.join(a.corpus, f"{CLIP}.kick.wav")
    if not (os.path.exists(bass_file) and os.path.exists(kick_file)):
        skip(f"the corpus clip {CLIP} is not in {a.corpus}")

    frames = SECONDS * RATE
    rate_b, bass = read_wav(bass_file)
    rate_k, kick = read_wav(kick_file)
    if rate_b != RATE or rate_k != RATE:
        fail(f"{CLIP} is not at {RATE} Hz")
    bass = stereo(to_float(bass))[:frames]
    kick = stereo(to_float(kick))[:frames]

    work = a.keep or tempfile.mkdtemp(prefix="sarnet-ardour-")
    os.makedirs(work, exist_ok=True)
    try:
        started = time.monotonic()
        ardour = Ardour(lua_tool, os.path.abspath(a.lua), work)
        set_up_home(ardour, a.bundle, scanners[0])
        session = os.path.join(work, "session")
        exports = os.path.join(work, "exports")
        ardour.step("create", session)
        add_clips(session, {"Bass": bass, "Kick": kick}, frames)
        first = ardour.step("insert", session, exports, "first", str(frames), PRESET_ID)
        second = ardour.step("reopen", session, exports, "reopened", str(frames), PRESET_ID)

        for label, want in (("Split", 120.0), ("Kick_lock", 1.0)):
            for name, values in (("set", first), ("reopened", second)):
                got = float(values.get(f"param_{label}", "nan"))
                if got != want:
                    fail(f"{label} is {got} in the {name} session, not {want}")
        print(f"  reopened session: Split {second['param_Split']} Hz, Kick lock {second['param_Kick_lock']}, "
              f"Mode {second['param_Mode']}")

        renders = {}
        for name in ("first", "reopened"):
            rate, data = read_wav(os.path.join(exports, f"{name}.wav"))
            if rate != RATE or data.dtype != np.float32 or data.shape != (frames, 2):
                fail(f"the {name} export is {data.dtype} {data.shape} at {rate} Hz")
            renders[name] = data

        reference = Reference(a.render, work, bass, kick)
        settings = ["split=120", "kick_lock=On"]
        reference.render(0, 0, settings)
        latency = int(first["latency"])
        if reference.latency != latency or int(second["latency"]) != latency:
            fail(f"Ardour reads a latency of {latency} / {second['latency']}, sarnet-render {reference.latency}")

        leads = {}
        for name, render in renders.items():
            lead, d = find_lead(reference, render, latency, settings, leads.get("first", 0))
            if lead is None:
                fail(f"the {name} export matches sarnet-render under no hop phase: "
                     f"the smallest largest difference is {d:.3g}")
            leads[name] = lead
            print(f"  {name} export: equals sarnet-render after {lead} silent frames with the kick "
                  f"{latency} frames late; largest difference {d:.3g}")

        lead = leads["first"]
        for what, settings_other, with_kick in (("the default settings", [], True),
                                                ("no kick in the sidechain", settings, False)):
            d = largest_difference(renders["first"], reference.render(lead, latency, settings_other, with_kick))
            if d < 1e-3:
                fail(f"the export hardly differs ({d:.3g}) from a render with {what}")
            print(f"  against {what}: largest difference {d:.3g}")

        if leads["first"] != leads["reopened"]:
            fail(f"the two exports ran under different hop phases ({leads['first']}, {leads['reopened']})")
        d = largest_difference(renders["first"], renders["reopened"])
        if d > TOLERANCE:
            fail(f"the reopened session's export differs from the first by {d:.3g}")
        print(f"  reopened export against the first: largest difference {d:.3g}")
        print(f"ardour_render.py: passed in {time.monotonic() - started:.1f} s")
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
