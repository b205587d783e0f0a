#pragma once

#include <QString>

// Image file names of the offline report, relative to the report folder. The plot
// renderer, the page filling and the snapshot operation all take them from here, so every
// image of the page names the file written for it. "%1" is a channel or band index from 0.
namespace reportfiles {

inline QString rawEEG() { return QStringLiteral("plot/rawEEG.png"); }
inline QString filteredEEG() { return QStringLiteral("plot/filteredEEG.png"); }
inline QString eogCorrectedEEG() { return QStringLiteral("plot/filteredEEG_EOG.png"); }
inline QString fft(int channel) { return QStringLiteral("plot/fft%1.png").arg(channel); }
inline QString psd(int channel) { return QStringLiteral("plot/psd%1.png").arg(channel); }
inline QString bandPower(int band) { return QStringLiteral("plot/bandpower%1_avg.png").arg(band); }
inline QString scalp(int band) { return QStringLiteral("plot/scalp%1_avg.png").arg(band); }

} // namespace reportfiles
