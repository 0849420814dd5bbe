#pragma once

// Engine E's parameter set as data: one row per parameter, 221 in all, holding everything
// the plug-in layer knows of it: its index, its key (the word of the preset texts and of
// the controller map), its short and long names, its field in the program record with the
// default a load writes, how the store keeps it, how its display text is built and which
// setter of the synthesis core receives it, with that setter's unit and slot. Code names a
// parameter through DovrelParameter, never by its number.
//
// A new engine follows the same model: an index enum, one table, and the store, the texts
// and the hand-over to the core as loops over its rows.
//
// The table is constant data: any thread. The setters and displays it names run on the
// thread of the call that reaches them (setParameter, getParameterDisplay).

#include "engine_framework/ControllerMap.h"
#include "engine_framework/ParameterRange.h"

#include <cstddef>
#include <cstdint>

namespace dovrel
{

class Dovrel;
class DovrelSynth;
class DovrelTextWriter;

// The index of every parameter, named after its key.
namespace DovrelParameter
{
enum Index : int32_t
{
    none = -1,
    widthOsc1 = 0,
    coarseTuneOsc1 = 1,
    widthOsc2 = 2,
    fineTuneOsc2 = 3,
    coarseTuneOsc2 = 4,
    widthOscTable1 = 5,
    fineTuneOscTable1 = 6,
    coarseTuneOscTable1 = 7,
    widthOscTable2 = 8,
    fineTuneOscTable2 = 9,
    coarseTuneOscTable2 = 10,
    widthOscTable3 = 11,
    fineTuneOscTable3 = 12,
    coarseTuneOscTable3 = 13,
    widthOscTable4 = 14,
    fineTuneOscTable4 = 15,
    coarseTuneOscTable4 = 16,
    cutoffFilter = 17,
    cutoffFineFilter = 18,
    resonanceFilter = 19,
    amountEnveloppeFilter = 20,
    keybFilter = 21,
    qxFilterCut = 22,
    qxFilterRez = 23,
    attackEnvFilter = 24,
    decayEnvFilter = 25,
    sustainEnvFilter = 26,
    releaseEnvFilter = 27,
    attackEnvVca = 28,
    decayEnvVca = 29,
    sustainEnvVca = 30,
    releaseEnvVca = 31,
    niveauPoint0Env1 = 32,
    tempsPoint1Env1 = 33,
    niveauPoint1Env1 = 34,
    tempsPoint2Env1 = 35,
    niveauPoint2Env1 = 36,
    tempsPoint3Env1 = 37,
    niveauPoint3Env1 = 38,
    tempsPoint4Env1 = 39,
    niveauPoint4Env1 = 40,
    tempsPoint4aEnv1 = 41,
    niveauPoint0Env2 = 42,
    tempsPoint1Env2 = 43,
    niveauPoint1Env2 = 44,
    tempsPoint2Env2 = 45,
    niveauPoint2Env2 = 46,
    tempsPoint3Env2 = 47,
    niveauPoint3Env2 = 48,
    tempsPoint4Env2 = 49,
    tempsPoint4aEnv2 = 50,
    speedLfo = 51,
    qxLfo1Rate = 52,
    qxLfo2Rate = 53,
    wheelLfoNoise = 54,
    polyEnvFilter = 55,
    polyOscB = 56,
    padX = 57,
    padY = 58,
    qxFilterAmount = 59,
    mixerOsca = 60,
    mixerOscb = 61,
    mixerNoise = 62,
    qxVcaVol = 63,
    qxVcaPan1 = 64,
    qxVcaPan2 = 65,
    qxVcaPan3 = 66,
    qxVcaPan4 = 67,
    qxVcaPan5 = 68,
    qxVcaPan6 = 69,
    qxVcaPan7 = 70,
    qxVcaPan8 = 71,
    qxVcaPan9 = 72,
    qxVcaPan10 = 73,
    qxVcaPan11 = 74,
    qxVcaPan12 = 75,
    qxVcaPan13 = 76,
    qxVcaPan14 = 77,
    qxVcaPan15 = 78,
    qxVcaPan16 = 79,
    qxVcaPan17 = 80,
    qxVcaPan18 = 81,
    qxVcaPan19 = 82,
    qxVcaPan20 = 83,
    qxVcaPan21 = 84,
    qxVcaPan22 = 85,
    qxVcaPan23 = 86,
    qxVcaPan24 = 87,
    qxVcaPan25 = 88,
    qxVcaPan26 = 89,
    qxVcaPan27 = 90,
    qxVcaPan28 = 91,
    qxVcaPan29 = 92,
    qxVcaPan30 = 93,
    qxVcaPan31 = 94,
    qxVcaPan32 = 95,
    rateChorus = 96,
    depthChorus = 97,
    dryWetChorus = 98,
    feedbackLeftDelay = 99,
    feedbackRightDelay = 100,
    dryWetDelay = 101,
    portamento = 102,
    pitchWheelControl = 103,
    modulationWheelControl = 104,
    aftertouchControl = 105,
    volumeGeneral = 106,
    tuneGeneral = 107,
    squareOsc1 = 108,
    sawOsc1 = 109,
    synchroOsc1 = 110,
    squareOsc2 = 111,
    sawOsc2 = 112,
    triangleOsc2 = 113,
    lofreqOsc2 = 114,
    keybOsc2 = 115,
    synchroLfo = 116,
    sawLfo = 117,
    squareLfo = 118,
    triangleLfo = 119,
    qxLfo1Sync = 120,
    qxLfo2Sync = 121,
    wheelFreqA = 122,
    wheelFreqB = 123,
    wheelPwA = 124,
    wheelPwB = 125,
    wheelFiltre = 126,
    polyFreqA = 127,
    polyPwA = 128,
    polyFiltre = 129,
    onChorus = 130,
    chorusType = 131,
    timeLeftDelay = 132,
    timeRightDelay = 133,
    synchroDelay = 134,
    onDelay = 135,
    voiceDetune = 136,
    keyboardHold = 137,
    releaseOn = 138,
    portamentoOn = 139,
    legatoOn = 140,
    unisson = 141,
    selectA440 = 142,
    coarseBenderOsc = 143,
    pitchBendRange = 144,
    matrixAmount1 = 145,
    matrixAmount2 = 146,
    matrixAmount3 = 147,
    matrixAmount4 = 148,
    matrixAmount5 = 149,
    matrixAmount6 = 150,
    matrixAmount7 = 151,
    matrixAmount8 = 152,
    matrixAmount9 = 153,
    matrixAmount10 = 154,
    matrixAmount11 = 155,
    synthMode = 156,
    sourceAudio1 = 157,
    sourceAudio2 = 158,
    sourceAudio3 = 159,
    sourceAudio4 = 160,
    padMixeFiltreQx = 161,
    padMixeFiltreDov3 = 162,
    noiseOnFilterQx = 163,
    noiseOnFilterD3 = 164,
    filtreQxFiltreDov3 = 165,
    qxEnv1LoopMode = 166,
    qxEnv1LoopRepeat = 167,
    qxEnv2LoopMode = 168,
    qxEnv2LoopRepeat = 169,
    mixerEnvPx0 = 170,
    mixerEnvPy0 = 171,
    mixerEnvPx1 = 172,
    mixerEnvPy1 = 173,
    mixerEnvPx2 = 174,
    mixerEnvPy2 = 175,
    mixerEnvPx3 = 176,
    mixerEnvPy3 = 177,
    mixerEnvPx4 = 178,
    mixerEnvPy4 = 179,
    mixerEnvT1 = 180,
    mixerEnvT2 = 181,
    mixerEnvT3 = 182,
    mixerEnvT4 = 183,
    mixerEnvT4a = 184,
    mixerEnvOn = 185,
    mixerEnvLoopMode = 186,
    mixerEnvLoopRepeat = 187,
    qxLfo1Wave = 188,
    qxLfo2Wave = 189,
    qxFilterType = 190,
    modeJeux = 191,
    nbrVoices = 192,
    midiChannel = 193,
    matrixLine1 = 194,
    matrixLine2 = 195,
    matrixLine3 = 196,
    matrixLine4 = 197,
    matrixLine5 = 198,
    matrixLine6 = 199,
    matrixLine7 = 200,
    matrixLine8 = 201,
    matrixLine9 = 202,
    matrixLine10 = 203,
    matrixLine11 = 204,
    reserved205 = 205,
    fichierMenu = 206,
    banqueMenu = 207,
    instrumentMenu = 208,
    reserved209 = 209,
    reserved210 = 210,
    reserved211 = 211,
    reserved212 = 212,
    reserved213 = 213,
    reserved214 = 214,
    reserved215 = 215,
    footWheelControl = 216,
    optionAnimation = 217,
    optionResize = 218,
    optionPopupOnClick = 219,
    optionPopupOnHover = 220,
    count = 221,

    // Ranges the code walks.
    firstWaveOscillator = widthOscTable1, // four oscillators of three parameters each
    firstVoicePan = qxVcaPan1,
    lastVoicePan = qxVcaPan32,
    firstMatrixAmount = matrixAmount1,
    firstMatrixLine = matrixLine1,
    lastMatrixLine = matrixLine11,
    firstMixerEnvelopePoint = mixerEnvPx0,
    firstOption = optionAnimation,
    lastOption = optionPopupOnHover,
};
} // namespace DovrelParameter

// What a setter or a display reads besides its own value: the instance's stored values,
// the core it hands over to and the host tempo.
class DovrelHandOver
{
public:
    DovrelHandOver(Dovrel& owner, DovrelSynth& core, float hostTempo) noexcept
        : instance(owner)
        , synth(core)
        , tempo(hostTempo)
    {
    }

    // The stored value of p as the core gets it (limited to 0..1 where p is limited on the
    // hand-over).
    float value(int32_t p) const noexcept;
    // The switch p is on (stored value at least 0.5).
    bool on(int32_t p) const noexcept;
    // The route code of matrix line parameter p.
    int32_t route(int32_t p) const noexcept;

    Dovrel& instance;
    DovrelSynth& synth;
    const float tempo;
};

struct DovrelParameterInfo;
// v: the value just stored (limited where the parameter is limited on the hand-over).
using DovrelSetter = void (*)(const DovrelHandOver&, const DovrelParameterInfo&, float v);
// v: the stored value.
using DovrelDisplay = void (*)(DovrelTextWriter&, const DovrelHandOver&, const DovrelParameterInfo&,
                               float v);

struct DovrelParameterInfo
{
    // How the record keeps a parameter.
    enum class FieldKind : uint8_t
    {
        none,        // no field
        resetOnLoad, // a float field the defaults of a load overwrite
        keptOnLoad,  // a keyed float field a load leaves as it is
        matrixLine,  // an integer field (route code) that a load resets
        model,       // the model field: no key in the lookup ("SYNTH_MODE" is read by name)
        option,      // a display option kept in the controller map by its key
    };

    struct Field
    {
        FieldKind kind = FieldKind::none;
        int32_t offset = -1; // byte offset in the program record
        float defaultValue = 0.0f;
    };

    // How setParameter stores a value before the hand-over.
    enum class Storage : uint8_t
    {
        plain,                 // stored and handed over as sent
        limited,               // stored as sent, handed over limited to 0..1
        clamped,               // stored and handed over limited to 0..1
        waveNumber,            // handed over limited to 0..1, stored quantised to 95 steps
        changeDetectingSwitch, // handed over only when its on/off state moves
        matrixLine,            // an integer route code
        midiChannel,           // 0 (all) to 16, stored only when it changes
        menu,                  // a bank, sub-bank or preset menu position
        option,                // a display option of the controller map
        none,                  // neither stored nor handed over
    };

    int32_t index;
    const char* key;       // nullptr: none
    const char* shortName; // nullptr: "Param <index>" is shown
    const char* longName;  // nullptr: none ("")
    Field field;
    Storage storage;
    DovrelSetter setter;             // nullptr: stored only
    int8_t unit;                     // the setter's unit, side, line, envelope or point
    int8_t slot;                     // the setter's second number (envelope points and times)
    DovrelDisplay display = nullptr; // nullptr: no display text
    const char* word = nullptr;      // the first word of a switch's display text
    int32_t linked = DovrelParameter::none; // the sync switch a display depends on
};

class DovrelParameterTable : public ParameterRange<DovrelParameter::count, 108>
{
public:
    // The row of p; p must be 0..kIndexCount - 1.
    static const DovrelParameterInfo& at(int32_t p) noexcept;

    // The short name, or nullptr when the parameter has none (then "Param %d" applies).
    static const char* shortName(int32_t p) noexcept;
    // The long name; "" for parameters without one and for every index out of range.
    static const char* longName(int32_t p) noexcept;

    // The parameters a MIDI controller may drive (0 to the last matrix line) and those the
    // controller map file lists: every one below the model switch, and the pad-mixer
    // envelope's points and times.
    static const ControllerMap::Layout& controllerLayout() noexcept;
};
} // namespace dovrel
