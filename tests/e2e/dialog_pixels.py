#!/usr/bin/python3
"""Compares two grabs of the view outside a rectangle.

usage: dialog_pixels.py [--ignore-red] <sky .png> <grab .png> <left> <top> <right> <bottom>

The rectangle (view pixels, right and bottom excluded) is where a window
stands over the view in the second grab; everything else must be the sky of
the first grab. A pixel differs when a channel differs by more than 24.
Prints the share of differing pixels outside the rectangle and the box
holding them, and fails when more than 0.2 % differ. --ignore-red leaves out
the pixels that are red in either grab: the survey's "Downloading DSS
zone..." frames, drawn where its requests stand, which move from frame to
frame (no window is red).
"""
import sys

import numpy
from PIL import Image


def red(picture):
    """Reddish pixels and the two pixels around them (the letters' smoothed edges)."""
    mask = picture[:, :, 0] - numpy.maximum(picture[:, :, 1], picture[:, :, 2]) > 16
    for _ in range(2):
        grown = mask.copy()
        grown[1:, :] |= mask[:-1, :]
        grown[:-1, :] |= mask[1:, :]
        grown[:, 1:] |= mask[:, :-1]
        grown[:, :-1] |= mask[:, 1:]
        mask = grown
    return mask


def main():
    args = sys.argv[1:]
    ignore_red = bool(args) and args[0] == "--ignore-red"
    if ignore_red:
        args = args[1:]
    if len(args) != 6:
        print(__doc__)
        return 2
    sky = numpy.asarray(Image.open(args[0]).convert("RGB"), dtype=numpy.int16)
    grab = numpy.asarray(Image.open(args[1]).convert("RGB"), dtype=numpy.int16)
    if sky.shape != grab.shape:
        print(f"the grabs differ in size: {sky.shape} and {grab.shape}")
        return 1
    left, top, right, bottom = (int(v) for v in args[2:6])
    outside = numpy.ones(sky.shape[:2], dtype=bool)
    outside[max(top, 0):max(bottom, 0), max(left, 0):max(right, 0)] = False
    if ignore_red:
        outside &= ~(red(sky) | red(grab))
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
