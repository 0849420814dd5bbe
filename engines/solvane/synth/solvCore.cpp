/*
 * Runs the synthesizer block by block: notes, controllers and contours become per-voice commands,
 * the signal units render, and the sounding voices are mixed to stereo. process() is the way in;
 * it has renderBlock() produce blocks of fixed size and hands the samples out in the portions the
 * caller asks for. The loudness contour's stage decides whether a voice counts as sounding, and
 * the gate states link note handling to the contours. prepare() must succeed first, since it
 * builds the tables and buffers the rest depends on; until then process() delivers no frames.
 */
#include "engines/solvane/synth/solvCore.h"

#include "engines/shared/ScopedFlushToZero.h"
#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

namespace solvane
{

namespace
{
// This is only the size asked of the oscillators; the other units use blockSize, which is read
// back from the first oscillator.
constexpr int kBlock = 44;
constexpr float kBendFastMs = 0.02f;
constexpr float kBendSlowMs = 0.8f;
constexpr float kControllerMs = 3.0f;
constexpr float kBendFastDistance = 0.5f;
constexpr float kGlideModulationMs = 5000.0f; // glide-time input: ms per unit
constexpr float kGlideSemitones = 127.0f;     // a glide crosses 127 semitones in 20 t blocks
constexpr float kGlideBlocksPerMs = 20.0f;
constexpr int kKeyboardCentreNote = 41;
constexpr float kKeyboardSpan = 54.0f;
constexpr float kChordWindowMs = 200.0f;

bool isIdleStage(int stage) noexcept
{
    return stage == solvContour::kEnded || stage == solvContour::kIdle;
}
} // namespace

solvCore::solvCore()
{
    for (int v = 0; v < kVoices; ++v)
    {
        voiceStateOf[v] = kVoiceIdle;
        voiceNoteOf[v] = -72;
    }
    std::fill(&slots[0][0][0], &slots[0][0][0] + kDestinations * kVoices * kSlots, -1);
    std::fill(&routing[0][0], &routing[0][0] + kVoices * kRoutingFlags, 0);
    std::fill(heldNotes, heldNotes + 128, -1);
}

solvCore::~solvCore()
{
    releaseBuffers();
}

// bufferLength, historyLength and blockSize must already be set. data points past the history, so
// indices from -historyLength to blockSize - 1 are valid. A failed allocation returns false before
// the buffer description is touched.
bool solvCore::allocateSignal(OwnedSignal& s, int controlRate, int shared, int kind)
{
    s.storage.reset(new (std::nothrow) float[static_cast<size_t>(bufferLength)]);
    if (s.storage == nullptr)
        return false;
    std::fill(s.storage.get(), s.storage.get() + bufferLength, 0.0f);
    s.buffer = SignalBuffer();
    s.buffer.controlRate = controlRate;
    s.buffer.sharedByVoices = shared;
    s.buffer.data = s.storage.get() + historyLength;
    s.buffer.history = historyLength;
    s.buffer.length = blockSize;
    s.buffer.kind = kind;
    return true;
}

// The order matters: the oscillators need the semitone table, and the voice units after them need
// the block and history lengths the first oscillator reports. The first failure returns 1 and
// leaves whatever was built for prepare() to release.
int solvCore::allocate()
{
    if (tableSet.build() != 0)
        return 1;
    for (int i = 0; i < 3; ++i)
        if (oscillators[i].prepare(i + 1, kBlock, i == 2, tableSet.semitones(),
                                   SolvTables::kSemitoneSize) != 0)
            return 1;
    // H: the reach of oscillator 1's band-limited steps behind a block.
    blockSize = oscillators[0].blockLength();
    // Two blocks leave room for a full new block behind a leftover of up to one block.
    outputCapacity = 2 * blockSize;
    historyLength = oscillators[0].historyLength();
    bufferLength = historyLength + blockSize;
    if (filter.prepare(blockSize, historyLength, tableSet.semitones(), SolvTables::kSemitoneSize) !=
            0 ||
        mixer.prepare(kVoices, blockSize, historyLength) != 0 ||
        noise.prepare(kVoices, blockSize, historyLength) != 0 ||
        lfo.prepare(blockSize, historyLength, kVoices, tableSet.sine()) != 0 ||
        modBank.prepare(blockSize, historyLength, kVoices) != 0 ||
        filterContour.prepare(kVoices, blockSize, historyLength, 1) != 0 ||
        loudnessContour.prepare(kVoices, blockSize, historyLength, 2) != 0 ||
        amp.prepare(kVoices, blockSize, historyLength) != 0 ||
        chorus.prepare(44100.0f, tableSet.sine(), SolvTables::kTrigSize) != 0 ||
        delay.prepare() != 0)
        return 1;
    inputFifo.reset(new (std::nothrow) float[kInputCapacity]);
    outputLeft.reset(new (std::nothrow) float[static_cast<size_t>(outputCapacity)]);
    outputRight.reset(new (std::nothrow) float[static_cast<size_t>(outputCapacity)]);
    if (inputFifo == nullptr || outputLeft == nullptr || outputRight == nullptr)
        return 1;
    std::fill(inputFifo.get(), inputFifo.get() + kInputCapacity, 0.0f);
    std::fill(outputLeft.get(), outputLeft.get() + outputCapacity, 0.0f);
    std::fill(outputRight.get(), outputRight.get() + outputCapacity, 0.0f);
    for (int v = 0; v < kVoices; ++v)
    {
        if (!allocateSignal(velocitySignal[v], 1, 0, SignalBuffer::kOrdinary) ||
            !allocateSignal(aftertouchSignal[v], 1, 0, SignalBuffer::kOrdinary) ||
            !allocateSignal(keyboardSignal[v], 1, 0, SignalBuffer::kOrdinary) ||
            !allocateSignal(gateSignal[v], 1, 0, SignalBuffer::kGate))
            return 1;
        // A contour connected to this buffer reads the gate through the pointer, so changes to
        // gates[v] reach it without copying.
        gateSignal[v].buffer.gate = &gates[v];
    }
    if (!allocateSignal(inputSignal, 0, 0, SignalBuffer::kOrdinary) ||
        !allocateSignal(bendSignal, 1, 1, SignalBuffer::kOrdinary) ||
        !allocateSignal(wheelSignal, 1, 1, SignalBuffer::kOrdinary) ||
        !allocateSignal(footSignal, 1, 1, SignalBuffer::kOrdinary))
        return 1;
    return 0;
}

int solvCore::prepare(const SolvCommandRecord& record)
{
    // Releasing first allows prepare() to be called again on a core that already holds buffers;
    // the same call cleans up after a partial allocation below.
    releaseBuffers();
    sampleRateKHz = 44.1f;
    sampleRate = 44100.0f;
    // The record's voiceCount is taken as the number of output channels, where process() treats 2
    // as stereo; polyphony starts at kVoices regardless.
    channelCount = record.voiceCount;
    voiceCount = kVoices;
    coreCordCount = 0;
    if (allocate() != 0)
    {
        releaseBuffers();
        return 1;
    }
    setDefaults();
    ready = 1;
    makeDefaultRouting();
    return 0;
}

void solvCore::setDefaults() noexcept
{
    inputRead = 0;
    inputWrite = 0;
    inputPresent = 0;
    bufferedFrames = 0;
    chaos.setValue(0.1);
    std::fill(&slots[0][0][0], &slots[0][0][0] + kDestinations * kVoices * kSlots, -1);
    std::fill(&routing[0][0], &routing[0][0] + kVoices * kRoutingFlags, 0);
    for (int v = 0; v < kVoices; ++v)
    {
        voiceStateOf[v] = kVoiceIdle;
        voiceNoteOf[v] = -72;
        const float x = static_cast<float>(chaos.next());
        // x detunes the voice slightly and places it in the stereo field. An x of 0.5 gives a
        // drift of 1.00005 and pans of 0.53 and 0.47; the two pans add up to 1 whatever x is.
        driftOf[v] = 1.0f + 0.0001f * x;
        panLeftOf[v] = 0.5f + x * (0.1f * x + 0.01f);
        panRightOf[v] = 0.5f - x * (0.1f * x + 0.01f);
        osc3KeyboardControl[v] = 1;
        filterModulation[v] = 0;
        oscillatorModulation[v] = 0;
        voiceVelocityOf[v] = 0.0f;
        voiceFrequencyOf[v] = 440.0f;
        glideNoteOf[v] = 60.0f;
        glideStepOf[v] = 0.0f;
        for (OscillatorSettings& o : oscillator)
        {
            o.range[v] = 1.0f;
            o.fine[v] = 1.0f;
            o.pitch[v] = 1.0f;
            o.width[v] = 0.2f;
        }
        osc2SyncOf[v] = 0;
        osc3LowOf[v] = 0;
        filterCutoffOf[v] = 1000.0f;
        filterEmphasisOf[v] = 0.707f;
        keyboardTrackOf[v] = 1.0f;
        modulationDepthOf[v] = 0.0f;
        aftertouchCurrent[v] = 0.0f;
        aftertouchTarget[v] = 0.0f;
        gates[v] = GateState();
        for (CordInputs* in : {&coreInputs[0][v], &coreInputs[1][v], &coreInputs[2][v]})
            *in = CordInputs();
    }
    computeCoefficients();
    glideOn = 0;
    glideTime = 0.0f;
    glideCoefficient = 1.0f;
    glideRateScale = 1.0f;
    globalTune = 1.0f;
    keyboardTrackOn = 0;
    keyboardTrackAmount = 0.0f;
    modulationMix = 0.0f;
    wheel = Smoothed();
    foot = Smoothed();
    bend = Smoothed();
    alwaysProcess = 0;
    decaySwitch = 0;
    decayPedalRouting = 0;
    glidePedalRouting = 0;
    envelopeHold = 0;
    referenceToneOn = 0;
    referenceTonePhase = 0.0f;
    bendActive = 0;
    chorusOn = 0;
    delayOn = 0;
    arpOn = 0;
    arpPeriodMs = 500.0f;
    arpHold = 0;
    arpPhase = 0.0f;
    arpOctaves = 1;
    arpOctave = 0;
    arpRepeats = 1;
    arpRepeat = 0;
    arpModeNext = 0;
    arpMode = 0;
    arpIndex = 0;
    arpDescending = 0;
    arpRestart = 1;
    arpCount = 0;
    arpStepCount = 0;
    arpLastNote = -1;
    std::fill(arpSorted, arpSorted + kArpEntries, -1);
    std::fill(arpSortedVelocity, arpSortedVelocity + kArpEntries, -1);
    std::fill(arpPlayed, arpPlayed + kArpEntries, -1);
    std::fill(arpPlayedVelocity, arpPlayedVelocity + kArpEntries, -1);
    // Setting both indices to 0 empties the note queue. Relaxed stores order nothing between
    // threads, so no other thread may be using the queue during this call.
    noteWrite.store(0, std::memory_order_relaxed);
    noteRead.store(0, std::memory_order_relaxed);
    // 200 ms at 44.1 kHz in blocks of 44 samples comes to 200 blocks. The counter starts one past
    // that, outside the window. blockSize must be set by now, as it is the divisor.
    chordWindowBlocks = static_cast<int>(sampleRateKHz * kChordWindowMs / blockSize);
    blockCounter = chordWindowBlocks + 1;
    referenceNote = 72;
    voiceMode = 3;
    legato = 0;
    std::fill(heldNotes, heldNotes + 128, -1);
    heldCount = 0;
    voicesInUse = 0;
    lastVoice = 0;
    keysDown = 0;
}

// Depends on sampleRate, sampleRateKHz and blockSize, so it has to run again when one of them
// changes. A 44-sample block at 44.1 kHz makes blockMs about 0.998.
void solvCore::computeCoefficients() noexcept
{
    bendSlow = shared_synth::smoothingCoefficient(kBendSlowMs, sampleRate, 1);
    bendFast = shared_synth::smoothingCoefficient(kBendFastMs, sampleRate, 1);
    controllerCoefficient = shared_synth::smoothingCoefficient(kControllerMs, sampleRate, 1);
    aftertouchCoefficient = controllerCoefficient;
    blockMs = static_cast<float>(blockSize) / sampleRateKHz;
}

// Hands each pair of codes to connect() for every voice, so that the voices start with identical
// wiring. The mixer commands that follow set each channel's gain to 0.
void solvCore::makeDefaultRouting() noexcept
{
    static constexpr int kDefault[][2] = {{0, 18}, {2, 19},  {3, 20},  {4, 21}, {26, 22}, {9, 17},
                                          {5, 30}, {12, 35}, {12, 36}, {7, 14}, {8, 31},  {1, 8}};
    for (int v = 0; v < kVoices; ++v)
        for (const auto& cord : kDefault)
            connect(v, cord[0], cord[1]);
    // The core keeps every voice output attached, so the amplifier always counts as in use.
    for (int v = 0; v < kVoices; ++v)
        amp.attachOutput(1, v);
    // Mixer defaults: gains 0; channels 1..4 chain onto channel 0 (the audio bus) and 6 onto 5
    // (the modulation mix).
    solvMixer::Record m;
    for (int v = 0; v < kVoices; ++v)
        for (int channel = 0; channel < solvMixer::kChannels; ++channel)
        {
            m.voice = v;
            m.channel = channel;
            m.gain = 0.0f;
            mixer.command(solvMixer::kGainCommand, m);
            m.flag = (channel == 0 || channel == 5) ? 0 : 1;
            mixer.command(solvMixer::kChainCommand, m);
        }
}

// Clears ready before freeing, so process() and renderBlock() do nothing afterwards. The data
// pointers are nulled as well because the SignalBuffer objects outlive their storage. It also has
// to cope with a core that allocate() built only in part.
void solvCore::releaseBuffers() noexcept
{
    ready = 0;
    filterContour.release();
    loudnessContour.release();
    amp.release();
    mixer.release();
    filter.release();
    noise.release();
    lfo.release();
    modBank.release();
    chorus.release();
    delay.release();
    for (solvOscillator& o : oscillators)
        o.release();
    tableSet.release();
    inputFifo.reset();
    outputLeft.reset();
    outputRight.reset();
    for (int v = 0; v < kVoices; ++v)
        for (OwnedSignal* s :
             {&velocitySignal[v], &aftertouchSignal[v], &keyboardSignal[v], &gateSignal[v]})
        {
            s->storage.reset();
            s->buffer.data = nullptr;
        }
    for (OwnedSignal* s : {&inputSignal, &bendSignal, &wheelSignal, &footSignal})
    {
        s->storage.reset();
        s->buffer.data = nullptr;
    }
    bufferedFrames = 0;
}

// pitch caches the product of four factors, so call this after changing one of them. Range 2, fine
// 1.01, drift 1 and tune 1 give 2.02, with which controlPass() turns 440 Hz into 888.8 Hz.
void solvCore::recomputePitch(int v) noexcept
{
    for (OscillatorSettings& o : oscillator)
        o.pitch[v] = o.range[v] * o.fine[v] * driftOf[v] * globalTune;
}

int solvCore::processReplacing(int& frames, float* left, float* right, int& more) noexcept
{
    return process(frames, left, right, more, false);
}

int solvCore::processAccumulating(int& frames, float* left, float* right, int& more) noexcept
{
    return process(frames, left, right, more, true);
}

// frames is both request and result. At most one block is rendered per call, so the caller may get
// less than it asked for: with 44-sample blocks and nothing buffered, a request for 100 yields 44.
// A request for 30 yields 30 and leaves 14 buffered, with more set to 1.
int solvCore::process(int& frames, float* left, float* right, int& more, bool add) noexcept
{
    if (ready == 0 || outputLeft == nullptr)
    {
        frames = 0;
        more = 0;
        return 0;
    }
    shared_synth::ScopedFlushToZero flush;
    const int wanted = frames < 0 ? 0 : frames;
    // Rendering is skipped when the buffered samples already cover the request or a whole block
    // would not fit behind them.
    if (bufferedFrames < wanted && bufferedFrames + blockSize <= outputCapacity)
    {
        renderBlock(outputLeft.get() + bufferedFrames, outputRight.get() + bufferedFrames);
        bufferedFrames += blockSize;
    }
    const int n = std::min(wanted, bufferedFrames);
    frames = n;
    if (n > 0)
    {
        const bool stereo = channelCount == 2 && right != nullptr;
        float* sources[2] = {outputLeft.get(), outputRight.get()};
        float* targets[2] = {left, right};
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            float* from = sources[c];
            float* to = targets[c];
            if (to == nullptr)
                continue;
            if (add)
                for (int j = 0; j < n; ++j)
                    to[j] += from[j];
            else
                std::copy(from, from + n, to);
        }
        // The leftover moves to the front so that the next block can be appended behind it. The
        // ranges may overlap, which a forward copy allows because the destination begins before
        // the source.
        std::copy(outputLeft.get() + n, outputLeft.get() + bufferedFrames, outputLeft.get());
        std::copy(outputRight.get() + n, outputRight.get() + bufferedFrames, outputRight.get());
        bufferedFrames -= n;
    }
    more = bufferedFrames > 0 ? 1 : 0;
    return 0;
}

// Queues the input as mono, averaging two channels: 0.4 and 0.8 become 0.6. Frames that still do
// not fit after the queue has been moved to the front are dropped.
int solvCore::pushInput(const float* left, const float* right, int frames) noexcept
{
    if (inputFifo == nullptr || left == nullptr || frames <= 0)
        return 0;
    inputPresent = 1;
    if (inputWrite >= kInputCapacity - frames)
    {
        std::copy(inputFifo.get() + inputRead, inputFifo.get() + inputWrite, inputFifo.get());
        inputWrite -= inputRead;
        inputRead = 0;
    }
    const int room = kInputCapacity - inputWrite;
    const int count = std::min(frames, room);
    float* to = inputFifo.get() + inputWrite;
    for (int j = 0; j < count; ++j)
        to[j] = right != nullptr ? (left[j] + right[j]) * 0.5f : left[j];
    inputWrite += count;
    return 0;
}

// The contours are only set to idle here. Unless a gate restarts them, the next block clears their
// outputs, and controlPass() then finds a sounding voice with an idle contour and shuts it down.
void solvCore::reset() noexcept
{
    solvContour::Record r;
    for (int v = 0; v < kVoices; ++v)
    {
        r.voice = v;
        filterContour.command(solvContour::kResetCommand, r);
        loudnessContour.command(solvContour::kResetCommand, r);
    }
    chorus.clear();
    delay.clear();
    if (outputLeft != nullptr)
    {
        std::fill(outputLeft.get(), outputLeft.get() + outputCapacity, 0.0f);
        std::fill(outputRight.get(), outputRight.get() + outputCapacity, 0.0f);
    }
    if (inputFifo != nullptr)
        std::fill(inputFifo.get(), inputFifo.get() + kInputCapacity, 0.0f);
}

// Must run before the new block is written over the old one. With length 44 and history 10,
// samples 34 to 43 move to -10 to -1.
void solvCore::moveHistory(SignalBuffer& b) noexcept
{
    std::copy(b.data + b.length - b.history, b.data + b.length, b.data - b.history);
}

void solvCore::readInputBlock() noexcept
{
    SignalBuffer& b = inputSignal.buffer;
    moveHistory(b);
    if (inputPresent == 1)
    {
        // A partial block stays queued until enough frames have arrived.
        if (inputWrite - inputRead >= blockSize)
        {
            std::copy(inputFifo.get() + inputRead, inputFifo.get() + inputRead + blockSize, b.data);
            inputRead += blockSize;
        }
    }
    else
    {
        std::fill(b.data, b.data + blockSize, 0.0f);
    }
}

// Moves each controller one step per block toward its target. These are control-rate signals, so
// only the first sample of each buffer is written.
void solvCore::smoothControllers() noexcept
{
    wheel.current = shared_synth::flushTiny(wheel.current -
                                            (wheel.current - wheel.target) * controllerCoefficient);
    foot.current = shared_synth::flushTiny(foot.current -
                                           (foot.current - foot.target) * controllerCoefficient);
    // Bend uses the fast coefficient while it is more than 0.5 from its target and the slow one
    // after that: a jump from 0 to 1 starts fast and settles slowly.
    const float d = bend.current - bend.target;
    bend.current = shared_synth::flushTiny(
        bend.current - d * (std::fabs(d) > kBendFastDistance ? bendFast : bendSlow));
    wheelSignal.buffer.data[0] = wheel.current;
    footSignal.buffer.data[0] = foot.current;
    bendSignal.buffer.data[0] = bend.current;
}

// The order carries the timing. Queued notes come first so that the contours see their gates in
// the same block, the contours run before controlPass() reads their stages, and the commands sent
// there reach the units before these render.
void solvCore::renderBlock(float* left, float* right) noexcept
{
    if (ready == 0)
        return;
    readNoteQueue();
    ++blockCounter;
    if (arpOn != 0)
        arpStep();
    readInputBlock();
    filterContour.setDecaySwitch(decaySwitch);
    loudnessContour.setDecaySwitch(decaySwitch);
    filterContour.controlStep();
    loudnessContour.controlStep();
    smoothControllers();

    int n = 0;
    for (int v = 0; v < kVoices; ++v)
        if (voiceStateOf[v] == kVoiceSounding)
            n = v + 1;
    n = std::max(n, voiceCount);
    for (int v = 0; v < n; ++v)
        controlPass(v);

    // A unit that reads another's buffer gets the current block only if the other ran first, so
    // the sources precede the mixer, the filter and the amplifier.
    lfo.process();
    noise.process();
    oscillators[2].process();
    oscillators[0].process();
    oscillators[1].process();
    mixer.process();
    modBank.process();
    filter.process();
    amp.process();

    std::fill(left, left + blockSize, 0.0f);
    std::fill(right, right + blockSize, 0.0f);
    if (referenceToneOn != 0)
    {
        // The step counts table entries per sample: 441 Hz at 44100 Hz with a 1000-entry table
        // would advance by 10. Interpolation reads sine[i + 1], so the table needs one entry
        // beyond kTrigSize.
        const float step = kReferenceToneHz * SolvTables::kTrigSize / sampleRate;
        const float* sine = tableSet.sine();
        for (int j = 0; j < blockSize; ++j)
        {
            referenceTonePhase += step;
            while (referenceTonePhase >= static_cast<float>(SolvTables::kTrigSize))
                referenceTonePhase -= static_cast<float>(SolvTables::kTrigSize);
            const int i = static_cast<int>(referenceTonePhase);
            const float f = referenceTonePhase - static_cast<float>(i);
            const float s = kReferenceToneLevel * ((1.0f - f) * sine[i] + f * sine[i + 1]);
            left[j] = s;
            right[j] = s;
        }
    }
    for (int v = 0; v < voiceCount; ++v)
    {
        if (voiceStateOf[v] != kVoiceSounding)
            continue;
        const float* out = amp.output(v).data;
        if (out == nullptr)
            continue;
        const float gl = kVoiceMixLevel * panLeftOf[v];
        const float gr = kVoiceMixLevel * panRightOf[v];
        for (int j = 0; j < blockSize; ++j)
        {
            left[j] += gl * out[j];
            right[j] += gr * out[j];
        }
    }
    if (chorusOn != 0)
        chorus.process(left, right, blockSize);
    if (delayOn != 0)
        delay.process(left, right, blockSize);
    // Gate edges last one block. A triggered flag left at 1 would make the contours restart their
    // attack in every block.
    for (int v = 0; v < voiceCount; ++v)
    {
        gates[v].triggered = 0;
        gates[v].released = 0;
    }
}

// Settles the voice state from the loudness contour, then sends the voice's control values to the
// signal units. A voice that was already idle returns early unless alwaysProcess is 1. The pass in
// which a voice ends carries on, so that the units receive the idle gate once.
void solvCore::controlPass(int v) noexcept
{
    const int stage = loudnessContour.stage(v);
    if (!isIdleStage(stage))
    {
        voiceStateOf[v] = kVoiceSounding;
    }
    else
    {
        const bool ended = voiceStateOf[v] == kVoiceSounding;
        if (ended)
        {
            voiceStateOf[v] = kVoiceIdle;
            solvContour::Record r;
            // The filter contour may still be releasing when the loudness contour ends; both are
            // idled so that the next note starts them together.
            r.voice = v;
            filterContour.command(solvContour::kResetCommand, r);
            loudnessContour.command(solvContour::kResetCommand, r);
        }
        aftertouchCurrent[v] = 0.0f;
        aftertouchTarget[v] = 0.0f;
        voiceVelocityOf[v] = 0.0f;
        keyboardSignal[v].buffer.data[0] = 0.0f;
        std::fill(velocitySignal[v].storage.get(), velocitySignal[v].storage.get() + bufferLength,
                  0.0f);
        std::fill(aftertouchSignal[v].storage.get(),
                  aftertouchSignal[v].storage.get() + bufferLength, 0.0f);
        if (!ended && alwaysProcess != 1)
            return;
    }
    aftertouchCurrent[v] = shared_synth::flushTiny(aftertouchCurrent[v] -
                                                   (aftertouchCurrent[v] - aftertouchTarget[v]) *
                                                       aftertouchCoefficient);
    aftertouchSignal[v].buffer.data[0] = aftertouchCurrent[v];

    const int state = voiceStateOf[v];
    solvLfo::Record lr;
    lr.voice = v;
    lr.gate = state;
    lfo.command(solvLfo::kGateCommand, lr);
    solvModBank::Record br;
    br.voice = v;
    br.gate = state;
    modBank.command(solvModBank::kGateCommand, br);
    solvAmp::Record ar;
    ar.voice = v;
    ar.gate = state;
    amp.command(solvAmp::kGateCommand, ar);
    solvMixer::Record mr;
    mr.voice = v;
    mr.gate = state;
    mixer.command(solvMixer::kGateCommand, mr);

    // A coefficient of 1 stands for no glide. Other values enable the linear move below, whose
    // speed is set by step.
    float coefficient = glideCoefficient;
    float step = glideStepOf[v];
    const CordInputs& glideInput = coreInputs[0][v];
    if (glideInput.count > 0)
    {
        const float s = glideInput.sum();
        if (s != 0.0f)
        {
            // A sum of 0.02 adds 100 ms to glideTime. With 50 ms set, t is 150 and the step is 127
            // / 3000, about 0.042 semitones per block at 44.1 kHz. A total of 0 or less goes
            // straight to the note.
            const float t = kGlideModulationMs * s + glideTime;
            if (t > 0.0f)
            {
                coefficient = 1.0f - std::exp(-1.0f / (t * sampleRateKHz));
                step = kGlideSemitones / (kGlideBlocksPerMs * t * (sampleRate / 44100.0f));
            }
            else
            {
                coefficient = 1.0f;
                step = kGlideSemitones;
            }
        }
    }
    float f = voiceFrequencyOf[v];
    const int note = voiceNoteOf[v];
    if (coefficient != 1.0f && glideOn != 0)
    {
        // Without a valid note the position stays where it is. min and max stop the move exactly
        // on the target: 60 to 64 with a step of 0.5 takes 8 blocks.
        if (note > 0)
        {
            const float target = static_cast<float>(note);
            float g = glideNoteOf[v];
            if (g < target)
                g = std::min(target, g + step);
            else if (g > target)
                g = std::max(target, g - step);
            glideNoteOf[v] = g;
        }
        // The position is held inside the table, and 127 is read directly because interpolating
        // there would need table[128]. A position of 60.5 gives the midpoint of entries 60 and 61.
        const float g = std::clamp(glideNoteOf[v], 0.0f, 127.0f);
        const int i = static_cast<int>(g);
        const float a = g - static_cast<float>(i);
        const float* table = tableSet.noteFrequency();
        f = i >= 127 ? table[127] : (1.0f - a) * table[i] + a * table[i + 1];
    }
    else if (note > 0)
    {
        // With no glide the position follows the note, so a glide switched on later starts from
        // there and the keyboard tracking below uses the right pitch.
        glideNoteOf[v] = static_cast<float>(note);
    }
    solvOscillator::Record orec;
    orec.voice = v;
    orec.gate = state;
    orec.frequency = f * oscillator[0].pitch[v];
    orec.width = oscillator[0].width[v];
    oscillators[0].command(solvOscillator::kVoiceCommand, orec);
    orec.frequency = f * oscillator[1].pitch[v];
    orec.width = oscillator[1].width[v];
    orec.syncMode = osc2SyncOf[v];
    oscillators[1].command(solvOscillator::kVoiceCommand, orec);
    orec.frequency =
        (osc3KeyboardControl[v] != 0 ? f : kFixedOsc3Frequency) * oscillator[2].pitch[v];
    orec.width = oscillator[2].width[v];
    // The record is shared by the three oscillators, so the sync mode set for the second must be
    // cleared before the third gets it.
    orec.syncMode = 0;
    orec.lowFrequency = osc3LowOf[v];
    oscillators[2].command(solvOscillator::kVoiceCommand, orec);

    const float fromCentre = glideNoteOf[v] - static_cast<float>(kKeyboardCentreNote);
    // The factor doubles each time distance times amount grows by 144: a position 12 above the
    // centre with an amount of 12 gives 2.
    keyboardTrackOf[v] =
        keyboardTrackOn != 0
            ? static_cast<float>(std::pow(2.0, fromCentre * keyboardTrackAmount / 144.0))
            : 1.0f;
    // Position 95 lies 54 above the centre and gives 1; position 14 gives -0.5.
    keyboardSignal[v].buffer.data[0] = fromCentre / kKeyboardSpan;

    solvFilter::Record fr;
    fr.voice = v;
    fr.cutoff = filterCutoffOf[v] * keyboardTrackOf[v];
    fr.emphasis = filterEmphasisOf[v];
    filter.command(solvFilter::kVoiceCommand, fr);
    fr.gate = state;
    filter.command(solvFilter::kGateCommand, fr);

    solvNoise::Record nr;
    nr.voice = v;
    nr.gate = state;
    noise.command(solvNoise::kGateCommand, nr);

    float mix = modulationMix;
    const CordInputs& mixInput = coreInputs[1][v];
    if (mixInput.count > 0)
    {
        const float s = mixInput.sum();
        // The sum scales the mix by powers of ten: 0.5 multiplies it by 10, turning 0.05 into 0.5,
        // and -0.5 divides it by 10.
        if (s != 0.0f)
            mix = std::pow(10.0f, 2.0f * s) * modulationMix;
    }
    mr.channel = 5;
    mr.gain = 1.0f - mix;
    mixer.command(solvMixer::kGainCommand, mr);
    mr.channel = 6;
    mr.gain = mix;
    mixer.command(solvMixer::kGainCommand, mr);

    const CordInputs& depthInput = coreInputs[2][v];
    if (depthInput.count > 0)
    {
        const float s = depthInput.sum();
        // The sum is added to the wheel's target rather than its smoothed value, and the curve
        // limits the result to 0..1.
        if (s != 0.0f)
            applyModulationDepth(v, s + wheel.target);
    }
}

// Interpolates between 11 points spaced 0.1 apart, which rise slowly at first for fine control of
// small depths. An input of 0.45 is position 4.5, halfway between 0.05 and 0.1, and gives 0.075.
float solvCore::modulationDepthCurve(float x) noexcept
{
    static constexpr float kPoints[11] = {0.0f, 0.001f, 0.003f, 0.005f, 0.05f, 0.1f,
                                          0.2f, 0.3f,   0.5f,   0.7f,   1.0f};
    // Written as a negated test so that NaN also returns 0 instead of reaching the integer
    // conversion.
    if (!(x >= 0.0f))
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    const float position = 10.0f * x;
    // 10 * x can round up to 10 for an x just below 1; the limit keeps kPoints[i + 1] inside the
    // array.
    const int i = std::min(static_cast<int>(position), 9);
    const float f = position - static_cast<float>(i);
    return (1.0f - f) * kPoints[i] + f * kPoints[i + 1];
}

void solvCore::applyModulationDepth(int v, float value) noexcept
{
    modulationDepthOf[v] = modulationDepthCurve(value);
    solvOscillator::Record r;
    r.voice = v;
    r.value = modulationDepthOf[v];
    toOscillators(solvOscillator::kDepthCommand, r);
    solvFilter::Record fr;
    fr.voice = v;
    fr.amount = modulationDepthOf[v];
    filter.command(solvFilter::kModulationAmountCommand, fr);
}

// Idles every voice, runs the units once with the idle gates, and only then passes on the rate and
// recomputes the coefficients that depend on it.
void solvCore::setSampleRate(float /*rate*/) noexcept
{
    solvContour::Record cr;
    solvAmp::Record ar;
    for (int v = 0; v < kVoices; ++v)
    {
        cr.voice = v;
        filterContour.command(solvContour::kResetCommand, cr);
        loudnessContour.command(solvContour::kResetCommand, cr);
        voiceStateOf[v] = kVoiceIdle;
        ar.voice = v;
        ar.gate = kVoiceIdle;
        amp.command(solvAmp::kGateCommand, ar);
        solvLfo::Record lr;
        lr.voice = v;
        lr.gate = kVoiceIdle;
        lfo.command(solvLfo::kGateCommand, lr);
        solvModBank::Record br;
        br.voice = v;
        br.gate = kVoiceIdle;
        modBank.command(solvModBank::kGateCommand, br);
        solvFilter::Record fr;
        fr.voice = v;
        fr.gate = kVoiceIdle;
        filter.command(solvFilter::kGateCommand, fr);
        solvMixer::Record mr;
        mr.voice = v;
        mr.gate = kVoiceIdle;
        mixer.command(solvMixer::kGateCommand, mr);
        solvNoise::Record nr;
        nr.voice = v;
        nr.gate = kVoiceIdle;
        noise.command(solvNoise::kGateCommand, nr);
        solvOscillator::Record orec;
        orec.voice = v;
        orec.gate = kVoiceIdle;
        orec.frequency = kFixedOsc3Frequency;
        for (int i = 0; i < 3; ++i)
        {
            orec.width = oscillator[i].width[v];
            oscillators[i].command(solvOscillator::kVoiceCommand, orec);
        }
    }
    // This pass lets the units take in the idle gates before their rate is set. Without a
    // successful prepare() there are no buffers to render into, hence the test.
    if (ready != 0)
    {
        filterContour.controlStep();
        loudnessContour.controlStep();
        noise.process();
        for (solvOscillator& o : oscillators)
            o.process();
        mixer.process();
        modBank.process();
        filter.process();
        amp.process();
        lfo.process();
    }
    filter.setSampleRate(sampleRate);
    for (solvOscillator& o : oscillators)
        o.setSampleRate(sampleRate);
    noise.setSampleRate(sampleRate);
    filterContour.setSampleRate(sampleRate);
    loudnessContour.setSampleRate(sampleRate);
    amp.setSampleRate(sampleRate);
    lfo.setSampleRate(sampleRate);
    mixer.setSampleRate(sampleRate);
    modBank.setSampleRate(sampleRate);
    chorus.setSampleRate(sampleRate);
    delay.setSampleRate(sampleRate);
    computeCoefficients();
    // A glideTime of 10 ms gives 1 - exp(-1/441), about 0.0023, while 0 gives exactly 1, which
    // controlPass() reads as no glide.
    glideCoefficient =
        glideTime > 0.0f ? 1.0f - std::exp(-1.0f / (sampleRateKHz * glideTime)) : 1.0f;
    glideRateScale = glideTime > 0.0f ? glideBlocksFor(glideTime) : 1.0f;
}

} // namespace solvane
