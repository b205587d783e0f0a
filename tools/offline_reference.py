#!/usr/bin/python3
"""numpy reference of the offline analysis engine.

Analyses a ".easy" recording (tab-separated lines, the first CHANNELS columns are EEG
values in nanovolts, 500 samples per second) epoch by epoch the way the engine does and
prints the results as JSON: epoch count, bin frequencies, average amplitude spectrum,
band-power mean, deviation and standard error, artefact percentages, decimation factor
and the stored traces (or only their lengths with --no-traces). With --traces-file the
traces go to that file instead, as little-endian float64: every raw trace, then every
filtered trace, channel by channel, each of the length in "traceLengths".

usage: offline_reference.py FILE --channels N --duration SECONDS [options]
"""
import argparse
import json
import sys

import numpy as np

RATE = 500
TAPS = 500
TRACE_BUDGET = 16000000
DEFAULT_BANDS = [["Delta", 0, 4], ["Theta", 4, 8], ["Alpha", 8, 13], ["Beta", 13, 30], ["Gamma", 30, 50]]


def ideal_kernel(high_pass, low_pass):
    """Unwindowed ideal kernel of TAPS taps at RATE, written with numpy's sinc."""
    d = np.arange(TAPS) - (TAPS - 1) / 2.0

    def low(f):
        wc = f / (RATE / 2.0) * np.pi
        return wc / np.pi * np.sinc(wc * d / np.pi)

    if high_pass > 0 and low_pass > 0:
        return low(low_pass) - low(high_pass)
    if high_pass > 0:
        return np.sinc(d) - low(high_pass)
    if low_pass > 0:
        return low(low_pass)
    return np.zeros(TAPS)


def run_in_filter(x, h):
    """Filter with TAPS samples of run-in: the outputs that line up with x[TAPS:]."""
    return np.convolve(x, h, mode="valid")[1:]


def detrend(x):
    t = np.arange(len(x), dtype=np.float64)
    slope, intercept = np.polyfit(t, x, 1)
    r = x - (slope * t + intercept)
    return r - r.mean()


def band_powers(power, freqs, bands):
    out = []
    spacing = freqs[1] - freqs[0] if len(freqs) >= 2 else 0.0
    for _, low, high in bands:
        sel = (freqs >= low) & (freqs <= high)
        c = int(sel.sum())
        s = power[sel].sum()
        if c >= 2:
            out.append((high - low) * s / (c - 1))
        elif c == 1:
            out.append(s * spacing)
        else:
            out.append(0.0)
    return np.array(out)


def read_easy(path, channels):
    data = np.loadtxt(path, delimiter="\t", usecols=range(channels), dtype=np.float64, ndmin=2)
    return data / 1000.0


def analyse(x, a):
    n_ch = a.channels
    L, step = a.epoch_length, a.epoch_step
    bands = json.loads(a.bands) if a.bands else DEFAULT_BANDS
    h = ideal_kernel(a.high_pass, a.low_pass)
    filtering = a.high_pass >= 0 and a.low_pass > 0
    # Thinning follows the seconds the file holds of the stretch asked for.
    analysable = max(0, min(a.duration, x.shape[0] // RATE))
    total_stored = n_ch * analysable * RATE
    decimation = 1
    if total_stored > TRACE_BUDGET:
        for d in (2, 4, 5, 10, 20, 25, 50, 100, 125, 250, 500):
            decimation = d
            if total_stored // d <= TRACE_BUDGET:
                break

    def thin(v):
        return v if decimation == 1 else v.reshape(-1, decimation).mean(axis=1)

    B = L * RATE // 2 + 1
    m = L * RATE // 2
    freqs = (np.arange(B, dtype=np.float32) * np.float32(np.float32(RATE // 2) / np.float32(m))).astype(np.float64)
    spec_sum = np.zeros((n_ch, B))
    bp_sum = np.zeros((n_ch, len(bands)))
    bp_sq = np.zeros((n_ch, len(bands)))
    rejected = np.zeros(n_ch)
    raw = [[] for _ in range(n_ch)]
    filt = [[] for _ in range(n_ch)]
    epochs = 0
    c = 0
    while a.duration >= 1 + c + L:
        rows = x[c * RATE:(c + 1 + L) * RATE]
        if rows.shape[0] < (1 + L) * RATE:
            c += step
            continue
        ep = rows.T.copy()
        for ch in range(n_ch):
            raw[ch].append(thin(ep[ch, -RATE:]))
        if a.reference != 0:
            if 1 <= a.reference <= n_ch:
                ep = ep - ep[a.reference - 1]
            elif a.reference == n_ch + 1:
                ep = ep - ep.mean(axis=0)
        for ch in range(n_ch):
            y = run_in_filter(ep[ch], h) if filtering else ep[ch, RATE:]
            filt[ch].append(thin(y[-RATE:]))
            d = detrend(y)
            if np.any(np.abs(d) > a.threshold):
                rejected[ch] += 1
                continue
            X = np.fft.rfft(d.astype(np.float32).astype(np.float64))
            amp = 2.0 * np.abs(X / len(d))
            spec_sum[ch] += amp
            p = band_powers(amp ** 2, freqs, bands)
            bp_sum[ch] += p
            bp_sq[ch] += p ** 2
        c += step
        epochs += 1

    mean = np.zeros_like(bp_sum)
    dev = np.zeros_like(bp_sum)
    ste = np.zeros_like(bp_sum)
    avg = np.zeros_like(spec_sum)
    for ch in range(n_ch):
        n = epochs - rejected[ch]
        if n > 0:
            avg[ch] = spec_sum[ch] / n
            mean[ch] = bp_sum[ch] / n
        if n >= 2:
            dev[ch] = np.sqrt(np.maximum(0.0, (bp_sq[ch] - bp_sum[ch] ** 2 / n) / (n - 1)))
            ste[ch] = dev[ch] / np.sqrt(n)
    artifacts = rejected / epochs * 100.0 if epochs > 0 else np.zeros(n_ch)

    head = 2 * RATE // decimation

    def finish(traces):
        out = []
        for parts in traces:
            t = np.concatenate(parts) if parts else np.zeros(0)
            k = min(head, len(t))
            if k:
                t = t - t[:k].mean()
            out.append(t)
        return out

    raw_t, filt_t = finish(raw), finish(filt)
    result = {
        "epochs": epochs,
        "decimation": decimation,
        "freqs": freqs.tolist(),
        "avgFFT": avg.tolist(),
        "bandMean": mean.tolist(),
        "bandDeviation": dev.tolist(),
        "bandSte": ste.tolist(),
        "artifacts": artifacts.tolist(),
        "traceLengths": [len(t) for t in raw_t],
    }
    if a.traces_file:
        with open(a.traces_file, "wb") as f:
            for t in raw_t + filt_t:
                f.write(np.asarray(t, dtype="<f8").tobytes())
    elif a.traces:
        result["raw"] = [t.tolist() for t in raw_t]
        result["filtered"] = [t.tolist() for t in filt_t]
    return result


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("file")
    p.add_argument("--channels", type=int, required=True)
    p.add_argument("--duration", type=int, required=True, help="endSecond - startSecond")
    p.add_argument("--epoch-length", type=int, default=2)
    p.add_argument("--epoch-step", type=int, default=1)
    p.add_argument("--high-pass", type=float, default=1.0)
    p.add_argument("--low-pass", type=float, default=48.0)
    p.add_argument("--reference", type=int, default=None, help="default: channels + 1")
    p.add_argument("--threshold", type=float, default=75.0)
    p.add_argument("--bands", default=None, help='JSON list of ["name", low, high]')
    p.add_argument("--no-traces", dest="traces", action="store_false")
    p.add_argument("--traces-file", default=None, help="write the traces there as float64")
    a = p.parse_args()
    if a.reference is None:
        a.reference = a.channels + 1
    x = read_easy(a.file, a.channels)
    # One write: json.dump would write the answer in thousands of small pieces.
    sys.stdout.write(json.dumps(analyse(x, a)))


if __name__ == "__main__":
    main()
