#pragma once

namespace dovrel
{

// Signal ids by which a Dovrel voice addresses module outputs (sources) and inputs
// (destinations). A route key is a source id plus a tag (0 for ordinary routes), so that one
// source can feed one input twice with separate amounts.

namespace DovrelSignal
{
// ---- sources (outputs), 0 to 111 ------------------------------------------------------------
inline constexpr int kSourceCount = 112;

// Analog oscillators: A uses 0..5, B uses 6..11 (+12 its mix), oscillator k (2..8) uses
// 6k+1 .. 6k+6. Port order within the six: sine, saw, triangle, pulse, merged, sync out.
inline constexpr int kOscA = 0;
inline constexpr int kOscB = 6;
inline constexpr int kOscPortSine = 0;
inline constexpr int kOscPortSaw = 1;
inline constexpr int kOscPortTriangle = 2;
inline constexpr int kOscPortPulse = 3;
inline constexpr int kOscPortMerged = 4;
inline constexpr int kOscPortSyncOut = 5;
inline constexpr int kOscBMix = 12;
inline constexpr int kOscAMerged = kOscA + kOscPortMerged;   // 4
inline constexpr int kOscBMerged = kOscB + kOscPortMerged;   // 10
inline constexpr int kOscASyncOut = kOscA + kOscPortSyncOut; // 5
inline constexpr int kOscBSyncOut = kOscB + kOscPortSyncOut; // 11

// First id of analog oscillator index j (0..8).
constexpr int oscillatorBase(int j) noexcept
{
    return j == 0 ? 0 : (j == 1 ? 6 : 6 * j + 1);
}

inline constexpr int kWaveOsc0 = 55; // 55..58: QX wave oscillators 0..3
inline constexpr int kFilter0 = 59;
inline constexpr int kFilter1 = 60;
inline constexpr int kEnvelope0 = 62; // 62..67: envelope generators 0..5 (62 amplifier env)
inline constexpr int kAmpEnvelope = 62;
inline constexpr int kFilterEnvelope = 63;
inline constexpr int kFourPoint0 = 70;
inline constexpr int kFourPoint1 = 71;
inline constexpr int kAmp0 = 72; // mixed to both channels
inline constexpr int kAmp1 = 73;
inline constexpr int kPanRight = 74;
inline constexpr int kPanLeft = 75;
inline constexpr int kVoiceNoise = 78;
inline constexpr int kGlobalLfoUserFirst = 91; // 91..94 count a user on global LFO 0 only
inline constexpr int kGlobalLfoUserLast = 94;
inline constexpr int kGlobalLfo0 = 95; // 95..97: global LFO units 0..2
inline constexpr int kGlobalLfo1 = 96;
inline constexpr int kGlobalLfo2 = 97;
inline constexpr int kGlobalNoise2 = 98;
inline constexpr int kGlobalNoise3 = 99;
inline constexpr int kKeyTracking = 100;
inline constexpr int kGate = 102;
inline constexpr int kVelocity = 104;
inline constexpr int kPressure = 105;
inline constexpr int kWheel = 106;
inline constexpr int kPitchBend = 107;
inline constexpr int kPadMixer = 111;

// ---- destinations (inputs) of a voice, 0 to 117 -----------------------------------------------
inline constexpr int kDestinationCount = 118;

inline constexpr int kOscAPitch = 0;
inline constexpr int kOscAPulseWidth = 1;
inline constexpr int kOscASync = 2; // single pointer
inline constexpr int kOscALevel = 3;
inline constexpr int kOscBPitch = 4;
inline constexpr int kOscBPulseWidth = 5;
inline constexpr int kOscBSync = 6; // single pointer
inline constexpr int kOscBLevel = 7;
inline constexpr int kOsc2Pitch = 8;
inline constexpr int kOsc2PulseWidth = 9;
inline constexpr int kWavePitch0 = 29;  // 29 + 2w: wave oscillator w pitch list
inline constexpr int kWaveSecond0 = 30; // 30 + 2w: its second list
inline constexpr int kFilter0Audio = 37;
inline constexpr int kFilter0Cutoff = 38;
inline constexpr int kFilter0Resonance = 39;
inline constexpr int kFilter1Audio = 40;
inline constexpr int kFilter1Cutoff = 41;
inline constexpr int kFilter1Resonance = 42;
inline constexpr int kEnv0Gate = 46; // single pointer
inline constexpr int kEnv0Attack = 47;
inline constexpr int kEnv0Decay = 48;
inline constexpr int kEnv0Sustain = 49;
inline constexpr int kEnv0Scale = 50;
inline constexpr int kEnv1Gate = 51; // single pointer
inline constexpr int kEnv1Attack = 52;
inline constexpr int kEnv1Decay = 53;
inline constexpr int kEnv1Sustain = 54;
inline constexpr int kEnv1Scale = 55;
inline constexpr int kFourPoint0Gate = 86; // single pointer
inline constexpr int kFourPoint0Mod = 87;
inline constexpr int kFourPoint1Gate = 88; // single pointer
inline constexpr int kFourPoint1Mod = 89;
inline constexpr int kAmp0InputA = 90; // single pointer with its amount
inline constexpr int kAmp0InputB = 91; // single pointer with its own amount
inline constexpr int kAmp0Level = 92;
inline constexpr int kAmp1InputA = 94;
inline constexpr int kAmp1InputB = 95;
inline constexpr int kAmp1Level = 96;
inline constexpr int kPanInput = 97; // single pointer with its amount
inline constexpr int kPanRoutes = 98;
inline constexpr int kPadWave0 = 111; // 111..114: pad mixer wave inputs
inline constexpr int kPadGate = 115;  // single pointer
inline constexpr int kPadX = 116;
inline constexpr int kPadY = 117;

// ---- global destinations of the pool ----------------------------------------------------------
inline constexpr int kGlobalLfo1Routes6 = 119;
inline constexpr int kGlobalLfo1Routes7 = 120;
inline constexpr int kGlobalLfo2Routes6 = 121;
inline constexpr int kGlobalLfo2Routes7 = 122;
inline constexpr int kGlobalNoiseInput = 123;

// ---- route key tags -----------------------------------------------------------------------------
inline constexpr int kTagPlain = 0;
inline constexpr int kTagModulation = 2352; // poly-modulation routes: key = source + 2352
inline constexpr int kPolyModEnvelopeKey = kFilterEnvelope + kTagModulation; // 2415
inline constexpr int kPolyModOscBKey = kOscBMix + kTagModulation;            // 2364
} // namespace DovrelSignal
} // namespace dovrel
