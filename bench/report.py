#!/usr/bin/env python3
"""Runs every benchmark executable in a folder and prints each figure beside
its reference, with the ratio between them, all measured in the same run.

Benchmarks are named <group>/ours[/args] and <group>/ref[/args]. A pair is
matched by group and args. Where a benchmark reports a rate (items or bytes
per second) the ratio is ours/ref of the rate; otherwise ref/ours of the time,
so that above 1 always means faster than the reference.
"""
import json
import os
import subprocess
import sys


def run(path):
    out = subprocess.run([path, "--benchmark_format=json"], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)["benchmarks"]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-bench/bench"
    if not os.path.isdir(folder):
        print("no benchmarks built in", folder)
        return 0
    exes = sorted(os.path.join(folder, f) for f in os.listdir(folder)
                  if os.access(os.path.join(folder, f), os.X_OK) and not os.path.isdir(os.path.join(folder, f)))
    if not exes:
        print("no benchmarks yet")
        return 0
    for exe in exes:
        print("==", os.path.basename(exe))
        rows = {}
        for b in run(exe):
            if b.get("run_type") == "aggregate":
                continue
            parts = b["name"].split("/")
            if len(parts) < 2 or parts[1] not in ("ours", "ref"):
                print("  %-50s %12.3f %s" % (b["name"], b["real_time"], b["time_unit"]))
                continue
            key = (parts[0], "/".join(parts[2:]))
            rows.setdefault(key, {})[parts[1]] = b
        for (group, args), pair in sorted(rows.items()):
            label = group + ("/" + args if args else "")
            ours, ref = pair.get("ours"), pair.get("ref")
            if not ours or not ref:
                print("  %-50s (unpaired)" % label)
                continue
            for rate in ("items_per_second", "bytes_per_second"):
                if rate in ours and rate in ref:
                    ratio = ours[rate] / ref[rate]
                    print("  %-50s ours %12.4g  ref %12.4g %s  ratio %.2fx" % (label, ours[rate], ref[rate], rate, ratio))
                    break
            else:
                ratio = ref["real_time"] / ours["real_time"]
                print("  %-50s ours %10.3f  ref %10.3f %s  speed ratio %.2fx" % (
                    label, ours["real_time"], ref["real_time"], ours["time_unit"], ratio))
            standard = {"iterations", "repetitions", "repetition_index", "threads", "family_index",
                        "per_family_instance_index", "real_time", "cpu_time", "items_per_second",
                        "bytes_per_second"}
            counters = sorted(k for k in set(ours) | set(ref)
                              if k not in standard and isinstance(ours.get(k, ref.get(k)), (int, float)))
            for k in counters:
                o, r = ours.get(k), ref.get(k)
                print("  %-50s   %-28s ours %12.4g  ref %12.4g" % ("", k, o if o is not None else float("nan"),
                                                                   r if r is not None else float("nan")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
