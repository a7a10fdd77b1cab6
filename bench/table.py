#!/usr/bin/env python3
"""Turns the JSON of orvandel_bench runs into the table of figures: ours, the baseline, the
ratio and the goal. Usage: table.py RESULT.json [RESULT.json ...] > results.md"""
import json
import sys

TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load(paths):
    runs, context = {}, None
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        context = context or data.get("context", {})
        for b in data["benchmarks"]:
            name = b.get("run_name", b["name"]).split("/")[0]
            # With repetitions only the median counts; a single run stands for itself.
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            if b.get("error_occurred"):
                runs[name] = {"error": b.get("error_message", "error")}
                continue
            if name in runs and b.get("run_type") != "aggregate":
                continue
            entry = dict(b)
            entry["us"] = b["real_time"] * TO_US[b["time_unit"]]
            runs[name] = entry
    return runs, context


def us(runs, name):
    r = runs.get(name)
    if r is None or "error" in r:
        return None
    return r["us"]


def counter(runs, name, key):
    r = runs.get(name)
    if r is None or "error" in r:
        return None
    return r.get(key)


def fmt_time(v):
    if v is None:
        return "n/a"
    if v >= 1000:
        return f"{v / 1000:.2f} ms"
    if v >= 1:
        return f"{v:.1f} µs"
    return f"{v * 1000:.0f} ns"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return None
    return a / b


def fmt_ratio(r):
    return "n/a" if r is None else f"{r:.2f}x"


def met(ok):
    return "n/a" if ok is None else ("yes" if ok else "**no**")


def main():
    runs, context = load(sys.argv[1:])
    rows = []

    def timed(figure, ours, base, goal, check):
        a, b = us(runs, ours), us(runs, base)
        r = ratio(a, b)
        ok = None if a is None or b is None or check is None else check(a, r)
        rows.append((figure, fmt_time(a), f"{fmt_time(b)} ({base})", fmt_ratio(r), goal, met(ok)))

    frame = 16000.0  # one frame at 60 Hz, in µs
    timed("Open a 16 MiB ROM: click to list filled, attack 0 shown (`BM_OpenRom_Form1`)",
          "BM_OpenRom_Form1", "BM_OpenRom_Baseline", "≤ 2x", lambda a, r: r <= 2.0)
    timed("  same, within one frame", "BM_OpenRom_Form1", "BM_OpenRom_Baseline", "< 16 ms",
          lambda a, r: a < frame)
    timed("Select an attack (`List1_Click` through the list)", "BM_Select_Form1", "BM_Read12_OpenFd",
          "none set; < 16 ms", lambda a, r: a < frame)
    timed("  same, against open + pread + close", "BM_Select_Form1", "BM_Read12_OpenPreadClose",
          "none set; < 16 ms", lambda a, r: a < frame)
    timed("  ROM layer alone (`ReadHexAt`, 12 bytes)", "BM_Select_Part_ReadHexAt",
          "BM_Read12_OpenPreadClose", "none set", None)
    timed("Save an attack (`Command1_Click`, box answered at once)", "BM_Save_Form1", "BM_Write7_OpenFd",
          "none set; < 16 ms", lambda a, r: a < frame)
    timed("  same, against open + pwrite + close", "BM_Save_Form1", "BM_Write7_OpenPwriteClose",
          "none set; < 16 ms", lambda a, r: a < frame)
    timed("  same, against open + pwrite + fsync + close", "BM_Save_Form1",
          "BM_Write7_OpenPwriteFsyncClose", "none set", None)
    timed("  ROM layer alone (`WriteHexAt`, 7 bytes)", "BM_Save_Part_WriteHexAt",
          "BM_Write7_OpenPwriteFsyncClose", "none set", None)
    timed("Save into a 32 MiB ROM written by another program since: tables checked again",
          "BM_Save_TablesRechecked_32MiB", "BM_Save_TimesUnchanged_32MiB", "< 16 ms", lambda a, r: a < frame)
    timed("  same, with the tables the locator found", "BM_Save_TablesRechecked_Located32MiB",
          "BM_Save_TimesUnchanged_32MiB", "< 16 ms", lambda a, r: a < frame)
    timed("Start-up: construct, `Form_Load`, show, first paint", "BM_Startup_Form1", "BM_Startup_BareWidget",
          "≤ 1.5x", lambda a, r: r <= 1.5)
    timed("  same, against the same Qt controls without the editor", "BM_Startup_Form1",
          "BM_Startup_SameControls", "≤ 1.5x", lambda a, r: r <= 1.5)
    timed("Locate the attack tables in a 32 MiB ROM (`LocateTables`)", "BM_Locate_32MiB",
          "BM_Locate_Baseline_ReadAndSum", "≤ 2x", lambda a, r: r <= 2.0)
    timed("  trust check of every open: references to two positions (`CountReferences`)",
          "BM_CountReferences_32MiB", "BM_Locate_Baseline_ReadAndSum", "none set", None)
    timed("  hostile 32 MiB: every aligned word a pointer to a position of its own",
          "BM_Locate_Hostile_Distinct", "BM_Locate_32MiB", "≤ 2x", lambda a, r: r <= 2.0)
    timed("  hostile 32 MiB: a million positions pointed at 8 times each",
          "BM_Locate_Hostile_Million", "BM_Locate_32MiB", "≤ 2x", lambda a, r: r <= 2.0)
    timed("  hostile 32 MiB: 512 Ki candidates, each one or two entries short of a table",
          "BM_Locate_Hostile_Crafted", "BM_Locate_32MiB", "≤ 2x", lambda a, r: r <= 2.0)
    # Descriptions: their share of the open, and one repointing write in one frame.
    openFig = us(runs, "BM_OpenRom_Form1")
    for name, text in (("BM_Descriptions_OnOpenThroughTheLoad",
                        "Read all 354 descriptions on open, through the load's source (key, trust, texts, decoded)"),
                       ("BM_Descriptions_ReadOnOpen", "  same through the ROM layer (table, texts in a few reads, decoded)")):
        a = us(runs, name)
        r = ratio(a, openFig)
        rows.append((f"{text} (`{name}`)", fmt_time(a), f"{fmt_time(openFig)} (BM_OpenRom_Form1)", fmt_ratio(r),
                     "< 10 % of the open", met(None if r is None else r < 0.10)))
    timed("  against the least: open, two preads, close", "BM_Descriptions_ReadOnOpen",
          "BM_Descriptions_Baseline_TwoPreads", "none set", None)
    timed("  every aligned word pointing at the table, counted for info (`CountPointersTo`)",
          "BM_Descriptions_TrustReferences", "BM_Descriptions_Baseline_TwoPreads", "none set", None)
    timed("  the description table looked for in a 32 MiB ROM (`LocateDescriptionTable`)",
          "BM_Descriptions_Locate_32MiB", "BM_Locate_Baseline_ReadAndSum", "none set", None)
    timed("One description written into the free space of a 32 MiB ROM: plan and checked write",
          "BM_DescriptionWrite_Repoint_32MiB", "BM_DescriptionWrite_Baseline_PwriteFsync", "< 16 ms",
          lambda a, r: a < frame)
    timed("Read a JSON object of 200,000 members (`ParseJson`)", "BM_ParseJson_200kMembers",
          "BM_ParseJson_Baseline_Library200k", "none set", None)
    timed("  same, against a quarter of the members: linear is 4x, quadratic 16x",
          "BM_ParseJson_200kMembers", "BM_ParseJson_50kMembers", "≤ 8x", lambda a, r: r <= 8.0)
    timed("Undo an import of all 354 attacks (`UndoNewest`: history, check, journal, syncs, entry)",
          "BM_Undo_Import354", "BM_Undo_Baseline_PwriteRunsFsync", "< 16 ms", lambda a, r: a < frame)
    timed("  same on a ROM this session wrote last: its tables not checked again",
          "BM_Undo_Import354_TimesUnchanged", "BM_Undo_Baseline_PwriteRunsFsync", "< 16 ms",
          lambda a, r: a < frame)
    timed("  same with the history at its 8 MiB bound (read whole, and rewritten to drop the oldest)",
          "BM_Undo_Import354_FullHistory", "BM_Undo_Baseline_PwriteRunsFsync", "none set", None)
    timed("Read a history at its 8 MiB bound, every line checked (`ReadHistory`)", "BM_History_ReadFull",
          "BM_History_Baseline_ReadBytes", "none set", None)
    timed("XPButton: forced `RedrawFace`, 75 x 23, type 3, caption", "BM_XPButton_RedrawFace",
          "BM_PushButton_Render", "≤ 1x", lambda a, r: r <= 1.0)
    timed("  through the widget: `Refresh()` (and on the screen)", "BM_XPButton_Refresh",
          "BM_PushButton_Repaint", "none set", None)
    timed("XPButton: one `OverTimer` tick, hovered, real pointer", "BM_XPButton_OverTimerTick_Screen",
          "BM_XPButton_OverTimerTick_Resting", "none set", None)

    # Hover share: ticks per second times the cost of one tick.
    tick = us(runs, "BM_XPButton_OverTimerTick_Screen")
    tps = counter(runs, "BM_XPButton_HoverCpuShare", "ticks_per_s")
    if tick is not None and tps is not None:
        share = tps * tick / 1e6 * 100
        rows.append(("Hover tracking at 3 ms: ticks/s × cost per tick",
                     f"{tps:.0f}/s × {fmt_time(tick)} = {share:.3f} %", "—", "—", "< 1 % of a core",
                     met(share < 1.0)))
    loop = counter(runs, "BM_XPButton_HoverCpuShare", "cpu_share_pct")
    bare = counter(runs, "BM_BareTimer3msCpuShare", "cpu_share_pct")
    idle = counter(runs, "BM_IdleLoopCpuShare", "cpu_share_pct")
    if loop is not None and bare is not None:
        rows.append(("  measured: process CPU while hovered, event loop and wake-ups included",
                     f"{loop:.2f} %", f"{bare:.2f} % (bare 3 ms timer, empty slot); idle {idle:.3f} %",
                     fmt_ratio(ratio(loop, bare)), "< 1 % of a core", met(loop < 1.0)))

    delta = counter(runs, "BM_Memory_Open32MiB", "rss_delta_KiB")
    again = counter(runs, "BM_Memory_Open32MiB", "rss_delta_reopen_KiB")
    if delta is not None:
        rows.append(("Memory: resident after opening a 32 MiB ROM minus before",
                     f"{delta:.0f} KiB (again: {again:.0f} KiB)", "32768 KiB (a copy of the ROM)",
                     fmt_ratio(ratio(delta, 32768.0)), "< 1024 KiB", met(delta < 1024)))

    peak = counter(runs, "BM_Memory_Locate32MiB", "peak_over_before_KiB")
    left = counter(runs, "BM_Memory_Locate32MiB", "rss_delta_KiB")
    if peak is not None:
        rows.append(("Memory: locating in a 32 MiB ROM, peak while it runs minus before",
                     f"{peak:.0f} KiB (after it returned: {left:.0f} KiB)", "32768 KiB (the one read of the file)",
                     fmt_ratio(ratio(peak, 32768.0)), "the file's copy freed on return",
                     met(left is not None and left < 32768 / 4)))

    for kind, what in (("Distinct", "every word a pointer of its own"),
                       ("Million", "a million candidates"),
                       ("Crafted", "512 Ki candidates nearly passing")):
        over = counter(runs, "BM_Memory_LocateHostile_" + kind, "peak_over_file_KiB")
        if over is not None:
            rows.append((f"Memory: locating in a hostile 32 MiB ROM ({what}), peak minus before minus the file's copy",
                         f"{over:.0f} KiB", "40960 KiB (40 MiB)", fmt_ratio(ratio(over, 40960.0)), "≤ 40 MiB",
                         met(over <= 40960)))
    numbers = counter(runs, "BM_Memory_RefusedImport16MiB", "peak_numbers_KiB")
    objects = counter(runs, "BM_Memory_RefusedImport16MiB", "peak_objects_KiB")
    if numbers is not None and objects is not None:
        worst = max(numbers, objects)
        rows.append(("Memory: a refused import of a 16 MiB table (numbers; empty objects), peak minus before",
                     f"{numbers:.0f} KiB; {objects:.0f} KiB", "16384 KiB (the file, read whole)",
                     fmt_ratio(ratio(worst, 16384.0)), "≤ 65536 KiB", met(worst <= 65536)))

    parts = [("BM_OpenRom_Part_ReadAttackNames", "354 names through the ROM layer (`ReadAttackNames`)"),
             ("BM_OpenRom_Part_354OpenFstatPreadClose", "354 × open + fstat + pread + close"),
             ("BM_OpenRom_Part_354OpenPreadClose", "354 × open + pread + close (the least per-read opening costs)"),
             ("BM_OpenRom_Part_MainWindowPaint", "one paint of the whole main window"),
             ("BM_OpenRom_Part_LoadingWindow", "loading window: show, process events, repaint, close")]

    print("| Figure | Ours | Baseline | Ratio | Goal | Met? |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    print("Where opening a ROM spends its time (parts measured on their own):")
    print()
    print("| Part | Time |")
    print("|---|---|")
    for name, text in parts:
        print(f"| {text} (`{name}`) | {fmt_time(us(runs, name))} |")
    errors = [f"{n}: {r['error']}" for n, r in runs.items() if "error" in r]
    if errors:
        print()
        print("Benchmarks that failed: " + "; ".join(errors))
    if context:
        print()
        print(f"Machine: {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz, "
              f"load average {', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}; "
              f"run {context.get('date')}. Times are wall-clock medians.")


if __name__ == "__main__":
    main()
