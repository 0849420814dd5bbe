// A setting moved while a chord sounds and set back at its note-off: once the chord has
// fallen silent, the next chord must sound at the setting as it now stands, as on an
// instance that never saw the move.

#include "engines/dovrel/plugin/Dovrel.h"
#include "engines/dovrel/plugin/DovrelParameterTable.h"
#include "tests/engines/dovrel/plugin/DovrelPlainEngine.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/VstEventList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace dovrel
{

namespace knob_set_back
{
constexpr double kRate = 44100.0;
constexpr int kCallSamples = 512;
constexpr int kChord[] = {48, 52, 55, 59, 62, 65, 69, 72};

// Each message travels in a list of its own, so the notes of a chord reach the engine through
// successive processEvents calls with no rendering between them.
void sendMidi(Dovrel& d, int status, int data1, int data2)
{
    VstEventList list;
    list.add(status, data1, data2);
    d.processEvents(list.get());
}

// One engine over its own store, so two players share no files and can be compared after different
// histories.
struct Player
{
    // The files have to exist before the engine is built and the preset is selected. The short
    // render, 0.05 s or 4 blocks, lets the engine run on the loaded sound before the first chord;
    // its output is dropped.
    Player(DovrelModel model, const std::string& sound)
        : store(model)
    {
        store.addControllerMap();
        store.addBank(0, "Knob FACTORY\n");
        store.addSubBank(0, 0, "Sounds\n");
        store.addPreset(0, 0, 0, "Sound\n", "Nom Sound\n" + sound);
        dovrel = std::make_unique<Dovrel>(&plainHost, store.paths());
        dovrel->setSampleRate(static_cast<float>(kRate));
        dovrel->selectPresetByIndex(0, 0, 0);
        render(0.05, nullptr, nullptr);
    }

    // Time is rounded to whole blocks: 0.22 s is 18.95 blocks and renders 19, 0.13 s is 11.2 and
    // renders 11. A null vector drops that channel, yet the engine still advances.
    void render(double seconds, std::vector<float>* l, std::vector<float>* r)
    {
        std::vector<float> left(kCallSamples), right(kCallSamples);
        float* outputs[] = {left.data(), right.data()};
        const auto calls = static_cast<int>(std::lround(seconds * kRate / kCallSamples));
        for (int i = 0; i < calls; ++i)
        {
            dovrel->processReplacing(nullptr, outputs, kCallSamples);
            if (l != nullptr)
                l->insert(l->end(), left.begin(), left.end());
            if (r != nullptr)
                r->insert(r->end(), right.begin(), right.end());
        }
    }

    // A held chord with parameter `index` at `held` (when >= 0), set back to `back` at the
    // note-off, its release, all notes off and a tail. Returns the brightness of the take.
    struct Take
    {
        double brightness = 0.0;
        double stereoDb = -200.0;
    };
    // A negative `held` leaves the parameter alone and `back` unused, which gives the reference
    // take. Otherwise the value returns 11 blocks after the note-offs, while the release may still
    // sound.
    Take chord(int index, float held, float back)
    {
        std::vector<float> l, r;
        if (held >= 0.0f)
            dovrel->setParameter(index, held);
        for (const int n : kChord)
            sendMidi(*dovrel, 0x90, n, 100);
        render(0.22, &l, &r);
        for (const int n : kChord)
            sendMidi(*dovrel, 0x80, n, 0);
        render(0.13, &l, &r);
        if (held >= 0.0f)
            dovrel->setParameter(index, back);
        // Controller 64 at 0 lifts the sustain pedal and controller 123 is all notes off, so no
        // voice stays held into the next take. The block that follows is left out of the
        // measurement.
        sendMidi(*dovrel, 0xB0, 64, 0);
        sendMidi(*dovrel, 0xB0, 123, 0);
        render(kCallSamples / kRate, nullptr, nullptr);
        // The tail until the output falls under -60 dBFS, at most 0.75 s.
        for (int step = 0; step < 75; ++step)
        {
            std::vector<float> tl, tr;
            render(kCallSamples / kRate, &tl, &tr);
            l.insert(l.end(), tl.begin(), tl.end());
            r.insert(r.end(), tr.begin(), tr.end());
            // The quiet block has already been appended when the loop stops, so takes may differ
            // in length; the brightness is a ratio and does not grow with length.
            if (std::max(audio_analysis::peak(tl), audio_analysis::peak(tr)) < 0.001)
                break;
        }
        Take t;
        double d = 0.0, m = 0.0, side = 0.0, mid = 0.0;
        float previous = 0.0f;
        for (size_t i = 0; i < l.size(); ++i)
        {
            const float mono = 0.5f * (l[i] + r[i]);
            m += mono * mono;
            if (i > 0)
                d += (mono - previous) * (mono - previous);
            previous = mono;
            mid += (l[i] + r[i]) * (l[i] + r[i]);
            side += (l[i] - r[i]) * (l[i] - r[i]);
        }
        // Root of the energy of sample-to-sample differences over the energy of the signal: level
        // cancels out and high frequencies raise it. A steady 1000 Hz sine at 44100 Hz gives about
        // 0.142, a 440 Hz one about 0.063. A silent take gives 0 instead of dividing by zero.
        t.brightness = m > 0.0 ? std::sqrt(d / m) : 0.0;
        // The floors keep the logarithm and the division defined when the channels are identical
        // or silent.
        t.stereoDb = 10.0 * std::log10(std::max(side, 1.0e-20) / std::max(mid, 1.0e-20));
        return t;
    }

    // Declared before the engine, which is given its paths, so that it is destroyed after it.
    DovrelTestStore store;
    std::unique_ptr<Dovrel> dovrel;
};

const std::string kDeepSubBass =
    "SYNTH_MODE 2\nSOURCE_AUDIO3 0.5\nSOURCE_AUDIO4 0.5\nPAD_MIXE_FILTRE_QX 0\nPAD_X 0.5\n"
    "PAD_Y 0\nNOISE_ON_FILTER_D3 1\nMODE_JEUX 1\nNBR_VOICES 8\nCOARSE_TUNE_OSC1 0.252\n"
    "COARSE_TUNE_OSC2 0.252\nSAW_OSC1 0\nSQUARE_OSC1 1\nSAW_OSC2 0\nTRIANGLE_OSC2 1\n"
    "CUTOFF_FILTER 0.45\nRESONANCE_FILTER 0\nKEYB_FILTER 0.5\nDECAY_ENV_VCA 0.5\n"
    "SUSTAIN_ENV_VCA 1\nRELEASE_ENV_VCA 0.15\nVOLUME_GENERAL 0.776\nSPEED_LFO 0.7187424\n"
    "TRIANGLE_LFO 1\nON_DELAY 1\nDRY_WET_DELAY 0\nON_CHORUS 1\nDRY_WET_CHORUS 0\n";

const std::string kWaveSubBass =
    "SYNTH_MODE 1\nMODE_JEUX 1\nNBR_VOICES 8\nPAD_X 0\nPAD_Y 0\nQX_FILTER_CUT 0.15\n"
    "QX_FILTER_REZ 0.1\nNIVEAU_POINT1_ENV1 0.3\nNIVEAU_POINT2_ENV1 0.2\nNIVEAU_POINT3_ENV1 0.2\n"
    "TEMPS_POINT2_ENV2 0.1\nNIVEAU_POINT2_ENV2 1\nNIVEAU_POINT3_ENV2 1\nTEMPS_POINT4_ENV2 0.12\n"
    "VOLUME_GENERAL 0.561\nON_CHORUS 1\nDRY_WET_CHORUS 0\nON_DELAY 1\nDRY_WET_DELAY 0\n";

struct Case
{
    DovrelModel model;
    const std::string* sound;
    int cutoff;
};
} // namespace knob_set_back

using namespace knob_set_back;

// Two instances play the same chords; on one the cutoff is at its top through the second
// chord and set back in its release. The chords after it must sound as on the other.
TEST(DovrelKnobSetBack, NextChordsPlayTheCutoffAsSetBack)
{
    // Each model is paired with its own cutoff parameter, since the two sounds are shaped by
    // different filters.
    const Case cases[] = {
        {DovrelModel::model3, &kDeepSubBass, static_cast<int>(DovrelParameter::cutoffFilter)},
        {DovrelModel::modelQX, &kWaveSubBass, static_cast<int>(DovrelParameter::qxFilterCut)},
    };
    for (const auto& c : cases)
    {
        Player still(c.model, *c.sound);
        Player moved(c.model, *c.sound);
        const int cutoff = c.cutoff;
        // The value comes from the loaded preset, so the set-back restores exactly what the other
        // instance still has.
        const float own = moved.dovrel->getParameter(cutoff);
        // Both play one identical chord first, so the move happens on engines that have already
        // sounded and released voices.
        still.chord(cutoff, -1.0f, own);
        moved.chord(cutoff, -1.0f, own);
        const auto stillTop = still.chord(cutoff, -1.0f, own);
        const auto movedTop = moved.chord(cutoff, 1.0f, own);
        // Guards against an empty pass: the brightness must change by more than a factor of 1.5
        // either way, above 1.5 or below 0.667, or the move proves nothing.
        EXPECT_GT(std::fabs(std::log(movedTop.brightness / stillTop.brightness)), std::log(1.5))
            << "parameter " << cutoff << ": the knob moves the sound";
        for (int take = 0; take < 3; ++take)
        {
            const auto a = still.chord(cutoff, -1.0f, own);
            const auto b = moved.chord(cutoff, -1.0f, own);
            std::printf("parameter %d take %d: %.4f against %.4f\n", cutoff, take, b.brightness,
                        a.brightness);
            // The tolerance is 3 % of the reference: against 0.0500, anything from 0.0485 to
            // 0.0515 passes. Three takes also catch a stale cutoff that shows up only in later
            // chords.
            EXPECT_NEAR(b.brightness, a.brightness, 0.03 * a.brightness)
                << "parameter " << cutoff << " take " << take;
        }
    }
}
} // namespace dovrel
