#!/usr/bin/env python3
"""Instructions per frame of the main window's live USB picture, counted by
callgrind over the benchmark's measured stretch alone, less the emulated
camera's own thread (EmulatedDevices::sense and what it calls, which stand
for the camera's hardware). Instruction counts hardly move on a loaded
machine, where timings do: this is how two builds of the same benchmark are
compared, for instance one without the image controls panel and one with it.

usage: callgrind_per_frame.py WINDOW_BENCH [ours|ref] [MEASURED_MS]

WINDOW_BENCH is bench/window_bench of a build made with valgrind's
callgrind.h at hand (the benchmark then marks its measured stretch).
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    exe = os.path.abspath(sys.argv[1])
    which = sys.argv[2] if len(sys.argv) > 2 else "ours"
    ms = sys.argv[3] if len(sys.argv) > 3 else "30000"
    for tool in ("valgrind", "callgrind_annotate"):
        if shutil.which(tool) is None:
            fail(tool + " is not installed")
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, ZUVA_BENCH_LIVE_MS=ms)
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + folder + "/cg.out", exe,
             "--benchmark_filter=usb_window_live_panel_closed/" + which + "/", "--benchmark_format=json"],
            env=env, capture_output=True, text=True)
        if run.returncode != 0:
            fail("the benchmark failed under valgrind:\n" + run.stderr[-4000:])
        benchmarks = json.loads(run.stdout)["benchmarks"]
        if not benchmarks or "frames" not in benchmarks[0]:
            fail("the benchmark measured nothing: " + run.stdout[-2000:])
        frames = benchmarks[0]["frames"]
        measured = None
        for path in glob.glob(folder + "/cg.out*"):
            with open(path, errors="replace") as dump:
                head = dump.read(4096)
            if "Client Request: measured" in head:
                measured = path
        if measured is None:
            fail("no dump of the measured stretch: build the benchmark with valgrind's callgrind.h at hand")
        total = None
        with open(measured, errors="replace") as dump:
            for line in dump:
                match = re.match(r"(summary|totals):\s+(\d+)", line)
                if match:
                    total = int(match.group(2))
        camera = Cost(measured, r"EmulatedDevices::sense\(", inclusive=True)
        capture = Cost(measured, r"CaptureGraph::stream\(", inclusive=True)
        controls = Cost(measured, CONTROLS, inclusive=False)
        if total is None or camera == 0 or capture == 0:
            fail("the dump names no total, no camera thread or no capture thread: " + measured)
        print("frames %d; instructions of the stretch %d, the camera's %d" % (frames, total, camera))
        print("%s: %.0f instructions per frame: %.0f on the capture thread, %.0f on the others" % (
            which, (total - camera) / frames, capture / frames, (total - camera - capture) / frames))
        print("%s: %d instructions in the image controls' code" % (which, controls))


# The image controls' own code: the panel, the controls of the USB camera,
# the values kept, the V4L2 calls.
CONTROLS = (r"ControlsPanel::|UsbCameraControls::|ControlMemory::|capture::ListControls|capture::ReadControl|"
            r"capture::WriteControl|CaptureGraph::listControls|CaptureGraph::writeControl|"
            r"CameraController::imageControls|WindowLiveView::ToggleImageControls|"
            r"WindowLiveView::ImageControlsOffered")


def Cost(dump, pattern, inclusive):
    """The largest inclusive cost of a function matching pattern, or the sum
    of the self costs of all that match."""
    lines = subprocess.run(["callgrind_annotate", "--inclusive=" + ("yes" if inclusive else "no"), "--threshold=100",
                            dump], capture_output=True, text=True, check=True).stdout.splitlines()
    costs = []
    for line in lines:
        match = re.match(r"\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*)", line)
        if match and re.search(pattern, match.group(2)):
            costs.append(int(match.group(1).replace(",", "")))
    if not costs:
        return 0
    return max(costs) if inclusive else sum(costs)


if __name__ == "__main__":
    main()
