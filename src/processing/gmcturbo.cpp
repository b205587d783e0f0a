/*
 * Fits EOG channels into EEG channels by least squares so the EOG share can be subtracted. In live
 * use, onNewData fills one buffer per channel after onStartEOGTraining until trainingSamples are
 * held. The next sample stops collection, and fitAll runs fitOneEOG or fitTwoEOG on copies of each
 * non-EOG channel, storing the results in VKh and VKv before emitting them. The fit methods
 * detrend their arguments in place, leave their result in singleCoefficient or
 * eog1Coefficient/eog2Coefficient, and leave their reason in fitProblem, which fitAll reads right
 * after each call.
 */
#include "gmcturbo.h"

#include "prefilter.h"

#include <QDebug>
#include <cmath>
#include <limits>

namespace {
// Relative size below which a detrended EOG channel counts as flat, and the share of
// the product S11*S22 below which two EOG channels count as proportional.
constexpr double FlatRatio = 1e-12;
constexpr double CollinearRatio = 1e-12;

// Sum of squares of the first n entries; both callers pass n as the shortest length among their
// vectors.
double energy(const QVector<double> &v, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += v[i] * v[i];
    return s;
}

// Flat when the detrended energy is non-finite, zero or not above FlatRatio times the raw energy;
// the negated comparison also catches NaN. Example: raw 1e6 and detrended 1e-7 is not above 1e-6,
// so flat.
bool isFlat(double detrendedEnergy, double rawEnergy)
{
    return !std::isfinite(detrendedEnergy) || !(detrendedEnergy > FlatRatio * rawEnergy)
           || detrendedEnergy <= 0.0;
}
} // namespace

GMCTurbo::GMCTurbo() : QObject(nullptr) {}

QVector<double> GMCTurbo::detrend(const QVector<double> &y)
{
    const int n = y.size();
    QVector<double> out(n);
    if (n == 0)
        return out;
    // Least-squares line over t = 0..n-1. Example: y = {1,3,5} gives st 3, sy 9, sty 13, stt 5,
    // den 6, slope 2, intercept 1, and an all-zero output.
    double st = 0.0, sy = 0.0, sty = 0.0, stt = 0.0;
    for (int j = 0; j < n; ++j) {
        const double t = j;
        st += t;
        sy += y[j];
        sty += t * y[j];
        stt += t * t;
    }
    const double den = n * stt - st * st;
    // A single sample has no slope: only its mean is removed.
    const double slope = den != 0.0 ? (n * sty - st * sy) / den : 0.0;
    const double intercept = (sy - slope * st) / n;
    for (int j = 0; j < n; ++j)
        out[j] = y[j] - (j * slope + intercept);
    return out;
}

bool GMCTurbo::fitOneEOG(QVector<double> &channel, QVector<double> &eog)
{
    const int n = qMin(channel.size(), eog.size());
    // Raw energy is taken before detrending, so an EOG that is only an offset or a ramp is judged
    // flat against its own size.
    const double raw = energy(eog, n);
    channel = detrend(channel);
    eog = detrend(eog);
    double sxe = 0.0, see = 0.0;
    for (int i = 0; i < n; ++i) {
        sxe += channel[i] * eog[i];
        see += eog[i] * eog[i];
    }
    singleCoefficient = 0.0;
    if (n < 2 || isFlat(see, raw)) {
        fitProblem = QStringLiteral("the EOG channel is flat or too short for a fit");
        return false;
    }
    // Projection of the channel onto the EOG: a channel equal to 2×eog gives c = 2.
    const double c = sxe / see;
    if (!std::isfinite(c)) {
        fitProblem = QStringLiteral("the EOG fit gave no finite coefficient");
        return false;
    }
    singleCoefficient = c;
    fitProblem.clear();
    return true;
}

bool GMCTurbo::fitTwoEOG(QVector<double> &channel, QVector<double> &eog1, QVector<double> &eog2)
{
    const int n = qMin(channel.size(), qMin(eog1.size(), eog2.size()));
    const double raw1 = energy(eog1, n);
    const double raw2 = energy(eog2, n);
    channel = detrend(channel);
    eog1 = detrend(eog1);
    eog2 = detrend(eog2);
    double s11 = 0.0, s22 = 0.0, s12 = 0.0, s1x = 0.0, s2x = 0.0;
    for (int i = 0; i < n; ++i) {
        s11 += eog1[i] * eog1[i];
        s22 += eog2[i] * eog2[i];
        s12 += eog1[i] * eog2[i];
        s1x += channel[i] * eog1[i];
        s2x += channel[i] * eog2[i];
    }
    eog1Coefficient = 0.0;
    eog2Coefficient = 0.0;
    if (n < 2 || isFlat(s11, raw1) || isFlat(s22, raw2)) {
        fitProblem = QStringLiteral("an EOG channel is flat or too short for a fit");
        return false;
    }
    // Determinant of the 2×2 normal equations; it lies between 0 and s11*s22, so a tiny share
    // means near-proportional channels. Example: eog2 = 3×eog1 gives s22 = 9·s11, s12 = 3·s11 and
    // d = 0, which is refused.
    const double d = s11 * s22 - s12 * s12;
    if (!(d > CollinearRatio * s11 * s22)) {
        fitProblem = QStringLiteral("the two EOG channels are proportional to each other");
        return false;
    }
    // Cramer's rule on those normal equations.
    const double c1 = (s22 * s1x - s12 * s2x) / d;
    const double c2 = (s11 * s2x - s12 * s1x) / d;
    if (!std::isfinite(c1) || !std::isfinite(c2)) {
        fitProblem = QStringLiteral("the EOG fit gave no finite coefficients");
        return false;
    }
    eog1Coefficient = c1;
    eog2Coefficient = c2;
    fitProblem.clear();
    return true;
}

// Subtracts the stored two-EOG coefficients from the inputs as given, without detrending; samples
// past the shortest vector pass unchanged.
QVector<double> GMCTurbo::correct(QVector<double> channel, QVector<double> eog1,
                                  QVector<double> eog2) const
{
    const int n = qMin(channel.size(), qMin(eog1.size(), eog2.size()));
    for (int i = 0; i < n; ++i) {
        const double first = channel[i] - eog1Coefficient * eog1[i];
        channel[i] = first - eog2Coefficient * eog2[i];
    }
    return channel;
}

void GMCTurbo::setEOGTrainingDuration(int duration)
{
    // Seconds of the pre-filter's output; clamped, so a huge or negative duration cannot overflow.
    trainingSamples = int(qBound(0.0, double(duration) * PreFilter::OutputRate, double(std::numeric_limits<int>::max())));
}

void GMCTurbo::setNumOfChannels(int channels)
{
    numChannels = qBound(0, channels, int(ChannelData::MaxChannels));
}

void GMCTurbo::onStartEOGTraining()
{
    // Only the first numChannels buffers are cleared here and filled later.
    for (int i = 0; i < numChannels; ++i)
        buffers[i].clear();
    sampleCounter = 0;
    training = true;
}

void GMCTurbo::onStopEOGTraining()
{
    // Ends collection without fitting; the buffers and coefficient vectors stay as they were.
    qDebug() << "GMCTurbo::onStopEOGTraining";
    emit stopEEGrecording();
    training = false;
}

void GMCTurbo::setEOG1Channel(int index)
{
    eog1Channel = index;
    qDebug() << "EOG1 Channel: " << index;
}

void GMCTurbo::setEOG2Channel(int index)
{
    eog2Channel = index;
    qDebug() << "EOG2 Channel: " << index;
}

void GMCTurbo::onNewData(ChannelData data)
{
    if (!training)
        return;
    // The sample arriving once trainingSamples are held is not stored: it stops collection and
    // starts the fit. With trainingSamples 0 the first sample fits empty buffers, and every fit
    // fails as too short.
    if (sampleCounter < trainingSamples) {
        for (int i = 0; i < numChannels; ++i)
            buffers[i].append(double(data.data[i]));
        ++sampleCounter;
        return;
    }
    emit stopEEGrecording();
    training = false;
    fitAll();
}

void GMCTurbo::fitAll()
{
    const int n = numChannels;
    VKh.fill(0.0, n);
    VKv.fill(0.0, n);
    // An index that names no collected channel counts as none.
    const int e1 = eog1Channel >= 0 && eog1Channel < n ? eog1Channel : -1;
    const int e2 = eog2Channel >= 0 && eog2Channel < n ? eog2Channel : -1;
    // A -1 index stays -1, so only an index outside the range warns.
    if (e1 != eog1Channel || e2 != eog2Channel) {
        const QString msg = QStringLiteral("EOG channel index outside the %1 collected channels ignored").arg(n);
        qWarning().noquote() << msg;
        emit trainingProblem(msg);
    }
    for (int i = 0; i < n; ++i) {
        // The EOG channels themselves, and every channel when no EOG is set, keep zero
        // coefficients.
        if (i == e1 || i == e2 || (e1 < 0 && e2 < 0))
            continue;
        // Copies, because the fit methods replace their arguments with detrended versions.
        QVector<double> x = buffers[i];
        bool ok = true;
        if (e1 >= 0 && e2 >= 0) {
            QVector<double> a = buffers[e1], b = buffers[e2];
            ok = fitTwoEOG(x, a, b);
            VKh[i] = eog1Coefficient;
            VKv[i] = eog2Coefficient;
        } else {
            QVector<double> e = buffers[e1 >= 0 ? e1 : e2];
            ok = fitOneEOG(x, e);
            (e1 >= 0 ? VKh : VKv)[i] = singleCoefficient;
        }
        if (!ok) {
            const QString msg = QStringLiteral("EOG fit of channel %1 gives no correction: %2").arg(i).arg(fitProblem);
            qWarning().noquote() << msg;
            emit trainingProblem(msg);
        }
    }
    qDebug() << "EOG Training Finished";
    // Carries the indices as they were set, not the checked ones above.
    emit EOGIndex(eog1Channel, eog2Channel);
    emit GMCCoefficients(VKh, VKv);
    emit EOGTrainingFinished();
    qDebug() << "Calculated EOG Coefficients";
    qDebug() << "Vertical EOG" << VKh;
    qDebug() << "Horizontal EOG" << VKv;
}
