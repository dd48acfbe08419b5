#!/usr/bin/python3
"""Compares two grabs of the view outside a rectangle.

usage: dialog_pixels.py <sky .png> <grab .png> <left> <top> <right> <bottom>

The rectangle (view pixels, right and bottom excluded) is where a window
stands over the view in the second grab; everything else must be the sky of
the first grab. A pixel differs when a channel differs by more than 24.
Prints the share of differing pixels outside the rectangle and the box
holding them, and fails when more than 0.2 % differ.
"""
import sys

import numpy
from PIL import Image


def main():
    if len(sys.argv) != 7:
        print(__doc__)
        return 2
    sky = numpy.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=numpy.int16)
    grab = numpy.asarray(Image.open(sys.argv[2]).convert("RGB"), dtype=numpy.int16)
    if sky.shape != grab.shape:
        print(f"the grabs differ in size: {sky.shape} and {grab.shape}")
        return 1
    left, top, right, bottom = (int(v) for v in sys.argv[3:7])
    outside = numpy.ones(sky.shape[:2], dtype=bool)
    outside[max(top, 0):max(bottom, 0), max(left, 0):max(right, 0)] = False
    differs = (numpy.abs(sky - grab).max(axis=2) > 24) & outside
    share = differs.sum() / max(outside.sum(), 1)
    where = ""
    if differs.any():
        ys, xs = numpy.nonzero(differs)
        where = f" in the box x {xs.min()}-{xs.max()}, y {ys.min()}-{ys.max()}"
    print(f"{100.0 * share:.3f} % of the view outside the window differs from the sky{where}")
    return 0 if share <= 0.002 else 1


if __name__ == "__main__":
    sys.exit(main())
