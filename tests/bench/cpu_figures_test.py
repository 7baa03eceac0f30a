#!/usr/bin/env python3
"""bench/cpu-figures reads its figures from other programs' output: callgrind's dump files, the
tables of lumbra_bench_vs_ocio and lumbra_bench_passes, sysfs. A slip there gives wrong figures
that look right, so each reader is checked here on small fixtures."""

import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "cpu-figures")


def load_script():
    loader = importlib.machinery.SourceFileLoader("cpu_figures", SCRIPT)
    spec = importlib.util.spec_from_loader("cpu_figures", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


figures = load_script()

EVENTS_WITH_CACHE = "Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw ILdmr DLdmr DLdmw"


def dump(name, events, summary):
    trigger = f"desc: Trigger: Client Request: {name}\n" if name else "desc: Trigger: Program termination\n"
    return ("# callgrind format\nversion: 1\ncreator: callgrind-3.19.0\n\n"
            "desc: LL cache: 33554432 B, 64 B, 16-way associative\n"
            f"{trigger}\npositions: line\nevents: {events}\nsummary: {summary}\n\nfn=(1) main\n0 1\n")


class CallgrindDumps(unittest.TestCase):
    def write(self, folder, files):
        for name, text in files.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)

    def test_the_last_dump_of_each_pass_by_part_number_is_the_counted_frame(self):
        # Parts 1 and 2 are the warm-up frame, 10 and 11 the counted one: ordered as text, part 10
        # would sort before part 2 and the warm-up frame's counts would win.
        with tempfile.TemporaryDirectory() as folder:
            self.write(folder, {
                "dump.1": dump("PreHalation", "Ir", "9000"),
                "dump.2": dump("FilmStock", "Ir", "8000"),
                "dump.10": dump("PreHalation", "Ir", "400"),
                "dump.11": dump("FilmStock", "Ir", "200"),
                "dump": dump(None, "Ir", "99999"),  # the final dump at the program's end
                "dump.12": dump(None, "Ir", "77777"),  # a dump that names no pass
                "other.13": dump("FilmStock", "Ir", "55555"),  # another run's dumps in the folder
            })
            instructions, traffic = figures.read_callgrind_dumps(folder, "dump", 100)
        self.assertEqual(instructions, {"PreHalation": 4.0, "FilmStock": 2.0})
        self.assertEqual(traffic, {})  # no cache simulation, no traffic figure

    def test_traffic_counts_misses_and_dirty_write_backs_at_a_line_each(self):
        # Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw ILdmr DLdmr DLdmw: the first-level misses and the
        # reads and writes themselves are no memory traffic.
        cases = [
            ("reads only", "1000 500 0 7 300 0 1 100 0 0 0 0", 64 * 101 / 50),
            ("writes allocate and write back", "1000 0 500 0 0 300 0 0 100 0 0 100", 64 * 200 / 50),
            ("everything", "1000 500 500 9 300 300 2 100 50 1 25 25", 64 * 203 / 50),
        ]
        for title, summary, expected in cases:
            with self.subTest(title), tempfile.TemporaryDirectory() as folder:
                self.write(folder, {"dump.1": dump("ColorPrint", EVENTS_WITH_CACHE, summary)})
                instructions, traffic = figures.read_callgrind_dumps(folder, "dump", 50)
                self.assertEqual(instructions, {"ColorPrint": 20.0})
                self.assertAlmostEqual(traffic["ColorPrint"], expected)


class LastLevelCache(unittest.TestCase):
    def cache(self, root, index, kind, size, ways, line=64):
        folder = os.path.join(root, f"index{index}")
        os.makedirs(folder)
        for name, value in (("type", kind), ("size", size), ("ways_of_associativity", ways),
                            ("coherency_line_size", line)):
            with open(os.path.join(folder, name), "w") as f:
                f.write(f"{value}\n")

    def test_the_largest_data_or_unified_cache_is_taken(self):
        with tempfile.TemporaryDirectory() as root:
            self.cache(root, 0, "Data", "48K", 12)
            self.cache(root, 1, "Instruction", "65536K", 8)  # never the simulated last level
            self.cache(root, 2, "Unified", "1024K", 8)
            self.cache(root, 3, "Unified", "32768K", 16)
            os.makedirs(os.path.join(root, "index4"))  # unreadable entries are passed over
            self.assertEqual(figures.last_level_cache(root), (32 * 1024 * 1024, 16, 64))

    def test_sizes_in_megabytes_and_a_missing_folder(self):
        with tempfile.TemporaryDirectory() as root:
            self.cache(root, 0, "Unified", "2M", 4)
            self.assertEqual(figures.last_level_cache(root), (2 * 1024 * 1024, 4, 64))
            self.assertIsNone(figures.last_level_cache(os.path.join(root, "none")))


VS_OCIO = """processors 15, load average 3.0 at the start
size  threads   ocio_ms   look_ms render_ms  look/x  rend/x  overhead
hd          1      20.0     170.0         -    8.50       -         -
hd         15       2.0      20.0      21.0   10.00   10.50        5%
uhd         1      80.0     680.0         -    8.50       -         -
uhd        15       8.0      64.0      66.0    8.00    8.25        3%
load average 3.4 at the end
"""


class RatioTable(unittest.TestCase):
    def test_figures_of_one_run(self):
        rows = figures.vs_ocio_rows(VS_OCIO)
        got = {title: value for title, value, _ in figures.ratio_figures(rows)}
        self.assertEqual(got["render action, HD, all cores (15)"], 10.5)
        self.assertEqual(got["render action, UHD, all cores (15)"], 8.25)
        self.assertEqual(got["one thread, HD (the pipeline)"], 8.5)
        # Scaling is one thread's time over all threads', of the look and of the anchor.
        self.assertAlmostEqual(got["thread scaling at 15, HD"], 8.5)
        self.assertAlmostEqual(got["thread scaling at 15, UHD"], 10.625)
        self.assertAlmostEqual(got["the anchor's thread scaling at 15, UHD"], 10.0)

    def test_a_missing_size_gives_no_figure(self):
        rows = figures.vs_ocio_rows("\n".join(VS_OCIO.splitlines()[:4]))
        got = {title: value for title, value, _ in figures.ratio_figures(rows)}
        self.assertIsNone(got["render action, UHD, all cores (15)"])
        self.assertIsNone(got["thread scaling at 15, UHD"])
        self.assertAlmostEqual(got["thread scaling at 15, HD"], 8.5)

    def test_two_builds_are_compared_run_by_run(self):
        # The second build over the first, run by run: a run either build lacks gives nothing.
        self.assertEqual(figures.run_by_run([2.0, 4.0, None, 5.0], [3.0, 2.0, 1.0, None]), [1.5, 0.5, None, None])

    def test_spread_gives_the_median_and_the_range(self):
        self.assertEqual(figures.spread([3.0, 1.0, 2.0], "{:.1f}"), "2.0 (1.0 to 3.0)")
        self.assertEqual(figures.spread([None, 4.0], "{:.1f}"), "4.0")
        self.assertEqual(figures.spread([None], "{:.1f}"), "–")


PASSES = """# lumbra_bench_passes: hd 1920x1080, 1 thread, 5 rounds; load average 5.1 at the start
# instructions: none (hardware counters unavailable: perf_event_open: No such file or directory)
# anchor: one OpenColorIO 65^3 tetrahedral pass over the frame, 20.75 ms
pass                    ms  pass/x  bytes/px  instr/px    IPC
PreHalation          27.83    1.34        48         -      -
Fused_Halation_Stock  9.00    0.43         -         -      -
ColorPrint + GrainComposite     24.99    0.95         -         -      -
frame               177.46    8.55         -         -      -
# load average 6.2 at the end
"""


class PassTable(unittest.TestCase):
    def test_rows_keep_their_order_and_names_the_plan_does_not_know(self):
        rows = figures.table_rows(PASSES)
        self.assertEqual(
            [r["pass"] for r in rows], ["PreHalation", "Fused_Halation_Stock", "ColorPrint + GrainComposite", "frame"]
        )
        self.assertEqual(rows[2]["ms"], "24.99")
        self.assertEqual(rows[0]["bytes/px"], "48")
        self.assertEqual(rows[1]["bytes/px"], "-")
        self.assertIsNone(figures.number(rows[1]["instr/px"]))


if __name__ == "__main__":
    unittest.main()
