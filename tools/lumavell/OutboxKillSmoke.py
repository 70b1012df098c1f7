#!/usr/bin/env python3
"""Headless plays of a MIDI file (nobody touches: every block a miss, and the
play uploads), the game killed at random moments from its start to past its
result. Checks the outbox in the data folder: every play the game announced
on stdout is kept, each kept file is one whole trial named by its playId, no
play is kept twice, and what a killed write left is cleared by the next run.

usage: OutboxKillSmoke.py PROGRAM PIECE DATA [ROUNDS]
"""
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

NAME = re.compile(r"^\d{8}T\d{6}\.\d{3}Z-([0-9a-f]{32})\.json$")
MEMBERS = ["withdrew", "hash", "score", "combo", "accuracy", "duration", "perfectCount", "greatCount",
           "goodCount", "badCount", "missCount", "version", "playId"]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(program, piece, data, kill_after=None):
    """Returns how many result lines the run printed, and whether it was killed."""
    env = dict(os.environ, LUMAVELL_DATA_DIR=data,
               # Nothing listens there: the plays stay in the outbox.
               LUMAVELL_SERVICE="wss://127.0.0.1:9/websocket")
    proc = subprocess.Popen([program, "play", piece, "--headless"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env)
    killed = False
    if kill_after is not None:
        try:
            proc.wait(timeout=kill_after)
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGKILL)
            killed = True
        out = proc.communicate(timeout=600)[0].decode(errors="replace")
        result_at = None
    else:
        # When the result line comes: the play has been kept just before.
        out, result_at = "", None
        for line in proc.stdout:
            out += line.decode(errors="replace")
            if result_at is None and "result score=" in out:
                result_at = time.monotonic()
        proc.wait(timeout=600)
    if not killed and proc.returncode != 0:
        fail("the game exited with %d" % proc.returncode)
    return out.count("result score="), killed, result_at


def outbox(data):
    folder = os.path.join(data, "Outbox")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def check_trials(data, hash_):
    names = [n for n in outbox(data) if NAME.match(n)]
    ids = set()
    for name in names:
        with open(os.path.join(data, "Outbox", name), "rb") as f:
            text = f.read().decode()
        try:
            trial = json.loads(text)
        except ValueError:
            fail("%s is no whole trial: %r" % (name, text[:80]))
        if list(trial) != MEMBERS:
            fail("%s has the members %s" % (name, list(trial)))
        if trial["playId"] != NAME.match(name).group(1) or trial["hash"] != hash_ or trial["version"] != 3:
            fail("%s does not name its play or piece: %s" % (name, text))
        if trial["missCount"] <= 0 and not trial["withdrew"]:
            fail("%s is a finished play without its misses: %s" % (name, text))
        ids.add(trial["playId"])
    if len(ids) != len(names):
        fail("a play id is kept twice")
    return names


def main():
    program, piece, data = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    with open(piece, "rb") as f:
        hash_ = hashlib.md5(f.read()).hexdigest()
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)

    start = time.monotonic()
    announced, _, result_at = run(program, piece, data)
    full = time.monotonic() - start
    result_at -= start
    if announced != 1 or len(check_trials(data, hash_)) != 1:
        fail("a whole play announced %d results and kept %s" % (announced, outbox(data)))

    rng = random.Random(int(os.environ.get("LUMAVELL_KILL_SEED", "15")))
    kills = 0
    for i in range(rounds):
        before = len(check_trials(data, hash_))
        # Every other kill near the moment the play is kept and announced.
        at = rng.uniform(0, full * 1.1) if i % 2 else rng.uniform(result_at - 0.1, result_at + 0.05)
        printed, killed, _ = run(program, piece, data, kill_after=max(at, 0))
        kills += killed
        kept = len(check_trials(data, hash_)) - before
        # Kept before it is announced; killed between the two, kept but not announced.
        if kept < printed or kept > 1:
            fail("a run announced %d plays and kept %d" % (printed, kept))
        announced += printed

    # The next whole run clears what killed writes left and adds its own play.
    before = len(check_trials(data, hash_))
    printed, _, _ = run(program, piece, data)
    names = check_trials(data, hash_)
    leftovers = [n for n in outbox(data) if not NAME.match(n)]
    if printed != 1 or len(names) != before + 1 or leftovers:
        fail("after the kills a whole run kept %d more, leaving %s" % (len(names) - before, leftovers))
    print("%d runs, %d killed (a whole run takes %.2f s, the result at %.2f s): %d plays announced, %d kept, "
          "none twice" % (rounds + 2, kills, full, result_at, announced + 1, len(names)))


if __name__ == "__main__":
    main()
