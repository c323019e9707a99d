#!/usr/bin/env bash
# Loads a VST3 bundle into a headless Ardour 7 session: a stereo track with the plug-in inserted,
# a parameter set, one second exported, the session saved, reloaded and exported again. Checks
# that the parameter came back and that both exports hold what the test plug-in produces: its
# main output carries the "gain" parameter on the left channel and the "cutoff" parameter's plain
# value on the right.
#
# Usage: ardour_vst3_session.sh <bundle.vst3> <scratch directory>
set -euo pipefail

bundle=$1
scratch=$2
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst3-scanner
lua=$(command -v ardour7-lua || true)
if [ -z "$lua" ] || [ ! -x "$scanner" ] || ! command -v python3 >/dev/null; then
    echo "Ardour 7 (ardour7-lua, ardour-vst3-scanner) or python3 is not installed"
    exit 77
fi

# Everything Ardour reads or writes stays in the scratch directory.
rm -rf "$scratch"
mkdir -p "$scratch"/{home,config/ardour7/export,cache,data,out}
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export XDG_DATA_HOME=$scratch/data

# The session reads only the scan cache, filled by Ardour's scanner, and it trusts a cache entry
# only when the library is strictly older than the cache file. The plug-in goes into the default
# VST3 folder of the scratch home, which Ardour searches when it starts.
name=$(basename "$bundle")
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/"
library=$HOME/.vst3/$name/Contents/x86_64-linux/${name%.vst3}.so
touch -d '1 hour ago' "$library"
LD_LIBRARY_PATH=$ardour_lib "$scanner" -q -f "$HOME/.vst3/$name"
find "$XDG_CACHE_HOME" -name '*.v3i' -exec touch {} +
if [ -z "$(find "$XDG_CACHE_HOME" -name '*.v3i')" ]; then
    echo "the scanner wrote no cache entry"
    exit 1
fi

# 32-bit float WAV, so the plug-in's values arrive unchanged.
preset_id=5f0ed2a8-1c47-4b0e-9a4e-7a1d4c2b9e10
cat > "$XDG_CONFIG_HOME/ardour7/export/vorn-float.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset_id" name="vorn float wav">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="0" path="$scratch/out"/>
    <Field name="label" enabled="1" value="render"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET

export_lua="
local e = s:simple_export()
assert(e:set_preset('$preset_id'), 'export preset missing')
e:set_folder('$scratch/out')
e:set_name('render')
e:set_range(0, 48000)
assert(e:run_export(), 'export failed')
"

cat > "$scratch/create.lua" <<LUA
AudioEngine:set_backend('None (Dummy)', '', '')
s = create_session('$scratch/session', 'vorn', 48000)
assert(s, 'no session')
local tracks = s:new_audio_track(2, 2, nil, 1, 'Track', ARDOUR.PresentationInfo.max_order,
                                 ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front()
-- Strict I/O keeps the track stereo: the plug-in's main output reaches the master bus alone.
track:set_strict_io(true)
local proc = ARDOUR.LuaAPI.new_plugin(s, 'Vorn Test Plugin', ARDOUR.PluginType.VST3, '')
assert(not proc:isnil(), 'the plug-in is not known to Ardour')
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, 'inserting the plug-in failed')
assert(ARDOUR.LuaAPI.set_processor_param(proc, 0, 0.25), 'setting the parameter failed')
$export_lua
assert(s:save_state('', false, false, false, false, false) == 0, 'saving failed')
close_session()
LUA

cat > "$scratch/reload.lua" <<LUA
AudioEngine:set_backend('None (Dummy)', '', '')
s = load_session('$scratch/session', 'vorn')
assert(s, 'loading the session failed')
local track = s:route_by_name('Track')
assert(not track:isnil(), 'the track is missing')
local proc = track:nth_plugin(0)
assert(not proc:isnil(), 'the plug-in is missing')
local value = ARDOUR.LuaAPI.get_processor_param(proc, 0, true)
print('reloaded gain', value)
assert(math.abs(value - 0.25) < 1e-6, 'the parameter did not come back')
$export_lua
close_session()
LUA

check_wav() {
    python3 - "$1" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
position, fmt, samples = 12, None, None
while position + 8 <= len(data):
    chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
    body = data[position + 8:position + 8 + size]
    if chunk == b"fmt ":
        fmt = struct.unpack("<HHIIHH", body[:16])
    elif chunk == b"data":
        samples = struct.unpack("<%df" % (len(body) // 4), body)
    position += 8 + size + (size & 1)
assert fmt is not None and fmt[0] == 3 and fmt[1] == 2 and fmt[5] == 32, f"not stereo float: {fmt}"
assert samples is not None and len(samples) == 2 * 48000, "not one second"
left, right = samples[0::2], samples[1::2]
# The test plug-in writes "gain" (0.25) to its left and "cutoff" (default 1000 Hz) to its right
# main channel on every sample.
bad = [i for i in range(48000) if abs(left[i] - 0.25) > 1e-6 or abs(right[i] - 1000.0) > 1e-3]
assert not bad, f"{len(bad)} samples differ, first at {bad[0]}: {left[bad[0]]}, {right[bad[0]]}"
print("export ok:", sys.argv[1])
PY
}

cd "$scratch"
LD_LIBRARY_PATH=$ardour_lib "$lua" create.lua
check_wav out/render.wav
mv out/render.wav out/created.wav
LD_LIBRARY_PATH=$ardour_lib "$lua" reload.lua
check_wav out/render.wav
