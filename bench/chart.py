"""Draws the chart at the top of bench/README.md: for every set of results that run.py has
left in the output folder, the median wall time of tolvane beside fd, find, tree and the
floor, warm, cold and second, on every tree and number of processors that ran, and the
share. Started by run.sh once run.py is done; it needs Debian's python3-matplotlib.

    chart.py OUT SVG
"""

import json
import pathlib
import re
import statistics
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

TOOLS = ["tolvane", "fd", "find", "tree", "floor"]
COLOURS = {"tolvane": "#c0392b", "fd": "#2e86c1", "find": "#7f8c8d", "tree": "#b7950b",
           "floor": "#27ae60"}
KINDS = ["warm", "cold", "second"]
# The trees by the folder run.py gives their results, in the order they are shown.
TREES = {"": "MP3 tree", "id3v2": "ID3v2 tree", "audio": "audio tree"}
LOCAL = re.compile(r"results-(\d+)-cpus(\d+)\.json$")
SHARE = re.compile(r"results-share-(\d+)-cpus(\d+)\.json$")


def processors(cpus):
    return "all processors" if cpus == 0 else "%d processors" % cpus


def by_processors(found):
    """All processors first, then fewer."""
    return sorted(found, key=lambda item: (item[0] != 0, -item[0]))


def medians(results):
    """Each tool's median wall time in seconds, of the tools the chart shows."""
    return {tool: statistics.median(results[tool]["wall"]) for tool in TOOLS if tool in results}


def panels(out):
    """(title, [(group, {tool: seconds})]) for every set of results below `out`."""
    found = []
    for folder, tree in TREES.items():
        local = {}
        for path in sorted((out / folder).glob("results-*.json")):
            match = LOCAL.search(path.name)
            if match:
                files, cpus = int(match.group(1)), int(match.group(2))
                local.setdefault(files, []).append((cpus, json.loads(path.read_text())))
        for files in sorted(local):
            for cpus, results in by_processors(local[files]):
                groups = [(kind, medians(results[kind])) for kind in KINDS if results.get(kind)]
                found.append(("%s, %s files, %s" % (tree, "{:,}".format(files).replace(
                    ",", " "), processors(cpus)), groups))
    share = {}
    for path in sorted(out.glob("results-share-*.json")):
        match = SHARE.search(path.name)
        files, cpus = int(match.group(1)), int(match.group(2))
        share.setdefault(files, []).append((cpus, json.loads(path.read_text())))
    for files in sorted(share):
        groups = [(processors(cpus), medians(results["share"]))
                  for cpus, results in by_processors(share[files])]
        found.append(("the share, %s files, no cache" % "{:,}".format(files).replace(
            ",", " "), groups))
    return found


def seconds(value):
    """Three digits, as the reports give them: 0.179, 2.48, 14.5."""
    return "%.3f" % value if value < 1 else "%.2f" % value if value < 10 else "%.1f" % value


def draw(axes, title, groups):
    width = 1 / (len(TOOLS) + 1)
    ran = set()
    for at, (_, times) in enumerate(groups):
        for place, tool in enumerate(TOOLS):
            if tool not in times:
                continue
            ran.add(tool)
            x = at + (place - (len(TOOLS) - 1) / 2) * width
            axes.bar(x, times[tool], width, color=COLOURS[tool], label=tool)
            axes.annotate(seconds(times[tool]), (x, times[tool]), xytext=(0, 2),
                          textcoords="offset points", ha="center", va="bottom", fontsize=6.5,
                          rotation=90)
    missing = [tool for tool in TOOLS if tool not in ran]
    axes.set_title(title + ("\n(%s not run)" % ", ".join(missing) if missing else ""),
                   fontsize=9)
    axes.set_xticks(range(len(groups)), [group for group, _ in groups], fontsize=8)
    axes.set_ylabel("seconds", fontsize=8)
    axes.tick_params(axis="y", labelsize=7)
    axes.margins(y=0.18)
    axes.spines[["top", "right"]].set_visible(False)


def main():
    out, svg = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    found = panels(out)
    if not found:
        raise SystemExit("chart.py: no results in %s" % out)
    # The same results give the same file: no date, and ids from a fixed salt.
    plt.rcParams.update({"svg.hashsalt": "tolvane", "svg.fonttype": "none",
                         "font.family": "DejaVu Sans"})
    columns = 2
    rows = (len(found) + columns - 1) // columns
    figure, grid = plt.subplots(rows, columns, figsize=(9, 3.2 * rows + 0.6), squeeze=False)
    for axes, (title, groups) in zip(grid.flat, found):
        draw(axes, title, groups)
    for axes in list(grid.flat)[len(found):]:
        axes.set_visible(False)
    handles = [plt.Rectangle((0, 0), 1, 1, color=COLOURS[tool]) for tool in TOOLS]
    figure.suptitle("Median wall time in seconds, lower is better", y=0.995, fontsize=10)
    figure.legend(handles, TOOLS, loc="upper center", ncol=len(TOOLS), frameon=False,
                  fontsize=9, bbox_to_anchor=(0.5, 0.975))
    figure.tight_layout(rect=(0, 0, 1, 0.95))
    figure.savefig(svg, metadata={"Date": None})
    print("chart: %s" % svg)


if __name__ == "__main__":
    main()
