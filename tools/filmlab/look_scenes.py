"""Scenes for judging the look as a colourist would, and the renders of them.

A scene is scene-linear Rec.709 light. It is shown two ways: as plain video (the BT.709
OETF of the scene-linear values on a BT.1886 display) and through the plug-in, encoded
LogC3 (EI 800) / AWG3 as a camera would deliver it and rendered by lumbra-render. Both end
as CIELAB (D65) of the display light.

Photographs are the sample images python3-skimage ships, read when the script runs: 8-bit
sRGB, linearised, their top end expanded two stops so that whites and lamps stand above
diffuse white as they do on set.
"""

import os
import subprocess
import tempfile

import numpy as np
import skimage.color
import skimage.data
import tifffile

# Linear Rec.709 <-> CIE XYZ (D65), and XYZ -> ALEXA Wide Gamut 3.
REC709_TO_XYZ = np.array([[0.4123908, 0.3575843, 0.1804808],
                          [0.2126390, 0.7151687, 0.0721923],
                          [0.0193308, 0.1191948, 0.9505322]])
XYZ_TO_AWG3 = np.array([[1.789066, -0.482534, -0.200076],
                        [-0.639849, 1.396400, 0.194432],
                        [-0.041532, 0.082335, 0.878868]])
D65 = np.array([0.95047, 1.0, 1.08883])

# The print choices in catalogue order, as the panel names them.
PRINTS = ["Kodak 2383 Middle Gray", "Kodak 2383 Middle Gray · D55 Warm", "Kodak 2383 Middle Gray · Tint Cool",
          "Kodak 2383 Film Print", "Kodak 2383 Film Print · D55 Warm", "Kodak 2383 Film Print · Tint Cool",
          "Kodak 2383 Rec709", "Kodak 2383 Rec709 · D55 Warm", "Kodak 2383 Rec709 · Tint Cool",
          "PFE Kodak 2383 D65 (Rec709)", "PFE Kodak 2393 D65 (Rec709)", "PFE Fujifilm 3510 D65 (Rec709)"]

# What the measurements switch off: the spatial and random stages (halation, grain, the
# development detail) would make a pixel depend on its neighbours and on chance.
STILL_EDITS = ["enableHalation=0", "enableFilmGrain=0", "stockSharpen=0", "stockMtf=0"]


def logc3_encode(x):
    x = np.asarray(x, dtype=np.float64)
    return np.where(x > 0.010591, 0.385537 + 0.2471896 * np.log10(np.maximum(5.55556 * x + 0.052272, 1e-6)),
                    5.367655 * x + 0.092809)


def logc3_decode(c):
    c = np.asarray(c, dtype=np.float64)
    return np.where(c > 0.1496582, (10.0 ** ((c - 0.385537) / 0.2471896) - 0.052272) / 5.55556,
                    (c - 0.092809) / 5.367655)


def rec709_to_logc3(rgb):
    """Scene-linear Rec.709 -> LogC3 / AWG3 code values (the camera's encoding)."""
    awg3 = np.einsum("ij,...j->...i", XYZ_TO_AWG3 @ REC709_TO_XYZ, rgb)
    return logc3_encode(awg3)


def logc3_to_rec709(code):
    awg3 = logc3_decode(code)
    return np.einsum("ij,...j->...i", np.linalg.inv(XYZ_TO_AWG3 @ REC709_TO_XYZ), awg3)


def display_lab(code):
    """CIELAB (D65) of BT.1886 (gamma 2.4, zero black) display code values."""
    light = np.clip(code, 0.0, 1.0) ** 2.4
    xyz = np.einsum("ij,...j->...i", REC709_TO_XYZ, light)
    return skimage.color.xyz2lab(xyz, illuminant="D65", observer="2")


def plain_video(rgb):
    """Display code values of scene-linear Rec.709 shown as plain video."""
    x = np.clip(rgb, 0.0, 1.0)
    return np.where(x < 0.018, 4.5 * x, 1.099 * x ** 0.45 - 0.099)


def chroma(lab):
    return np.hypot(lab[..., 1], lab[..., 2])


def hue_degrees(lab):
    return np.degrees(np.arctan2(lab[..., 2], lab[..., 1]))


def photograph(name):
    """A sample photograph as scene-linear Rec.709, highlights expanded to +2 stops."""
    img = getattr(skimage.data, name)()[..., :3].astype(np.float64) / 255.0
    lin = np.where(img <= 0.04045, img / 12.92, ((img + 0.055) / 1.055) ** 2.4)
    # Above 0.6 the values are pushed up smoothly: 1.0 becomes 4.0, diffuse tones stay.
    t = np.clip((lin - 0.6) / 0.4, 0.0, 1.0)
    return lin * (1.0 + 3.0 * t * t)


def blackbody_rec709(kelvin):
    """Chromaticity of a Planckian light as linear Rec.709 with Y = 1 (Kim et al. cubic fit)."""
    t = float(kelvin)
    if t <= 4000:
        x = -0.2661239e9 / t**3 - 0.2343589e6 / t**2 + 0.8776956e3 / t + 0.179910
    else:
        x = -3.0258469e9 / t**3 + 2.1070379e6 / t**2 + 0.2226347e3 / t + 0.240390
    if t <= 2222:
        y = -1.1063814 * x**3 - 1.34811020 * x**2 + 2.18555832 * x - 0.20219683
    elif t <= 4000:
        y = -0.9549476 * x**3 - 1.37418593 * x**2 + 2.09137015 * x - 0.16748867
    else:
        y = 3.0817580 * x**3 - 5.87338670 * x**2 + 3.75112997 * x - 0.37001483
    xyz = np.array([x / y, 1.0, (1.0 - x - y) / y])
    return np.linalg.solve(REC709_TO_XYZ, xyz)


class Renderer:
    """Runs lumbra-render on LogC3 / AWG3 pictures and reads back its display code values."""

    def __init__(self, tool, bundle=None):
        self.tool = tool
        self.bundle = bundle
        self.folder = tempfile.TemporaryDirectory(prefix="lumbra_look_")

    def _command(self, edits):
        cmd = [self.tool, "-q"]
        if self.bundle:
            cmd += ["--bundle", self.bundle]
        for e in edits:
            if e.startswith("--"):
                cmd += e.split("=", 1)
            else:
                cmd += ["--set", e]
        return cmd

    # Renders come back as 16-bit TIFF (steps of 1/65535, far finer than any figure here).
    def _read(self, path):
        return tifffile.imread(path).astype(np.float64)[..., :3] / 65535.0

    def render(self, logc3, edits, out=None):
        """logc3: H x W x 3 code values. edits: parameter settings NAME=VALUE, or
        "--preset=NAME" for a preset (applied in the order given). With `out` the render is
        written there (any format lumbra-render writes) and not read back."""
        src = os.path.join(self.folder.name, "in.tif")
        dst = out or os.path.join(self.folder.name, "out.tif")
        rgba = np.concatenate([logc3, np.ones(logc3.shape[:2] + (1,))], axis=2).astype(np.float32)
        tifffile.imwrite(src, rgba, photometric="rgb", extrasamples=["unassalpha"])
        subprocess.run(self._command(edits) + [src, dst], check=True)
        return None if out else self._read(dst)

    def chart(self, edits, size="960x540"):
        """The built-in chart through the look, and as the camera delivered it (bypassed)."""
        out = []
        for extra in (edits, ["bypass=1"]):
            dst = os.path.join(self.folder.name, "chart.tif")
            subprocess.run(self._command(extra) + ["--chart", "--size", size, dst], check=True)
            out.append(self._read(dst))
        return out[0], out[1]
