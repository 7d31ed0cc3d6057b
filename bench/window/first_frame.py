"""The window's first frame under a private Xvfb: from the start of print-dialog --window to the first
frame of the dialog on screen, and the same for an empty GTK 4 window of that size, run by run in
pairs. Prints the figures and writes them as JSON.

    first_frame.py PRINT_DIALOG GTK_HELLO OUT.json [RUNS]
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def start_server():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as numbers:
        display = numbers.readline().strip()
    if not display:
        server.kill()
        sys.exit("first_frame: Xvfb cannot start here")
    return server, ":" + display


def first_frame_ms(command, env, said):
    """Milliseconds from the start of command to its line `said` on standard error."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = None
    for line in process.stderr:
        if line.strip() == said:
            elapsed = (time.perf_counter() - start) * 1000
            break
    process.stderr.close()
    if process.wait(timeout=60) != 0 or elapsed is None:
        sys.exit(f"first_frame: {command[0]} did not show its first frame")
    return elapsed


def main():
    program, hello, out = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 15
    server, display = start_server()
    try:
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", GSK_RENDERER="cairo", GTK_THEME="Adwaita",
                       NO_AT_BRIDGE="1", XDG_CONFIG_HOME=home, PRINT_DIALOG_BENCH_FIRST_FRAME="1")
            env.pop("WAYLAND_DISPLAY", None)
            env.pop("CUPS_SERVER", None)
            # One run of each first, so that both find the fonts and libraries in the page cache.
            first_frame_ms([program, "--window"], env, "print-dialog: first frame")
            first_frame_ms([hello], env, "gtk_hello: first frame")
            dialog, baseline, ratios = [], [], []
            for _ in range(runs):
                d = first_frame_ms([program, "--window"], env, "print-dialog: first frame")
                h = first_frame_ms([hello], env, "gtk_hello: first frame")
                dialog.append(d)
                baseline.append(h)
                ratios.append(d / h)
    finally:
        server.kill()
        server.wait()
    figures = {
        "window_first_frame_ms": round(statistics.median(dialog), 1),
        "gtk_hello_first_frame_ms": round(statistics.median(baseline), 1),
        "window_vs_gtk_hello": round(statistics.median(ratios), 3),
        "window_runs": runs,
    }
    for name, value in figures.items():
        print(f"{name}: {value}")
    with open(out, "w") as file:
        json.dump(figures, file, indent=2)
        file.write("\n")


if __name__ == "__main__":
    main()
