#!/usr/bin/env python3
"""Collects the rows of a benchmark run and prints them as one table.

    results.py FILE start
    results.py FILE timing NAME TARGET HYPERFINE_JSON [M R]
                                first command / second (or command M / command R)
    results.py FILE across NAME TARGET JSON_A M JSON_B R
                                command M of JSON_A / command R of JSON_B
    results.py FILE memory NAME TARGET MEASURED_KIB REFERENCE_KIB
    results.py FILE skip NAME TARGET NOTE
    results.py FILE note KEY VALUE                         keeps a number for `scaling`
    results.py FILE table                                  prints the table (Markdown)
    results.py FILE scaling "SIZES" DATA CORES...          prints bench/scaling.sh's table
                                from DATA/scaling-CORES.json and the notes

Each row is a ratio of a measurement to its reference taken in the same run;
it passes when the ratio is at most TARGET. A row with the TARGET "-" only
informs. The rows are kept in FILE (JSON lines) between the calls.
"""

import json
import os
import platform
import statistics
import subprocess
import sys


def load(path):
    with open(path, encoding="utf-8") as stream:
        return [json.loads(line) for line in stream if line.strip()]


def add(path, row):
    with open(path, "a", encoding="utf-8") as stream:
        stream.write(json.dumps(row) + "\n")


def seconds(value):
    return f"{value * 1000:.1f} ms" if value < 1 else f"{value:.2f} s"


def spread(result):
    """The median and the standard deviation of one command's runs."""
    return f"{seconds(result['median'])} ± {seconds(statistics.pstdev(result['times']))}"


def target_value(text):
    return None if text == "-" else float(text)


def timing(name, target, json_path, measured_index="0", reference_index="1"):
    with open(json_path, encoding="utf-8") as stream:
        results = json.load(stream)["results"]
    measured, reference = results[int(measured_index)], results[int(reference_index)]
    ratio = measured["median"] / reference["median"]
    return {"name": name, "target": target_value(target), "ratio": ratio,
            "measured": spread(measured), "reference": spread(reference)}


def across(name, target, measured_json, measured_index, reference_json, reference_index):
    def result(path, index):
        with open(path, encoding="utf-8") as stream:
            return json.load(stream)["results"][int(index)]
    measured = result(measured_json, measured_index)
    reference = result(reference_json, reference_index)
    return {"name": name, "target": target_value(target),
            "ratio": measured["median"] / reference["median"],
            "measured": spread(measured), "reference": spread(reference)}


def scaling(rows, sizes, data, counts):
    """The table of bench/scaling.sh: per core count the medians of its run
    (one profile, the GDAL tools, three profiles with --wse, all products),
    the ratios, the speed-up against one core and the peak memory."""
    notes = {row["note"]: int(row["value"]) for row in rows if "note" in row}
    sizes = sizes.split()
    medians = {}
    for count in counts:
        with open(os.path.join(data, f"scaling-{count}.json"), encoding="utf-8") as stream:
            medians[count] = [r["median"] for r in json.load(stream)["results"]]
    memory_heads = [f"peak MiB {size}M (one / three / all)" for size in sizes]
    lines = ["| cores | one profile | GDAL tools | ratio | speed-up | three with --wse | "
             "three / one | all products | " + " | ".join(memory_heads) + " |",
             "|---" * (8 + len(sizes)) + "|"]
    first = medians.get("1")
    for count in counts:
        one, tools, three, every = medians[count]
        speedup = f"{first[0] / one:.2f}" if first else ""
        peaks = []
        for size in sizes:
            kib = [notes.get(f"memory:{size}:{count}:{what}") for what in
                   ("one profile", "three profiles with --wse", "all products")]
            peaks.append(" / ".join("" if k is None else f"{k / 1024:.0f}" for k in kib))
        lines.append(f"| {count} | {seconds(one)} | {seconds(tools)} | {one / tools:.2f} | "
                     f"{speedup} | {seconds(three)} | {three / one:.2f} | {seconds(every)} | " +
                     " | ".join(peaks) + " |")
    extra = sorted({key.split(":")[2] for key in notes if key.startswith("memory:")} -
                   set(counts), key=int)
    for count in extra:
        peaks = []
        for size in sizes:
            kib = [notes.get(f"memory:{size}:{count}:{what}") for what in
                   ("one profile", "three profiles with --wse", "all products")]
            peaks.append(" / ".join("" if k is None else f"{k / 1024:.0f}" for k in kib))
        lines.append(f"| {count} threads | | | | | | | | " + " | ".join(peaks) + " |")
    lines.append("")
    lines.append(f"Machine: {machine()}.")
    return "\n".join(lines)


def memory(name, target, measured_kib, reference_kib):
    measured, reference = int(measured_kib), int(reference_kib)
    return {"name": name, "target": target_value(target), "ratio": measured / reference,
            "measured": f"{measured / 1024:.1f} MiB", "reference": f"{reference / 1024:.1f} MiB"}


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as stream:
            for line in stream:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
        with open("/proc/meminfo", encoding="utf-8") as stream:
            total_kib = int(stream.readline().split()[1])
        memory_text = f"{total_kib / (1 << 20):.1f} GiB"
    except OSError:
        memory_text = "unknown memory"
    load = os.getloadavg()[0]
    kernel = platform.release()
    libxslt = subprocess.run(["xsltproc", "--version"], capture_output=True, text=True).stdout
    libxslt = libxslt.splitlines()[0] if libxslt else "xsltproc not found"
    return (f"{os.cpu_count()} cores ({model}), {memory_text} memory, Linux {kernel}, "
            f"load average {load:.2f} at the end; {libxslt}")


def table(rows):
    lines = ["| benchmark | measured | reference | ratio | target | result |",
             "|---|---|---|---|---|---|"]
    failed = 0
    for row in rows:
        if "note" in row:
            continue
        target = "none" if row["target"] is None else f"at most {row['target']:g}"
        if "skipped" in row:
            lines.append(f"| {row['name']} | | | | {target} | SKIPPED: {row['skipped']} |")
            continue
        if row["target"] is None:
            result = "for information"
        else:
            passed = row["ratio"] <= row["target"]
            failed += not passed
            result = "PASS" if passed else "FAIL"
        lines.append(f"| {row['name']} | {row['measured']} | {row['reference']} | "
                     f"{row['ratio']:.2f} | {target} | {result} |")
    lines.append("")
    lines.append(f"Machine: {machine()}.")
    return "\n".join(lines), failed


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    path, command, args = argv[1], argv[2], argv[3:]
    if command == "start":
        open(path, "w", encoding="utf-8").close()
    elif command == "timing":
        add(path, timing(*args))
    elif command == "across":
        add(path, across(*args))
    elif command == "memory":
        add(path, memory(*args))
    elif command == "note":
        add(path, {"note": args[0], "value": args[1]})
    elif command == "scaling":
        print(scaling(load(path), args[0], args[1], args[2:]))
    elif command == "skip":
        add(path, {"name": args[0], "target": target_value(args[1]), "skipped": args[2]})
    elif command == "table":
        text, failed = table(load(path))
        print(text)
        return 1 if failed else 0
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
