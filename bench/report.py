#!/usr/bin/env python3
"""Runs every benchmark executable in a folder and prints each figure beside
its reference, with the ratio between them, all measured in the same run;
then the table of the figures the project keeps goals for.

Benchmarks are named <group>/<role>[/args], the role being "ours", "ref" or a
second reference "ref-<name>" (another program measured the same way).
Whatever Google Benchmark appends to a name (iterations:1, manual_time,
min_time:3.000, repeats:2, threads:1, ...) is not part of the args, so that
ours and its references pair whatever options each was run with.

The ratio is ours / reference of the cost: above 1 costs more than the
reference, below 1 less. Where both report a rate (items or bytes per
second), the cost is the inverse of that rate; otherwise it is the time.

The exit status is 1 when a figure cannot be trusted: an "ours" without a
reference (or a reference without an "ours"), a benchmark named without a
role, a benchmark that failed or was skipped, an executable that did not
run, or a row of the goal table without its figures. A goal missed is
marked in the table but does not fail the run: timings on a loaded machine
vary.

    report.py [--save DIR] [--pairs-only] [FOLDER]   FOLDER: default build-bench/bench

--save DIR keeps each executable's JSON output there; --pairs-only leaves out
the goal table (for a few benchmarks run by hand).
"""
import json
import math
import os
import re
import subprocess
import sys

SUFFIX = re.compile(r"^(iterations|repeats|threads|min_time|min_warmup_time):|^(manual_time|real_time|process_time)$")
ROLE = re.compile(r"^(ours|ref|ref-[A-Za-z0-9_.]+)$")
NS_PER = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# The goal table: one row per figure the project keeps a goal for.
#   label, group, args, figure (a counter, or "time" for the benchmark's own
#   time in ms), unit, references [(role, who, figure or None for the same)],
#   goal (what, op, value): what is "ratio" (ours / the first reference) or
#   "ours"; None for a figure shown for what it tells, without a goal.
GOALS = [
    ("WiFi live 1280x720 30 fps, CPU per frame", "paint30fps", "1280/720", "cpu_ms_per_frame", "ms",
     [("ref", "ffmpeg decode only", None)], ("ratio", "<=", 0.6)),
    ("WiFi live 1920x1080 30 fps, CPU per frame", "paint30fps", "1920/1080", "cpu_ms_per_frame", "ms",
     [("ref", "ffmpeg decode only", None)], ("ratio", "<=", 0.6)),
    ("USB live MJPG 1280x720 30 fps, CPU per frame", "usb_live_mjpg", "1280/720", "cpu_ms_per_frame", "ms",
     [("ref", "libjpeg-turbo decode alone", None)], ("ratio", "<=", 1.0)),
    ("USB live MJPG 1920x1080 30 fps, CPU per frame", "usb_live_mjpg", "1920/1080", "cpu_ms_per_frame", "ms",
     [("ref", "libjpeg-turbo decode alone", None)], ("ratio", "<=", 1.0)),
    ("USB live YUYV 640x480 30 fps, CPU per frame", "usb_live_yuyv", "640/480", "cpu_ms_per_frame", "ms",
     [("ref", "ffmpeg scale to 935x620", None), ("ref-bgr0", "ffmpeg scale to 935x620 + bgr0", None)],
     ("ratio", "<=", 1.0)),
    ("USB recording 1280x720, added per frame (sample + q100 encode + append)", "usb_record", "1280/720",
     "cpu_ms_per_frame", "ms", [("ref", "q100 encode alone", None)], ("ratio", "<=", 1.1)),
    ("USB live MJPG 1280x720 30 fps while recording, CPU per frame", "usb_live_recording", "1280/720",
     "cpu_ms_per_frame", "ms", [("ref", "decode + q100 encode alone", None)], None),
    ("USB live MJPG 1280x720 30 fps while recording, frames painted", "usb_live_recording", "1280/720",
     "painted_fps", "fps", [("ours", "frames the camera delivered", "delivered_fps")], ("ours", ">=", 29.0)),
    ("Camera to screen p95, WiFi 1280x720", "latency", "1280/720", "p95_ms", "ms",
     [("ref", "ffplay", None), ("ref-mpv", "mpv", None)], ("ours", "<=", 8.0)),
    ("Camera to screen p95, WiFi 1920x1080", "latency", "1920/1080", "p95_ms", "ms",
     [("ref", "ffplay", None), ("ref-mpv", "mpv", None)], ("ours", "<=", 8.0)),
    ("Camera to screen p95, WiFi 1280x720 while recording", "latency_recording", "1280/720", "p95_ms", "ms",
     [("ref", "ffplay", None), ("ref-mpv", "mpv", None)], ("ours", "<=", 8.0)),
    ("Annotation editor: open 1920x1080 to the painted picture", "annotate_open", "1920/1080", "time", "ms",
     [("ref", "Qt alone: load + scaled paint", None)], ("ratio", "<=", 1.5)),
    ("Annotation editor: open 1920x1080 to the painted picture, time", "annotate_open", "1920/1080", "time", "ms",
     [("ref", "Qt alone: load + scaled paint", None)], ("ours", "<=", 150.0)),
    ("Annotation export 1920x1080 (10 shapes, caption)", "annotate_export", "1920/1080", "time", "ms",
     [("ref", "Qt alone: save as PNG", None)], ("ratio", "<=", 1.5)),
    ("Annotation export 1920x1080 (10 shapes, caption), time", "annotate_export", "1920/1080", "time", "ms",
     [("ref", "Qt alone: save as PNG", None)], ("ours", "<=", 400.0)),
]


def parse_name(name):
    """(group, role, args) of a benchmark name; role is None without one."""
    parts = name.split("/")
    if len(parts) < 2 or not ROLE.match(parts[1]):
        return parts[0], None, "/".join(p for p in parts[1:] if not SUFFIX.match(p))
    return parts[0], parts[1], "/".join(p for p in parts[2:] if not SUFFIX.match(p))


def failure(bench):
    """Why a benchmark gave no figure, or None."""
    if bench.get("error_occurred"):
        return bench.get("error_message", "failed")
    skipped = bench.get("skipped")
    if skipped and skipped != "NotSkipped":
        return bench.get("skip_message", "skipped")
    return None


def run(path):
    out = subprocess.run([path, "--benchmark_format=json"], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError("exit status %d: %s" % (out.returncode, out.stderr.strip()[-400:]))
    return json.loads(out.stdout)["benchmarks"]


def figure(bench, name):
    if name == "time":
        return bench["real_time"] * NS_PER.get(bench.get("time_unit", "ns"), 1.0) / 1e6
    value = bench.get(name)
    return value if isinstance(value, (int, float)) else None


def cost_ratio(ours, ref):
    """ours / ref of the cost, and what it was taken from."""
    for rate in ("items_per_second", "bytes_per_second"):
        if rate in ours and rate in ref and ours[rate] > 0:
            return ref[rate] / ours[rate], rate
    o = ours["real_time"] * NS_PER.get(ours.get("time_unit", "ns"), 1.0)
    r = ref["real_time"] * NS_PER.get(ref.get("time_unit", "ns"), 1.0)
    return (o / r if r > 0 else math.inf), "time"


def print_pairs(exe, rows, problems):
    print("==", exe)
    standard = {"iterations", "repetitions", "repetition_index", "threads", "family_index",
                "per_family_instance_index", "real_time", "cpu_time", "items_per_second", "bytes_per_second"}
    for (group, args), roles in sorted(rows.items()):
        label = group + ("/" + args if args else "")
        ours = roles.get("ours")
        refs = sorted(r for r in roles if r != "ours")
        if ours is None or not refs:
            problems.append("%s: %s has no %s" % (exe, label, "reference" if ours else "ours"))
            print("  %-44s UNPAIRED (%s)" % (label, ", ".join(sorted(roles))))
            continue
        for role in refs:
            ref = roles[role]
            ratio, basis = cost_ratio(ours, ref)
            if basis == "time":
                print("  %-44s ours %10.4g %s  %-8s %10.4g %s  cost ratio %.2fx" % (
                    label, ours["real_time"], ours["time_unit"], role, ref["real_time"], ref["time_unit"], ratio))
            else:
                print("  %-44s ours %10.4g  %-8s %10.4g %s  cost ratio %.2fx" % (
                    label, ours[basis], role, ref[basis], basis, ratio))
        for k in sorted({k for b in roles.values() for k in b
                         if k not in standard and isinstance(b[k], (int, float))}):
            values = "  ".join("%s %.4g" % (r, roles[r][k]) for r in ["ours"] + refs if k in roles[r])
            print("  %-44s   %-22s %s" % ("", k, values))


def print_goals(results, problems):
    print()
    print("Goals (ratio = ours / reference, below 1 costs less)")
    print()
    print("| Path | Ours | Reference in the same run | Ratio | Goal | |")
    print("|---|---|---|---|---|---|")
    for label, group, args, name, unit, refs, goal in GOALS:
        roles = results.get((group, args), {})
        ours = roles.get("ours")
        ours_value = figure(ours, name) if ours else None
        if ours_value is None:
            problems.append("goal table: no figure for %s (%s/ours/%s %s)" % (label, group, args, name))
            print("| %s | missing | | | | |" % label)
            continue
        ref_texts, ratios = [], []
        for role, who, ref_name in refs:
            ref = roles.get(role)
            ref_value = figure(ref, ref_name or name) if ref else None
            if ref_value is None:
                problems.append("goal table: no reference %s for %s" % (who, label))
                ref_texts.append("%s missing" % who)
                continue
            ref_texts.append("%s %.3g %s" % (who, ref_value, unit))
            if ref_value > 0:
                ratios.append(ours_value / ref_value)
        ratio_text = " / ".join("%.2fx" % r for r in ratios)
        goal_text, mark = "none", ""
        if goal:
            what, op, value = goal
            checked = ratios[:1] if what == "ratio" else [ours_value]
            met = bool(checked) and all(v <= value if op == "<=" else v >= value for v in checked)
            goal_text = "%s %s %g%s" % ("ratio" if what == "ratio" else "ours", "≤" if op == "<=" else "≥", value,
                                        "x" if what == "ratio" else " " + unit)
            mark = "met" if met else "MISSED"
        print("| %s | %.3g %s | %s | %s | %s | %s |" % (label, ours_value, unit, "; ".join(ref_texts), ratio_text,
                                                      goal_text, mark))


def main(argv):
    save = None
    goals = True
    args = argv[1:]
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--save" and args:
            save = args.pop(0)
            os.makedirs(save, exist_ok=True)
        elif option == "--pairs-only":
            goals = False
        else:
            print(__doc__)
            return 2
    folder = args[0] if args else "build-bench/bench"
    if not os.path.isdir(folder):
        print("no benchmarks built in", folder)
        return 1
    exes = sorted(os.path.join(folder, f) for f in os.listdir(folder)
                  if os.access(os.path.join(folder, f), os.X_OK) and not os.path.isdir(os.path.join(folder, f)))
    if not exes:
        print("no benchmarks in", folder)
        return 1
    problems = []
    results = {}
    for exe in exes:
        name = os.path.basename(exe)
        try:
            benches = run(exe)
        except (RuntimeError, ValueError, KeyError) as error:
            problems.append("%s did not run: %s" % (name, error))
            print("==", name, "DID NOT RUN")
            continue
        if save:
            with open(os.path.join(save, name + ".json"), "w") as out:
                json.dump(benches, out, indent=1)
        rows = {}
        for b in benches:
            if b.get("run_type") == "aggregate":
                continue
            group, role, args = parse_name(b["name"])
            why = failure(b)
            if why:
                problems.append("%s: %s: %s" % (name, b["name"], why))
                print("  %-44s FAILED: %s" % (b["name"], why))
                continue
            if role is None:
                problems.append("%s: %s is neither ours nor a reference" % (name, b["name"]))
                print("  %-44s UNPAIRED (no role)" % b["name"])
                continue
            rows.setdefault((group, args), {})[role] = b
            results.setdefault((group, args), {})[role] = b
        print_pairs(name, rows, problems)
    if goals:
        print_goals(results, problems)
    if problems:
        print()
        print("Not to be trusted:")
        for p in problems:
            print("  " + p)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
