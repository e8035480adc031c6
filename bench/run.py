"""Runs tolvane, find, fd, tree, an os.scandir script and the floor program over one
generated tree, warm, cold and second after a cold one, or over the same kind of tree on an sshfs share (--share),
and reports wall times, their ratios to fd and to the floor, peak memory and system calls
per file. Started by run.sh.
"""

import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import time

import make_tree
import share

HERE = pathlib.Path(__file__).resolve().parent
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else shutil.which("python3")
TREE_VERSION = 1
TOOLS = ["tolvane", "find", "fd", "tree", "scandir", "floor"]
# On the share, find, tree and the script take minutes a run: only when --only names them.
SHARE_TOOLS = ["tolvane", "fd", "floor"]
BASELINE = "earlier"  # another tolvane build, when --baseline names one
KINDS = ["warm", "cold", "second"]  # of runs, each a set of rounds
# Every figure is shown over these, per round.
REFERENCES = ["fd", "floor"]
# tolvane's time over each peer's, at most: on all processors, and on two.
GOALS = {
    0: {"warm": {"find": 0.6, "fd": 0.7, "floor": 1.5}, "cold": {"find": 0.4, "fd": 1.0},
        "second": {"fd": 0.8}, "share": {"fd": 1.0}},
    2: {"warm": {"find": 1.0, "fd": 0.7, "floor": 1.5}, "cold": {"find": 0.8, "fd": 1.0},
        "second": {"fd": 0.8}, "share": {"fd": 0.6}},
    1: {"warm": {BASELINE: 1.0}, "cold": {BASELINE: 1.0}, "second": {BASELINE: 1.0}},
}
# A second run after a cold one finds what the first read: its time over a warm run's.
SECOND_OVER_WARM_GOAL = 1.1
# Cold on the ID3v2 and the audio tree, whose tags take more reads than a trailer, over fd.
ID3V2_COLD_FD_GOAL = 1.2
# The audio tree (a third of its audio files FLAC, Opus or M4A) over the ID3v2 tree of as
# many files, by kind of run.
AUDIO_OVER_ID3V2_GOAL = 1.1
# The trees whose audio files begin with their tags: the floor reads their heads too.
HEAD_TAGS = ("id3v2", "audio")
# tolvane's peak memory in MiB, at most, by kind of run.
MEMORY_GOALS = {"warm": 4, "cold": 6}
# Cold, a tree ten times as large lies over a disk area ten times as large.
LARGE_TREE_COLD_FD_GOAL = (2000000, 1.3)


def prepare_tree(trees, files, tags="id3v1"):
    """The tree of `files` files, written once; its MP3 files carry an ID3v1 trailer, or
    with `tags` id3v2 also an ID3v2 tag at their start; with audio, a third of its audio
    files are FLAC, Opus or M4A instead."""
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


def commands(tolvane, floor, floor_threads, source, out, cpus, baseline=None, heads=False):
    """Each tool: its command line, the folder it runs in and where its output goes; on the
    first `cpus` processors only, when given; `heads`: the floor reads the audio files'
    heads too."""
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
        # The kernel work alone: listings, a status of every file, every MP3 trailer (and
        # every audio file's first KiB, where the tags stand there).
        "floor": ([str(floor), str(source), "--threads", str(floor_threads)] +
                  (["--heads"] if heads else []), None, out / "floor.txt"),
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


def measure(cmds, out, runs, kind, warm_up=True):
    """`runs` rounds, each running every tool once, alternating: "warm" ones after a warm-up;
    "cold" ones right after the caches are dropped; "second" ones right after a cold run of
    the same tool, untimed, as when a collection is indexed twice in a row."""
    results = {name: {"wall": [], "peak": []} for name in cmds}
    if kind == "warm" and warm_up:
        for name in cmds:
            run_once(cmds[name], out)
    for _ in range(runs):
        for name in cmds:
            if kind != "warm":
                drop_caches()
            if kind == "second":
                run_once(cmds[name], out)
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


def goals_for(files, cpus, tags="id3v1"):
    goals = {mode: dict(g) for mode, g in GOALS.get(cpus, {}).items()}
    large, goal = LARGE_TREE_COLD_FD_GOAL
    if files >= large and "cold" in goals:
        goals["cold"]["fd"] = goal
    if tags in HEAD_TAGS and "cold" in goals:
        goals["cold"]["fd"] = ID3V2_COLD_FD_GOAL
    return goals


def figures(results, name):
    """A tool's median time and its per-round ratios to fd and to the floor, as table cells."""
    if not results or name not in results:
        return ["", "", ""]
    cells = ["%.3f" % statistics.median(results[name]["wall"])]
    for other in REFERENCES:
        cells.append("%.2f" % ratio(results, name, other)
                     if other in results and other != name else "")
    return cells


def report(files, folders, modes, calls, cpus, where="local", tags="id3v1"):
    """`modes`: (name, results) pairs, results None where that kind did not run."""
    mp3s = files // 2
    ran = [(mode, results) for mode, results in modes if results]
    any_results = ran[0][1]
    head = ["tool"]
    for mode, _ in ran:
        head += ["%s median s" % mode] + ["/ %s" % other for other in REFERENCES]
    head += ["peak memory KiB (any run)", "calls per file"]
    lines = ["Tree: %d files (%d %s with a tag) in %d folders, %s; %s." % (
                 files, mp3s, "audio files" if tags == "audio" else "MP3", folders, where,
                 "%d processors" % cpus if cpus else
                 "all processors"), "",
             "| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for name in TOOLS:
        if name not in any_results:
            continue
        row = [name]
        for _, results in ran:
            row += figures(results, name)
        per_file = "%.2f" % (calls[name]["total"] / files) if name in calls else ""
        row += ["%d" % max(max(r[name]["peak"]) for _, r in ran), per_file]
        lines.append("| " + " | ".join(row) + " |")
    lines.append("")
    goals = goals_for(files, cpus, tags)
    for mode, results in ran:
        parts = []
        for other in TOOLS:
            if other == "tolvane" or other not in results:
                continue
            goal = goals.get(mode, {}).get(other)
            parts.append("tolvane/%s %.2f%s" % (other, ratio(results, "tolvane", other),
                                                 " (goal <= %.1f)" % goal if goal else ""))
        if mode == "second" and dict(ran).get("warm"):
            own = (statistics.median(results["tolvane"]["wall"]) /
                   statistics.median(dict(ran)["warm"]["tolvane"]["wall"]))
            parts.append("tolvane second/warm %.2f (goal <= %.1f)" % (own, SECOND_OVER_WARM_GOAL))
        lines.append("%s: %s" % (mode, ", ".join(parts)))
    peaks = []
    for mode, results in ran:
        peak = max(results["tolvane"]["peak"]) / 1024
        goal = MEMORY_GOALS.get(mode)
        peaks.append("%s %.2f%s" % (mode, peak, " (goal <= %d)" % goal if goal else ""))
    lines.append("tolvane peak memory MiB: %s" % ", ".join(peaks))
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


def results_name(files, cpus, where="local"):
    prefix = "results-share-" if where == "share" else "results-"
    return "%s%d-cpus%d.json" % (prefix, files, cpus)


def scaling(out, cpus):
    small, large = out / results_name(200000, cpus), out / results_name(2000000, cpus)
    if not (small.exists() and large.exists()):
        return ""
    a, b = json.loads(small.read_text()), json.loads(large.read_text())
    parts = []
    for mode in ("warm", "cold", "second"):
        if a.get(mode) and b.get(mode):
            t_small = statistics.median(a[mode]["tolvane"]["wall"])
            t_large = statistics.median(b[mode]["tolvane"]["wall"])
            parts.append("%s %.1f" % (mode, t_large / t_small))
    return "tolvane time 2 000 000 / 200 000 files: %s (goal <= 11)" % ", ".join(parts)


def audio_over_id3v2(out, files, cpus):
    """tolvane's time on the audio tree over its time on the ID3v2 tree, once both ran."""
    audio = out.parent / "audio" / results_name(files, cpus)
    id3v2 = out.parent / "id3v2" / results_name(files, cpus)
    if out.name not in HEAD_TAGS or not (audio.exists() and id3v2.exists()):
        return ""
    a, b = json.loads(audio.read_text()), json.loads(id3v2.read_text())
    parts = []
    for mode in KINDS:
        if a.get(mode) and b.get(mode):
            parts.append("%s %.2f" % (mode, statistics.median(a[mode]["tolvane"]["wall"]) /
                                      statistics.median(b[mode]["tolvane"]["wall"])))
    return "tolvane time audio tree / ID3v2 tree: %s (goal <= %.1f)" % (
        ", ".join(parts), AUDIO_OVER_ID3V2_GOAL)


def show(out, files, folders, cpus, where="local"):
    """The report of the results a run has written."""
    results = json.loads((out / results_name(files, cpus, where)).read_text())
    if where == "share":
        return report(files, folders, [("share", results["share"])], {}, results["cpus"],
                      "on an sshfs share with %g ms each way" % results["delay_ms"])
    text = report(files, folders, [(mode, results.get(mode)) for mode in KINDS],
                  results["calls"], results["cpus"], tags=results.get("tags", "id3v1"))
    extra = [line for line in (scaling(out, cpus), audio_over_id3v2(out, files, cpus)) if line]
    return "\n".join([text] + extra)


def check_floor(floor, tolvane, source, files, tags, out):
    """The floor counts what it has done; a floor that missed files, or counted other
    files than tolvane lists, would be no floor. It counts the tree's MP3 files that end
    in an ID3v1 tag and, where the tags begin the files, the audio files' heads."""
    trailers, audio = make_tree.tag_counts(files, "" if tags == "id3v1" else tags)
    heads = ["--heads"] if tags in HEAD_TAGS else []
    counted = subprocess.run([str(floor), str(source)] + heads, check=True,
                             capture_output=True, text=True).stdout.split()
    page = out / "floor-check.htm"
    subprocess.run([str(tolvane), str(source), str(page), "Check"], check=True,
                   stdout=subprocess.DEVNULL)
    listed = page.read_bytes().count(b"<LI>")
    page.unlink()
    expected = [files, trailers] + ([audio] if tags in HEAD_TAGS else [])
    if [int(count) for count in counted] != expected or listed != files:
        raise SystemExit("the floor program counted %s (files, trailers, heads) in %s, tolvane "
                         "listed %d; the tree has %s" % (" ".join(counted), source, listed,
                                                         " ".join(map(str, expected))))


def select(cmds, names):
    TOOLS[:] = [name for name in names if name in cmds]
    return {name: cmds[name] for name in TOOLS}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--files", type=int, default=200000)
    parser.add_argument("--runs", type=int, default=5, help="rounds of each kind")
    parser.add_argument("--trees", type=pathlib.Path, help="folder for the generated trees")
    parser.add_argument("--tolvane", type=pathlib.Path, required=True)
    parser.add_argument("--floor", type=pathlib.Path, required=True)
    parser.add_argument("--floor-threads", type=int, default=32,
                        help="threads of the floor program")
    parser.add_argument("--out", type=pathlib.Path, required=True)
    parser.add_argument("--no-cold", action="store_true")
    parser.add_argument("--no-warm", action="store_true")
    parser.add_argument("--no-second", action="store_true")
    parser.add_argument("--no-strace", action="store_true")
    parser.add_argument("--only", help="comma-separated tools, e.g. tolvane,find")
    parser.add_argument("--cpus", type=int, default=2,
                        help="run every tool on this many processors (0: all)")
    parser.add_argument("--tags", choices=["id3v1", "id3v2", "audio"], default="id3v1",
                        help="the MP3 files' tags: a trailer, or also an ID3v2 tag first, "
                             "or that and a third of the audio files FLAC, Opus or M4A")
    parser.add_argument("--baseline", type=pathlib.Path,
                        help="an earlier tolvane program, measured beside this one")
    parser.add_argument("--share", action="store_true",
                        help="the tree on an sshfs share instead (of --share-files files)")
    parser.add_argument("--share-files", type=int, default=20000)
    parser.add_argument("--share-delay-ms", type=float, default=1.0,
                        help="the line's delay, each way")
    args = parser.parse_args()

    args.out = args.out.resolve()
    trees = (args.trees or args.out.parent / "trees").resolve()
    if args.tags != "id3v1":
        args.out = args.out / args.tags  # its results apart from the trailer tree's
    args.out.mkdir(parents=True, exist_ok=True)
    trees.mkdir(parents=True, exist_ok=True)
    files = args.share_files if args.share else args.files
    source, folders = prepare_tree(trees, files, args.tags)
    check_floor(args.floor, args.tolvane, source, files, args.tags, args.out)
    if args.baseline:
        TOOLS.append(BASELINE)
        SHARE_TOOLS.insert(1, BASELINE)
    names = args.only.split(",") if args.only else (SHARE_TOOLS if args.share else TOOLS)

    if args.share:
        mount = args.out.parent / "share"
        with share.Share(source, mount, args.share_delay_ms):
            cmds = select(commands(args.tolvane.resolve(), args.floor.resolve(),
                                   args.floor_threads, mount, args.out, args.cpus,
                                   args.baseline.resolve() if args.baseline else None,
                                   args.tags in HEAD_TAGS), names)
            # Nothing to warm: sshfs keeps no cache, and the server's is warm already.
            results = measure(cmds, args.out, args.runs, "warm", warm_up=False)
        (args.out / results_name(files, args.cpus, "share")).write_text(json.dumps(
            {"share": results, "cpus": args.cpus, "delay_ms": args.share_delay_ms}))
        text = show(args.out, files, folders, args.cpus, "share")
        (args.out / ("report-share-%d-cpus%d.md" % (files, args.cpus))).write_text(text + "\n")
        print(text)
        return

    cmds = select(commands(args.tolvane.resolve(), args.floor.resolve(), args.floor_threads,
                           source, args.out, args.cpus,
                           args.baseline.resolve() if args.baseline else None,
                           args.tags in HEAD_TAGS), names)
    skipped = {"warm": args.no_warm, "cold": args.no_cold, "second": args.no_second}
    results = {kind: None if skipped[kind] else measure(cmds, args.out, args.runs, kind)
               for kind in KINDS}
    calls = {}
    if not args.no_strace:
        for name in cmds:
            if name != "floor":
                calls[name] = count_calls(cmds[name], args.out, name)
    (args.out / results_name(files, args.cpus)).write_text(
        json.dumps(dict(results, calls=calls, cpus=args.cpus, tags=args.tags)))

    text = show(args.out, files, folders, args.cpus)
    (args.out / ("report-%d-cpus%d.md" % (files, args.cpus))).write_text(text + "\n")
    print(text)


if __name__ == "__main__":
    main()
