#!/usr/bin/python3
"""Checks of the view on a scaled desktop.

usage:
  scale_pixels.py strips <grab .png>
      fails when a strip along an edge of the view (a tenth of its width or
      height) is mostly pure black: the frame does not cover the window there.
  scale_pixels.py star <status file> <latitude> <east longitude> <UTC instant> <RA deg> <Dec deg>
      prints the pixel "x y" (back-buffer pixels, rounded) where the program
      puts the star (apparent, refracted for 1013 hPa and 10 C), from the
      view-projection matrix and back buffer of its status file; fails when
      the star is not inside the view with a margin of 20 pixels.
"""
import math
import sys
import warnings

from PIL import Image


def status_values(path):
    values = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            values[key] = value
    return values


def strips(path):
    picture = Image.open(path).convert("RGB")
    width, height = picture.size
    bw, bh = max(1, width // 10), max(1, height // 10)
    boxes = {"left": (0, 0, bw, height), "right": (width - bw, 0, width, height),
             "top": (0, 0, width, bh), "bottom": (0, height - bh, width, height)}
    failures = 0
    for name, box in boxes.items():
        pixels = list(picture.crop(box).getdata())
        black = sum(1 for p in pixels if p == (0, 0, 0)) / len(pixels)
        ok = black < 0.5
        print(f"{name} strip {box}: {black:.3f} pure black -> {'ok' if ok else 'FAIL'}")
        failures += 0 if ok else 1
    return 1 if failures else 0


def star(status_path, latitude, longitude, instant, ra, dec):
    warnings.simplefilter("ignore")
    from astropy import units as u
    from astropy.coordinates import AltAz, EarthLocation, SkyCoord
    from astropy.time import Time
    from astropy.utils import iers
    iers.conf.auto_download = False
    iers.conf.iers_degraded_accuracy = "warn"
    status = status_values(status_path)
    matrix = [float(v) for v in status["viewprojection"].split()]
    width, height = (float(v) for v in status["backbuffer"].split())
    frame = AltAz(obstime=Time(instant, scale="utc"),
                  location=EarthLocation(lat=float(latitude) * u.deg, lon=float(longitude) * u.deg, height=0 * u.m),
                  pressure=1013 * u.hPa, temperature=10 * u.deg_C, relative_humidity=0, obswl=0.55 * u.micron)
    place = SkyCoord(ra=float(ra) * u.deg, dec=float(dec) * u.deg, frame="icrs").transform_to(frame)
    azimuth, altitude = place.az.rad, place.alt.rad
    c = math.cos(altitude)
    p = (-c * math.sin(azimuth) * 2, -math.sin(altitude) * 2, c * math.cos(azimuth) * 2, 1.0)
    out = [sum(p[r] * matrix[r * 4 + k] for r in range(4)) for k in range(4)]
    if out[3] <= 0:
        print("behind the view", file=sys.stderr)
        return 1
    x, y = (out[0] / out[3] + 1) * width / 2, (1 - out[1] / out[3]) * height / 2
    if not (20 <= x < width - 20 and 20 <= y < height - 20):
        print(f"outside the view: ({x:.1f}, {y:.1f}) in {width:.0f} x {height:.0f}", file=sys.stderr)
        return 1
    print(f"{round(x)} {round(y)}")
    return 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "strips":
        return strips(sys.argv[2])
    if len(sys.argv) >= 8 and sys.argv[1] == "star":
        return star(*sys.argv[2:8])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
