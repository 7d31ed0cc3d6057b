"""The window's first frame under a private Xvfb: from the start of print-dialog --window to the first
frame of the dialog on screen, against an empty GTK 4 window of that size and against GTK 4's own print
dialog (GtkPrintUnixDialog) on the same display, each run by run in pairs, in turns which goes first.
Prints the figures and writes them as JSON, and the ratio against GTK's print dialog as a line
"NAME MEDIAN LEAST GREATEST" of the pairs' ratios for the benchmarks' table.

    first_frame.py PRINT_DIALOG GTK_HELLO GTK_PRINT_DIALOG OUT.json FIGURES.txt [RUNS]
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


def paired(a, b, runs):
    """Runs a and b in pairs, in turns which goes first: their times and each pair's ratio a / b."""
    times_a, times_b, ratios = [], [], []
    for run in range(runs):
        if run % 2:
            ta = a()
            tb = b()
        else:
            tb = b()
            ta = a()
        times_a.append(ta)
        times_b.append(tb)
        ratios.append(ta / tb)
    return times_a, times_b, ratios


def main():
    program, hello, gtk_dialog, out, lines = sys.argv[1:6]
    runs = int(sys.argv[6]) if len(sys.argv) > 6 else 15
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
            first_frame_ms([gtk_dialog], env, "gtk_print_dialog: first frame")
            dialog, baseline, ratios = paired(lambda: first_frame_ms([program, "--window"], env, "print-dialog: first frame"),
                                              lambda: first_frame_ms([hello], env, "gtk_hello: first frame"), runs)
            ours, gtk, gtk_ratios = paired(lambda: first_frame_ms([program, "--window"], env, "print-dialog: first frame"),
                                           lambda: first_frame_ms([gtk_dialog], env, "gtk_print_dialog: first frame"),
                                           runs)
    finally:
        server.kill()
        server.wait()
    figures = {
        "window_first_frame_ms": round(statistics.median(dialog), 1),
        "gtk_hello_first_frame_ms": round(statistics.median(baseline), 1),
        "window_vs_gtk_hello": round(statistics.median(ratios), 3),
        "window_runs": runs,
        "window_vs_gtk_print_dialog": round(statistics.median(gtk_ratios), 3),
        "window_vs_gtk_print_dialog_spread": [round(min(gtk_ratios), 3), round(max(gtk_ratios), 3)],
        "window_beside_gtk_ms": round(statistics.median(ours), 1),
        "gtk_print_first_frame_ms": round(statistics.median(gtk), 1),
    }
    for name, value in figures.items():
        print(f"{name}: {value}")
    with open(out, "w") as file:
        json.dump(figures, file, indent=2)
        file.write("\n")
    with open(lines, "w") as file:
        file.write(f"window_vs_gtk_print_dialog {statistics.median(gtk_ratios):.4f} {min(gtk_ratios):.4f} {max(gtk_ratios):.4f}\n")
        file.write(f"gtk_print_first_frame_ms {statistics.median(gtk):.1f}\n")
        file.write(f"window_beside_gtk_ms {statistics.median(ours):.1f}\n")


if __name__ == "__main__":
    main()
