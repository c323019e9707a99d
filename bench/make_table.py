#!/usr/bin/env python3
"""Turns vorn_bench's JSON output (medians of repeated runs) into the table of bench/README.md."""

import json
import sys

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def main(path):
    with open(path) as handle:
        document = json.load(handle)
    rows = {}
    ui_rows = {}
    for entry in document["benchmarks"]:
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        name = entry.get("run_name", entry["name"])
        if name.startswith("ui/"):
            add_ui_row(ui_rows, entry)
            continue
        if entry.get("error_occurred"):
            rows[name] = {"error": entry.get("error_message", "error")}
            continue
        per_iteration = entry["cpu_time"] * UNIT_SECONDS[entry["time_unit"]]
        audio = entry.get("audio_s")
        if not audio:
            continue
        label = entry.get("label", "")
        floor = None
        settings = []
        for part in filter(None, (p.strip() for p in label.split(";"))):
            if part.startswith("floor="):
                floor = part[len("floor="):]
            else:
                settings.append(part)
        rows[name] = {"per_second": per_iteration / audio, "floor": floor,
                      "settings": ", ".join(settings)}

    print("| case | settings as the plug-in shows them | ms per s of audio | x real time "
          "| floor | x floor | target | met |")
    print("|---|---|---:|---:|---|---:|---|---|")
    for name, row in rows.items():
        if "error" in row:
            print(f"| {name} | | failed: {row['error']} | | | | | |")
            continue
        per_second = row["per_second"]
        realtime = 1.0 / per_second
        ratio = None
        floor = row["floor"] or ""
        if floor and floor in rows and "per_second" in rows[floor]:
            ratio = per_second / rows[floor]["per_second"]
        targets = []
        if name.startswith("overhead/") and not name.startswith("overhead/direct"):
            limit = 1.2 if name.endswith("16_changes") else 1.05
            targets.append((f"<= {limit} x floor", ratio is not None and ratio <= limit))
        if name.startswith("dense_automation/vst3/"):
            targets.append(("<= 2 x floor", ratio is not None and ratio <= 2))
        if name.startswith("defaults/"):
            targets.append((">= 100 x real time", realtime >= 100))
            if name == "defaults/Glossomber":
                targets.append(("<= 2 x floor", ratio is not None and ratio <= 2))
            if name == "defaults/Quorvantilla":
                targets.append(("<= 3 x floor", ratio is not None and ratio <= 3))
        if name.startswith("heavy/"):
            targets.append((">= 10 x real time", realtime >= 10))
        target_text = "; ".join(text for text, _ in targets)
        met_text = "; ".join("yes" if met else "**no**" for _, met in targets)
        ratio_text = f"{ratio:.2f}" if ratio is not None else ""
        print(f"| {name} | {row['settings']} | {per_second * 1e3:.3f} | {realtime:.0f} | {floor} "
              f"| {ratio_text} | {target_text} | {met_text} |")
    if ui_rows:
        print()
        print_ui_table(ui_rows)


# The toolkit's frames are timed by the wall clock (the X server's share of a presentation counts).
UI_TARGETS_MS = {
    "ui/full_frame/scale_1": ("<= 5 ms", lambda ms: ms <= 5.0),
    "ui/one_view/scale_1": ("<= 0.5 ms", lambda ms: ms <= 0.5),
    "ui/one_view/scale_2": ("<= 0.5 ms", lambda ms: ms <= 0.5),
    "ui/nothing_dirty/scale_1": ("< 0.02 ms", lambda ms: ms < 0.02),
    "ui/nothing_dirty/scale_2": ("< 0.02 ms", lambda ms: ms < 0.02),
    "ui/quorvantilla/analyzer/bins_16385/scale_1": ("<= 3 ms", lambda ms: ms <= 3.0),
    "ui/quorvantilla/editor/bins_16385/scale_1": ("<= 6 ms", lambda ms: ms <= 6.0),
}


def add_ui_row(rows, entry):
    name = entry.get("run_name", entry["name"]).removesuffix("/real_time")
    if entry.get("error_occurred"):
        rows[name] = {"error": entry.get("error_message", "error")}
        return
    label = entry.get("label", "")
    floor = label[len("floor="):] if label.startswith("floor=") else ""
    rows[name] = {"ms": entry["real_time"] * UNIT_SECONDS[entry["time_unit"]] * 1e3,
                  "floor": floor, "drawn": entry.get("drawn_px", 0)}


def print_ui_table(rows):
    print("| case | pixels drawn | ms per frame | floor | x floor | target | met |")
    print("|---|---:|---:|---|---:|---|---|")
    for name, row in rows.items():
        if "error" in row:
            print(f"| {name} | | failed: {row['error']} | | | | |")
            continue
        floor = row["floor"]
        ratio_text = ""
        if floor in rows and "ms" in rows[floor]:
            ratio_text = f"{row['ms'] / rows[floor]['ms']:.3f}"
        target_text, met_text = "", ""
        if name in UI_TARGETS_MS:
            target_text, met = UI_TARGETS_MS[name]
            met_text = "yes" if met(row["ms"]) else "**no**"
        print(f"| {name} | {row['drawn']:.0f} | {row['ms']:.4f} | {floor} | {ratio_text} "
              f"| {target_text} | {met_text} |")


if __name__ == "__main__":
    main(sys.argv[1])
