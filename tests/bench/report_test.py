#!/usr/bin/env python3
"""bench/report.py pairs each figure with its references whatever Google
Benchmark appends to the names, and fails the run where a figure stands
alone or failed. The benchmark executables are stand-ins that print JSON."""
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

REPORT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../bench/report.py")


def bench(name, ms=None, **counters):
    b = {"name": name, "run_type": "iteration", "iterations": 1, "real_time": ms or 1.0, "cpu_time": 1.0,
         "time_unit": "ms"}
    b.update(counters)
    return b


class Report(unittest.TestCase):
    def run_report(self, *executables, goals=False):
        with tempfile.TemporaryDirectory() as folder:
            for i, benches in enumerate(executables):
                path = os.path.join(folder, "bench%d" % i)
                with open(path, "w") as out:
                    out.write("#!/bin/sh\ncat <<'EOF'\n%s\nEOF\n" % json.dumps({"benchmarks": benches}))
                os.chmod(path, stat.S_IRWXU)
            args = [sys.executable, REPORT] + ([] if goals else ["--pairs-only"]) + [folder]
            run = subprocess.run(args, capture_output=True, text=True)
            return run.returncode, run.stdout

    def test_pairs_whatever_suffixes_the_names_carry(self):
        status, out = self.run_report([
            bench("usb_live/ours/1280/720/iterations:1/manual_time", items_per_second=50.0),
            bench("usb_live/ref/1280/720", items_per_second=100.0),
            bench("usb_live/ref-ffmpeg/1280/720/min_time:3.000/repeats:2", items_per_second=25.0),
            bench("avi/ours/real_time", ms=3.0),
            bench("avi/ref/process_time", ms=2.0),
        ])
        self.assertEqual(status, 0, out)
        self.assertIn("usb_live/1280/720", out)
        self.assertIn("cost ratio 2.00x", out)  # half the rate: twice the cost
        self.assertIn("cost ratio 0.50x", out)
        self.assertIn("cost ratio 1.50x", out)  # by time without rates
        self.assertNotIn("UNPAIRED", out)

    def test_a_figure_without_its_pair_or_role_fails_the_run(self):
        cases = [
            [bench("usb_live/ours/1280/720/manual_time"), bench("usb_live/ref/640/480")],  # args differ
            [bench("decode/ref/640/480")],  # a reference alone
            [bench("dui_layout_repaint/1000x700")],  # no role
            [bench("decode/ours"), bench("decode/ref", error_occurred=True, error_message="ffmpeg is not installed")],
        ]
        for benches in cases:
            with self.subTest(names=[b["name"] for b in benches]):
                status, out = self.run_report(benches)
                self.assertEqual(status, 1, out)
                self.assertIn("Not to be trusted", out)

    def test_pairs_across_executables_and_a_missing_goal_figure_fails(self):
        ours = [bench("paint30fps/ours/1280/720/iterations:1", cpu_ms_per_frame=2.4, items_per_second=400.0)]
        ref = [bench("paint30fps/ref/1280/720/iterations:1", cpu_ms_per_frame=4.0, items_per_second=250.0)]
        status, out = self.run_report(ours, ref, goals=True)
        self.assertEqual(status, 1, out)  # the other rows of the goal table have no figures
        self.assertIn("| WiFi live 1280x720 30 fps, CPU per frame | 2.4 ms | ffmpeg decode only 4 ms | 0.60x |", out)
        self.assertIn("goal table: no figure for WiFi live 1920x1080", out)


if __name__ == "__main__":
    unittest.main()
