"""Runs tolvane, find, fd, tree and an os.scandir script over one generated tree, warm and
cold, and reports wall times, peak memory and system calls per file. Started by run.sh.
"""

import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import time

HERE = pathlib.Path(__file__).resolve().parent
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else shutil.which("python3")
TREE_VERSION = 1
TOOLS = ["tolvane", "find", "fd", "tree", "scandir"]
BASELINE = "earlier"  # another tolvane build, when --baseline names one
# tolvane's time over each peer's, at most: on all processors, and on two.
GOALS = {
    0: {"warm": {"find": 0.6, "fd": 1.0}, "cold": {"find": 0.4, "fd": 1.3}},
    2: {"warm": {"find": 1.0}, "cold": {"find": 0.8}},
    1: {"warm": {BASELINE: 1.0}, "cold": {BASELINE: 1.0}},
}


def prepare_tree(trees, files, tags="id3v1"):
    """The tree of `files` files, written once; its MP3 files carry an ID3v1 trailer, or
    with `tags` id3v2 also an ID3v2 tag at their start."""
    kind = "" if tags == "id3v1" else "-" + tags
    root = trees / ("tree-%d%s" % (files, kind))
    done = trees / ("tree-%d%s.done" % (files, kind))
    if done.exists() and json.loads(done.read_text()).get("version") == TREE_VERSION:
        return root, json.loads(done.read_text())["folders"]
    print("writing a tree of %d files in %s ..." % (files, root), flush=True)
    if root.exists():
        shutil.rmtree(root)
    started = time.perf_counter()
    out = subprocess.run([PYTHON, str(HERE / "make_tree.py"), str(root), str(files)] +
                         ([tags] if kind else []),
                         check=True, capture_output=True, text=True).stdout
    folders = int(out.split()[0])
    done.write_text(json.dumps({"version": TREE_VERSION, "folders": folders}))
    print("  done in %.0f s" % (time.perf_counter() - started), flush=True)
    return root, folders


def commands(tolvane, source, out, cpus, baseline=None):
    """Each tool: its command line, the folder it runs in and where its output goes; on the
    first `cpus` processors only, when given."""
    pin = ["taskset", "-c", "0-%d" % (cpus - 1)] if cpus else []
    tools = {
        "tolvane": ([str(tolvane), str(source), str(out / "tolvane.htm"), "Bench"], None,
                    os.devnull),
        "find": (["find", str(source), "-type", "f", "-printf", "%s %p\n"], None,
                 out / "find.txt"),
        # Debian's fd-find: parallel, one thread a processor; a size filter makes it stat
        # every file, and -u leaves nothing out.
        "fd": (["fdfind", "-t", "f", "-u", "-S", "+0b", ".", str(source)], None,
               out / "fd.txt"),
        "tree": (["tree", "-H", ".", "-s"], source, out / "tree.htm"),
        "scandir": ([PYTHON, str(HERE / "scandir_index.py"), str(source),
                     str(out / "scandir.txt")], None, os.devnull),
    }
    if baseline:
        tools[BASELINE] = ([str(baseline), str(source), str(out / "earlier.htm"), "Bench"], None,
                           os.devnull)
    return {name: (pin + argv, cwd, stdout) for name, (argv, cwd, stdout) in tools.items()}


def drop_caches():
    subprocess.run(["sync"], check=True)
    pathlib.Path("/proc/sys/vm/drop_caches").write_text("3\n")


def run_once(command, out):
    """Wall time in seconds and peak resident memory in KiB of one run."""
    argv, cwd, stdout = command
    memory = out / "peak.txt"
    with open(stdout, "wb") as sink:
        started = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(memory)] + argv, cwd=cwd,
                       stdout=sink, check=True)
        wall = time.perf_counter() - started
    return wall, int(memory.read_text().split()[-1])


def measure(cmds, out, runs, cold):
    """`runs` rounds, each running every tool once, alternating; warm ones after a warm-up."""
    results = {name: {"wall": [], "peak": []} for name in cmds}
    if not cold:
        for name in cmds:
            run_once(cmds[name], out)
    for _ in range(runs):
        for name in cmds:
            if cold:
                drop_caches()
            wall, peak = run_once(cmds[name], out)
            results[name]["wall"].append(wall)
            results[name]["peak"].append(peak)
    return results


def ratio(results, a, b):
    return statistics.median(x / y for x, y in zip(results[a]["wall"], results[b]["wall"]))


def count_calls(command, out, name):
    """System calls of one warm run, by call, as strace -c -f counts them."""
    argv, cwd, stdout = command
    report = out / ("strace-%s.txt" % name)
    with open(stdout, "wb") as sink:
        subprocess.run(["strace", "-c", "-f", "-o", str(report)] + argv, cwd=cwd, stdout=sink,
                       check=True)
    calls = {}
    for line in report.read_text().splitlines():
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[3].isdigit():
            calls[fields[-1]] = int(fields[3])
    return calls


def report(files, folders, warm, cold, calls, cpus):
    mp3s = files // 2
    lines = ["Tree: %d files (%d MP3 with a tag) in %d folders; %s." % (
                 files, mp3s, folders, "%d processors" % cpus if cpus else "all processors"), "",
             "| tool | warm median s | cold median s | peak memory KiB | calls per file |",
             "|---|---|---|---|---|"]
    for name in TOOLS:
        if name not in (warm or cold):
            continue
        w = statistics.median(warm[name]["wall"]) if warm else float("nan")
        c = statistics.median(cold[name]["wall"]) if cold else float("nan")
        peaks = (warm or cold)[name]["peak"]
        per_file = calls[name]["total"] / files if name in calls else float("nan")
        lines.append("| %s | %.3f | %.3f | %d | %.2f |" % (name, w, c, max(peaks), per_file))
    lines.append("")
    goals = GOALS.get(cpus, {"warm": {}, "cold": {}})
    for mode, results in (("warm", warm), ("cold", cold)):
        if not results:
            continue
        parts = []
        for other in TOOLS[1:]:
            goal = goals[mode].get(other)
            parts.append("tolvane/%s %.2f%s" % (other, ratio(results, "tolvane", other),
                                                 " (goal <= %.1f)" % goal if goal else ""))
        lines.append("%s: %s" % (mode, ", ".join(parts)))
    peak = max((warm or cold)["tolvane"]["peak"])
    lines.append("tolvane peak memory %.2f MiB (goal <= 4)" % (peak / 1024))
    if "tolvane" in calls:
        own = calls["tolvane"]
        # Per folder: the walk's open, status and close and its progress mark, a worker's
        # the same but the mark; getdents64 reads it.
        beyond = own["total"] - own.get("getdents64", 0) - 7 * folders
        budget = (files - mp3s) + 4 * mp3s
        lines.append("tolvane calls beyond the folder reads %d, budget %d (%.2f per file); "
                     "by call: %s" % (beyond, budget, beyond / files,
                                      ", ".join("%s %d" % kv for kv in sorted(
                                          own.items(), key=lambda kv: -kv[1])
                                          if kv[0] != "total")))
    return "\n".join(lines)


def results_name(files, cpus):
    return "results-%d-cpus%d.json" % (files, cpus)


def scaling(out, cpus):
    small, large = out / results_name(200000, cpus), out / results_name(2000000, cpus)
    if not (small.exists() and large.exists()):
        return ""
    a, b = json.loads(small.read_text()), json.loads(large.read_text())
    parts = []
    for mode in ("warm", "cold"):
        if a.get(mode) and b.get(mode):
            t_small = statistics.median(a[mode]["tolvane"]["wall"])
            t_large = statistics.median(b[mode]["tolvane"]["wall"])
            parts.append("%s %.1f" % (mode, t_large / t_small))
    return "tolvane time 2 000 000 / 200 000 files: %s (goal <= 11)" % ", ".join(parts)


def show(out, files, folders, cpus):
    """The report of the results a run has written."""
    results = json.loads((out / results_name(files, cpus)).read_text())
    text = report(files, folders, results["warm"], results["cold"], results["calls"],
                  results["cpus"])
    scale = scaling(out, cpus)
    return text + ("\n" + scale if scale else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--files", type=int, default=200000)
    parser.add_argument("--runs", type=int, default=5, help="rounds of each kind")
    parser.add_argument("--trees", type=pathlib.Path, help="folder for the generated trees")
    parser.add_argument("--tolvane", type=pathlib.Path, required=True)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    parser.add_argument("--no-cold", action="store_true")
    parser.add_argument("--no-warm", action="store_true")
    parser.add_argument("--no-strace", action="store_true")
    parser.add_argument("--only", help="comma-separated tools, e.g. tolvane,find")
    parser.add_argument("--cpus", type=int, default=2,
                        help="run every tool on this many processors (0: all)")
    parser.add_argument("--tags", choices=["id3v1", "id3v2"], default="id3v1",
                        help="the MP3 files' tags: a trailer, or also an ID3v2 tag first")
    parser.add_argument("--baseline", type=pathlib.Path,
                        help="an earlier tolvane program, measured beside this one")
    args = parser.parse_args()

    args.out = args.out.resolve()
    trees = (args.trees or args.out.parent / "trees").resolve()
    if args.tags != "id3v1":
        args.out = args.out / args.tags  # its results apart from the trailer tree's
    args.out.mkdir(parents=True, exist_ok=True)
    trees.mkdir(parents=True, exist_ok=True)
    source, folders = prepare_tree(trees, args.files, args.tags)
    cmds = commands(args.tolvane.resolve(), source, args.out, args.cpus,
                    args.baseline.resolve() if args.baseline else None)
    if args.baseline:
        TOOLS.append(BASELINE)
    if args.only:
        TOOLS[:] = args.only.split(",")
        cmds = {name: cmds[name] for name in TOOLS}

    warm = None if args.no_warm else measure(cmds, args.out, args.runs, cold=False)
    cold = None if args.no_cold else measure(cmds, args.out, args.runs, cold=True)
    calls = {}
    if not args.no_strace:
        for name in cmds:
            calls[name] = count_calls(cmds[name], args.out, name)
    (args.out / results_name(args.files, args.cpus)).write_text(
        json.dumps({"warm": warm, "cold": cold, "calls": calls, "cpus": args.cpus}))

    text = show(args.out, args.files, folders, args.cpus)
    (args.out / ("report-%d-cpus%d.md" % (args.files, args.cpus))).write_text(text + "\n")
    print(text)


if __name__ == "__main__":
    main()
