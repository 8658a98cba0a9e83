"""The stand-in's state files under the day service's threads: the server answers each request on a
thread of its own, and reads as well as writes may save a state file (the first read of a fresh
world writes where the companion starts). Saves of one file at once all go through and leave it
whole, and changes of one state at once are all kept. Run: python3 tests/sim/whole_writes_test.py"""

import json
import os
import sys
import tempfile
import threading
import unittest

SIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim")
sys.path.insert(0, SIM)

import phone_agency  # noqa: E402
import phone_living  # noqa: E402
import world_state  # noqa: E402
from stand_in import write_json  # noqa: E402


def at_once(threads, work):
    """Runs work(i) on that many threads at once; the exceptions they raised."""
    failures = []
    start = threading.Barrier(threads)

    def run(i):
        start.wait()
        try:
            work(i)
        except Exception as failure:  # noqa: BLE001 - every failure is the finding
            failures.append(repr(failure))

    workers = [threading.Thread(target=run, args=(i,)) for i in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return failures


class NoSettings:
    def settings(self):
        return {}


class Posted:
    def __init__(self, body):
        self.json = body


class WholeWrites(unittest.TestCase):
    def test_writes_of_one_file_at_once(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "state", "doc.json")

            def write_many(i):
                for n in range(200):
                    write_json(path, {"writer": i, "n": n})

            self.assertEqual(at_once(7, write_many), [])
            with open(path, encoding="utf-8") as f:
                self.assertEqual(json.load(f)["n"], 199)
            self.assertEqual(os.listdir(os.path.dirname(path)), ["doc.json"], "no temporary file is left")

    def test_first_reads_of_a_fresh_world_at_once(self):
        with tempfile.TemporaryDirectory() as day_root:
            world = world_state.World(NoSettings(), day_root)
            start_file = os.path.join(world.home(), "world-state.json")
            for round_ in range(100):
                if os.path.exists(start_file):
                    os.remove(start_file)
                self.assertEqual(at_once(7, lambda i: world.position()), [], "round %d" % round_)
                with open(start_file, encoding="utf-8") as f:
                    self.assertEqual(json.load(f)["revision"], 1)

    def test_changes_of_one_state_at_once_are_all_kept(self):
        with tempfile.TemporaryDirectory() as home:
            def change_living(i):
                for n in range(40):
                    phone_living.update_state(home, **{"writer-%d" % i: n})

            self.assertEqual(at_once(7, change_living), [])
            state = phone_living.read_state(home)
            self.assertEqual({k: v for k, v in state.items() if k.startswith("writer-")},
                             {"writer-%d" % i: 39 for i in range(7)})

            write = phone_agency.routes(None, home)[("POST", phone_agency.WORLD_COMMITMENTS)]

            def propose(i):
                for n in range(20):
                    write(Posted({"action": "propose_shared_appointment", "title_cn": "%d-%d" % (i, n)}))

            self.assertEqual(at_once(7, propose), [])
            kept = phone_agency.read_state(home).get("commitments", [])
            self.assertEqual(len(kept), 7 * 20)


if __name__ == "__main__":
    unittest.main()
