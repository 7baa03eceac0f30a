#!/usr/bin/python3
"""Renders the contact sheet of the README: one scene through the default look, each preset, the
three stocks and the twelve prints (each on top of the defaults), and as plain Rec.709 video.

    /usr/bin/python3 tools/filmlab/contact_sheet.py build/bin/lumbra-render tools/filmlab/contact [--bundle B]

The scene is python3-skimage's astronaut portrait, read when the script runs and encoded LogC3 /
AWG3 as a camera would deliver it (look_scenes.py). Writes small JPEGs and prints the README's
Markdown table of them.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import look_scenes as ls  # noqa: E402

PRESETS = ["Kodak 250D Daylight", "Kodak 500T Tungsten Night", "Super 16mm Vintage", "2383 Cinema Classic"]
STOCKS = ["250D Cold", "250D", "500T"]
WIDTH = 256  # pixels of each small picture


def save(code, path):
    """Display code values (0..1) as a small JPEG."""
    img = Image.fromarray((np.clip(code, 0.0, 1.0) * 255.0 + 0.5).astype(np.uint8))
    img = img.resize((WIDTH, round(img.height * WIDTH / img.width)), Image.LANCZOS)
    img.save(path, quality=82, optimize=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("render", help="the lumbra-render program")
    ap.add_argument("out", help="folder for the JPEGs")
    ap.add_argument("--bundle", help="the plug-in bundle to render with")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    r = ls.Renderer(args.render, args.bundle)
    scene = ls.photograph("astronaut")
    code = ls.rec709_to_logc3(scene)

    shots = [("video.jpg", "plain Rec.709 video", None), ("default.jpg", "default look", [])]
    shots += [("preset_%d.jpg" % (i + 1), "preset: " + name, ["--preset=" + name]) for i, name in enumerate(PRESETS)]
    shots += [("stock_%d.jpg" % i, "stock: " + name, ["filmStockLut=%d" % i]) for i, name in enumerate(STOCKS)]
    shots += [("print_%02d.jpg" % i, "print: " + name, ["printLut=%d" % i]) for i, name in enumerate(ls.PRINTS)]
    cells = []
    for name, label, edits in shots:
        picture = ls.plain_video(scene) if edits is None else r.render(code, edits)
        save(picture, os.path.join(args.out, name))
        cells.append("![%s](contact/%s)<br>%s" % (label, name, label))
    for row in range(0, len(cells), 4):
        line = cells[row:row + 4]
        if row == 0:
            print("| " + " | ".join([" "] * 4) + " |")
            print("|---" * 4 + "|")
        print("| " + " | ".join(line + [" "] * (4 - len(line))) + " |")



if __name__ == "__main__":
    main()
