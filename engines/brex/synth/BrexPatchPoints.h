#pragma once

// The two number spaces of engine B's cords. A source number (0..158) names one unit output,
// a destination number (0..204) one unit input; preset texts carry the names, the plug-in
// layer turns them into these numbers. Numbers inside a family follow the unit's own order
// (for example oscillator k's saw is 5(k - 1), its first FM input 8(k - 1)).

namespace brex
{

namespace source
{
constexpr int kCount = 159;

constexpr int kOscFirst = 0; // 5 outputs per oscillator: saw, pulse, sine, triangle, sync
constexpr int kOscOutputs = 5;
constexpr int kFilterFirst = 45;   // filters 1-4
constexpr int kEnvelopeFirst = 49; // VCA1, VCA2, AUX1-AUX6
constexpr int kEnvelopeVca1 = 49;
constexpr int kEnvelopeVca2 = 50;
constexpr int kMixerFirst = 57;       // 16 mixer outputs
constexpr int kKeyFollowerFirst = 73; // keyboard followers 1-4
constexpr int kTriggClavier = 77;     // also spelled OUT_TRIGG_ON_CLAVIER
constexpr int kTriggOnClavier = kTriggClavier;
constexpr int kTriggOffClavier = 78;
constexpr int kTriggFollowerFirst = 79; // gates of keyboard followers 1-4
constexpr int kWheel = 83;
constexpr int kVelocity = 84;
constexpr int kAftertouch = 85;
constexpr int kTriggerDelayFirst = 86; // 2 outputs
constexpr int kNoiseFirst = 88;        // 6 outputs
constexpr int kLfo1First = 94;         // 5 outputs
constexpr int kLfo2First = 99;         // 5 outputs
constexpr int kSequencerFirst = 104;   // 4 outputs, gate, 8 step gates: 104..116
constexpr int kPadFirst = 117;         // PAD2D1 X, PAD2D1 Y, PAD2D2 X, PAD2D2 Y
constexpr int kTriggExtern1 = 121;
constexpr int kTriggExtern2 = 122;
constexpr int kLfoTriggFirst = 123; // LFO1, LFO2 gates
constexpr int kOscTriggFirst = 125; // OSC1-OSC9 gates
constexpr int kFin1 = 134;
constexpr int kFin2 = 135;
constexpr int kExterneLeft = 136;
constexpr int kExterneRight = 137;
constexpr int kFollowerFirst = 138; // 3 outputs per envelope follower
constexpr int kSampleHoldFirst = 150;
constexpr int kRingMod = 152;
constexpr int kFormant = 153;
constexpr int kShiftFirst = 154; // A, B, M
constexpr int kBxmLeft = 157;
constexpr int kBxmRight = 158;
} // namespace source

namespace destination
{
constexpr int kCount = 205;

constexpr int kOscFirst = 0; // 8 inputs per oscillator: FM1-FM5, PWM1, PWM2, SYNC
constexpr int kOscInputs = 8;
constexpr int kUnheardFirst = 72; // 72..79 reach no unit
constexpr int kUnheardLast = 79;
constexpr int kFilterFirst = 80; // 5 inputs per filter, filters 1-4
constexpr int kFilterInputs = 5;
constexpr int kMixerInputFirst = 100;
constexpr int kMixerAmFirst = 116;
constexpr int kInputVca1 = 132;
constexpr int kInputVca2 = 133;
constexpr int kAmVca1 = 134;
constexpr int kAmVca2 = 135;
constexpr int kEnvelopeTriggFirst = 136; // VCA1, VCA2, AUX1-AUX6
constexpr int kTriggerDelayFirst = 144;
constexpr int kNoiseFirst = 148;
constexpr int kLfoFirst = 150;
constexpr int kSequencerFirst = 154;  // 154..168
constexpr int kFollowerFirst = 169;   // 2 inputs per envelope follower
constexpr int kSampleHoldFirst = 177; // 3 inputs per sample and hold
constexpr int kRingModFirst = 183;
constexpr int kFormantFirst = 187; // 187..200
constexpr int kShiftFirst = 201;   // 201..204
} // namespace destination

} // namespace brex
