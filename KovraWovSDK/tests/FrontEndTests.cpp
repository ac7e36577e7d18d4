/*
 * Checks the feature pipeline against arithmetic done independently in the tests. Synthetic
 * samples go through FeatureExtractor::Run, which fills a flat vector of melBands floats per
 * frame; the first test recomputes these in double precision, from ReferenceLogMel to the running
 * mean. Tests that need plain log energies start the mean at 0 and hold it there. The last test
 * drives FeatureNormaliser alone, frame by frame, beside its own copy of the running state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <numbers>

#include "FeatureExtractor.h"
#include "FeatureNormaliser.h"
#include "FrontEnd.h"
#include "MelFilterbank.h"
#include "TestModels.h"

namespace Kwov {
namespace {

// The documented front end written out directly: O(N²) DFT, mel weights from the formula.
std::vector<float> ReferenceLogMel(const FrontEndConfig& c, const std::vector<float>& window) {
    const size_t bins = c.fftSize / 2 + 1;
    std::vector<double> power(bins);
    for (size_t k = 0; k < bins; ++k) {
        double re = 0, im = 0;
        for (size_t n = 0; n < c.window; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / c.window);
            const double x = window[n] * w;
            // The sum stops at window while the angle divides by fftSize, which equals zero
            // padding the windowed samples.
            re += x * std::cos(2 * std::numbers::pi * double(k * n) / c.fftSize);
            im -= x * std::sin(2 * std::numbers::pi * double(k * n) / c.fftSize);
        }
        power[k] = re * re + im * im;
    }
    auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
    auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
    std::vector<float> out(c.melBands);
    for (uint32_t m = 0; m < c.melBands; ++m) {
        const double lo = mel(c.melLowHz), hi = mel(c.melHighHz);
        // Band m spans points m to m + 2 of melBands + 2 points evenly spaced in mel, so its
        // centre is the left edge of band m + 1.
        const double l = hz(lo + (hi - lo) * m / (c.melBands + 1)),
                     ce = hz(lo + (hi - lo) * (m + 1) / (c.melBands + 1)),
                     r = hz(lo + (hi - lo) * (m + 2) / (c.melBands + 1));
        double e = 0;
        for (size_t k = 0; k < bins; ++k) {
            const double f = double(k) * c.sampleRate / c.fftSize;
            if (f > l && f < r) e += power[k] * (f <= ce ? (f - l) / (ce - l) : (r - f) / (r - ce));
        }
        out[m] = float(std::log(e + c.logFloor));
    }
    return out;
}

TEST(FrontEnd, MatchesDirectComputationIncludingNormalisation) {
    FrontEndConfig c;
    for (size_t b = 0; b < c.normStart.size(); ++b) c.normStart[b] = -3.0f + 0.1f * float(b);
    const auto samples = Fixtures::Concat({Fixtures::Noise(1000, 0.05, 1), Fixtures::Tone(1400, 700.0, 0.3)});
    FeatureExtractor fx(c);
    std::vector<float> features;
    fx.Run(samples, 0, features);

    std::vector<double> mean(c.normStart.begin(), c.normStart.end());
    const size_t frames = features.size() / c.melBands;
    for (size_t t = 0; t < frames; ++t) {
        std::vector<float> window(c.window, 0.0f);
        for (size_t n = 0; n < c.window; ++n) {
            // Frame t ends just before sample (t + 1) * hop, so early windows can start before
            // sample 0 and keep zeros there; signed arithmetic lets that start be negative.
            const long at = long((t + 1) * c.hop) - long(c.window) + long(n);
            if (at >= 0 && at < long(samples.size())) window[n] = samples[size_t(at)] / 32768.0f;
        }
        const auto e = ReferenceLogMel(c, window);
        // normStart weighs as much as normPriorFrames frames: with a prior of 2, frame 0 moves the
        // mean by 1/3 and frame 1 by 1/4, until 1 / normTimeConstant is the larger rate.
        const double a = std::max(1.0 / (double(t) + 1.0 + c.normPriorFrames), 1.0 / c.normTimeConstant);
        for (uint32_t b = 0; b < c.melBands; ++b) {
            // The mean takes in the frame before it is subtracted, so a feature is (1 - a) times
            // the distance from the old mean.
            mean[b] += a * (e[b] - mean[b]);
            ASSERT_NEAR(features[t * c.melBands + b], e[b] - mean[b], 2e-3) << "frame " << t << " band " << b;
        }
    }
}

// At a hop of 160, 161 samples give one full and one padded hop; 16001 samples with a tail of 3
// give 100 + 1 + 3 = 104 frames.
TEST(FrontEnd, FramesForSampleCounts) {
    // Full hops, plus the zero-padded partial hop a flush makes, plus tail hops.
    const struct {
        size_t samples;
        uint32_t tail;
        size_t frames;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {159, 0, 1}, {160, 0, 1}, {161, 0, 2}, {16000, 0, 100}, {16001, 3, 104}};
    FrontEndConfig c;
    FeatureExtractor fx(c);
    for (const auto& k : cases) {
        std::vector<float> f;
        fx.Run(Fixtures::Noise(k.samples, 0.1, 2), k.tail, f);
        EXPECT_EQ(f.size(), k.frames * c.melBands) << k.samples << " samples";
    }
}

TEST(FrontEnd, SineLandsInTheBandCentredOnIt) {
    FrontEndConfig c;
    c.normPriorFrames = 1e7f;  // keeps the running mean at 0, so features are log energies
    // The larger of the two rates wins, so both settings must be huge to hold the mean still.
    c.normTimeConstant = 1e9f;
    std::fill(c.normStart.begin(), c.normStart.end(), 0.0f);
    std::vector<float> centres(c.melBands);
    for (uint32_t m = 0; m < c.melBands; ++m)
        centres[m] = MelToHz(HzToMel(c.melLowHz) +
                             (HzToMel(c.melHighHz) - HzToMel(c.melLowHz)) * float(m + 1) / float(c.melBands + 1));
    for (uint32_t band : {3u, 12u, 25u, 38u}) {
        FeatureExtractor fx(c);
        std::vector<float> f;
        fx.Run(Fixtures::Tone(4000, centres[band], 0.5), 0, f);
        // Points at the next-to-last frame, away from the tone's onset, where the spectrum is
        // spread over more bands.
        const float* last = f.data() + f.size() - 2 * c.melBands;
        EXPECT_EQ(std::max_element(last, last + c.melBands) - last, band) << centres[band] << " Hz";
    }
}

TEST(FrontEnd, SilenceGivesTheFloor) {
    FrontEndConfig c;
    c.normPriorFrames = 1e7f;
    c.normTimeConstant = 1e9f;
    std::fill(c.normStart.begin(), c.normStart.end(), 0.0f);
    FeatureExtractor fx(c);
    std::vector<float> f;
    fx.Run(Fixtures::Silence(800), 0, f);
    for (float v : f) EXPECT_NEAR(v, std::log(c.logFloor), 1e-3);
}

// A bounded range makes the features depend on neither the input level nor digital silence
// before the sound, as long as the sound stays above the floor.
TEST(FrontEnd, BoundedRangeIgnoresLevelAndLeadingSilence) {
    FrontEndConfig c;
    // A gain of 0.02 scales power by 0.0004, about -7.8 in log energy, so the floor is set low to
    // stay below the quietest copy.
    c.logFloor = 1e-10f;
    c.normPriorFrames = 0.0f;
    c.normRange = 10.0f;
    const auto sound = Fixtures::Concat({Fixtures::Tone(3000, 440.0, 0.5), Fixtures::Noise(3000, 0.3, 3)});
    auto scaled = [&](double gain, size_t silence) {
        std::vector<int16_t> out(silence, 0);
        for (int16_t s : sound) out.push_back(int16_t(std::lround(s * gain)));
        FeatureExtractor fx(c);
        std::vector<float> f;
        fx.Run(out, 0, f);
        // Drops the frames of the leading silence. Its length must be a whole number of hops
        // (16000 / 160 = 100 frames), or the sound would be framed differently from the reference.
        f.erase(f.begin(), f.begin() + long(silence / c.hop * c.melBands));
        return f;
    };
    const auto reference = scaled(1.0, 0);
    const struct {
        double gain;
        size_t silence;
    } cases[] = {{0.1, 0}, {0.02, 0}, {1.0, 16000}, {0.02, 8000}};
    for (const auto& k : cases) {
        const auto f = scaled(k.gain, k.silence);
        ASSERT_EQ(f.size(), reference.size());
        double worst = 0.0;
        for (size_t i = 0; i < f.size(); ++i) worst = std::max(worst, double(std::abs(f[i] - reference[i])));
        EXPECT_LT(worst, 0.5) << "gain " << k.gain << ", " << k.silence << " samples of silence";
    }
    for (float v : reference) EXPECT_GE(v, -c.normRange);
}

// Step 6 of the front end written out from its description, over log energies that are quiet
// at first, then loud, with quiet frames between: every feature as the formula gives it.
TEST(FeatureNormaliser, BoundedRangeFollowsTheDocumentedFormula) {
    FrontEndConfig c;
    c.logFloor = 1e-6f;
    c.normTimeConstant = 20.0f;  // short, so that both rates of the mean are reached
    c.normPriorFrames = 2.0f;
    c.normRange = 10.0f;
    // Nonzero on purpose: the expected values below never read normStart, so any influence it had
    // on a bounded range would show.
    for (uint32_t b = 0; b < c.melBands; ++b) c.normStart[b] = 0.25f * float(b % 5);
    const double quiet = std::log(double(c.logFloor)), R = c.normRange;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> level(quiet + R + 1.0, quiet + R + 25.0), low(quiet - 2.0, quiet + R - 0.5);

    FeatureNormaliser normaliser(c);
    std::vector<double> mean(c.melBands);
    uint64_t t = 0;  // loud frames counted so far
    double worst = 0.0;
    for (int frame = 0; frame < 200; ++frame) {
        const bool loud = frame >= 5 && frame % 7 != 3;
        std::vector<double> e(c.melBands);
        for (double& v : e) v = loud ? level(rng) : low(rng);
        // A loud frame has some band above log floor + R; a quiet one has none.
        const bool isLoud = *std::max_element(e.begin(), e.end()) > quiet + R;
        ASSERT_EQ(isLoud, loud);
        std::vector<double> want(c.melBands, -R);
        if (t > 0 || isLoud) {
            // F lies R below a peak: this frame's own for the first loud frame, afterwards that of
            // the mean before this frame updates it. A mean peaking at 12 gives F = 2.
            const double F =
                (t == 0 ? *std::max_element(e.begin(), e.end()) : *std::max_element(mean.begin(), mean.end())) - R;
            // With a prior of 2 and a time constant of 20, the rate falls from 1/4 at t = 1 to the
            // constant 1/20 from t = 17 on.
            const double a = std::max(1.0 / (double(t) + 1.0 + c.normPriorFrames), 1.0 / c.normTimeConstant);
            for (uint32_t b = 0; b < c.melBands; ++b) {
                const double ep = std::max(e[b], F);
                // Quiet frames leave the mean and t alone, yet are still measured against that
                // mean.
                if (isLoud) mean[b] = t == 0 ? ep : mean[b] + a * (ep - mean[b]);
                want[b] = std::max(ep - mean[b], -R);
            }
            if (isLoud) ++t;
        }
        std::vector<float> got(e.begin(), e.end());
        normaliser.Apply(got.data());
        for (uint32_t b = 0; b < c.melBands; ++b) worst = std::max(worst, std::abs(got[b] - want[b]));
    }
    EXPECT_LT(worst, 1e-4);
}

}  // namespace
}  // namespace Kwov
