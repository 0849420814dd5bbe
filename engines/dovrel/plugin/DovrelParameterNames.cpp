/*
 * Looks up the constant name texts of a parameter by its index. One array holds a short and a long
 * text per parameter, and the position in the array is the parameter index, so the order of the
 * entries is the data that matters. Both lookup functions test the index against the array size
 * before they read, then differ in how they report a missing name: one answers nullptr, the other
 * an empty text. The rows of the parameter table carry name texts as well, so a renamed parameter
 * changes everywhere only when both tables are edited.
 */
#include "engines/dovrel/plugin/DovrelParameterNames.h"

#include <iterator>

namespace dovrel
{

namespace
{
// Pairs the two texts of one parameter. It holds plain pointers to string literals, which live as
// long as the program, so nothing is owned or freed and a returned pointer stays valid. An entry
// does not store its own index: the number behind each row is only a comment, and inserting a row
// in the middle moves every later name to the next parameter. The two pointers are independent, so
// an entry may have both texts, only the long one, or neither, as at 107, 108 and 156.
struct Entry
{
    // nullptr marks a parameter without a short name, and shortName() passes that nullptr on, so
    // its caller has to test before printing. The switches from 108 to 143 are such cases: "Osc A
    // Square" has a long text only. A new text has to stay within nine characters, a limit that
    // "MixEnvT4A" at 184 already reaches in full, and nothing in this array checks the length.
    const char* shortName;
    // nullptr marks a parameter without a long name; longName() turns it into "" on the way out.
    // Blanks at the end are data, as in "Osc B Width " at 2, so trimming them changes what callers
    // receive. The text does not identify a parameter: the 32 entries from 64 to 95 share "Qx VCA
    // Pan" and differ only in their short names, "QxPan1" to "QxPan32". A search by long name
    // would therefore stop at the first of them.
    const char* longName;
};

// Indices 0..216; the parameters above 216 have neither name.
constexpr Entry entries[] = {
    {"WidthO1", "Osc A Width"},                          // 0
    {"CoTuneO1", "Osc A Freq"},                          // 1
    {"WidthO2", "Osc B Width "},                         // 2
    {"FiTuneO2", "Osc B Fine"},                          // 3
    {"CoTuneO2", "Osc B Freq"},                          // 4
    {"WidtWav1", "WaveOsc A Num "},                      // 5
    {"FiTuWav1", "WaveOsc A Fine"},                      // 6
    {"CoTuWav1", "WaveOsc A Freq"},                      // 7
    {"WidtWav2", "WaveOsc B Num "},                      // 8
    {"FiTuWav2", "WaveOsc B Fine"},                      // 9
    {"CoTuWav2", "WaveOsc B Freq"},                      // 10
    {"WidtWav3", "WaveOsc C Num "},                      // 11
    {"FiTuWav3", "WaveOsc C Fine"},                      // 12
    {"CoTuWav3", "WaveOsc C Freq"},                      // 13
    {"WidtWav4", "WaveOsc D Num "},                      // 14
    {"FiTuWav4", "WaveOsc D Fine"},                      // 15
    {"CoTuWav4", "WaveOsc D Freq"},                      // 16
    {"CutOFilt", "Filter CutOff "},                      // 17
    {"FinCFilt", "Fine Filter CutOff "},                 // 18
    {"ResFilt", "Filter Resonance"},                     // 19
    {"AmEvFilt", "Filter Envelope Amount"},              // 20
    {"KeybFilt", "Filter Keyb"},                         // 21
    {"CutFiltV", "QX Filter CutOff "},                   // 22
    {"RezFiltV", "QX Filter Resonance"},                 // 23
    {"AtEvFilt", "Envelope Filter Attack"},              // 24
    {"DcEvFilt", "Envelope Filter Decay"},               // 25
    {"SuEvFilt", "Envelope Filter Sustain"},             // 26
    {"ReEvFilt", "Envelope Filter Release"},             // 27
    {"AtEvVca", "Envelope Vca Attack"},                  // 28
    {"DcEvVca", "Envelope Vca Decay"},                   // 29
    {"SuEvVca", "Envelope Vca Sustain"},                 // 30
    {"ReEvVca", "Envelope Vca Release"},                 // 31
    {"LP0Env1", "4 points Envelope1 Level 0"},           // 32
    {"TP1Env1", "4 points Envelope1 Time 1"},            // 33
    {"LP1Env1", "4 points Envelope1 Level 1"},           // 34
    {"TP2Env1", "4 points Envelope1 Time 2"},            // 35
    {"LP2Env1", "4 points Envelope1 Level 2"},           // 36
    {"TP3Env1", "4 points Envelope1 Time 3"},            // 37
    {"LP3Env1", "4 points Envelope1 Level 3"},           // 38
    {"TP4Env1", "4 points Envelope1 Time 4"},            // 39
    {"LP4Env1", "4 points Envelope1 Level 4"},           // 40
    {"TP4AEnv1", "4 points Envelope1 Time 4 Alternate"}, // 41
    {"LP0Env2", "4 points Envelope2 Level 0"},           // 42
    {"TP1Env2", "4 points Envelope2 Time 1"},            // 43
    {"LP1Env2", "4 points Envelope2 Level 1"},           // 44
    {"TP2Env2", "4 points Envelope2 Time 2"},            // 45
    {"LP2Env2", "4 points Envelope2 Level 2"},           // 46
    {"TP3Env2", "4 points Envelope2 Time 3"},            // 47
    {"LP3Env2", "4 points Envelope2 Level 3"},           // 48
    {"TP4Env2", "4 points Envelope2 Time 4"},            // 49
    {"TP4AEnv2", "4 points Envelope2 Time 4 Alternate"}, // 50
    {"SpeedLfo", "Lfo Freq"},                            // 51
    {"SpeedLfo1", "Lfo1 Freq"},                          // 52
    {"SpeedLfo2", "Lfo2 Freq"},                          // 53
    {"LfoNois", "WheelMod Lfo-Noise"},                   // 54
    {"PolyFilt", "PolyMod EnvFilter"},                   // 55
    {"PolyOsc", "PolyMod Osc B"},                        // 56
    {"PadX", "MixerPad X "},                             // 57
    {"PadY", "MixerPad Y "},                             // 58
    {"FiltAmnt", "Env Filter Amount"},                   // 59
    {"MixOA", "Dov3 Mixer Osc A"},                       // 60
    {"MixOB", "Dov3 Mixer Osc B"},                       // 61
    {"MixNo", "Dov3 Mixer Noise"},                       // 62
    {"QxVcaVol", "Qx VCA Level"},                        // 63
    {"QxPan1", "Qx VCA Pan"},                            // 64
    {"QxPan2", "Qx VCA Pan"},                            // 65
    {"QxPan3", "Qx VCA Pan"},                            // 66
    {"QxPan4", "Qx VCA Pan"},                            // 67
    {"QxPan5", "Qx VCA Pan"},                            // 68
    {"QxPan6", "Qx VCA Pan"},                            // 69
    {"QxPan7", "Qx VCA Pan"},                            // 70
    {"QxPan8", "Qx VCA Pan"},                            // 71
    {"QxPan9", "Qx VCA Pan"},                            // 72
    {"QxPan10", "Qx VCA Pan"},                           // 73
    {"QxPan11", "Qx VCA Pan"},                           // 74
    {"QxPan12", "Qx VCA Pan"},                           // 75
    {"QxPan13", "Qx VCA Pan"},                           // 76
    {"QxPan14", "Qx VCA Pan"},                           // 77
    {"QxPan15", "Qx VCA Pan"},                           // 78
    {"QxPan16", "Qx VCA Pan"},                           // 79
    {"QxPan17", "Qx VCA Pan"},                           // 80
    {"QxPan18", "Qx VCA Pan"},                           // 81
    {"QxPan19", "Qx VCA Pan"},                           // 82
    {"QxPan20", "Qx VCA Pan"},                           // 83
    {"QxPan21", "Qx VCA Pan"},                           // 84
    {"QxPan22", "Qx VCA Pan"},                           // 85
    {"QxPan23", "Qx VCA Pan"},                           // 86
    {"QxPan24", "Qx VCA Pan"},                           // 87
    {"QxPan25", "Qx VCA Pan"},                           // 88
    {"QxPan26", "Qx VCA Pan"},                           // 89
    {"QxPan27", "Qx VCA Pan"},                           // 90
    {"QxPan28", "Qx VCA Pan"},                           // 91
    {"QxPan29", "Qx VCA Pan"},                           // 92
    {"QxPan30", "Qx VCA Pan"},                           // 93
    {"QxPan31", "Qx VCA Pan"},                           // 94
    {"QxPan32", "Qx VCA Pan"},                           // 95
    {"RateChor", "Chorus Rate"},                         // 96
    {"DeptChor", "Chorus Depth"},                        // 97
    {"DryChor", "Chorus Dry-Wet"},                       // 98
    {"LFDelay", "Delay Left FeedBack"},                  // 99
    {"RFDelay", "Delay Right FeedBack"},                 // 100
    {"DryDelay", "Delay Dry-Wet"},                       // 101
    {"Portamen", "Glide"},                               // 102
    {"PitBend", "Pitch Bend"},                           // 103
    {"ModWheel", "Modulation Wheel"},                    // 104
    {"AftTouch", "After Touch"},                         // 105
    {"GenVol", "General Volume"},                        // 106
    {"GenTune", "General Tune"},                         // 107
    {nullptr, "Osc A Square"},                           // 108
    {nullptr, "Osc A Saw"},                              // 109
    {nullptr, "Osc A Synchro"},                          // 110
    {nullptr, "Osc B Square"},                           // 111
    {nullptr, "Osc B Saw"},                              // 112
    {nullptr, "Osc B Triangle"},                         // 113
    {nullptr, "Osc B LowFreq"},                          // 114
    {nullptr, "Osc B Keyb"},                             // 115
    {nullptr, "Lfo Midi Synchro"},                       // 116
    {nullptr, "Lfo Saw"},                                // 117
    {nullptr, "Lfo Square"},                             // 118
    {nullptr, "Lfo Triangle"},                           // 119
    {nullptr, "Lfo1 Sync"},                              // 120
    {nullptr, "Lfo2 Sync"},                              // 121
    {nullptr, "WheelMod Freq Osc A"},                    // 122
    {nullptr, "WheelMod Freq Osc B"},                    // 123
    {nullptr, "WheelMod PW Osc A"},                      // 124
    {nullptr, "WheelMod PW Osc B"},                      // 125
    {nullptr, "WheelMod Filter"},                        // 126
    {nullptr, "PolyMod Freq Osc A"},                     // 127
    {nullptr, "PolyMod PW Osc A"},                       // 128
    {nullptr, "PolyMod Filter"},                         // 129
    {nullptr, "Chorus On-Off"},                          // 130
    {nullptr, "Chorus Type"},                            // 131
    {nullptr, "Delay Left Time"},                        // 132
    {nullptr, "Delay Right Time"},                       // 133
    {nullptr, "Delay Midi Synchro"},                     // 134
    {nullptr, "Delay On-Off"},                           // 135
    {nullptr, "Voices Detune"},                          // 136
    {nullptr, "Keyboard Hold"},                          // 137
    {nullptr, "Release On-Off"},                         // 138
    {nullptr, "Glide On-Off"},                           // 139
    {nullptr, "Legato On-Off"},                          // 140
    {nullptr, "Unison On-Off"},                          // 141
    {nullptr, "A440"},                                   // 142
    {nullptr, "Corase Pitch Bend"},                      // 143
    {"PitRange", "Pitch Bend Range"},                    // 144
    {"MtxAmt1", "Mod Matrix Amount line 1"},             // 145
    {"MtxAmt2", "Mod Matrix Amount line 2"},             // 146
    {"MtxAmt3", "Mod Matrix Amount line 3"},             // 147
    {"MtxAmt4", "Mod Matrix Amount line 4"},             // 148
    {"MtxAmt5", "Mod Matrix Amount line 5"},             // 149
    {"MtxAmt6", "Mod Matrix Amount line 6"},             // 150
    {"MtxAmt7", "Mod Matrix Amount line 7"},             // 151
    {"MtxAmt8", "Mod Matrix Amount line 8"},             // 152
    {"MtxAmt9", "Mod Matrix Amount line 9"},             // 153
    {"MtxAmt10", "Mod Matrix Amount line 10"},           // 154
    {"MtxAmt11", "Mod Matrix Amount line 11"},           // 155
    {nullptr, nullptr},                                  // 156
    {nullptr, nullptr},                                  // 157
    {nullptr, nullptr},                                  // 158
    {nullptr, nullptr},                                  // 159
    {nullptr, nullptr},                                  // 160
    {nullptr, "Pad Mixer to Qx Filter"},                 // 161
    {nullptr, "Pad Mixer to Dov3 Filter"},               // 162
    {nullptr, nullptr},                                  // 163
    {nullptr, nullptr},                                  // 164
    {nullptr, "Qx Filter to Dov3 Filter"},               // 165
    {nullptr, nullptr},                                  // 166
    {nullptr, nullptr},                                  // 167
    {nullptr, nullptr},                                  // 168
    {nullptr, nullptr},                                  // 169
    {"MixEnvX0", "Mixer Envelope point 0 X"},            // 170
    {"MixEnvY0", "Mixer Envelope point 0 Y"},            // 171
    {"MixEnvX1", "Mixer Envelope point 1 X"},            // 172
    {"MixEnvY1", "Mixer Envelope point 1 Y"},            // 173
    {"MixEnvX2", "Mixer Envelope point 2 X"},            // 174
    {"MixEnvY2", "Mixer Envelope point 2 Y"},            // 175
    {"MixEnvX3", "Mixer Envelope point 3 X"},            // 176
    {"MixEnvY3", "Mixer Envelope point 3 Y"},            // 177
    {"MixEnvX4", "Mixer Envelope point 4 X"},            // 178
    {"MixEnvY4", "Mixer Envelope point 4 Y"},            // 179
    {"MixEnvT1", "Mixer Envelope time 1"},               // 180
    {"MixEnvT2", "Mixer Envelope time 2"},               // 181
    {"MixEnvT3", "Mixer Envelope time 3"},               // 182
    {"MixEnvT4", "Mixer Envelope time 4"},               // 183
    {"MixEnvT4A", "Mixer Envelope time 4 Alternate"},    // 184
    {nullptr, nullptr},                                  // 185
    {nullptr, nullptr},                                  // 186
    {nullptr, nullptr},                                  // 187
    {nullptr, nullptr},                                  // 188
    {nullptr, nullptr},                                  // 189
    {nullptr, nullptr},                                  // 190
    {nullptr, "Play Mode"},                              // 191
    {nullptr, "Voices Number"},                          // 192
    {nullptr, "Midi Channel"},                           // 193
    {nullptr, nullptr},                                  // 194
    {nullptr, nullptr},                                  // 195
    {nullptr, nullptr},                                  // 196
    {nullptr, nullptr},                                  // 197
    {nullptr, nullptr},                                  // 198
    {nullptr, nullptr},                                  // 199
    {nullptr, nullptr},                                  // 200
    {nullptr, nullptr},                                  // 201
    {nullptr, nullptr},                                  // 202
    {nullptr, nullptr},                                  // 203
    {nullptr, nullptr},                                  // 204
    {nullptr, nullptr},                                  // 205
    {nullptr, nullptr},                                  // 206
    {nullptr, nullptr},                                  // 207
    {nullptr, nullptr},                                  // 208
    {nullptr, nullptr},                                  // 209
    {nullptr, nullptr},                                  // 210
    {nullptr, nullptr},                                  // 211
    {nullptr, nullptr},                                  // 212
    {nullptr, nullptr},                                  // 213
    {nullptr, nullptr},                                  // 214
    {nullptr, nullptr},                                  // 215
    {"FootExp", "Foot Expression"},                      // 216
};

// The size is taken from the array itself, so the bounds tests below follow it when entries are
// added. The cast to int32_t gives the count the same signed type as the index, so comparing the
// two involves no signed to unsigned conversion.
constexpr int32_t entryCount = static_cast<int32_t>(std::size(entries));
// Stops the build when an entry is lost or added by accident: without the empty row at 156 the
// count would be 216, and every name from 161 on would sit one parameter too low. It checks the
// number of entries only. Two swapped rows still give 217 and compile, so their order has to be
// compared with the index comments by eye.
static_assert(entryCount == 217, "one entry per parameter 0..216");
} // namespace

namespace DovrelParameterNames
{
// Answers nullptr in two cases that the caller cannot tell apart: the index lies outside the
// array, or the parameter exists but has no short name. Both 108 and 500 give nullptr, while 17
// gives "CutOFilt". The replacement text is left to the caller, since building one here would need
// a buffer and this function only hands out constants.
const char* shortName(int32_t index) noexcept
{
    // The lower bound is tested first and && stops at the first false part, so a negative index
    // never reaches the array. The highest index read is 216; 217 already takes the nullptr
    // branch.
    return index >= 0 && index < entryCount ? entries[index].shortName : nullptr;
}

// Unlike shortName(), this one does not return nullptr, so the result can go straight to a text
// function. The price is that an unnamed parameter and a bad index look the same: 156 and 300 both
// give "". Callers that need to know whether an index is valid must test it themselves.
const char* longName(int32_t index) noexcept
{
    // The order of the three tests matters. The two range tests come first, and || stops at the
    // first true one, so entries[index] is read only for 0 to 216. Moving the nullptr test to the
    // front would read outside the array for an index such as -1.
    if (index < 0 || index >= entryCount || entries[index].longName == nullptr)
        return "";
    // Reached only with a valid index and a text that is present, so no further test is needed
    // here.
    return entries[index].longName;
}
} // namespace DovrelParameterNames
} // namespace dovrel
