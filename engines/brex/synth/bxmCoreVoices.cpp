// Engine B's voice management: the play modes, poly allocation with its release reserve, the
// 30-note mono stack, sustain, the ten gate sources and the keyboard followers. Note commands
// act on the voices at once (the block in progress sees the note-event flag).

#include "engines/brex/synth/bxmCore.h"

#include <algorithm>

namespace brex
{

namespace
{
constexpr int kKeyGate = 0;      // OUT_TRIGG_CLAVIER
constexpr int kKeyOffGate = 1;   // OUT_TRIGG_OFF_CLAVIER
constexpr int kFollowerGate = 2; // OUT_TRIGG_SUIVIT1..4
constexpr int kLowestNote = 21;
constexpr int kHighestNote = 127;
// The highest index a note on can use in velocityTable_: a velocity of 127 is read as 126.
constexpr int kTopVelocity = 126;

// Voice allocation treats a releasing envelope and a finished one alike: both leave their voice
// open to a new note.
bool releasingOrDone(int state) noexcept
{
    return state == BrexEnvelope::kRelease || state == BrexEnvelope::kFinished;
}
} // namespace

// Opens or closes one gate of one voice and keeps a second state beside it, held in the gate's
// entry 0, that says whether any voice has the gate open. Unknown gate numbers are ignored.
void bxmCore::setGate(int voice, int g, bool on) noexcept
{
    if (g < 0 || g >= BrexPatchGraph::kGateCount)
        return;
    bxmGateRecord& r = gates_[g][clampVoice(voice)];
    bxmGateRecord& any = gates_[g][0];
    if (on)
    {
        // Opening a gate that is already open leaves its state and raises retrigger, so a new
        // strike can be told from a held gate. clearRetriggers() takes the mark down again.
        if (r.state == 1)
            r.retrigger = 1;
        else
        {
            r.state = 1;
            r.retrigger = 0;
        }
        // The shared state retriggers across voices: with voice 0 held, a strike on voice 3 opens
        // that voice's gate without a retrigger but marks one here.
        if (any.anyVoiceState == 1)
            any.anyVoiceRetrigger = 1;
        any.anyVoiceState = 1;
        return;
    }
    // Already off, and no voice's on: nothing changes (the all-notes-off of a reset ends six
    // gates of every voice, most of them long off, each a search over the voices).
    if (r.state == 0 && r.retrigger == 0 && any.anyVoiceState == 0 && any.anyVoiceRetrigger == 0)
        return;
    r.state = 0;
    r.retrigger = 0;
    // The shared state closes with the last open voice: with voices 0 and 3 open, closing 0
    // returns from this loop, and closing 3 reaches the lines below it.
    for (int v = 0; v < voiceCount_; ++v)
        if (gates_[g][v].state == 1)
            return;
    any.anyVoiceState = 0;
    any.anyVoiceRetrigger = 0;
}

// Takes down the retrigger marks alone, so open gates stay open and held notes go on.
void bxmCore::clearRetriggers(int g) noexcept
{
    if (g < 0 || g >= BrexPatchGraph::kGateCount)
        return;
    gates_[g][0].anyVoiceRetrigger = 0;
    for (bxmGateRecord& r : gates_[g])
        r.retrigger = 0;
}

// Hands the same count to each kind of unit, so that they agree with voiceCount_, the bound of the
// gate and allocation loops. The count is first brought into the range 1 to kVoices.
void bxmCore::setVoiceCount(int n) noexcept
{
    n = std::min(std::max(n, 1), kVoices);
    // Any reserve set before is replaced by the largest one. With 8 voices it is 7, so
    // polyNoteOn() looks for an idle voice first unless all 8 are releasing.
    releaseReserve_ = n - 1;
    voiceCount_ = n;
    oscRecord_.voiceCount = n;
    for (BrexOscillator& o : oscillators_)
        o.command(11, oscRecord_);
    filterRecord_.voiceCount = n;
    for (BrexFilter& f : filters_)
        f.command(6, filterRecord_);
    envelopeRecord_.voiceCount = n;
    for (BrexEnvelope& e : envelopes_)
        e.command(52, envelopeRecord_);
    vcaRecord_.voiceCount = n;
    for (BrexVca& a : vcas_)
        a.command(100, vcaRecord_);
    noiseRecord_.voiceCount = n;
    noise_.command(36, noiseRecord_);
    triggerDelayRecord_.voiceCount = n;
    triggerDelay_.command(128, triggerDelayRecord_);
    sequencerRecord_.voiceCount = n;
    sequencer_.command(18, sequencerRecord_);
    vowelRecord_.voiceCount = n;
    vowel_.command(132, vowelRecord_);
    shifterRecord_.voiceCount = n;
    shifter_.command(35, shifterRecord_);
    ringRecord_.voiceCount = n;
    ringModulator_.command(35, ringRecord_);
    mixerRecord_.voiceCount = n;
    mixer_.command(116, mixerRecord_);
    lfoRecord_.voiceCount = n;
    for (BrexLfo& l : lfos_)
        l.command(5, lfoRecord_);
    followerRecord_.voiceCount = n;
    for (BrexFollower& f : followers_)
        f.command(36, followerRecord_);
    sampleHoldRecord_.voiceCount = n;
    for (BrexSampleHold& h : sampleHolds_)
        h.command(52, sampleHoldRecord_);
}

void bxmCore::followerUpdate(int k, int v, float x) noexcept
{
    if (k < 0 || k >= kKeyFollowers)
        return;
    v = clampVoice(v);
    const KeyFollowerSettings& s = keyFollower_[k];
    // With a slope of 0 the follower is flat: the index stays at the table's unity entry and the
    // control at 0.
    float index = static_cast<float>(BrexTables::kSemitoneUnity);
    float control = 0.0f;
    if (s.slope != 0.0f)
    {
        // A pitch below the breakpoint counts as the breakpoint. With slope 0.5, centre 60 and
        // breakpoint 40, a pitch of 72 gives an offset of 12, an index 6 above unity and a control
        // of 0.1. A pitch of 30 is read as 40 and gives an index 10 below unity.
        const float xx =
            x > static_cast<float>(s.breakpoint) ? x : static_cast<float>(s.breakpoint);
        const float offset = xx - static_cast<float>(s.centre);
        index = s.slope * offset + static_cast<float>(BrexTables::kSemitoneUnity);
        // A centre of 0 would divide by zero: the control stays 0 there.
        control = s.centre != 0 ? offset / static_cast<float>(s.centre) * s.slope : 0.0f;
    }
    followerIndex_[k][v] =
        std::min(std::max(index, 0.0f), static_cast<float>(BrexTables::kSemitones - 1));
    // The index above is always stored, but the signal is filled just when the graph reads this
    // source, one value for its whole length.
    if (graph_.isSourceInUse(source::kKeyFollowerFirst + k))
    {
        float* base = keyFollowerSignal_[k].base[v];
        std::fill(base, base + signalLength_, std::min(std::max(control, -1.0f), 1.0f));
    }
}

void bxmCore::followerTrigger(int k, int v, int note) noexcept
{
    if (k < 0 || k >= kKeyFollowers)
        return;
    const KeyFollowerSettings& s = keyFollower_[k];
    // A low end above the high end makes the range wrap round: low 60 and high 48 fire for notes
    // from 60 up and from 48 down, but not for 49 to 59. A note that doesn't fire leaves the gate
    // as it is.
    const bool fires = s.triggerLow <= s.triggerHigh
                           ? (note >= s.triggerLow && note <= s.triggerHigh)
                           : (note >= s.triggerLow || note <= s.triggerHigh);
    if (fires)
        setGate(v, kFollowerGate + k, true);
}

void bxmCore::fillVelocity(int v) noexcept
{
    if (!graph_.isSourceInUse(source::kVelocity) || velocitySignal_.base[v] == nullptr)
        return;
    float* base = velocitySignal_.base[v];
    std::fill(base, base + signalLength_, voices_[v].velocity);
}

// Closes the key gate and the follower gates. With gate2On false the key-off gate isn't opened,
// which polyNoteOff() uses while other voices are still held.
void bxmCore::releaseKeyGates(int v, bool gate2On) noexcept
{
    setGate(v, kKeyGate, false);
    if (gate2On)
        setGate(v, kKeyOffGate, true);
    for (int k = 0; k < kKeyFollowers; ++k)
        setGate(v, kFollowerGate + k, false);
}

// Without retrigger the voice takes the new note and velocity while its gates and the LFOs are
// left alone. Legato playing and the return to a stacked note rely on this.
void bxmCore::noteOnVoice(int v, int note, int velocityIndex, bool retrigger) noexcept
{
    Voice& voice = voices_[v];
    voice.velocity = velocityTable_[velocityIndex];
    voice.note = note;
    // Comes after the velocity is stored, because it copies that value into the signal.
    fillVelocity(v);
    if (retrigger)
    {
        setGate(v, kKeyGate, true);
        setGate(v, kKeyOffGate, false);
        for (int k = 0; k < kKeyFollowers; ++k)
            followerTrigger(k, v, note);
        lfoRecord_.voice = v;
        for (BrexLfo& l : lfos_)
            l.command(6, lfoRecord_);
    }
}

void bxmCore::polyNoteOn(const bxmCommand& record) noexcept
{
    const int note = std::min(std::max(record.note, kLowestNote), kHighestNote);
    const int vel = std::min(std::max(record.velocity, 0), kTopVelocity);
    const bool env2 = envelopes_[1].inUse();
    int releasing = 0;
    int longest = -1;
    int sameNote = -1;
    // Counts the voices whose key is up and whose envelopes are releasing or finished; the second
    // envelope has a say just when it is in use. On the way it finds the longest release, and the
    // longest among voices of the same note.
    for (int v = 0; v < voiceCount_; ++v)
    {
        if (gates_[kKeyGate][v].state != 0 || voices_[v].state != kStateSounding)
            continue;
        if (!releasingOrDone(envelopes_[0].state(v)) ||
            (env2 && !releasingOrDone(envelopes_[1].state(v))))
            continue;
        ++releasing;
        const int t = envelopes_[0].releaseTime(v);
        if (longest < 0 || t > envelopes_[0].releaseTime(longest))
            longest = v;
        if (voices_[v].note == note && (sameNote < 0 || t > envelopes_[0].releaseTime(sameNote)))
            sameNote = v;
    }
    int chosen = -1;
    // Up to the reserve, an idle voice is preferred and the releasing ones ring on; beyond it a
    // releasing voice is reused even if others are idle. With a reserve of 3, three releasing
    // voices still lead to the search for an idle one, and a fourth ends that.
    if (releaseReserve_ >= releasing)
    {
        for (int v = 0; v < voiceCount_ && chosen < 0; ++v)
            if (gates_[kKeyGate][v].state == 0 && voices_[v].state != kStateSounding)
                chosen = v;
        if (chosen < 0)
            chosen = sameNote >= 0 ? sameNote : longest;
        if (chosen < 0)
        {
            // The oldest note.
            chosen = 0;
            for (int v = 1; v < voiceCount_; ++v)
                if (envelopes_[0].age(v) > envelopes_[0].age(chosen))
                    chosen = v;
        }
    }
    else
        chosen = sameNote >= 0 ? sameNote : longest;
    if (chosen < 0)
        chosen = 0;
    // The voice a note takes starts its glide anew unless glide always is set, as in mono mode.
    if (!glideAlways_)
        voices_[chosen].glideRestart = 1;
    noteOnVoice(chosen, note, vel, true);
    voices_[chosen].keyDown = 1;
}

void bxmCore::polyNoteOff(const bxmCommand& record) noexcept
{
    // A negative note lifts all the keys. The loop runs over kVoices, not voiceCount_, so voices
    // above a count lowered since are released too.
    if (record.note < 0)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            voices_[v].keyDown = 0;
            if (!sustain_)
                releaseKeyGates(v, true);
        }
        return;
    }
    // Counted before any gate closes, so the voice about to be released is included. The last held
    // voice gives 1 and opens the key-off gate; with another one held the count reaches 2 and that
    // gate isn't opened.
    int held = 0;
    for (int v = 0; v < voiceCount_ && held < 2; ++v)
        if (gates_[kKeyGate][v].state != 0)
            ++held;
    for (int v = 0; v < kVoices; ++v)
    {
        if (voices_[v].note != record.note)
            continue;
        // Cleared even under sustain: sustainCommand() uses this flag to find the voices to
        // release when the pedal comes up.
        voices_[v].keyDown = 0;
        if (!sustain_)
            releaseKeyGates(v, held < 2);
    }
}

// Closes the gaps while keeping the order, with the velocities moved along: 60, 64, 67 without 64
// becomes 60, 67. The slots above the new depth are set to -1.
void bxmCore::removeFromStack(int note) noexcept
{
    int w = 0;
    for (int r = 0; r < stackDepth_; ++r)
        if (stack_[r] != note)
        {
            stack_[w] = stack_[r];
            stackVelocity_[w] = stackVelocity_[r];
            ++w;
        }
    for (int r = w; r < kMonoStack; ++r)
        stack_[r] = -1;
    stackDepth_ = w;
}

void bxmCore::monoNoteOn(const bxmCommand& record) noexcept
{
    const int note = std::min(std::max(record.note, kLowestNote), kHighestNote);
    const int vel = std::min(std::max(record.velocity, 0), kTopVelocity);
    const int m = 0;
    const bool env1 = envelopes_[0].inUse();
    const bool env2 = envelopes_[1].inUse();
    // Voice 0 speaks for all the voices in unison. An envelope that isn't in use doesn't count, so
    // with neither in use the voice is always free and each note starts afresh.
    const bool free = (!env1 || releasingOrDone(envelopes_[0].state(m))) &&
                      (!env2 || releasingOrDone(envelopes_[1].state(m)));
    const int others = unison_ ? voiceCount_ : 1;
    if (!free && gates_[kKeyGate][m].state != 0)
    {
        // A key struck again before its note-off (overlapping notes of one key in a
        // sequencer) is one key: were it stacked under itself, its one note-off would only
        // pop it and the voice would sound on with no key left to end it.
        removeFromStack(note);
        // The note being replaced is stacked so that monoNoteOff() can return to it. Under
        // sustain, or with the stack full, it isn't kept.
        if (!sustain_ && stackDepth_ < kMonoStack && voices_[m].note >= 0 &&
            voices_[m].note != note)
        {
            stack_[stackDepth_] = voices_[m].note;
            stackVelocity_[stackDepth_] = voices_[m].velocityIndex;
            ++stackDepth_;
        }
        for (int v = 0; v < others; ++v)
        {
            voices_[v].velocityIndex = vel;
            noteOnVoice(v, note, vel, !legato_);
        }
    }
    else
        for (int v = 0; v < others; ++v)
        {
            if (!glideAlways_)
                voices_[v].glideRestart = 1;
            voices_[v].velocityIndex = vel;
            noteOnVoice(v, note, vel, true);
            voices_[v].keyDown = 1;
        }
}

void bxmCore::monoNoteOff(const bxmCommand& record) noexcept
{
    const int m = 0;
    const int n = record.note;
    const int others = unison_ ? voiceCount_ : 1;
    // Note -1, or a note off with the key gate already closed, ends everything: the gates of all
    // voices, sustained or not, and the stack.
    if (n == -1 || gates_[kKeyGate][m].state == 0)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            releaseKeyGates(v, true);
            voices_[v].note = -1;
            voices_[v].keyDown = 0;
        }
        for (int& s : stack_)
            s = -1;
        stackDepth_ = 0;
        return;
    }
    // A key that isn't the sounding one just leaves the stack, and the voice plays on.
    if (n != voices_[m].note)
    {
        removeFromStack(n);
        return;
    }
    if (stackDepth_ == 0)
    {
        for (int v = 0; v < others; ++v)
        {
            voices_[v].keyDown = 0;
            if (!sustain_)
            {
                releaseKeyGates(v, true);
                voices_[v].note = -1;
            }
        }
        return;
    }
    // Returns to the key struck before, at its own velocity and without a retrigger: with 60 held
    // and 64 struck over it, letting go of 64 brings 60 back while the envelopes' gates stay open.
    const int top = stack_[stackDepth_ - 1];
    const int topVelocity = stackVelocity_[stackDepth_ - 1];
    stack_[--stackDepth_] = -1;
    if (top != n)
        for (int v = 0; v < others; ++v)
        {
            voices_[v].velocityIndex = topVelocity;
            noteOnVoice(v, top, topVelocity, false);
        }
    removeFromStack(n);
}

void bxmCore::playModeCommand(int mode) noexcept
{
    playMode_ = mode;
    // Mode 0 plays one voice, 1 stacks the requested voices in unison and 2 is poly. Any other
    // value changes neither the voice count nor these flags, but still ends all notes below.
    if (mode == 0 || mode == 1)
    {
        setVoiceCount(mode == 0 ? 1 : requestedVoiceCount_);
        poly_ = 0;
        unison_ = mode == 1 ? 1 : 0;
        processAll_ = 1;
        for (BrexOscillator& o : oscillators_)
            o.command(12, oscRecord_);
        for (BrexVca& a : vcas_)
            a.command(104, vcaRecord_);
        mixer_.command(129, mixerRecord_);
        for (BrexFilter& f : filters_)
            f.command(9, filterRecord_);
    }
    else if (mode == 2)
    {
        setVoiceCount(requestedVoiceCount_);
        poly_ = 1;
        unison_ = 0;
        processAll_ = 0;
        for (BrexOscillator& o : oscillators_)
            o.command(13, oscRecord_);
        for (BrexVca& a : vcas_)
            a.command(105, vcaRecord_);
        mixer_.command(130, mixerRecord_);
        for (BrexFilter& f : filters_)
            f.command(10, filterRecord_);
    }
    sequencer_.setMono(mode == 1);
    // The command of onSequencerStop(). After it the gates of every voice are closed whatever the
    // pedal does, and the stack is emptied, so no note is carried into the new mode.
    sequencer_.command(17, sequencerRecord_);
    for (int v = 0; v < kVoices; ++v)
    {
        releaseKeyGates(v, true);
        voices_[v].keyDown = 0;
        voices_[v].note = -1;
    }
    for (int& s : stack_)
        s = -1;
    stackDepth_ = 0;
}

void bxmCore::sustainCommand(int value) noexcept
{
    // Just the step from pedal down to pedal up releases voices, and those whose key is still held
    // are passed over. A repeated 0 does nothing.
    const bool released = sustain_ != 0 && value == 0;
    sustain_ = value;
    if (released)
        for (int v = 0; v < kVoices; ++v)
            if (!voices_[v].keyDown)
                releaseKeyGates(v, true);
}

} // namespace brex
