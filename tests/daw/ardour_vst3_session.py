#!/usr/bin/env python3
"""Loads VST3 bundles into one headless Ardour 7 session and checks what Ardour makes of them.

Every bundle gets its own stereo track that plays a half-second test signal (440 Hz at 0.5 on
the left, 550 Hz at 0.25 on the right, then silence) through the plug-in with one parameter
set. Ardour renders each track through its plug-in (one second, latency compensated), saves
the session, and a second Ardour process reloads it, reads the parameters back and renders
every track again. Both renders of a track must hold what its plug-in makes of the signal. A
plug-in that takes notes is played a note over the signal by a small script in front of it.

Usage: ardour_vst3_session.py <scratch directory> <bundle.vst3>...
Exit status 77: Ardour 7 is not installed here (scripts/install-deps.sh installs it).

Tracks are rendered with Ardour's bounce, not its export: in the Lua session host of Ardour 7.3
the export corrupts the heap at random (also in sessions without any plug-in), the bounce runs
the same processing in the calling thread.
"""

from __future__ import annotations

import math
import os
import shutil
import struct
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

ARDOUR_LIB = Path("/usr/lib/ardour7")
SCANNER = ARDOUR_LIB / "ardour-vst3-scanner"
RATE = 48000
RENDER_SAMPLES = RATE
SIGNAL_SAMPLES = RATE // 2
SIGNAL = ((440.0, 0.5), (550.0, 0.25))  # frequency and amplitude of the left and right channel

Channels = list[list[float]]


class CheckFailed(Exception):
    pass


def expect(condition: bool, message: str) -> None:
    if not condition:
        raise CheckFailed(message)


def first_difference(channels: Channels, expected: Callable[[int, int], float], span: range,
                     tolerance: float) -> str | None:
    """Where the channels first differ from expected(channel, index) over the span, if they do."""
    for c, samples in enumerate(channels):
        for i in span:
            if not abs(samples[i] - expected(c, i)) <= tolerance:
                return f"channel {c} sample {i} is {samples[i]}, not {expected(c, i)}"
    return None


def expect_like(channels: Channels, expected: Callable[[int, int], float], span: range,
                tolerance: float, what: str) -> None:
    difference = first_difference(channels, expected, span, tolerance)
    expect(difference is None, f"{what}: {difference}")


def expect_silent_after_signal(out: Channels, margin: int) -> None:
    """The latency-compensated output ends with the signal (apart from filter ringing)."""
    expect_like(out, lambda c, i: 0.0, range(SIGNAL_SAMPLES + margin, RENDER_SAMPLES), 1e-6,
                "not silent after the signal")


def expect_finite(out: Channels) -> None:
    for c, samples in enumerate(out):
        expect(all(math.isfinite(x) for x in samples), f"channel {c} holds non-finite samples")


# What each plug-in makes of the test signal. `out` is the render, `signal` the plug-in's input.


def check_test_plugin(out: Channels, signal: Channels) -> None:
    # Its main output carries "gain" (set to 0.25) on the left and "cutoff" (1000 Hz by
    # default) on the right on every sample, whatever comes in.
    expect_like(out, lambda c, i: (0.25, 1000.0)[c], range(RENDER_SAMPLES), 1e-6,
                "not the parameter values")


KESTRABOUND_THRESHOLD = 0.2
# The alarm's first letter: 100 ms tones and gaps of 100 ms.
MORSE_UNIT = RATE // 10


def check_kestrabound(out: Channels, signal: Channels) -> None:
    # Ardour renders in real-time mode, so the guard sounds: both channels carry the same
    # 420 Hz tone at an eighth of the threshold from the first sample over it on.
    trigger = min(i for i in range(SIGNAL_SAMPLES)
                  if any(abs(s[i]) > KESTRABOUND_THRESHOLD for s in signal))
    expect_like(out, lambda c, i: signal[c][i], range(trigger), 0.0,
                "the input under the threshold did not pass")
    expect_like(out, lambda c, i: out[0][i], range(trigger, RENDER_SAMPLES), 0.0,
                "the channels differ during the alarm")
    peak = KESTRABOUND_THRESHOLD / 8
    tone = out[0]
    expect(all(abs(x) <= peak * 1.0001 for x in tone[trigger:]), "the alarm is too loud")
    # Tone, gap, tone: a tone that sounds finishes its 420 Hz period before the gap.
    period = math.ceil(RATE / 420)
    for start, sounding in ((0, True), (MORSE_UNIT + period, False), (2 * MORSE_UNIT, True)):
        part = tone[trigger + start : trigger + start + MORSE_UNIT - period]
        loudest = max(abs(x) for x in part)
        if sounding:
            expect(loudest > peak * 0.999, f"no tone {start} samples after the trigger: {loudest}")
        else:
            expect(loudest == 0.0, f"no gap {start} samples after the trigger: {loudest}")


DUNMARROWEL_GAIN = 0.5


def check_dunmarrowel(out: Channels, signal: Channels) -> None:
    # Plus or minus the output gain by the sign of the input. It had been fed silence for more
    # than two seconds, so it stays muted until the first non-zero input sample; after the
    # signal it holds plus the gain for a second of silence.
    def expected(c: int, i: int) -> float:
        if i >= SIGNAL_SAMPLES:
            return DUNMARROWEL_GAIN
        if all(signal[k][j] == 0.0 for k in range(2) for j in range(i + 1)):
            return 0.0
        return DUNMARROWEL_GAIN if signal[c][i] >= 0.0 else -DUNMARROWEL_GAIN

    expect_like(out, expected, range(RENDER_SAMPLES), 0.0, "not the square of the input")


def check_crossover(out: Channels, signal: Channels) -> None:
    # The bands go to the auxiliary outputs; the main output, all that reaches the track, is
    # silent.
    expect_like(out, lambda c, i: 0.0, range(RENDER_SAMPLES), 0.0, "the main output is not silent")


def velthorine_stage(x: float) -> float:
    """Drive 1, warmth 0, aura 0, full mix: one full saturation stage, no slew bias."""
    amount = 1.5570797
    s1 = math.sin(min(abs(x), math.pi / 2))
    s2 = math.sin(min(s1 * amount, math.pi / 2))
    return x * (1 - amount) + (amount * s2 if x > 0 else -amount * s2)


# The oversampling filters pass the shaped signal with a small error at these frequencies.
VELTHORINE_TOLERANCE = 0.01


def check_velthorine(out: Channels, signal: Channels) -> None:
    expect_finite(out)
    # Away from the signal's edges, where the filters ring, the output is the shaped input,
    # aligned with it: Ardour compensated the oversampling latency.
    edge = 64
    expect_like(out, lambda c, i: velthorine_stage(signal[c][i]),
                range(edge, SIGNAL_SAMPLES - edge), VELTHORINE_TOLERANCE, "not the shaped input")
    expect_silent_after_signal(out, edge)


# With pitch 0 the spectrum keeps its bins: three times the input, up to the ripple of the
# symmetric window's overlap sum.
GLOSSOMBER_GAIN = 3.0
GLOSSOMBER_TOLERANCE = 0.005
GLOSSOMBER_WINDOW = 1024


def expect_scaled_input(out: Channels, signal: Channels, gain: float, window: int,
                        tolerance: float, start_level: float, what: str) -> None:
    """A spectral plug-in that leaves the bins' proportions alone: once whole windows cover the
    signal the output is the input times `gain`, in place (the window's latency is compensated),
    starting with the signal and silent after it."""
    expect_finite(out)
    expect_like(out, lambda c, i: gain * signal[c][i], range(window, SIGNAL_SAMPLES - window),
                tolerance, what)
    expect(any(abs(out[0][i]) > start_level for i in range(32)), "the output starts late")
    expect_silent_after_signal(out, 0)


def check_glossomber(out: Channels, signal: Channels) -> None:
    expect_scaled_input(out, signal, GLOSSOMBER_GAIN, GLOSSOMBER_WINDOW, GLOSSOMBER_TOLERANCE,
                        1e-3, "not three times the input")


# Ratios of 1 leave the spectrum unchanged, so the output is the input at the output gain, up
# to the overlap-add ripple.
QUORVANTILLA_GAIN = 0.5
QUORVANTILLA_TOLERANCE = 0.001
QUORVANTILLA_WINDOW = 2048


def check_quorvantilla(out: Channels, signal: Channels) -> None:
    expect_scaled_input(out, signal, QUORVANTILLA_GAIN, QUORVANTILLA_WINDOW,
                        QUORVANTILLA_TOLERANCE, 1e-4, "not the input at the output gain")


# A note (A4) held from the signal's first non-zero sample until it has been silent this long.
NOTE_KEY = 69
NOTE_RELEASE_SILENCE = 64
# Octave shift -1 loops one period of A3: ceil(48000 / 220) samples.
ORRENQUISTE_LOOP = 219
ORRENQUISTE_TOLERANCE = 1e-4


def check_orrenquiste(out: Channels, signal: Channels) -> None:
    expect_finite(out)
    note_on = min(i for i in range(SIGNAL_SAMPLES) if signal[0][i] != 0.0)
    expect_like(out, lambda c, i: signal[c][i], range(note_on), 0.0,
                "the input did not pass before the note")
    # Once the voice has recorded a loop and crossfaded its seam (two loop lengths) and its
    # 2 ms attack has settled, the output repeats the loop exactly. The input does not: it
    # repeats every 109.1 (left) and 87.3 (right) samples.
    settled = note_on + 2 * ORRENQUISTE_LOOP + 20 * RATE // 1000
    expect_like(out, lambda c, i: out[c][i - ORRENQUISTE_LOOP], range(settled, SIGNAL_SAMPLES),
                ORRENQUISTE_TOLERANCE, f"not a loop of {ORRENQUISTE_LOOP} samples")
    expect(max(abs(x) for x in out[0][settled:SIGNAL_SAMPLES]) > 0.1, "the loop is silent")
    # After the note ends the voice releases over 2 ms and the silent input passes.
    expect_silent_after_signal(out, NOTE_RELEASE_SILENCE + 40 * RATE // 1000)


@dataclass
class Case:
    ardour_name: str  # the name Ardour lists the plug-in under
    param_index: int  # the parameter's index among the plug-in's controls
    value: float  # the plain value it is set to
    check: Callable[[Channels, Channels], None]
    notes: bool = False  # whether a note gate plays the plug-in a note over the signal


CASES = {
    "VornTestPlugin": Case("Vorn Test Plugin", 0, 0.25, check_test_plugin),  # "gain"
    "Kestrabound": Case("Kestrabound", 0, KESTRABOUND_THRESHOLD, check_kestrabound),  # "threshold"
    "Dunmarrowel": Case("Dunmarrowel", 0, DUNMARROWEL_GAIN, check_dunmarrowel),  # "output"
    "Crossover": Case("Crossover", 0, 4.0, check_crossover),  # "bandcnt"
    "Velthorine": Case("Velthorine", 0, 1.0, check_velthorine),  # "drive"
    "Glossomber": Case("Glossomber", 0, 0.0, check_glossomber),  # "pitch"
    "Quorvantilla": Case("Quorvantilla", 0, QUORVANTILLA_GAIN, check_quorvantilla),  # "output"
    "Orrenquiste": Case("Orrenquiste", 2, -1.0, check_orrenquiste, notes=True),  # "octave_shift"
}

# An Ardour DSP script that writes the test signal from its first processed sample on. Each
# track bounces it once into the region that its plug-in then plays.
GENERATOR_NAME = "Vorn Test Signal"
GENERATOR = f"""ardour {{ ["type"] = "dsp", name = "{GENERATOR_NAME}" }}
function dsp_ioconfig () return {{ {{ audio_in = -1, audio_out = -1 }} }} end
local position = 0
function dsp_run (ins, outs, n_samples)
    local signal = {{ {{ {SIGNAL[0][0]}, {SIGNAL[0][1]} }}, {{ {SIGNAL[1][0]}, {SIGNAL[1][1]} }} }}
    for c = 1, #outs do
        local out = outs[c]:array()
        local frequency, amplitude = signal[c][1], signal[c][2]
        for i = 1, n_samples do
            out[i] = amplitude * math.sin(2 * math.pi * frequency * (position + i - 1) / {RATE})
        end
    end
    position = position + n_samples
end
"""


# An Ardour DSP script in front of a plug-in that takes notes: it passes the audio and holds a
# note from the first non-zero sample of the left channel until that channel has been silent
# for NOTE_RELEASE_SILENCE samples.
NOTE_GATE_NAME = "Vorn Note Gate"
NOTE_GATE = f"""ardour {{ ["type"] = "dsp", name = "{NOTE_GATE_NAME}" }}
function dsp_ioconfig () return {{ {{ audio_in = -1, audio_out = -1, midi_out = 1 }} }} end
local held = false
local silent = 0
function dsp_run (ins, outs, n_samples)
    for c = 1, #outs do
        if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
    end
    local left = outs[1]:array()
    local events = 0
    for i = 1, n_samples do
        local message = nil
        if left[i] ~= 0 then
            silent = 0
            if not held then held = true; message = {{ 0x90, {NOTE_KEY}, 100 }} end
        elseif held then
            silent = silent + 1
            if silent == {NOTE_RELEASE_SILENCE} then
                held = false
                message = {{ 0x80, {NOTE_KEY}, 0 }}
            end
        end
        if message then
            events = events + 1
            midiout[events] = {{ time = i, data = message }}
        end
    end
end
"""


def lua_string(text: str) -> str:
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


# Ardour 7 frees a session's routes when it closes the session; a route that Lua still holds
# dies later, in the interpreter's teardown, and corrupts the heap. So the scripts keep every
# reference in function scopes and collect them before they close the session.
CLOSE_LUA = """
collectgarbage()
collectgarbage()
s = nil
close_session()
"""


def plugin_position(case: Case) -> int:
    """Where the plug-in sits among the track's plug-ins: after the note gate, if any."""
    return 1 if case.notes else 0


def render_lua(names: list[str], cases: list[Case], suffix: str) -> str:
    """Bounces every track through its plug-in into files of its own."""
    tracks = ", ".join(f"{{ {lua_string(n)}, {plugin_position(c)} }}" for n, c in zip(names, cases))
    return f"""
local function render_each()
    -- Lets parameter changes reach the plug-ins and their smoothing settle first.
    assert(ARDOUR.LuaAPI.wait_for_process_callback(16, 10000), 'the engine does not run')
    for _, entry in ipairs({{ {tracks} }}) do
        local name, position = entry[1], entry[2]
        local track = s:route_by_name(name):to_track()
        local region = track:bounce_range(0, {RENDER_SAMPLES}, ARDOUR.InterThreadInfo(),
                                          track:nth_plugin(position), true,
                                          name .. {lua_string(suffix)})
        assert(not region:isnil(), 'rendering ' .. name .. ' failed')
    end
end
render_each()
"""


def create_lua(session: Path, names: list[str], cases: list[Case]) -> str:
    lines = [
        "AudioEngine:set_backend('None (Dummy)', '', '')",
        f"s = create_session({lua_string(str(session))}, 'vorn', {RATE})",
        "assert(s, 'no session')",
        f"""
local function add_track(name, plugin, index, value, notes)
    local tracks = s:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                     ARDOUR.TrackMode.Normal, true, false)
    local track = tracks:front()
    -- Strict I/O keeps the track stereo: only the plug-in's main output goes on. It would
    -- also drop the note gate's MIDI output, so tracks with notes go without.
    track:set_strict_io(not notes)

    local generator = ARDOUR.LuaAPI.new_plugin(s, {lua_string(GENERATOR_NAME)},
                                               ARDOUR.PluginType.Lua, '')
    assert(not generator:isnil(), 'the test signal generator is missing')
    assert(track:add_processor_by_index(generator, 0, nil, true) == 0,
           'inserting the generator failed')
    local region = track:bounce_range(0, {SIGNAL_SAMPLES}, ARDOUR.InterThreadInfo(), generator,
                                      true, name .. '-signal')
    assert(not region:isnil(), 'bouncing the test signal failed')
    assert(track:remove_processor(generator, nil, true) == 0, 'removing the generator failed')
    -- Without fades the plug-in gets the signal exactly as bounced.
    region:to_audioregion():set_fade_in_active(false)
    region:to_audioregion():set_fade_out_active(false)
    track:playlist():add_region(region, Temporal.timepos_t(0), 1, false, 0, 0, false)

    local proc = ARDOUR.LuaAPI.new_plugin(s, plugin, ARDOUR.PluginType.VST3, '')
    assert(not proc:isnil(), plugin .. ' is not known to Ardour')
    assert(track:add_processor_by_index(proc, 0, nil, true) == 0,
           'inserting ' .. plugin .. ' failed')
    assert(ARDOUR.LuaAPI.set_processor_param(proc, index, value),
           'setting a parameter of ' .. plugin .. ' failed')
    if notes then
        local gate = ARDOUR.LuaAPI.new_plugin(s, {lua_string(NOTE_GATE_NAME)},
                                              ARDOUR.PluginType.Lua, '')
        assert(not gate:isnil(), 'the note gate is missing')
        assert(track:add_processor_by_index(gate, 0, nil, true) == 0,
               'inserting the note gate failed')
    end
end
""",
    ]
    for name, case in zip(names, cases):
        lines.append(f"add_track({lua_string(name)}, {lua_string(case.ardour_name)}, "
                     f"{case.param_index}, {case.value!r}, {str(case.notes).lower()})")
    lines.append(render_lua(names, cases, "-created"))
    lines.append("assert(s:save_state('', false, false, false, false, false) == 0, "
                 "'saving failed')")
    lines.append(CLOSE_LUA)
    return "\n".join(lines)


def reload_lua(session: Path, names: list[str], cases: list[Case]) -> str:
    lines = [
        "AudioEngine:set_backend('None (Dummy)', '', '')",
        f"s = load_session({lua_string(str(session))}, 'vorn')",
        "assert(s, 'loading the session failed')",
        """
local function check_param(name, position, index, value)
    local track = s:route_by_name(name)
    assert(not track:isnil(), 'the track ' .. name .. ' is missing')
    local proc = track:nth_plugin(position)
    assert(not proc:isnil(), 'the plug-in of ' .. name .. ' is missing')
    local reloaded = ARDOUR.LuaAPI.get_processor_param(proc, index, true)
    print(name .. ': the parameter came back as ' .. reloaded)
    assert(math.abs(reloaded - value) <= 1e-6 * math.max(1, math.abs(value)),
           'the parameter of ' .. name .. ' did not come back')
end
""",
    ]
    for name, case in zip(names, cases):
        lines.append(f"check_param({lua_string(name)}, {plugin_position(case)}, "
                     f"{case.param_index}, {case.value!r})")
    lines.append(render_lua(names, cases, "-reloaded"))
    lines.append(CLOSE_LUA)
    return "\n".join(lines)


def read_mono_wav(path: Path, samples: int) -> list[float]:
    """The samples of a mono 32-bit float WAV file that must be `samples` long."""
    expect(path.exists(), f"{path.name} was not written")
    data = path.read_bytes()
    position, fmt, values = 12, None, None
    while position + 8 <= len(data):
        chunk = data[position : position + 4]
        size = struct.unpack("<I", data[position + 4 : position + 8])[0]
        body = data[position + 8 : position + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            values = struct.unpack("<%df" % (len(body) // 4), body)
        position += 8 + size + (size & 1)
    expect(fmt is not None and fmt[0] == 3 and fmt[1] == 1 and fmt[5] == 32,
           f"{path.name} is not mono float: {fmt}")
    expect(values is not None and len(values) == samples,
           f"{path.name} holds {len(values or ())} samples, not {samples}")
    return list(values)


def read_stereo(files: Path, name: str, samples: int) -> Channels:
    """Ardour writes a stereo bounce as two mono files, name%L.wav and name%R.wav."""
    return [read_mono_wav(files / f"{name}%{side}.wav", samples) for side in "LR"]


def prepare(scratch: Path, bundles: list[Path]) -> dict[str, str]:
    """The environment for Ardour, with the bundles scanned; everything in the scratch folder."""
    shutil.rmtree(scratch, ignore_errors=True)
    env = dict(os.environ)
    for variable, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data")):
        env[variable] = str(scratch / sub)
        (scratch / sub).mkdir(parents=True)
    env["LD_LIBRARY_PATH"] = str(ARDOUR_LIB)

    # The session reads only the scan cache, filled by Ardour's scanner, and it trusts a cache
    # entry only when the library is strictly older than the cache file. The plug-ins go into
    # the default VST3 folder of the scratch home, which Ardour searches when it starts.
    vst3 = scratch / "home" / ".vst3"
    an_hour_ago = time.time() - 3600
    for bundle in bundles:
        shutil.copytree(bundle, vst3 / bundle.name)
        library = vst3 / bundle.name / "Contents" / "x86_64-linux" / f"{bundle.stem}.so"
        os.utime(library, (an_hour_ago, an_hour_ago))
        subprocess.run([str(SCANNER), "-q", "-f", str(vst3 / bundle.name)], env=env, check=True)
    entries = list((scratch / "cache").rglob("*.v3i"))
    expect(len(entries) == len(bundles),
           f"the scanner wrote {len(entries)} cache entries for {len(bundles)} bundles")
    for entry in entries:
        entry.touch()

    scripts = scratch / "config" / "ardour7" / "scripts"
    scripts.mkdir(parents=True)
    (scripts / "vorn_test_signal.lua").write_text(GENERATOR)
    (scripts / "vorn_note_gate.lua").write_text(NOTE_GATE)
    return env


def run(scratch: Path, bundles: list[Path], lua: str) -> bool:
    names = [b.stem for b in bundles]
    cases = [CASES[n] for n in names]
    env = prepare(scratch, bundles)
    session = scratch / "session"
    files = session / "interchange" / session.name / "audiofiles"
    passed = True
    for suffix, script in (("created", create_lua(session, names, cases)),
                           ("reloaded", reload_lua(session, names, cases))):
        path = scratch / f"{suffix}.lua"
        path.write_text(script)
        print(f"== ardour7-lua {path.name}", flush=True)
        result = subprocess.run([lua, str(path)], env=env, cwd=scratch)
        expect(result.returncode == 0, f"ardour7-lua {path.name} exited with {result.returncode}")
        for name, case in zip(names, cases):
            try:
                signal = read_stereo(files, f"{name}-signal", SIGNAL_SAMPLES)
                signal = [s + [0.0] * (RENDER_SAMPLES - SIGNAL_SAMPLES) for s in signal]
                case.check(read_stereo(files, f"{name}-{suffix}", RENDER_SAMPLES), signal)
                print(f"{name} {suffix}: ok")
            except CheckFailed as failure:
                print(f"{name} {suffix}: {failure}")
                passed = False
    return passed


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    scratch = Path(sys.argv[1]).resolve()
    bundles = [Path(b).resolve() for b in sys.argv[2:]]
    lua = shutil.which("ardour7-lua")
    if lua is None or not os.access(SCANNER, os.X_OK):
        print("Ardour 7 (ardour7-lua, ardour-vst3-scanner) is not installed")
        return 77
    unknown = [b.stem for b in bundles if b.stem not in CASES]
    if unknown:
        print(f"no case for {', '.join(unknown)}")
        return 1
    try:
        return 0 if run(scratch, bundles, lua) else 1
    except CheckFailed as failure:
        print(failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
