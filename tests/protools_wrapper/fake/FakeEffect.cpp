// The scripted effect behind FakeEffectScript.h.

#include "tests/protools_wrapper/fake/FakeEffectScript.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace
{
// Plays a plug-in to a VST 2 host, taking its answers from one script object shared by all effects
// made from this loaded file. The entry point allocates an effect, fills its callback table and
// hands it out. The host then drives it through those callbacks until effClose frees it. Calls,
// parameter sets, events and chunks are appended to the script's lists under its lock, so a test
// can read them from another thread.
FakeEffectScript script;

// Ties the host's view to the private state: the host holds a pointer to the effect member, whose
// object field points back here. The display is non-null only while a painted editor window
// exists.
struct FakeEffect
{
    AEffect effect{};
    Display* display = nullptr;
    Window window = 0;
};

FakeEffect* self(AEffect* e)
{
    return static_cast<FakeEffect*>(e->object);
}

// The parent is noted before the early return, so a test can check it without a display.
void openEditor(FakeEffect& f, uintptr_t parent)
{
    script.editorParent = parent;
    if (!script.paintWithX11 || parent == 0)
        return;
    f.display = XOpenDisplay(nullptr);
    if (f.display == nullptr)
        return;
    const int screen = DefaultScreen(f.display);
    XColor c{};
    // X11 colour channels have 16 bits, and multiplying by 257 spreads 8 bits over them: 0xC0 is
    // 192, and 192 * 257 = 49344 = 0xC0C0, while 0xFF gives 65535.
    c.red = static_cast<unsigned short>(((script.editorColour >> 16) & 0xFF) * 257);
    c.green = static_cast<unsigned short>(((script.editorColour >> 8) & 0xFF) * 257);
    c.blue = static_cast<unsigned short>((script.editorColour & 0xFF) * 257);
    XAllocColor(f.display, DefaultColormap(f.display, screen), &c);
    f.window = XCreateSimpleWindow(
        f.display, parent, 0, 0,
        static_cast<unsigned>(script.editorRect.right - script.editorRect.left),
        static_cast<unsigned>(script.editorRect.bottom - script.editorRect.top), 0, 0, c.pixel);
    XMapWindow(f.display, f.window);
    // Waits until the X server has handled the requests, so the window exists when the host's open
    // call returns.
    XSync(f.display, False);
}

void closeEditor(FakeEffect& f)
{
    // Makes a second close harmless: effClose also comes here, whether or not effEditClose came
    // first.
    if (f.display != nullptr)
    {
        XDestroyWindow(f.display, f.window);
        XCloseDisplay(f.display);
        f.display = nullptr;
        f.window = 0;
    }
}

VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                     float opt)
{
    if (script.recordCalls)
    {
        // This inner block releases the lock before the switch. Several cases below take it again,
        // and a std::mutex locked twice by one thread would deadlock.
        std::lock_guard<std::mutex> l(script.lock);
        script.calls.push_back({opcode, index, value, opt});
    }
    switch (opcode)
    {
    case effClose:
    {
        closeEditor(*self(e));
        delete self(e);
        std::lock_guard<std::mutex> l(script.lock);
        --script.liveEffects;
        return 0;
    }
    case effGetEffectName:
        if (!script.answerName)
            return 0;
        std::snprintf(static_cast<char*>(ptr), kVstMaxEffectNameLen, "%s", script.name);
        return 1;
    case effGetParamName:
        std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen + 1, "P%d", index);
        return 0;
    case effCanBeAutomated:
        // The range check comes first because shifting a 32-bit mask by 32 or more is undefined.
        // With a mask of 0x5, parameters 0 and 2 answer 1.
        return index >= 0 && index < 32 && ((script.automatable >> index) & 1u) != 0 ? 1 : 0;
    case effGetParameterProperties:
        if (index >= 0 && index < 32 && ((script.switchParameters >> index) & 1u) != 0)
        {
            static_cast<VstParameterProperties*>(ptr)->flags = kVstParameterIsSwitch;
            return 1;
        }
        return 0;
    case effGetChunk:
        *static_cast<void**>(ptr) = script.chunk.empty() ? nullptr : script.chunk.data();
        return static_cast<VstIntPtr>(script.chunk.size());
    case effSetChunk:
    {
        const auto* bytes = static_cast<const unsigned char*>(ptr);
        std::lock_guard<std::mutex> l(script.lock);
        // Copies the bytes, value being their count, so the record does not depend on the host's
        // buffer afterwards.
        script.chunksSet.emplace_back(bytes, bytes + value);
        return 1;
    }
    case effProcessEvents:
    {
        const auto* list = static_cast<const VstEvents*>(ptr);
        // Without recording, this path neither locks nor allocates.
        if (!script.recordCalls)
            return list->numEvents > 0 ? 1 : 0;
        std::vector<VstMidiEvent> block;
        for (int i = 0; i < list->numEvents; ++i)
            block.push_back(*reinterpret_cast<const VstMidiEvent*>(vstEventAt(list, i)));
        std::lock_guard<std::mutex> l(script.lock);
        script.eventBlocks.push_back(std::move(block));
        return 1;
    }
    case effEditGetRect:
        *static_cast<ERect**>(ptr) = script.hasEditor ? &script.editorRect : nullptr;
        return script.hasEditor ? 1 : 0;
    case effEditOpen:
        openEditor(*self(e), reinterpret_cast<uintptr_t>(ptr));
        return 1;
    case effEditClose:
        closeEditor(*self(e));
        return 0;
    case effEditKeyDown:
    case effEditKeyUp:
        return script.keyAnswer;
    default:
        return 0;
    }
}

void setParameter(AEffect*, VstInt32 index, float value)
{
    std::lock_guard<std::mutex> l(script.lock);
    script.parameterSets.push_back({index, value});
    // An index outside 0 to 31 is recorded but has no slot to be stored in.
    if (index >= 0 && index < 32)
        script.parameterValues[index] = value;
}

float getParameter(AEffect*, VstInt32 index)
{
    return index >= 0 && index < 32 ? script.parameterValues[index] : 0.0f;
}

void processReplacing(AEffect* e, float**, float** outputs, VstInt32 frames)
{
    ++script.processCalls;
    for (int ch = 0; ch < e->numOutputs; ++ch)
        for (int i = 0; i < frames; ++i)
            outputs[ch][i] = script.outputValue;
}
} // namespace

extern "C" __attribute__((visibility("default"))) FakeEffectScript* fakeEffectScript()
{
    return &script;
}

// The label sits on a separate declaration because GCC does not accept one on a definition. It
// exports the function as "main" without defining a C++ main, which has special rules.
extern "C" __attribute__((visibility("default"))) AEffect*
fakeMain(audioMasterCallback host) __asm__("main");

AEffect* fakeMain(audioMasterCallback host)
{
    std::lock_guard<std::mutex> l(script.lock);
    // Counted before the refusal below, so a test sees the attempt even when no effect is made.
    ++script.mainCalls;
    script.host = host;
    if (script.makeNoEffect)
        return nullptr;
    auto* f = new FakeEffect;
    AEffect& e = f->effect;
    e.magic = kEffectMagic;
    e.dispatcher = &dispatcher;
    e.setParameter = &setParameter;
    e.getParameter = &getParameter;
    e.processReplacing = &processReplacing;
    // The counts are copied now; changing the script later affects only effects made afterwards.
    e.numParams = script.numParams;
    e.numInputs = script.numInputs;
    e.numOutputs = script.numOutputs;
    e.uniqueID = script.uniqueId;
    e.object = f;
    ++script.liveEffects;
    script.lastEffect = &e;
    return &e;
}
