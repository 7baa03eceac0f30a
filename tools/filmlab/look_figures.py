#!/usr/bin/python3
"""The look's colour and tone figures against plain Rec.709 video, as a colourist reads them.

    /usr/bin/python3 tools/filmlab/look_figures.py build/bin/lumbra-render [--bundle BUNDLE]

Renders, with halation, grain and the development detail off (the default look otherwise:
250D, "Kodak 2383 Film Print", panel defaults): the built-in chart, generated grey ramps and
lamp colours, and python3-skimage's sample photographs, then prints

  - the chart's colour patches: mean chroma ratio to plain video (CIELAB D65);
  - a lit face (the astronaut's, L* about 75): chroma ratio and hue shift, also one stop over;
  - warm practical lamps at about +2 stops: chroma ratio;
  - a neutral grey ramp -6..+6 stops: largest C* through each neutral print;
  - mid grey's code value; the stop at which the curve reaches its ceiling;
  - the 10-bit step from -5 to -4 stops, against the LUTs alone (the datasheet chain);
  - each print's white and black, and 2393's shadows against 2383's;
  - the twelve prints on the same scenes: CIEDE2000 scene mean of every pair, and the closest.
"""

import argparse
import itertools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import numpy as np
    import skimage.color

    import look_scenes as ls
except ImportError as missing:
    # The test that runs this skips (exit 77) on a machine without Debian's python3-skimage.
    print("look_figures: %s (Debian's python3-skimage provides it)" % missing, file=sys.stderr)
    sys.exit(77)

NEUTRAL_PRINTS = [0, 3, 6, 9, 10, 11]
# The LUTs alone: no film matrix, pre or post curve, colour stage or contrast.
LUTS_ALONE = ["enableFilmMatrix=0", "highCurveStrength=0", "filmCurveStrength=0", "enableColors=0",
              "enableContrast=0"]
PHOTOS = ["astronaut", "coffee", "chelsea", "rocket"]
# The astronaut's face: a box around it, and the skin inside by its plain-video colour.
FACE_BOX = (slice(40, 210), slice(160, 300))
LAMP_KELVIN = [2400, 2700, 3000, 3400]


def checker_centres(height, width):
    """Pixel centres of the built-in chart's 24 checker patches (its layout fractions)."""
    x0, x1, y0, y1 = 0.03, 0.63, 0.04, 0.50
    out = []
    for iy in range(4):
        for ix in range(6):
            u = x0 + (ix + 0.5) * (x1 - x0) / 6
            v = y0 + (iy + 0.5) * (y1 - y0) / 4
            out.append((int(v * height), int(u * width)))
    return out


def patch_mean(img, centre, half=6):
    r, c = centre
    return img[r - half:r + half + 1, c - half:c + half + 1].reshape(-1, 3).mean(axis=0)


def ratio_and_hue(look_lab, video_lab):
    ratio = ls.chroma(look_lab).mean() / ls.chroma(video_lab).mean()
    dh = (ls.hue_degrees(look_lab) - ls.hue_degrees(video_lab) + 180.0) % 360.0 - 180.0
    return ratio, float(np.average(dh, weights=ls.chroma(video_lab)))


def ramp(stops):
    return np.repeat((0.18 * 2.0 ** stops)[None, :, None], 3, axis=2)


def build_strip(renderer):
    """Every generated and photographed scene side by side in one frame (no stage here looks at
    neighbouring pixels), so that one render per look serves all figures."""
    parts = {}
    fine = np.arange(-10.0, 10.0 + 1e-9, 1.0 / 64.0)
    parts["ramp"] = (fine, ramp(fine))
    lamps = []
    for k in LAMP_KELVIN:
        c = ls.blackbody_rec709(k) * 0.72  # +2 stops over 18 % grey
        # Eased towards its own grey just enough that plain video does not clip it.
        y = 0.72
        s = min(1.0, (0.98 - y) / (c.max() - y))
        lamps.append(y + s * (c - y))
    parts["lamps"] = (LAMP_KELVIN, np.array(lamps)[None, :, :])
    for name in PHOTOS:
        parts[name] = (None, ls.photograph(name))
    face = ls.photograph("astronaut")[FACE_BOX]
    parts["face+1"] = (None, face * 2.0)
    # The deepest black a camera delivers: LogC3 code 0.
    parts["black"] = (None, np.full((1, 1, 3), -0.092809 / 5.367655))
    width = max(p[1].shape[1] for p in parts.values())
    rows, where, y = [], {}, 0
    for key, (_, img) in parts.items():
        pad = np.full((img.shape[0], width, 3), 0.18)
        pad[:, :img.shape[1]] = img
        rows.append(pad)
        where[key] = (slice(y, y + img.shape[0]), slice(0, img.shape[1]))
        y += img.shape[0]
    scene = np.concatenate(rows, axis=0)
    return scene, where, parts


# The targets the shipped LUTs are held to (figure, test, what it says).
TARGETS = [
    ("chart", lambda v: v >= 0.85, "chart colour patches, mean chroma ratio >= 0.85"),
    ("face", lambda v: v >= 0.70, "lit face chroma ratio >= 0.70"),
    ("face hue", lambda v: abs(v) <= 5.0, "lit face hue shift within +-5 degrees"),
    ("lamps", lambda v: v >= 0.60, "warm lamps at +2 stops, chroma ratio >= 0.60"),
    ("neutral", lambda v: v <= 1.0, "neutral ramp -6..+6 stops, C* <= 1 (neutral prints)"),
    ("grey", lambda v: 0.36 <= v <= 0.44, "mid grey code value 0.36 to 0.44"),
    ("ceiling", lambda v: v >= 5.5, "ceiling reached at >= +5.5 stops"),
    ("shadow step", lambda v: v >= 0.6, "10-bit step -5..-4 stops >= 0.6 of the datasheet chain"),
    ("emulation white", lambda v: v >= 0.99, "emulations' white >= 0.99"),
    ("emulation black", lambda v: v <= 0.005, "emulations' deepest black <= 0.005"),
    ("2393 shadows -4", lambda v: v <= 0.6, "PFE 2393 shadows (-4 stops) <= 0.6 of PFE 2383's light"),
    ("2393 shadows -5", lambda v: v <= 0.6, "PFE 2393 deep shadows (-5 stops) <= 0.6 of PFE 2383's light"),
    ("closest pair", lambda v: v >= 1.0, "closest pair of the 12 prints, CIEDE2000 >= 1.0"),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("render", help="the lumbra-render program")
    ap.add_argument("--bundle", help="the plug-in bundle to render with")
    ap.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    args = ap.parse_args()
    r = ls.Renderer(args.render, args.bundle)
    still = ls.STILL_EDITS
    figures = {}

    look, camera = r.chart(still)
    centres = checker_centres(*look.shape[:2])[:18]
    look_lab = ls.display_lab(np.array([patch_mean(look, c) for c in centres]))
    video_lab = ls.display_lab(ls.plain_video(ls.logc3_to_rec709(np.array([patch_mean(camera, c) for c in centres]))))
    per_patch = ls.chroma(look_lab) / ls.chroma(video_lab)
    figures["chart"] = per_patch.mean()
    print("chart colour patches (18), mean chroma ratio to plain video: %.3f (lowest %.3f, highest %.3f)"
          % (per_patch.mean(), per_patch.min(), per_patch.max()))

    scene, where, parts = build_strip(r)
    code = ls.rec709_to_logc3(scene)
    video = ls.display_lab(ls.plain_video(scene))
    renders = {p: r.render(code, still + ["printLut=%d" % p]) for p in range(12)}
    default = renders[3]
    lab = ls.display_lab(default)

    fbox = where["astronaut"]
    vface = video[fbox][FACE_BOX]
    mask = (vface[..., 0] > 65) & (vface[..., 0] < 85) & (ls.chroma(vface) > 8) & \
           (ls.hue_degrees(vface) > 25) & (ls.hue_degrees(vface) < 80)
    figures["face"], figures["face hue"] = ratio_and_hue(lab[fbox][FACE_BOX][mask], vface[mask])
    print("lit face (%d pixels, plain-video L* %.0f): chroma ratio %.3f, hue shift %+.1f degrees"
          % (mask.sum(), vface[mask][:, 0].mean(), figures["face"], figures["face hue"]))
    up = where["face+1"]
    ratio1, dh1 = ratio_and_hue(lab[up][mask], ls.display_lab(ls.plain_video(parts["face+1"][1]))[mask])
    print("the same face one stop over: chroma ratio %.3f (plain video clips part of it)" % ratio1)

    lamp_look, lamp_video = lab[where["lamps"]][0], video[where["lamps"]][0]
    lr = ls.chroma(lamp_look) / ls.chroma(lamp_video)
    figures["lamps"] = lr.mean()
    print("warm lamps at +2 stops (%s K): chroma ratio %.3f (%s)"
          % ("/".join(map(str, LAMP_KELVIN)), lr.mean(), " ".join("%.2f" % v for v in lr)))

    stops = parts["ramp"][0]
    rsl = where["ramp"]
    inner = np.abs(stops) <= 6.0 + 1e-9
    worst = 0.0
    for p in NEUTRAL_PRINTS:
        c = ls.chroma(ls.display_lab(renders[p][rsl][0][inner])).max()
        worst = max(worst, c)
        print("neutral ramp -6..+6 stops, largest C*, %s: %.2f" % (ls.PRINTS[p], c))
    figures["neutral"] = worst
    g = default[rsl][0][:, 1]
    figures["grey"] = g[np.argmin(np.abs(stops))]
    ceiling = g.max()
    figures["ceiling"] = stops[np.argmax(g >= ceiling - 1.0 / 1023.0)]
    print("mid grey code value: %.3f; ceiling %.4f, reached (within one 10-bit code) at %+.2f stops"
          % (figures["grey"], ceiling, figures["ceiling"]))
    alone = r.render(code, still + LUTS_ALONE)[rsl][0][:, 1]
    at = lambda curve, s: curve[np.argmin(np.abs(stops - s))]  # noqa: E731
    step = (at(g, -4) - at(g, -5)) * 1023.0
    step0 = (at(alone, -4) - at(alone, -5)) * 1023.0
    figures["shadow step"] = step / step0
    print("10-bit step from -5 to -4 stops: %.1f codes; the LUTs alone (the 250D x 2383 datasheet chain) %.1f;"
          " ratio %.2f" % (step, step0, step / step0))
    print("mid grey of the LUTs alone: %.3f" % at(alone, 0.0))
    for p in range(12):
        c = renders[p][rsl][0]
        deepest = renders[p][where["black"]][0, 0]
        print("white and black, %s: %.4f at +10 stops; %.4f at LogC3 code 0 (green)"
              % (ls.PRINTS[p], c[-1, 1], deepest[1]))
        if p >= 9:
            figures["emulation white"] = min(figures.get("emulation white", 1.0), c[-1].min())
            figures["emulation black"] = max(figures.get("emulation black", 0.0), deepest.max())
    for s in (-4.0, -5.0):
        i = np.argmin(np.abs(stops - s))
        ratio = (renders[10][rsl][0][i, 1] / renders[9][rsl][0][i, 1]) ** 2.4
        print("shadow light at %+.0f stops, PFE 2393 against PFE 2383: %.2f" % (s, ratio))
        figures["2393 shadows %+.0f" % s] = ratio

    # Print pairs over the photographs (the scene mean of CIEDE2000).
    labs = []
    for p in range(12):
        parts_lab = [ls.display_lab(renders[p][where[n]]).reshape(-1, 3) for n in PHOTOS]
        labs.append(np.concatenate(parts_lab))
    table = np.zeros((12, 12))
    for a, b in itertools.combinations(range(12), 2):
        table[a, b] = table[b, a] = skimage.color.deltaE_ciede2000(labs[a], labs[b]).mean()
    print("CIEDE2000 scene mean between prints, over the photographs (catalogue order):")
    print("| | " + " | ".join(str(j) for j in range(12)) + " |")
    print("|---" * 13 + "|")
    for i in range(12):
        print("| %d | " % i + " | ".join("-" if i == j else "%.2f" % table[i, j] for j in range(12)) + " |")
    pairs = sorted((table[a, b], a, b) for a, b in itertools.combinations(range(12), 2))
    figures["closest pair"] = pairs[0][0]
    for d, a, b in pairs[:3]:
        print("close pair: %s / %s: %.2f" % (ls.PRINTS[a], ls.PRINTS[b], d))

    missed = [text for key, ok, text in TARGETS if not ok(figures[key])]
    for key, ok, text in TARGETS:
        print("%s: %s (%.3f)" % ("met" if ok(figures[key]) else "MISSED", text, figures[key]))
    return 1 if args.check and missed else 0


if __name__ == "__main__":
    sys.exit(main())
