#!/usr/bin/python3
"""Draws the figures of `filmlab evidence` from the CSV tables it wrote.

    python3 tools/filmlab/plot_evidence.py <evidence folder>

Writes PNG files into the same folder.
"""
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

COLOURS = {"red": "#c0392b", "green": "#27ae60", "blue": "#2e59c9"}


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def plot_curves(folder, stock, status):
    model = read_rows(os.path.join(folder, f"curve_{stock}.csv"))
    fig, ax = plt.subplots(figsize=(7, 4.5))
    x = np.array([float(r["log10_exposure"]) for r in model])
    for ch, colour in COLOURS.items():
        ax.plot(x, [float(r[ch]) for r in model], color=colour, lw=1.5, label=f"model {ch}")
    for name, marker, label in (("points", "o", "datasheet"), ("points2", "x", "second digitisation")):
        path = os.path.join(folder, f"{name}_{stock}.csv")
        if not os.path.exists(path):
            continue
        pts = read_rows(path)
        for ch, colour in COLOURS.items():
            px = [float(r["log10_exposure"]) for r in pts if r["channel"] == ch]
            py = [float(r["density"]) for r in pts if r["channel"] == ch]
            ax.scatter(px, py, s=9, marker=marker, color=colour, alpha=0.6,
                       label=label if ch == "red" else None)
    ax.set_xlabel("log10 exposure")
    ax.set_ylabel(f"density (Status {status})")
    ax.set_title(f"{stock}: characteristic curves, model and datasheet")
    ax.grid(alpha=0.3)
    ax.legend(fontsize=7, ncol=2)
    fig.tight_layout()
    fig.savefig(os.path.join(folder, f"curves_{stock}.png"), dpi=110)
    plt.close(fig)


def plot_midscale(folder):
    fig, axs = plt.subplots(1, 2, figsize=(12, 4))
    for ax, stock in zip(axs, ("kodak_vision3_250d", "kodak_vision3_500t")):
        rows = read_rows(os.path.join(folder, f"midscale_{stock}.csv"))
        nm = [float(r["wavelength_nm"]) for r in rows]
        for key, style in (("datasheet", "k-"), ("model_best_exposure", "r--"), ("model_normal_exposure", "b:")):
            ax.plot(nm, [float(r[key]) for r in rows], style, lw=1.3, label=key.replace("_", " "))
        ax.set_xlim(400, 700)
        ax.set_xlabel("wavelength, nm")
        ax.set_ylabel("spectral density")
        ax.set_title(f"{stock}: mid-scale neutral")
        ax.grid(alpha=0.3)
        ax.legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "midscale_neutral.png"), dpi=110)
    plt.close(fig)


def plot_neutral(folder):
    rows = read_rows(os.path.join(folder, "neutral_chain.csv"))
    pairs = {}
    for r in rows:
        pairs.setdefault((r["stock"], r["print"]), []).append(r)
    fig, (ax1, ax2) = plt.subplots(1, 2, figsize=(13, 5))
    for (stock, prt), rs in pairs.items():
        if "Warm" in prt or "Tint" in prt or stock == "250D Cold":
            continue
        s = [float(r["stops"]) for r in rs]
        ax1.plot(s, [float(r["chroma"]) for r in rs], lw=1, label=f"{stock} / {prt}")
        if stock == "250D":
            ax2.plot(s, [float(r["g"]) for r in rs], lw=1.2, label=prt)
    ax1.axhline(2.0, color="k", ls="--", lw=0.8)
    ax1.axvspan(-2, 2, color="#eee")
    ax1.set_xlabel("scene exposure, stops from 18 % grey")
    ax1.set_ylabel("CIELAB chroma")
    ax1.set_title("neutral scale through the chain (standard stocks, standard and D65 prints)")
    ax1.legend(fontsize=5, ncol=2)
    ax2.set_xlabel("scene exposure, stops from 18 % grey")
    ax2.set_ylabel("display code value (green)")
    ax2.set_title("tone scale with 250D: the intents")
    ax2.grid(alpha=0.3)
    ax2.legend(fontsize=6)
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "neutral_scale.png"), dpi=110)
    plt.close(fig)


def plot_chart(folder, name):
    rows = read_rows(os.path.join(folder, f"{name}.csv"))
    stocks, prints, data = [], [], {}
    for r in rows:
        if r["stock"] not in stocks:
            stocks.append(r["stock"])
        if r["print"] not in prints:
            prints.append(r["print"])
        data.setdefault((r["stock"], r["print"]), []).append(
            [float(r["r"]), float(r["g"]), float(r["b"])])
    cell, gap = 14, 6
    w = len(prints) * (6 * cell + gap) + gap
    h = len(stocks) * (4 * cell + gap) + gap
    img = np.full((h, w, 3), 0.12)
    for si, s in enumerate(stocks):
        for pi, p in enumerate(prints):
            patches = data[(s, p)]
            y0 = gap + si * (4 * cell + gap)
            x0 = gap + pi * (6 * cell + gap)
            for k, rgb in enumerate(patches):
                yy, xx = divmod(k, 6)
                img[y0 + yy * cell:y0 + (yy + 1) * cell - 1, x0 + xx * cell:x0 + (xx + 1) * cell - 1] = \
                    np.clip(rgb, 0, 1)
    fig = plt.figure(figsize=(w / 40, h / 40 + 1.5))
    ax = fig.add_axes([0.0, 0.0, 1.0, 0.8])
    ax.imshow(img, interpolation="nearest")
    ax.set_yticks([gap + i * (4 * cell + gap) + 2 * cell for i in range(len(stocks))])
    ax.set_yticklabels(stocks, fontsize=7)
    ax.set_xticks([gap + i * (6 * cell + gap) + 3 * cell for i in range(len(prints))])
    ax.set_xticklabels([p.replace("Kodak ", "") for p in prints], fontsize=5, rotation=30, ha="left")
    ax.xaxis.tick_top()
    fig.savefig(os.path.join(folder, f"{name}.png"), dpi=80)
    plt.close(fig)


def plot_renders(folder):
    """Contact sheet of the built-in chart rendered by lumbra-render through every pair."""
    render = os.path.join(folder, "render")
    if not os.path.exists(os.path.join(render, "chart_s0_p0.png")):
        return
    stocks = ["250D Cold", "250D", "500T"]
    prints = ["2383 MG", "MG D55", "MG Tint", "2383 FP", "FP D55", "FP Tint", "2383 Rec709",
              "709 D55", "709 Tint", "PFE 2383", "PFE 2393", "PFE 3510"]
    fig, axs = plt.subplots(len(stocks), len(prints), figsize=(len(prints) * 3.2, len(stocks) * 2.0))
    for si, s in enumerate(stocks):
        for pi, p in enumerate(prints):
            ax = axs[si][pi]
            ax.imshow(plt.imread(os.path.join(render, f"chart_s{si}_p{pi}.png")))
            ax.set_xticks([])
            ax.set_yticks([])
            if si == 0:
                ax.set_title(p, fontsize=9)
            if pi == 0:
                ax.set_ylabel(s, fontsize=9)
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "chart_render.png"), dpi=80)
    plt.close(fig)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[1]
    for stock in ("kodak_vision3_250d", "kodak_vision3_500t"):
        plot_curves(folder, stock, "M")
    for stock in ("kodak_2383", "kodak_2393", "fujifilm_3510"):
        plot_curves(folder, stock, "A")
    plot_midscale(folder)
    if os.path.exists(os.path.join(folder, "neutral_chain.csv")):
        plot_neutral(folder)
        plot_chart(folder, "chart_chain")
    plot_chart(folder, "chart_model")
    plot_renders(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
