#include "engines/brex/plugin/BrexParameterNames.h"

namespace brex
{

// Short names of the host indices 0 to 343, in index order.
const char* const BrexParameterNames::shortNames[kShortNameCount] = {
    "AtTiVca1",     "SlTiVca1",      "DeTiVca1",      "ReTiVca1",      "LeSlVca1",
    "LeSuVca1",     "LevVca1",       "AmVca1",        "AtTiVca2",      "SlTiVca2",
    "DeTiVca2",     "ReTiVca2",      "LeSlVca2",      "LeSuVca2",      "LevVca2",
    "AmVca2",       "AtTiEnv1",      "DeTiEnv1",      "ReTiEnv1",      "LeSuEnv1",
    "AtTiEnv2",     "DeTiEnv2",      "ReTiEnv2",      "LeSuEnv2",      "AtTiEnv3",
    "DeTiEnv3",     "ReTiEnv3",      "LeSuEnv3",      "AtTiEnv4",      "DeTiEnv4",
    "ReTiEnv4",     "LeSuEnv4",      "AtTiEnv5",      "DeTiEnv5",      "ReTiEnv5",
    "LeSuEnv5",     "AtTiEnv6",      "DeTiEnv6",      "ReTiEnv6",      "LeSuEnv6",
    "CutFilt1",     "ResFilt1",      "LevFilt1",      "Fm1Filt1",      "Fm2Filt1",
    "Fm3Filt1",     "RmFilt1",       "CutFilt2",      "ResFilt2",      "LevFilt2",
    "Fm1Filt2",     "Fm2Filt2",      "Fm3Filt2",      "RmFilt2",       "CutFilt3",
    "ResFilt3",     "LevFilt3",      "Fm1Filt3",      "Fm2Filt3",      "Fm3Filt3",
    "RmFilt3",      "Width1",        "Tune1",         "Master1",       "Coars1",
    "Fm1Osc1",      "Fm2Osc1",       "Fm3Osc1",       "Fm4Osc1",       "Fm5Osc1",
    "Pwm1Osc1",     "Pwm2Osc1",      "Width2",        "Tune2",         "Master2",
    "Coars2",       "Fm1Osc2",       "Fm2Osc2",       "Fm3Osc2",       "Fm4Osc2",
    "Fm5Osc2",      "Pwm1Osc2",      "Pwm2Osc2",      "Width3",        "Tune3",
    "Master3",      "Coars3",        "Fm1Osc3",       "Fm2Osc3",       "Fm3Osc3",
    "Fm4Osc3",      "Fm5Osc3",       "Pwm1Osc3",      "Pwm2Osc3",      "Width4",
    "Tune4",        "Master4",       "Coars4",        "Fm1Osc4",       "Fm2Osc4",
    "Fm3Osc4",      "Fm4Osc4",       "Fm5Osc4",       "Pwm1Osc4",      "Pwm2Osc4",
    "Width5",       "Tune5",         "Master5",       "Coars5",        "Fm1Osc5",
    "Fm2Osc5",      "Fm3Osc5",       "Fm4Osc5",       "Fm5Osc5",       "Pwm1Osc5",
    "Pwm2Osc5",     "Width6",        "Tune6",         "Master6",       "Coars6",
    "Fm1Osc6",      "Fm2Osc6",       "Fm3Osc6",       "Fm4Osc6",       "Fm5Osc6",
    "Pwm1Osc6",     "Pwm2Osc6",      "Width7",        "Tune7",         "Master7",
    "Coars7",       "Fm1Osc7",       "Fm2Osc7",       "Fm3Osc7",       "Fm4Osc7",
    "Fm5Osc7",      "Pwm1Osc7",      "Pwm2Osc7",      "Width8",        "Tune8",
    "Master8",      "Coars8",        "Fm1Osc8",       "Fm2Osc8",       "Fm3Osc8",
    "Fm4Osc8",      "Fm5Osc8",       "Pwm1Osc8",      "Pwm2Osc8",      "Width9",
    "Tune9",        "Master9",       "Coars9",        "Fm1Osc9",       "Fm2Osc9",
    "Fm3Osc9",      "Fm4Osc9",       "Fm5Osc9",       "Pwm1Osc9",      "Pwm2Osc9",
    "Porta",        "PanVca1",       "PanVca2",       "LevBnd1",       "LevBnd2",
    "LevBnd3",      "LevBnd4",       "LevBnd5",       "LevBnd6",       "LevBnd7",
    "LevBnd8",      "LevBnd9",       "LevBnd10",      "LevBnd11",      "LevBnd12",
    "LevBnd13",     "LevBnd14",      "ResBnd2",       "ResBnd3",       "ResBnd4",
    "ResBnd5",      "ResBnd6",       "ResBnd7",       "ResBnd8",       "ResBnd9",
    "ResBnd10",     "ResBnd11",      "ResBnd12",      "ResBnd13",      "LevAllB",
    "Lev1Vca",      "Lev2Vca",       "Lev3Vca",       "Lev4Vca",       "Lev5Vca",
    "Lev6Vca",      "Lev7Vca",       "Lev8Vca",       "Lev9Vca",       "Lev10Vca",
    "Lev11Vca",     "Lev12Vca",      "Lev13Vca",      "Lev14Vca",      "Lev15Vca",
    "Lev16Vca",     "Am1Vca",        "Am2Vca",        "Am3Vca",        "Am4Vca",
    "Am5Vca",       "Am6Vca",        "Am7Vca",        "Am8Vca",        "Am9Vca",
    "Am10Vca",      "Am11Vca",       "Am12Vca",       "Am13Vca",       "Am14Vca",
    "Am15Vca",      "Am16Vca",       "CutHigNo",      "CutLowNo",      "RateLfo1",
    "WidtLfo1",     "DelLfo1",       "FadeLfo1",      "FmLfo1",        "PwmLfo1",
    "RateLfo2",     "WidtLfo2",      "DelLfo2",       "FadeLfo2",      "FmLfo2",
    "PwmLfo2",      "RateLfoS",      "Glide1S",       "Glide2S",       "Glide3S",
    "Glide4S",      "SustainS",      "FmRateS",       "PitchBnd",      "WheelMod",
    "Pad1X",        "Pad1Y",         "Pad2X",         "Pad2Y",         "Seq1Pas1",
    "Seq2Pas1",     "Seq3Pas1",      "Seq1Pas2",      "Seq2Pas2",      "Seq3Pas2",
    "Seq1Pas3",     "Seq2Pas3",      "Seq3Pas3",      "Seq1Pas4",      "Seq2Pas4",
    "Seq3Pas4",     "Seq1Pas5",      "Seq2Pas5",      "Seq3Pas5",      "Seq1Pas6",
    "Seq2Pas6",     "Seq3Pas6",      "Seq1Pas7",      "Seq2Pas7",      "Seq3Pas7",
    "Seq1Pas8",     "Seq2Pas8",      "Seq3Pas8",      "DelTimeL",      "DelTimeR",
    "DelFeedL",     "DelFeedR",      "DelCrosL",      "DelCrosR",      "DelDry",
    "DelWet",       "ChoProf",       "ChoDelay",      "ChoRate",       "ChoStRat",
    "ChoStPro",     "ChoDry",        "ChoWet",        "PhasSwee",      "PhasRes",
    "PhasRate",     "PhasWet",       "PhasAmnt",      "PhasSter",      "Follow1Time",
    "Follow1Thre",  "Follow2Time",   "Follow2Thre",   "Follow3Time",   "Follow3Thre",
    "Follow4Time",  "Follow4Thre",   "S&H1Rate",      "S&H1Glide",     "S&H2Rate",
    "S&H2Glide",    "RingModFreq",   "RingModDep",    "RingModFamt",   "RingModDamt",
    "BodShiftFreq", "BodShiftDepth", "BodShiftAmnt1", "BodShiftAmnt2", "BodShiftAmnt3",
    "VoiceDetune",  "FormantVoy",    "FormantVM",     "Formant1Freq",  "Formant1Gain",
    "Formant1Res",  "Formant2Freq",  "Formant2Gain",  "Formant2Res",   "Formant3Freq",
    "Formant3Gain", "Formant3Res",   "Formant4Freq",  "Formant4Gain",  "Formant4Res",
    "Formant1FM",   "Formant1GM",    "Formant1RM",    "Formant2FM",    "Formant2GM",
    "Formant2RM",   "Formant3FM",    "Formant3GM",    "Formant3RM",    "Formant4FM",
    "Formant4GM",   "Formant4RM",    "GenVol",        "TunVol",
};

// Long names of the host-visible indices 0 to 390; null: none.
const char* const BrexParameterNames::longNames[kLongNameCount] = {
    "AttackTime Vca1",            // 0
    "SlopeTime Vca1",             // 1
    "DecayTime Vca1",             // 2
    "ReleaseTime Vca1",           // 3
    "SlopeLevel Vca1",            // 4
    "SustainLevel Vca1",          // 5
    "Level Vca1",                 // 6
    "Amount AM Vca1",             // 7
    "AttackTime Vca2",            // 8
    "SlopeTime Vca2",             // 9
    "DecayTime Vca2",             // 10
    "ReleaseTime Vca2",           // 11
    "SlopeLevel Vca2",            // 12
    "SustainLevel Vca2",          // 13
    "Level Vca2",                 // 14
    "Amount AM Vca2",             // 15
    "AttackTime Env1",            // 16
    "DecayTime Env1",             // 17
    "ReleaseTime Env1",           // 18
    "SustainLevel Env1",          // 19
    "AttackTime Env2",            // 20
    "DecayTime Env2",             // 21
    "ReleaseTime Env2",           // 22
    "SustainLevel Env2",          // 23
    "AttackTime Env3",            // 24
    "DecayTime Env3",             // 25
    "ReleaseTime Env3",           // 26
    "SustainLevel Env3",          // 27
    "AttackTime Env4",            // 28
    "DecayTime Env4",             // 29
    "ReleaseTime Env4",           // 30
    "SustainLevel Env4",          // 31
    "AttackTime Env5",            // 32
    "DecayTime Env5",             // 33
    "ReleaseTime Env5",           // 34
    "SustainLevel Env5",          // 35
    "AttackTime Env6",            // 36
    "DecayTime Env6",             // 37
    "ReleaseTime Env6",           // 38
    "SustainLevel Env6",          // 39
    "CutOff Filter1",             // 40
    "Resonance Filter1",          // 41
    "Gain Filter1",               // 42
    "Amount FM1 Filter1",         // 43
    "Amount FM2 Filter1",         // 44
    "Amount FM3 Filter1",         // 45
    "Amount RM1 Filter1",         // 46
    "CutOff Filter2",             // 47
    "Resonance Filter2",          // 48
    "Gain Filter2",               // 49
    "Amount FM1 Filter2",         // 50
    "Amount FM2 Filter2",         // 51
    "Amount FM3 Filter2",         // 52
    "Amount RM Filter2",          // 53
    "CutOff Filter3",             // 54
    "Resonance Filter3",          // 55
    "Gain Filter3",               // 56
    "Amount FM1 Filter3",         // 57
    "Amount FM2 Filter3",         // 58
    "Amount FM3 Filter3",         // 59
    "Amount RM Filter3",          // 60
    "Width Osc1",                 // 61
    "Tune Osc1",                  // 62
    "Transpose Osc1-2-3",         // 63
    "Accord Osc1",                // 64
    "Amount FM1 Osc1",            // 65
    "Amount FM2 Osc1",            // 66
    "Amount FM3 Osc1",            // 67
    "Amount FM4 Osc1",            // 68
    "Amount FM5 Osc1",            // 69
    "Amount PWM1 Osc1",           // 70
    "Amount PWM2 Osc1",           // 71
    "Width Osc2",                 // 72
    "Tune Osc2",                  // 73
    "Frequence Osc2",             // 74
    "Accord Osc2",                // 75
    "Amount FM1 Osc2",            // 76
    "Amount FM2 Osc2",            // 77
    "Amount FM3 Osc2",            // 78
    "Amount FM4 Osc2",            // 79
    "Amount FM5 Osc2",            // 80
    "Amount PWM1 Osc2",           // 81
    "Amount PWM2 Osc2",           // 82
    "Width Osc3",                 // 83
    "Tune Osc3",                  // 84
    "Frequence Osc3",             // 85
    "Accord Osc3",                // 86
    "Amount FM1 Osc3",            // 87
    "Amount FM2 Osc3",            // 88
    "Amount FM3 Osc3",            // 89
    "Amount FM4 Osc3",            // 90
    "Amount FM5 Osc3",            // 91
    "Amount PWM1 Osc3",           // 92
    "Amount PWM2 Osc3",           // 93
    "Width Osc4",                 // 94
    "Tune Osc4",                  // 95
    "Frequence Osc4",             // 96
    "Accord Osc4",                // 97
    "Amount FM1 Osc4",            // 98
    "Amount FM2 Osc4",            // 99
    "Amount FM3 Osc4",            // 100
    "Amount FM4 Osc4",            // 101
    "Amount FM5 Osc4",            // 102
    "Amount PWM1 Osc4",           // 103
    "Amount PWM2 Osc4",           // 104
    "Width Osc5",                 // 105
    "Tune Osc5",                  // 106
    "Frequence Osc5",             // 107
    "Accord Osc5",                // 108
    "Amount FM1 Osc5",            // 109
    "Amount FM2 Osc5",            // 110
    "Amount FM3 Osc5",            // 111
    "Amount FM4 Osc5",            // 112
    "Amount FM5 Osc5",            // 113
    "Amount PWM1 Osc5",           // 114
    "Amount PWM2 Osc5",           // 115
    "Width Osc6",                 // 116
    "Tune Osc6",                  // 117
    "Frequence Osc6",             // 118
    "Accord Osc6",                // 119
    "Amount FM1 Osc6",            // 120
    "Amount FM2 Osc6",            // 121
    "Amount FM3 Osc6",            // 122
    "Amount FM4 Osc6",            // 123
    "Amount FM5 Osc6",            // 124
    "Amount PWM1 Osc6",           // 125
    "Amount PWM2 Osc6",           // 126
    "Width Osc7",                 // 127
    "Tune Osc7",                  // 128
    "Frequence Osc7",             // 129
    "Accord Osc7",                // 130
    "Amount FM1 Osc7",            // 131
    "Amount FM2 Osc7",            // 132
    "Amount FM3 Osc7",            // 133
    "Amount FM4 Osc7",            // 134
    "Amount FM5 Osc7",            // 135
    "Amount PWM1 Osc7",           // 136
    "Amount PWM2 Osc7",           // 137
    "Width Osc8",                 // 138
    "Tune Osc8",                  // 139
    "Frequence Osc8",             // 140
    "Accord Osc8",                // 141
    "Amount FM1 Osc8",            // 142
    "Amount FM2 Osc8",            // 143
    "Amount FM3 Osc8",            // 144
    "Amount FM4 Osc8",            // 145
    "Amount FM5 Osc8",            // 146
    "Amount PWM1 Osc8",           // 147
    "Amount PWM2 Osc8",           // 148
    "Width Osc9",                 // 149
    "Tune Osc9",                  // 150
    "Frequence Osc9",             // 151
    "Accord Osc9",                // 152
    "Amount FM1 Osc9",            // 153
    "Amount FM2 Osc9",            // 154
    "Amount FM3 Osc9",            // 155
    "Amount FM4 Osc9",            // 156
    "Amount FM5 Osc9",            // 157
    "Amount PWM1 Osc9",           // 158
    "Amount PWM2 Osc9",           // 159
    "Portamento",                 // 160
    "Panoramic Vca1",             // 161
    "Panoramic Vca2",             // 162
    "Level Band1 FilterBank",     // 163
    "Level Band2 FilterBank",     // 164
    "Level Band3 FilterBank",     // 165
    "Level Band4 FilterBank",     // 166
    "Level Band5 FilterBank",     // 167
    "Level Band6 FilterBank",     // 168
    "Level Band7 FilterBank",     // 169
    "Level Band8 FilterBank",     // 170
    "Level Band9 FilterBank",     // 171
    "Level Band10 FilterBank",    // 172
    "Level Band11 FilterBank",    // 173
    "Level Band12 FilterBank",    // 174
    "Level Band13 FilterBank",    // 175
    "Level Band14 FilterBank",    // 176
    "Quality Band2 FilterBank",   // 177
    "Quality Band3 FilterBank",   // 178
    "Quality Band4 FilterBank",   // 179
    "Quality Band5 FilterBank",   // 180
    "Quality Band6 FilterBank",   // 181
    "Quality Band7 FilterBank",   // 182
    "Quality Band8 FilterBank",   // 183
    "Quality Band9 FilterBank",   // 184
    "Quality Band10 FilterBank",  // 185
    "Quality Band11 FilterBank",  // 186
    "Quality Band12 FilterBank",  // 187
    "Quality Band13 FilterBank",  // 188
    "Volum FilterBank",           // 189
    "Gain Mixer1",                // 190
    "Gain Mixer2",                // 191
    "Gain Mixer3",                // 192
    "Gain Mixer4",                // 193
    "Gain Mixer5",                // 194
    "Gain Mixer6",                // 195
    "Gain Mixer7",                // 196
    "Gain Mixer8",                // 197
    "Gain Mixer9",                // 198
    "Gain Mixer10",               // 199
    "Gain Mixer11",               // 200
    "Gain Mixer12",               // 201
    "Gain Mixer13",               // 202
    "Gain Mixer14",               // 203
    "Gain Mixer15",               // 204
    "Gain Mixer16",               // 205
    "Amount AM Mixer1",           // 206
    "Amount AM Mixer2",           // 207
    "Amount AM Mixer3",           // 208
    "Amount AM Mixer4",           // 209
    "Amount AM Mixer5",           // 210
    "Amount AM Mixer6",           // 211
    "Amount AM Mixer7",           // 212
    "Amount AM Mixer8",           // 213
    "Amount AM Mixer9",           // 214
    "Amount AM Mixer10",          // 215
    "Amount AM Mixer11",          // 216
    "Amount AM Mixer12",          // 217
    "Amount AM Mixer13",          // 218
    "Amount AM Mixer14",          // 219
    "Amount AM Mixer15",          // 220
    "Amount AM Mixer16",          // 221
    "CutOff Noise HighPass",      // 222
    "CutOff Noise LowPass",       // 223
    "Rate Lfo1",                  // 224
    "Width Lfo1",                 // 225
    "Delay Lfo1",                 // 226
    "Fade In Lfo1",               // 227
    "Amount FM Lfo1",             // 228
    "Amount PWM Lfo1",            // 229
    "Rate Lfo2",                  // 230
    "Width Lfo2",                 // 231
    "Delay Lfo2",                 // 232
    "Fade In Lfo2",               // 233
    "Amount FM Lfo2",             // 234
    "Amount PWM Lfo2",            // 235
    "Rate Sequencer",             // 236
    "Glide1 Sequencer",           // 237
    "Glide2 Sequencer",           // 238
    "Glide3 Sequencer",           // 239
    nullptr,                      // 240
    "Sustain Time Sequencer",     // 241
    "Amount FM Sequencer",        // 242
    "Pitch Bend Wheel",           // 243
    "Modulation Wheel",           // 244
    nullptr,                      // 245
    nullptr,                      // 246
    nullptr,                      // 247
    nullptr,                      // 248
    "Out1 Step1 Sequencer",       // 249
    "Out2 Step1 Sequencer",       // 250
    "Out3 Step1 Sequencer",       // 251
    "Out1 Step2 Sequencer",       // 252
    "Out2 Step2 Sequencer",       // 253
    "Out3 Step2 Sequencer",       // 254
    "Out1 Step3 Sequencer",       // 255
    "Out2 Step3 Sequencer",       // 256
    "Out3 Step3 Sequencer",       // 257
    "Out1 Step4 Sequencer",       // 258
    "Out2 Step4 Sequencer",       // 259
    "Out3 Step4 Sequencer",       // 260
    "Out1 Step5 Sequencer",       // 261
    "Out2 Step5 Sequencer",       // 262
    "Out3 Step5 Sequencer",       // 263
    "Out1 Step6 Sequencer",       // 264
    "Out2 Step6 Sequencer",       // 265
    "Out3 Step6 Sequencer",       // 266
    "Out1 Step7 Sequencer",       // 267
    "Out2 Step7 Sequencer",       // 268
    "Out3 Step7 Sequencer",       // 269
    "Out1 Step8 Sequencer",       // 270
    "Out2 Step8 Sequencer",       // 271
    "Out3 Step8 Sequencer",       // 272
    "RateLeft Delay",             // 273
    "RateRight Delay",            // 274
    "FeedBackLeft Delay",         // 275
    "FeedBackRight Delay",        // 276
    "CrossFeedBackLeft Delay",    // 277
    "CrossFeedBackRight Delay",   // 278
    "Dry Level Delay",            // 279
    "Wet Level Delay",            // 280
    "Depth Chorus",               // 281
    "Amount Chorus",              // 282
    "Rate Chorus",                // 283
    "StereoRate Chorus",          // 284
    "StereoWidth Chorus",         // 285
    "Dry Level Chorus/Phaser",    // 286
    "Wet Level Chorus",           // 287
    "Phaser Sweep",               // 288
    "Phaser Resonance",           // 289
    "Phaser Rate",                // 290
    "Wet Level Phaser",           // 291
    "Phaser Amount",              // 292
    "Phaser Stereo",              // 293
    "Time Follower1",             // 294
    "Threshold Follower1",        // 295
    "Time Follower2",             // 296
    "Threshold Follower2",        // 297
    "Time Follower3",             // 298
    "Threshold Follower3",        // 299
    "Time Follower4",             // 300
    "Threshold Follower4",        // 301
    "Rate S&H1",                  // 302
    "Glide S&H1",                 // 303
    "Rate S&H2",                  // 304
    "Glide S&H2",                 // 305
    "Rate Ring Mod",              // 306
    "Depth Ring Mod",             // 307
    "Amount FM Ring Mod",         // 308
    "Amount DM Ring Mod",         // 309
    "Frequency BodeShift",        // 310
    "Mixture BodeShift",          // 311
    "Amount FM1 BodeShift",       // 312
    "Amount FM2 BodeShift",       // 313
    "Amount FM3 BodeShift",       // 314
    "Voice Detune",               // 315
    "Vowel FormantFilter",        // 316
    "Amount Vowel FormantFilter", // 317
    "Freq Formant1",              // 318
    "Gain Formant1",              // 319
    "Res  Formant1",              // 320
    "Freq Formant2",              // 321
    "Gain Formant2",              // 322
    "Res  Formant2",              // 323
    "Freq Formant3",              // 324
    "Gain Formant3",              // 325
    "Res  Formant3",              // 326
    "Freq Formant4",              // 327
    "Gain Formant4",              // 328
    "Res  Formant4",              // 329
    "Amount FM Formant1",         // 330
    "Amount GM Formant1",         // 331
    "Amount RM Formant1",         // 332
    "Amount FM Formant2",         // 333
    "Amount GM Formant2",         // 334
    "Amount RM Formant2",         // 335
    "Amount FM Formant3",         // 336
    "Amount GM Formant3",         // 337
    "Amount RM Formant3",         // 338
    "Amount FM Formant4",         // 339
    "Amount GM Formant4",         // 340
    "Amount RM Formant4",         // 341
    "General Volume",             // 342
    "General Tune",               // 343
    "Osc. Coarse Bender",         // 344
    "Filter. Coarse Bender",      // 345
    "Chorus Vca1",                // 346
    "Chorus Vca2",                // 347
    "Chorus Type",                // 348
    "Phaser Type",                // 349
    "Delay Vca1",                 // 350
    "Delay Vca2",                 // 351
    "FilterBank Vca1",            // 352
    "FilterBank Vca2",            // 353
    "Vca1 Soft Clip",             // 354
    "Vca2 Soft Clip",             // 355
    "A440",                       // 356
    "Portamento",                 // 357
    "Sequencer On",               // 358
    "Sequencer Off",              // 359
    "Next Step1 Sequencer",       // 360
    "Next Step2 Sequencer",       // 361
    "Next Step3 Sequencer",       // 362
    "Next Step4 Sequencer",       // 363
    "Next Step5 Sequencer",       // 364
    "Next Step6 Sequencer",       // 365
    "Next Step7 Sequencer",       // 366
    "Next Step8 Sequencer",       // 367
    "Sequencer Raw 1",            // 368
    "Sequencer Raw 2",            // 369
    "Sequencer Raw 3",            // 370
    "Sequencer Step 1",           // 371
    "Sequencer Step 2",           // 372
    "Sequencer Step 3",           // 373
    "Sequencer Step 4",           // 374
    "Sequencer Step 5",           // 375
    "Sequencer Step 6",           // 376
    "Sequencer Step 7",           // 377
    "Sequencer Step 8",           // 378
    "S&H 1 trigg out",            // 379
    "S&H 2 trigg out",            // 380
    "Playing Mode",               // 381
    "Legato On",                  // 382
    "Retrigg On",                 // 383
    "Delay Tempo Sync. On",       // 384
    "Lfo1 Tempo Sync. On",        // 385
    "Lfo2 Tempo Sync. On",        // 386
    "Sequencer Forward/Backward", // 387
    "Sequencer Tempo Sync. On",   // 388
    "Range BodeShift",            // 389
    "Ring Mod. HiQ",              // 390
};

} // namespace brex
