/*
 * Presents an AudioFilterBase to a VST 2 host as an effect. Host requests enter through
 * dispatcher, where an opcode without a case of its own runs on the message thread while the
 * caller waits. Audio and event calls stay on the host's thread: processEvents fills a buffer that
 * processAudio hands to the filter with the next block. The filter's callback lock keeps
 * preparation and audio apart, and isProcessing, midiClear and resumePending pass state between
 * the threads. The editor sits in an EditorCompWrapper, which passes its size changes on to the
 * host's windows.
 */
#include "plugin_filter/JuceVSTWrapper.h"

#include "plugin_filter/CreatePluginFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kEffectName = "Wavorium";
constexpr const char* kEngineFEffectName = "Meridan-6";
constexpr const char* kVendorName = "Velmora";
constexpr std::size_t kNameChars = 64;
constexpr int kProgramNameChars = 24;
constexpr int kParameterNameChars = 8;
constexpr int kParameterTextChars = 64;

// Host time-information flags the filter's transport record needs.
constexpr VstInt32 kTimeInfoRequest = kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                                      kVstTimeSigValid | kVstSmpteValid | kVstClockValid;
static_assert(kTimeInfoRequest == 0xEE00, "time information request");

// Writes up to maxChars bytes and a terminator, so dest needs maxChars + 1 bytes: 25 for a program
// name.
void copyOut(const juce::String& text, char* dest, int maxChars)
{
    // copyToUTF8 counts the terminator and never splits a character.
    text.copyToUTF8(dest, static_cast<size_t>(maxChars) + 1);
}

// Hashes the vendor and effect names and masks off the sign bit, so the id is never negative.
// Hosts find a plug-in in saved projects by its id, so changing either name makes it a different
// plug-in to them.
VstInt32 derivedUniqueId()
{
    return static_cast<VstInt32>(juce::String(kVendorName).hashCode() ^
                                 juce::String(kEffectName).hashCode()) &
           0x7fffffff;
}
} // namespace

// Holds the filter's editor inside the host's window: its one child is the editor, which
// it deletes with itself. Message thread.
class EditorCompWrapper : public juce::Component, public juce::AsyncUpdater
{
public:
    explicit EditorCompWrapper(JuceVSTWrapper& w)
        : wrapper(w)
    {
        setOpaque(true);
    }

    // The child is the editor itself; deleteEditorComponent has the filter forget it first, so no
    // pointer to a deleted editor stays behind.
    ~EditorCompWrapper() override { deleteAllChildren(); }

    void paint(juce::Graphics&) override {}

    // Every repaint of the editor ends in a host idle attempt.
    void paintOverChildren(juce::Graphics&) override { triggerAsyncUpdate(); }

    void handleAsyncUpdate() override { wrapper.requestHostIdle(); }

    // The editor keeps the size of its view: a host that stretches the window gets it back
    // at that size rather than an editor drawn in its corner.
    void resized() override
    {
        // No child exists yet when createEditorComponent sets the first bounds. Stretched to 900
        // by 700 around an 800 by 600 editor, setSize calls this again with equal sizes, which
        // ends the recursion.
        if (auto* editor = getChildComponent(0))
            if (getWidth() != editor->getWidth() || getHeight() != editor->getHeight())
                setSize(editor->getWidth(), editor->getHeight());
    }

    // The editor changed its size (a view change): the host's window follows.
    void childBoundsChanged(juce::Component* child) override
    {
        // Moving the child back to the origin calls this method again; once there, the same move
        // changes nothing, so the nesting stops.
        child->setTopLeftPosition(0, 0);
        const int w = child->getWidth();
        const int h = child->getHeight();
        wrapper.resizeHostWindow(w, h);
        setSize(w, h);
    }

    void broughtToFront() override
    {
        auto* peer = getPeer();
        if (peer == nullptr)
            return;
        // Without an MDI ancestor, findMDIParentOf falls back to the last window it reached, so a
        // plain top-level host window is raised as well.
        const auto mdi =
            wrapper.findMDIParentOf(reinterpret_cast<NativeWindowId>(peer->getNativeHandle()));
        if (mdi != 0)
            wrapper.windowTree().raise(mdi);
    }

private:
    JuceVSTWrapper& wrapper;

    JUCE_DECLARE_NON_COPYABLE(EditorCompWrapper)
};

// Both statics are shared by all wrappers in the process: several open instances together call the
// host's idle no more than once per kHostIdleGapMs, and an idle call made by one blocks the others
// until it returns.
bool JuceVSTWrapper::recursionCheck = false;
juce::uint32 JuceVSTWrapper::lastMasterIdleCall = 0;

// Takes ownership of the filter. The base class is constructed before the filter member is set, so
// its counts are read through the ownedFilter parameter.
JuceVSTWrapper::JuceVSTWrapper(audioMasterCallback master, AudioFilterBase* ownedFilter,
                               Flavour kind)
    : AudioEffectX(master, ownedFilter->getNumberOfPrograms(), ownedFilter->getNumParameters())
    , filter(ownedFilter)
    , flavour(kind)
{
    resumeRequest = std::make_unique<ResumeRequest>(*this);
    // Installing the callbacks fills in the description, so this must come before the description
    // is read below.
    filter->setCallbacks(this);
    const FilterDescription& d = filter->getDescription();
    hasMidiIn = d.wantsMidiInput;
    hasMidiOut = d.producesMidiOutput;

    if (flavour == Flavour::engineF)
    {
        numInChans = 0;
        numOutChans = 2;
        hasEditor(false);
        setUniqueID(vstFourCC('m', 'd', '6', 'x'));
        isSynth(true);
        noTail(false);
        setInitialDelay(0);
    }
    else
    {
        numInChans = juce::jmax(0, d.numInputChannels);
        numOutChans = juce::jmax(0, d.numOutputChannels);
        hasEditor(true);
        setUniqueID(d.uniqueId != 0 ? d.uniqueId : derivedUniqueId());
        isSynth(d.isSynth);
        noTail(d.noTail);
        setInitialDelay(d.latency);
    }
    setNumInputs(numInChans);
    setNumOutputs(numOutChans);
    canProcessReplacing(true);
    programsAreChunks(true);

    // Reserved here so that adding events up to this limit needs no allocation on the audio
    // thread; addMidiEvent enforces the limit.
    midiEvents.ensureSize(static_cast<size_t>(kMidiBufferBytes));
}

JuceVSTWrapper::~JuceVSTWrapper()
{
    // The order matters: the timer stops before what it uses goes, the editor goes while the
    // filter that must forget it still exists, and the window tree outlasts the editor whose
    // wrapper calls it.
    PluginMessageThread::runOnMessageThread(
        [this]
        {
            stopTimer();
            deleteEditorComponent();
            windows.reset();
            resumeRequest.reset(); // a resume still pending is dropped with it
            filter.reset();
        });
    chunkMemory.reset();
}

VstIntPtr JuceVSTWrapper::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt)
{
    switch (opcode)
    {
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
        return editorOpcode(opcode, index, value, ptr, opt);
    case effEditIdle:
        // The message thread runs the timers and repaints by itself: nothing to do here,
        // and nothing that could make the host's thread wait for ours.
        return 0;
    case effClose:        // the destructor moves its work to the message thread
    case effMainsChanged: // resume and suspend do too
    case effSetSampleRate:
    case effProcessEvents: // audio thread
    case effStartProcess:
    case effStopProcess:
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    default:
    {
        // The filter expects everything but its audio to come from the message thread.
        VstIntPtr result = 0;
        // The calling thread waits here, since the result and the arguments are captured by
        // reference and must outlive the call.
        PluginMessageThread::runOnMessageThread(
            [&] { result = AudioEffectX::dispatcher(opcode, index, value, ptr, opt); });
        return result;
    }
    }
}

void JuceVSTWrapper::open()
{
    if (flavour == Flavour::player)
        startTimer(kTimerIntervalMs);
}

void JuceVSTWrapper::close()
{
    stopTimer();
    PluginMessageThread::runOnMessageThread([this] { deleteEditorComponent(); });
}

void JuceVSTWrapper::timerCallback()
{
    requestHostIdle();
}

VstIntPtr JuceVSTWrapper::editorOpcode(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                       float opt)
{
    if (flavour == Flavour::engineF)
    {
        // The older form has no editor.
        if (opcode == effEditGetRect && ptr != nullptr)
            *static_cast<ERect**>(ptr) = nullptr;
        return 0;
    }

    VstIntPtr result = 0;
    PluginMessageThread::runOnMessageThread(
        [&]
        {
            if (opcode == effEditGetRect)
            {
                if (ptr == nullptr)
                    return; // nowhere to put the rectangle: no editor made for nothing
                // Hosts ask for the size before they open the window, so the editor is built now,
                // without a window, just to be measured.
                createEditorComponent();
                if (editorComp == nullptr)
                {
                    *static_cast<ERect**>(ptr) = nullptr;
                    return;
                }
                // The host gets a pointer to this member, not a copy, so it must stay in place
                // after the call. An 800 by 600 editor gives right 800 and bottom 600.
                editorSize.top = 0;
                editorSize.left = 0;
                editorSize.bottom = static_cast<VstInt16>(editorComp->getHeight());
                editorSize.right = static_cast<VstInt16>(editorComp->getWidth());
                *static_cast<ERect**>(ptr) = &editorSize;
                result = reinterpret_cast<VstIntPtr>(&editorSize);
            }
            else if (opcode == effEditOpen)
            {
                // An editor made for a size request, or left from an earlier opening, is replaced
                // by a fresh one.
                deleteEditorComponent();
                // No window, or one that has already gone: an editor put there would float
                // on the desktop by itself.
                const auto window = reinterpret_cast<NativeWindowId>(ptr);
                if (window == 0 || !windowTree().exists(window))
                    return;
                createEditorComponent();
                if (editorComp == nullptr)
                {
                    result = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
                    return;
                }
                editorComp->setVisible(false);
                // On X11 the component's window is created as a child of the host's.
                editorComp->addToDesktop(0, ptr);
                editorComp->setVisible(true);
                result = 1;
            }
            else
            {
                deleteEditorComponent();
            }
        });
    return result;
}

NativeWindowTree& JuceVSTWrapper::windowTree()
{
    if (windows == nullptr)
        windows = NativeWindowTree::openSystemTree();
    return *windows;
}

// Gives 0 also for an editor that was built only to be measured, as it has no native window before
// effEditOpen.
NativeWindowId JuceVSTWrapper::editorNativeWindow() const
{
    if (editorComp == nullptr)
        return 0;
    auto* peer = editorComp->getPeer();
    return peer != nullptr ? reinterpret_cast<NativeWindowId>(peer->getNativeHandle()) : 0;
}

// Does nothing when an editor exists, so a size request after opening keeps the one on screen. A
// filter without an editor leaves editorComp null, which callers must check.
void JuceVSTWrapper::createEditorComponent()
{
    if (editorComp != nullptr)
        return;
    AudioFilterEditor* filterEditor = filter->createActiveEditor();
    if (filterEditor == nullptr)
        return;
    filterEditor->setOpaque(true);
    filterEditor->setVisible(true);
    editorComp = std::make_unique<EditorCompWrapper>(*this);
    editorComp->setBounds(filterEditor->getBounds());
    // Moved to the origin before it is added: afterwards the move would reach childBoundsChanged
    // and ask the host for a resize.
    filterEditor->setTopLeftPosition(0, 0);
    editorComp->addAndMakeVisible(filterEditor);
}

void JuceVSTWrapper::deleteEditorComponent()
{
    // Keeps requestHostIdle from calling into the host while the editor is being torn down.
    recursionCheck = true;
    if (editorComp != nullptr)
    {
        filter->forgetActiveEditor(
            dynamic_cast<AudioFilterEditor*>(editorComp->getChildComponent(0)));
        // The window goes with the component; when the host has destroyed its own window
        // first, the X error of destroying ours again is the GUI library's to ignore.
        editorComp.reset();
    }
    recursionCheck = false;
}

void JuceVSTWrapper::requestHostIdle()
{
    // The host gets this extra idle call only while a mouse button is held, as in a knob drag.
    // recursionCheck stops a second call when masterIdle leads back here through a repaint or
    // timer.
    if (!juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown() || recursionCheck)
        return;
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (now > lastMasterIdleCall + kHostIdleGapMs && editorComp != nullptr)
    {
        lastMasterIdleCall = now;
        recursionCheck = true;
        masterIdle();
        recursionCheck = false;
    }
}

// Asks the host first; if it cannot or will not, resizes the editor's window and then its
// ancestors one by one, until a top-level window, an MDI child or one of the limits below ends the
// climb.
void JuceVSTWrapper::resizeHostWindow(int width, int height)
{
    if (editorComp == nullptr)
        return;

    char sizeWindowText[] = "sizeWindow";
    const bool sizedByHost = canHostDo(sizeWindowText) == 1 && sizeWindow(width, height);
    if (!sizedByHost)
    {
        NativeWindowTree& tree = windowTree();
        const int32_t frame = tree.dialogFrameHeight();
        int32_t dw = 0, dh = 0;
        NativeWindowId w = editorNativeWindow();
        while (w != 0)
        {
            const NativeWindowId parent = tree.parentOf(w);
            if (parent == 0 || juce::String(tree.classNameOf(parent, kClassNameChars))
                                   .equalsIgnoreCase("MDIClient"))
            {
                tree.resizeInPlace(w, width + dw, height + dh);
                break;
            }
            // Both sizes are read before w changes, so the differences are the margin the parent
            // has around it. A 610 wide parent of a 600 wide child gives dw 10, and a new width of
            // 800 makes the parent 810.
            NativeWindowRect child, outer;
            const bool read = tree.outerRect(w, child) && tree.outerRect(parent, outer);
            tree.resizeInPlace(w, width + dw, height + dh);
            if (!read)
                break; // a window of the chain has gone
            dw = outer.width() - child.width();
            dh = outer.height() - child.height();
            w = parent;
            // A margin of exactly two frames marks the window's outer frame: with a frame of 5,
            // the 10 above ends the climb after this last resize.
            if (dw == 2 * frame)
            {
                tree.resizeInPlace(w, width + dw, height + dh);
                break;
            }
            // A parent this much larger holds more than the editor, so it keeps its size.
            if (dw > kMaxFrameGrowth || dh > kMaxFrameGrowth)
                break;
        }
    }

    if (auto* peer = editorComp->getPeer())
        peer->handleMovedOrResized();
}

// Climbs as resizeHostWindow does, without resizing. Returns the MDI client area or the framed
// window when it meets one, and otherwise the last window reached before the top, a failed read or
// a much larger parent. The result is 0 only when w is 0.
NativeWindowId JuceVSTWrapper::findMDIParentOf(NativeWindowId w)
{
    if (w == 0)
        return 0;
    NativeWindowTree& tree = windowTree();
    const int32_t frame = tree.dialogFrameHeight();
    for (;;)
    {
        const NativeWindowId parent = tree.parentOf(w);
        if (parent == 0)
            return w;
        if (juce::String(tree.classNameOf(parent, kClassNameChars)).equalsIgnoreCase("MDIClient"))
            return parent;
        NativeWindowRect child, outer;
        if (!tree.outerRect(w, child) || !tree.outerRect(parent, outer))
            return w;
        const int32_t dw = outer.width() - child.width();
        const int32_t dh = outer.height() - child.height();
        if (dw > kMaxFrameGrowth || dh > kMaxFrameGrowth)
            return w;
        if (dw == 2 * frame)
            return parent;
        w = parent;
    }
}

void JuceVSTWrapper::suspend()
{
    PluginMessageThread::runOnMessageThread(
        [this]
        {
            // Waits for a block in progress to finish; blocks that come while this is held are
            // silent.
            const juce::ScopedLock sl(filter->getCallbackLock());
            isProcessing = false;
            filter->releaseResources();
            // Only flagged, because the event buffer belongs to the audio thread, which empties it
            // at its next block or event list.
            midiClear = true;
        });
}

void JuceVSTWrapper::resume()
{
    double rate = updateSampleRate();
    // Written as a negation so that a NaN rate, for which rate > 0.0 is false, also takes the
    // fallback.
    if (!(rate > 0.0) || !std::isfinite(rate))
        rate = kFallbackSampleRate;
    const VstInt32 block = updateBlockSize();

    // The filter's preparation (and with it the player's one-time initialisation) runs on
    // the message thread, never on the host's thread or the audio thread.
    PluginMessageThread::runOnMessageThread(
        [this, rate, block]
        {
            const juce::ScopedLock sl(filter->getCallbackLock());
            // Set first, so that getSampleRate and getBlockSize already give the new values inside
            // prepareToPlay.
            filter->setPlayConfigDetails(rate, block);
            filter->prepareToPlay(rate, block);
            midiClear = true;
            // Set last and under the lock: a block that gets the lock and finds this true has a
            // prepared filter.
            isProcessing = true;
        });
    AudioEffectX::resume();
}

void JuceVSTWrapper::ResumeRequest::handleAsyncUpdate()
{
    if (!wrapper.isProcessing)
        wrapper.resume();
    // Cleared only after the resume, so blocks that arrive during it post no second request.
    wrapper.resumePending = false;
}

void JuceVSTWrapper::setSampleRate(float newRate)
{
    AudioEffectX::setSampleRate(newRate);
    resume();
}

void JuceVSTWrapper::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    processAudio(inputs, outputs, sampleFrames, false);
}

void JuceVSTWrapper::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    processAudio(inputs, outputs, sampleFrames, true);
}

void JuceVSTWrapper::processAudio(float** inputs, float** outputs, VstInt32 frames,
                                  bool accumulate) noexcept
{
    // The audio thread never waits for the message thread: while it holds the lock (a
    // suspend, a resume, an engine switch being armed) this block is silent and the events
    // queued for it stay for the next one.
    if (midiClear.exchange(false))
        midiEvents.clear();
    const juce::ScopedTryLock sl(filter->getCallbackLock());
    if (!sl.isLocked())
    {
        // When accumulating, silence means leaving the buffers alone; zeroing them would erase
        // what the host has mixed so far.
        if (!accumulate)
            for (int32_t c = 0; c < numOutChans; ++c)
                std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
        return;
    }

    // resumePending lets one request through, however many blocks arrive before the message thread
    // gets to it.
    if (!isProcessing)
    {
        // Not resumed yet: let the message thread prepare the filter, stay silent meanwhile.
        if (!resumePending.exchange(true) && resumeRequest != nullptr)
            resumeRequest->triggerAsyncUpdate();
        if (!accumulate)
            for (int32_t c = 0; c < numOutChans; ++c)
                std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
        midiEvents.clear();
        return;
    }

    // The host's channels, wrapped without copying (the base checked every pointer).
    inputBuffer.setDataToReferTo(numInChans > 0 ? inputs : noChannels, numInChans, frames);
    outputBuffer.setDataToReferTo(numOutChans > 0 ? outputs : noChannels, numOutChans, frames);
    filter->processBlock(inputBuffer, outputBuffer, accumulate, midiEvents);
    midiEvents.clear();
}

void JuceVSTWrapper::addMidiEvent(const void* bytes, int numBytes, VstInt32 deltaFrames) noexcept
{
    // Each stored event costs 6 bytes, a 4-byte time and a 2-byte length, on top of its data: a
    // 3-byte note-on takes 9.
    constexpr int kEventHeaderBytes = static_cast<int>(sizeof(int32_t) + sizeof(uint16_t));
    if (midiEvents.data.size() + kEventHeaderBytes + numBytes > kMidiBufferBytes)
        return; // full for this block: dropping beats allocating on the audio thread
    midiEvents.addEvent(bytes, numBytes, juce::jmax(0, static_cast<int>(deltaFrames)));
}

VstInt32 JuceVSTWrapper::processEvents(VstEvents* events)
{
    if (!hasMidiIn && flavour == Flavour::player)
        return 0;

    // No lock: the buffer is this thread's, and a list is never dropped, since a lost
    // note-off would leave a note hanging.
    if (midiClear.exchange(false))
        midiEvents.clear();
    for (VstInt32 i = 0; i < events->numEvents; ++i)
    {
        const VstEvent* e = vstEventAt(events, i);
        if (e == nullptr)
            continue;
        if (e->type == kVstMidiType)
        {
            const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
            const auto status = static_cast<juce::uint8>(m->midiData[0]);
            // A short event carries one whole message: a status byte and its data.
            if (status < 0x80 || status == 0xF0 || status == 0xF7)
                continue;
            // The length comes from the status byte: 0x90 gives 3 bytes and 0xC0 gives 2, so the
            // unused rest of the fixed-size event is not stored.
            addMidiEvent(m->midiData, juce::MidiMessage::getMessageLengthFromFirstByte(status),
                         m->deltaFrames);
        }
        else if (e->type == kVstSysExType)
        {
            // The keyboard's replies reach the player this way in the plug-in build.
            const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
            if (s->sysexDump == nullptr || s->dumpBytes < 2 || s->dumpBytes > kMaxSysexBytes)
                continue;
            if (static_cast<juce::uint8>(s->sysexDump[0]) != 0xF0)
                continue;
            addMidiEvent(s->sysexDump, s->dumpBytes, s->deltaFrames);
        }
    }
    return 1;
}

void JuceVSTWrapper::setParameter(VstInt32 index, float value)
{
    filter->setParameter(index, value);
}

float JuceVSTWrapper::getParameter(VstInt32 index)
{
    return filter->getParameter(index);
}

VstInt32 JuceVSTWrapper::getProgram()
{
    return filter->getCurrentProgram();
}

void JuceVSTWrapper::setProgram(VstInt32 program)
{
    filter->setCurrentProgram(program);
}

void JuceVSTWrapper::setProgramName(char* name)
{
    filter->changeProgramName(filter->getCurrentProgram(), juce::String::fromUTF8(name));
}

void JuceVSTWrapper::getProgramName(char* name)
{
    copyOut(filter->getProgramName(filter->getCurrentProgram()), name, kProgramNameChars);
}

void JuceVSTWrapper::getParameterDisplay(VstInt32 index, char* text)
{
    copyOut(filter->getParameterText(index), text, kParameterTextChars);
}

void JuceVSTWrapper::getParameterName(VstInt32 index, char* text)
{
    copyOut(filter->getParameterName(index), text, kParameterNameChars);
}

// The host reads the state through the pointer after this returns, so it is kept in a member and
// stays valid until the next getChunk or setChunk. The program-or-bank flag is ignored: both get
// the same state.
VstInt32 JuceVSTWrapper::getChunk(void** data, bool)
{
    chunkMemory.reset();
    filter->getStateInformation(chunkMemory);
    *data = chunkMemory.getData();
    return static_cast<VstInt32>(juce::jmin(chunkMemory.getSize(), static_cast<size_t>(INT32_MAX)));
}

VstInt32 JuceVSTWrapper::setChunk(void* data, VstInt32 byteSize, bool)
{
    chunkMemory.reset();
    if (byteSize > 0 && data != nullptr)
        filter->setStateInformation(data, byteSize);
    return 0;
}

bool JuceVSTWrapper::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index < 0 || index >= filter->getNumberOfPrograms())
        return false;
    copyOut(filter->getProgramName(index), text, kProgramNameChars);
    return true;
}

bool JuceVSTWrapper::getEffectName(char* name)
{
    vstCopyString(name, flavour == Flavour::engineF ? kEngineFEffectName : kEffectName, kNameChars);
    return true;
}

bool JuceVSTWrapper::getVendorString(char* text)
{
    vstCopyString(text, kVendorName, kNameChars);
    return true;
}

bool JuceVSTWrapper::getProductString(char* text)
{
    return getEffectName(text);
}

VstInt32 JuceVSTWrapper::getVendorVersion()
{
    return flavour == Flavour::engineF ? kEngineFVendorVersion : kVendorVersion;
}

VstInt32 JuceVSTWrapper::canDo(char* text)
{
    auto is = [text](const char* s) { return std::strcmp(text, s) == 0; };
    const bool engineF = flavour == Flavour::engineF;
    if (is("receiveVstEvents") || is("receiveVstMidiEvents"))
        return hasMidiIn || engineF ? kVstCanDoYes : kVstCanDoNo;
    if (is("sendVstEvents") || is("sendVstMidiEvent"))
        return hasMidiOut && !engineF ? kVstCanDoYes : kVstCanDoNo;
    if (is("receiveVstTimeInfo") || is("conformsToWindowRules"))
        return kVstCanDoYes;
    return kVstCanDoUnknown;
}

VstPlugCategory JuceVSTWrapper::getPlugCategory()
{
    return filter->isSynth() || flavour == Flavour::engineF ? kPlugCategSynth : kPlugCategEffect;
}

bool JuceVSTWrapper::keysRequired()
{
    return flavour == Flavour::engineF || filter->editorWantsKeys();
}

double JuceVSTWrapper::framesPerSecondOfSmpteCode(VstInt32 code) noexcept
{
    // Codes 0 to 6; the drop-frame and 29.97 codes count as 30, film 16 mm as 1.
    static constexpr double table[] = {24.0, 25.0, 30.0, 30.0, 30.0, 30.0, 1.0};
    // A code outside the table gives 0.0, which getCurrentPositionInfo treats as having no frame
    // rate.
    if (code < 0 || code >= static_cast<VstInt32>(std::size(table)))
        return 0.0;
    return table[code];
}

// Returns false with info untouched when the host gives no usable time. Otherwise a part whose
// valid flag is missing gets a default: tempo and musical positions 0, signature 4/4, frame rate
// kNoFrameRate.
bool JuceVSTWrapper::getCurrentPositionInfo(PlayPosition& info)
{
    const VstTimeInfo* ti = getTimeInfo(kTimeInfoRequest);
    // A rate that is not a positive number cannot turn samples into seconds.
    if (ti == nullptr || !(ti->sampleRate > 0.0) || !std::isfinite(ti->sampleRate))
        return false;

    info.bpm = (ti->flags & kVstTempoValid) != 0 ? ti->tempo : 0.0;
    if ((ti->flags & kVstTimeSigValid) != 0)
    {
        info.timeSigNumerator = ti->timeSigNumerator;
        info.timeSigDenominator = ti->timeSigDenominator;
    }
    else
    {
        info.timeSigNumerator = 4;
        info.timeSigDenominator = 4;
    }
    info.timeInSeconds = ti->samplePos / ti->sampleRate;
    info.ppqPosition = (ti->flags & kVstPpqPosValid) != 0 ? ti->ppqPos : 0.0;
    info.ppqPositionOfLastBarStart = (ti->flags & kVstBarsValid) != 0 ? ti->barStartPos : 0.0;

    const double fps =
        (ti->flags & kVstSmpteValid) != 0 ? framesPerSecondOfSmpteCode(ti->smpteFrameRate) : 0.0;
    if (fps > 0.0)
    {
        info.frameRate = ti->smpteFrameRate;
        // The offset counts eightieths of a frame: at 25 frames per second 2000 of them make a
        // second, so 4000 gives 2 seconds.
        info.editOriginTime = ti->smpteOffset / (fps * 80.0);
    }
    else
    {
        info.frameRate = kNoFrameRate;
        info.editOriginTime = 0.0;
    }

    info.isRecording = (ti->flags & kVstTransportRecording) != 0;
    // Recording counts as playing even when the host sets only the recording flag.
    info.isPlaying = (ti->flags & kVstTransportPlaying) != 0 || info.isRecording;
    return true;
}

void JuceVSTWrapper::informHostOfParameterChange(int32_t index, float newValue)
{
    setParameterAutomated(index, newValue);
}

void JuceVSTWrapper::beginParameterGesture(int32_t index)
{
    beginEdit(index);
}

void JuceVSTWrapper::endParameterGesture(int32_t index)
{
    endEdit(index);
}

void JuceVSTWrapper::updateHostDisplay()
{
    updateDisplay();
}

JuceVSTWrapper* createWrapper(audioMasterCallback audioMaster, void (*installUserInterface)())
{
    // A host that answers 0 to the version question is refused before anything is created.
    if (audioMaster == nullptr ||
        audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    try
    {
        juce::SharedResourcePointer<PluginMessageThread> messageThread;
        JuceVSTWrapper* wrapper = nullptr;
        PluginMessageThread::runOnMessageThread(
            [&]
            {
                // Caught inside the lambda so that an exception does not leave it on the message
                // thread; the caller then sees a null result.
                try
                {
                    // Before the filter: its one-time initialisation shows the splash.
                    if (installUserInterface != nullptr)
                        installUserInterface();
                    std::unique_ptr<AudioFilterBase> created(createPluginFilter());
                    if (created != nullptr)
                        wrapper = new JuceVSTWrapper(audioMaster, created.release());
                }
                catch (...)
                {
                    wrapper = nullptr;
                }
            });
        return wrapper;
    }
    catch (...)
    {
        // An exception must not pass into the host, so a failed start is reported as null.
        return nullptr;
    }
}
