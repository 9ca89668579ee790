"""The tree of many small files that the copy, rollback and durability benchmarks share."""
import os
import random


def write(root, count, rng=None):
    """Writes `count` files of 240 bytes to 5 KB below `root`, in 200 x 7 folders; returns the
    random generator it used (seeded 7), for more of the same run's data."""
    rng = rng or random.Random(7)
    for i in range(count):
        folder = os.path.join(root, "d%03d" % (i % 200), "e%02d" % (i % 7))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
            f.write((b"line %d of a small file\n" % i) * rng.randint(10, 200))
    return rng
