// Engine B's parameter set and get: each index owns one program float; setting it stores the
// value and sends the index's module group to the core. Every update is a fixed amount of
// work and allocates nothing; the command record is written just before each command.

#include "engine_framework/BankTree.h"
#include "engine_framework/ParameterValue.h"
#include "engines/brex/plugin/BrexConversions.h"
#include "engines/brex/plugin/CBrex.h"

namespace brex
{
namespace
{
using C = BrexConversions;
using T = BrexParameterTable;

constexpr float third = 0.33333334f;
constexpr float twoThirds = 0.6666667f;

int32_t playModeOf(float x) noexcept
{
    return x < third ? 0 : (x < twoThirds ? 1 : 2);
}
} // namespace

void CBrex::applyParameterNow(int32_t index, float value) noexcept
{
    if (T::isIndex(index))
    {
        storeValue(index, value);
        update(index);
    }
    else if (index == T::kFilterBankReset && value > 0.5f)
    {
        resetFilterBank();
    }
}

void CBrex::storeValue(int32_t index, float value) noexcept
{
    const int32_t at = T::programFloatOf(index);
    if (at >= 0)
        program.values[at] = value;
}

void CBrex::update(int32_t i) noexcept
{
    if (i >= T::kFirstCord && i <= T::kLastCord && T::isCord(i))
    {
        setCord(C::patchDestinationOfParameter(i), getParameter(i));
        return;
    }
    if (i <= 5 || i == 404 || i == 405)
        return updateVcaEnvelope(0);
    if ((i >= 8 && i <= 13) || i == 406 || i == 407)
        return updateVcaEnvelope(1);
    if (i == 6 || i == 7 || i == 354)
        return updateVcaLevel(0);
    if (i == 14 || i == 15 || i == 355)
        return updateVcaLevel(1);
    if (i >= 16 && i <= 39)
        return updateAuxEnvelope((i - 16) / 4);
    if (i >= 408 && i <= 431)
        return updateAuxEnvelope((i - 408) / 4);
    if (i >= 40 && i <= 60)
        return updateFilter((i - 40) / 7, (i - 40) % 7);
    if (i >= 432 && i <= 446)
        return updateFilter((i - 432) / 5, 7 + (i - 432) % 5);
    if (i >= 61 && i <= 159)
        return updateOscillator((i - 61) / 11, (i - 61) % 11);
    if (i >= 478 && i <= 522)
        return updateOscillator((i - 478) / 5, 11 + (i - 478) % 5);
    if ((i >= 163 && i <= 188) || i == 524 || i == 525 || i == 352 || i == 353)
        return updateFilterBank();
    if (i == 189)
        return updateFilterBankVolume();
    if (i >= 190 && i <= 205)
        return updateMixer(i - 190);
    if (i >= 206 && i <= 221)
        return updateMixer(i - 206);
    if (i >= 526 && i <= 540)
        return updateMixer(i - 525);
    if (i >= 541 && i <= 556)
        return updateMixer(i - 541);
    if (i >= 557 && i <= 572)
        return updateMixer(i - 557);
    if (i == 358 || i == 359 || (i >= 368 && i <= 378))
        return updateAction(i);
    if (i >= T::kBankMenu && i <= T::kPresetMenu)
        return updateSelection(i);
    switch (i)
    {
    case 222:
    case 223:
        record.lowPassSetting = C::cutoffHz(f(569));  // cell 73
        record.highPassSetting = C::cutoffHz(f(570)); // cell 74
        send(70);
        return;
    case 342:
    case 343:
        record.amount = C::fineTune(f(817)); // cell 26
        record.level = C::gainDb(f(816));    // cell 61
        send(136);
        return;
    case 344:
    case 345:
        record.followerBasePosition = f(374);             // cell 51
        record.filterScalingBase = 15.0f * f(375) + 1.0f; // cell 52
        send(34);
        return;
    case 161:
    case 162:
        record.gain1 = f(377); // cells 63, 64
        record.gain2 = f(378);
        send(61);
        record.gain1 = 1.0f - f(377);
        record.gain2 = 1.0f - f(378);
        send(60);
        return;
    case 356:
        record.value = C::onBelowHalf(f(709));
        send(105);
        return;
    case 160:
    case 357:
    case 382:
    case 383:
        record.value = 0;
        record.glideAlways = C::onBelowHalf(f(371)); // cell 37
        record.legato = C::onFromHalf(f(372));       // cell 38
        record.time = C::envTimeMs(f(373));          // cell 56
        record.switchOn = C::onFromHalf(f(710));     // cell 59
        send(31);
        return;
    case T::kPlayMode:
        return updatePlayMode(false);
    case 315:
        return updatePlayMode(true);
    case T::kPolyphony:
        return updateVoices();
    case T::kPitchBend:
        record.followerDepth = 2.0f * f(702) - 1.0f; // cell 53
        send(36);
        return;
    case T::kModulationWheel:
        record.wheel = f(703); // cell 54
        send(37);
        return;
    case 224:
    case 225:
    case 226:
    case 227:
    case 228:
    case 229:
    case T::kLfo1Sync:
    case 230:
    case 231:
    case 232:
    case 233:
    case 234:
    case 235:
    case T::kLfo2Sync:
    {
        const int32_t lfo = (i == T::kLfo2Sync || (i >= 230 && i <= 235)) ? 1 : 0;
        const int32_t b = 571 + 10 * lfo;
        const float mode = f(b + 5);
        const bool synced = mode >= twoThirds;
        record.values[0] = C::bipolarAmount(f(b + 6));
        record.values[1] = C::bipolarAmount(f(b + 7));
        record.delayValues[6] = synced ? 1.0f : 0.0f;                                         // 81
        record.delayValues[7] = synced ? static_cast<float>(tempo) : 120.0f;                  // 82
        record.delayValues[8] = static_cast<float>(C::tempoRatio(f(b)));                      // 83
        record.lfoValues[0] = mode < third ? C::lfoRateHz(f(b)) * 0.05f : C::lfoRateHz(f(b)); // 93
        record.lfoValues[1] = C::pulseWidth(f(b + 2));                                        // 94
        record.lfoValues[2] = C::lfoDelayMs(f(b + 3));                                        // 95
        record.lfoValues[3] = C::envTimeMs(f(b + 4));                                         // 96
        send(83 + lfo);
        return;
    }
    case 273:
    case 274:
    case 275:
    case 276:
    case 277:
    case 278:
    case 279:
    case 280:
    case 350:
    case 351:
    case T::kDelaySync:
    {
        // The values go in the order of the core's delay record: time, tempo ratio and
        // feedback of the left side, tempo ratio, time and feedback of the right, the two
        // crossings, sync, tempo, wet; the dry level after them.
        const bool synced = f(416) < 0.5f;
        record.delayValues[0] = C::delayTimeMs(f(410));                      // 75
        record.delayValues[1] = static_cast<float>(C::tempoRatio(f(410)));   // 83
        record.delayValues[2] = C::levelDb(f(412));                          // 77
        record.delayValues[3] = static_cast<float>(C::tempoRatio(f(411)));   // 84
        record.delayValues[4] = C::delayTimeMs(f(411));                      // 76
        record.delayValues[5] = C::levelDb(f(413));                          // 78
        record.delayValues[6] = C::levelDb(f(414));                          // 79
        record.delayValues[7] = C::levelDb(f(415));                          // 80
        record.delayValues[8] = synced ? 1.0f : 0.0f;                        // 81
        record.delayValues[9] = synced ? static_cast<float>(tempo) : 120.0f; // 82
        record.delayValues[10] = C::levelDb(f(419));                         // 85
        record.delayValues[11] = C::levelDb(f(420));                         // 86
        record.switchOn = C::onBelowHalf(f(417));
        send(73);
        record.switchOn = C::onBelowHalf(f(418));
        send(80);
        return;
    }
    case 281:
    case 282:
    case 283:
    case 284:
    case 285:
    case 287:
    case 348:
        // In the order of the core's chorus record: taps, rate, depth, stereo rate, stereo
        // depth, delay.
        record.delayValues[10] = C::levelDb(f(435));                          // 85
        record.modulationValues[0] = static_cast<float>(C::steps(f(429), 3)); // 87
        record.modulationValues[1] = C::modRateHz(f(432));                    // 90
        record.modulationValues[2] = f(430);                                  // 88
        record.modulationValues[3] = C::modRateHz(f(433)) * 0.1f;             // 91
        record.modulationValues[4] = f(434);                                  // 92
        record.modulationValues[5] = C::chorusDelayMs(f(431));                // 89
        send(81);
        send(82);
        return;
    case 286:
    case 346:
    case 347:
        // The chorus bus switches and its dry level.
        record.delayValues[11] = C::levelDb(f(436));
        record.switchOn = C::onBelowHalf(f(437));
        send(134);
        record.switchOn = C::onBelowHalf(f(438));
        send(135);
        return;
    default:
        // The rest is stored only: the slices, the filter choices, the release-voice count.
        updateModulation(i);
        return;
    }
}

void CBrex::updateVcaEnvelope(int32_t vca) noexcept
{
    const int32_t b = 1 + 13 * vca;
    record.value = f(b + 3) == 1.0f ? 1 : 0; // cell 4: release at its end holds the note
    record.envelopeValues[0] = C::envTimeMs(f(b));
    record.envelopeValues[1] = C::envTimeMs(f(b + 1));
    record.envelopeValues[2] = C::envTimeMs(f(b + 2));
    record.envelopeValues[3] = C::releaseTimeMs(f(b + 3));
    record.envelopeValues[4] = 0.0f;
    record.envelopeValues[5] = 1.0f;
    record.envelopeValues[6] = f(b + 4);
    record.envelopeValues[7] = f(b + 5);
    record.envelopeValues[8] = 0.0f;
    record.amplifierValue = C::levelDb(f(b + 8));
    record.envelopeSettings[0] = 1;
    record.envelopeSettings[1] = C::onBelowHalf(f(b + 6));
    record.envelopeSettings[2] = C::onFromHalf(f(b + 7));
    send(2 + vca);
}

void CBrex::updateAuxEnvelope(int32_t k) noexcept
{
    const int32_t b = 27 + 8 * k;
    record.envelopeValues[0] = C::envTimeMs(f(b));
    record.envelopeValues[1] = C::envTimeMs(0.0f);
    record.envelopeValues[2] = C::envTimeMs(f(b + 2));
    record.envelopeValues[3] = C::releaseTimeMs(f(b + 3));
    record.envelopeValues[4] = 0.0f;
    record.envelopeValues[5] = 1.0f;
    record.envelopeValues[6] = 1.0f;
    record.envelopeValues[7] = f(b + 5);
    record.envelopeValues[8] = 0.0f;
    record.envelopeSettings[0] = 1;
    record.envelopeSettings[1] = C::onBelowHalf(f(b + 6));
    record.envelopeSettings[2] = C::onFromHalf(f(b + 7));
    send(4 + k);
}

float CBrex::vcaLevelDb(int32_t vca) const noexcept
{
    const float level = C::levelDb(f(9 + 13 * vca));
    return f(408 + vca) < 0.5f ? level + C::levelDb(f(407)) : level;
}

void CBrex::updateVcaLevel(int32_t vca) noexcept
{
    record.amplifierValue = vcaLevelDb(vca);
    record.mixerValue3 = C::onBelowHalf(f(13 + 13 * vca)); // cell 62
    send(66 + vca);
    record.values[0] = C::bipolarAmount(f(10 + 13 * vca)); // cell 65
    send(48 + vca);
}

void CBrex::updateFilterBank() noexcept
{
    for (int32_t vca = 0; vca < 2; ++vca)
        for (int32_t band = 0; band < 14; ++band)
        {
            record.index = band;
            record.resonatorValues[0] = C::gainDb(f(379 + band));
            record.resonatorValues[1] = f(393 + band);
            record.switchOn = C::onBelowHalf(f(408 + vca));
            send(64 + vca);
        }
    for (int32_t vca = 0; vca < 2; ++vca)
    {
        record.amplifierValue = vcaLevelDb(vca);
        send(66 + vca);
    }
}

void CBrex::updateFilterBankVolume() noexcept
{
    for (int32_t vca = 0; vca < 2; ++vca)
        if (f(408 + vca) < 0.5f)
        {
            record.amplifierValue = vcaLevelDb(vca);
            send(66 + vca);
        }
}

void CBrex::updateFilter(int32_t filter, int32_t member) noexcept
{
    // member: 0 cutoff, 1 resonance, 2 gain, 3 to 5 FM amounts, 6 ring modulation (host);
    // 7 type, 8 select, 9 keyboard choice, 10 sequencer choice, 11 fourth amount.
    const int32_t b = 75 + 17 * filter;
    if ((member >= 3 && member <= 6) || member == 11)
    {
        for (int k = 0; k < 3; ++k)
            record.values[k] = C::bipolarAmount(f(b + 7 + k));
        record.values[3] = C::bipolarAmount(f(b + 10));
        record.values[4] = C::bipolarAmount(f(b + 11));
        send(42 + filter);
        return;
    }
    if (member == 10)
    {
        record.sequencerSelector = C::steps(f(b + 6), 5);
        send(96 + filter);
        return;
    }
    static constexpr int32_t codes[7] = {6, 7, 10, 5, 9, 8, 4};
    const float type = f(b + 2);
    const float select = f(b + 3);
    int32_t code = 0;
    if (select < 0.25f)
        code = codes[C::steps(type, 7)];
    else if (select < 0.5f)
        code = 12;
    else if (select < 0.75f)
        code = 13;
    else
        code = type >= 0.5f ? 14 : 15;
    record.followerSelector = C::steps(f(b + 5), 5); // cell 22
    record.filterMode = code;                        // cell 39
    record.filterValueA = C::resonanceValue(f(b + 1));
    record.baseCutoff = C::cutoffHz(f(b));
    record.filterValueB = f(b + 1);
    record.filterValueC = C::gainDb(f(b + 4));
    send(17 + filter);
}

void CBrex::updateOscillator(int32_t k, int32_t member) noexcept
{
    // member: 0 width, 1 tune, 2 frequency, 3 coarse, 4 to 8 FM, 9 and 10 PWM (host);
    // 11 keyboard choice, 12 sequencer choice, 13 range, 14 range mode, 15 sync.
    const int32_t b = 156 + 24 * k;
    record.index = k;
    if (member >= 4 && member <= 8)
    {
        for (int m = 0; m < 5; ++m)
            record.values[m] = C::bipolarAmount(f(b + 7 + m));
        send(46);
        return;
    }
    if (member == 9 || member == 10)
    {
        record.values[0] = C::bipolarAmount(f(b + 12));
        record.values[1] = C::bipolarAmount(f(b + 13));
        send(47);
        return;
    }
    if (member == 12)
    {
        record.sequencerSelector = C::steps(f(b - 1), 5);
        send(100);
        return;
    }
    const int32_t range = C::steps(f(b + 3), 6);
    const int32_t choice = C::steps(f(b - 2), 6);
    record.footage = range;
    if (choice == 0)
    {
        record.keyboardTracking = 0;
    }
    else
    {
        record.keyboardTracking = 1;
        record.followerSelector = choice - 1;
    }
    record.width = C::pulseWidth(f(b));
    record.amount = range == 0 ? C::lowRangeFactor(f(b + 1)) : C::fineTune(f(b + 1));
    record.octaveSteps = C::onBelowHalf(f(b + 5));
    record.coarse1 = f(b + 2);
    record.coarse2 = f(b + 4);
    record.syncMode = f(b + 6) >= 0.5f ? 1 : 2;
    send(16);
}

void CBrex::updateMixer(int32_t c) noexcept
{
    record.value = C::onBelowHalf(f(502 + c));
    record.mixerValue1 = c;
    record.level = C::levelDb(f(439 + c));
    record.mixerValue3 = C::onBelowHalf(f(486 + c));
    send(21);
    record.level = C::bipolarAmount(f(455 + c));
    send(22);
    record.mixerValue3 = c == 0 ? 0 : C::onBelowHalf(f(469 + c + 1));
    send(23);
}

void CBrex::updatePlayMode(bool fromDetune) noexcept
{
    const int32_t m = playModeOf(f(370));
    const float detune = f(762);
    if (m == 0)
    {
        if (!fromDetune)
            record.playMode = 0;
        record.amount = detune;
        send(128);
        record.amount = 0.1f;
        send(121);
    }
    else
    {
        if (!fromDetune || m == 2)
            record.playMode = m;
        record.amount = detune;
        send(121);
        record.amount = 0.1f;
        send(128);
    }
    if (!fromDetune)
        send(24);
}

void CBrex::updateVoices() noexcept
{
    record.releaseReserve = static_cast<int32_t>(63.0f * f(376) + 1.5f);
    const auto n = static_cast<int32_t>(13.0f * f(708) + 0.5f);
    record.voiceCount = n < 12 ? n + 1 : (n == 12 ? 16 : 32);
    send(101);
}

void CBrex::updateAction(int32_t index) noexcept
{
    const size_t latch =
        index <= 359 ? static_cast<size_t>(index - 358) : static_cast<size_t>(index - 368 + 2);
    const int32_t at = T::programFloatOf(index);
    if (at < 0)
        return;
    const float value = program.values[at];
    int code = 87;
    bool rewrites = true;
    int32_t cell97 = -1;
    if (index == 358)
        rewrites = false;
    else if (index == 359)
        code = 88;
    else if (index <= 370)
        code = 90, cell97 = index - 368;
    else
        code = 89, cell97 = index - 371;
    if (actionLatches[latch] == 0 && value > 0.5f)
        actionLatches[latch] = 1;
    else if (actionLatches[latch] == 1 && value < 0.5f)
        actionLatches[latch] = 0;
    else
        return;
    if (rewrites)
        program.values[at] = 1.0f;
    if (cell97 >= 0)
        record.stepValue = cell97;
    send(code);
}

int32_t CBrex::numberFromPosition(float position, int32_t count) noexcept
{
    if (count <= 0)
        return 0;
    auto n = static_cast<int32_t>(static_cast<float>(count) * position + 0.5f);
    if (n >= count)
        n = count - 1;
    return n < 0 ? 0 : n;
}

void CBrex::updateSelection(int32_t index) noexcept
{
    auto& at = presetPosition;
    if (index == T::kBankMenu)
    {
        at.bank = numberFromPosition(f(695), at.bankCount);
        at.subBankCount = tree != nullptr ? tree->getSubBankCount(at.bank) : 0;
    }
    if (index <= T::kSubBankMenu)
    {
        at.subBank = numberFromPosition(f(696), at.subBankCount);
        at.presetCount = tree != nullptr ? tree->getPresetCount(at.bank, at.subBank) : 0;
    }
    at.preset = numberFromPosition(f(697), at.presetCount);
    // A MIDI program change armed the deferred load: it runs on the message thread.
    programChange.positionMoved();
}

void CBrex::setCord(int32_t destination, float value) noexcept
{
    if (destination < 0)
        return;
    if (value < 0.0f)
    {
        core->disconnect(destination);
        return;
    }
    const auto source = static_cast<int32_t>(value);
    if (core->getConnection(destination) == source)
        return;
    core->disconnect(destination);
    core->connect(destination, source);
}

void CBrex::resetFilterBank() noexcept
{
    for (int32_t p = 163; p <= 176; ++p)
        setParameter(p, 0.5f);
    setParameter(524, 0.5f);
    for (int32_t p = 177; p <= 188; ++p)
        setParameter(p, 0.5f);
    setParameter(525, 0.5f);
    setParameter(189, 0.5f);
    setParameter(352, 1.0f);
    setParameter(353, 1.0f);
}

} // namespace brex
