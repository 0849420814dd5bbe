#include "engines/meridan/plugin/Meridan6Lib.h"

#include "engine_framework/ParameterValue.h"
#include "engines/shared/ZeroedPages.h"

#include "plugin_filter/CreatePluginFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace meridan
{
namespace
{
// Parameters behind the performance settings and the engine object's algorithms.
constexpr int kBendRange = 238;
constexpr int kPolyMode = 973;
constexpr int kPolyphony = 1009;
constexpr int kUnisonVoices = 977;
constexpr int kScaledByNinth = 242;
constexpr int kLfoSync[] = {580, 941, 440, 801, 212, 223, 233};

constexpr int kPerfInfo[] = {0, 6144, 7, 152829, 152829, -1};

int truncClamp(float value, float scale, int lo, int hi) noexcept
{
    const float x = value * scale;
    if (!(x >= static_cast<float>(lo)))
        return lo;
    return std::min(static_cast<int>(x), hi);
}
} // namespace

namespace
{
// The player never unloads an engine file nor deletes its engine objects, so engine F's
// message thread (and the GUI library's timer thread it started) would still run while the
// process's exit destroys the library's statics they use. Registered after those statics
// (see the constructor), this runs before them and ends the thread first.
std::atomic<int> liveEngineObjects{0};

void stopMessageThreadAtExit()
{
    // Without an engine object the thread has ended already (and none is started here).
    if (liveEngineObjects.load() == 0)
        return;
    juce::SharedResourcePointer<PluginMessageThread> running;
    running->stop();
}
} // namespace

Meridan6Lib::Meridan6Lib(audioMasterCallback host, const VelmoraFindFolder& folder)
{
    liveEngineObjects.fetch_add(1);
    PluginMessageThread::runOnMessageThread(
        [&]
        {
            auto created = std::make_unique<MeridanAudioFilter>(folder);
            if (!created->initialise())
                return;
            filter = created.get();
            shell = new JuceVSTWrapper(host, created.release(), JuceVSTWrapper::Flavour::engineF);
            shell->resume();
        });
    // Once the library's statics the thread uses exist (its timer thread included, started
    // by the filter), so that the exit runs this before it destroys them.
    static const bool stopsAtExit = std::atexit(stopMessageThreadAtExit) == 0;
    juce::ignoreUnused(stopsAtExit);
}

Meridan6Lib::~Meridan6Lib()
{
    liveEngineObjects.fetch_sub(1);
    delete shell; // the shell moves its teardown onto the message thread
    shell = nullptr;
    filter = nullptr;
}

void Meridan6Lib::copyText(const juce::String& text, char* dest)
{
    if (dest != nullptr)
        text.copyToUTF8(dest, static_cast<size_t>(kTextBufferSize));
}

int Meridan6Lib::getPerfParamInfo(int type)
{
    return type >= 1 && type <= 5 ? kPerfInfo[type] : 0;
}

int Meridan6Lib::getPerfParam(int type)
{
    switch (type)
    {
    case 1:
        return truncClamp(getParameter(kBendRange), 25.0f, 0, 25);
    case 2:
    {
        const int m = truncClamp(getParameter(kPolyMode), 5.0f, 0, 5);
        return m < 2 ? 0 : (m == 2 ? 1 : 2);
    }
    case 3:
        return truncClamp(getParameter(kPolyphony), 31.0f, 0, 30);
    case 5:
        return getParameter(kLfoSync[0]) < 0.5f ? 0 : -1;
    default:
        return 0;
    }
}

void Meridan6Lib::setPerfParam(int type, int p)
{
    switch (type)
    {
    case 1:
        setParameter(kBendRange, std::clamp((static_cast<float>(p) + 0.25f) * 0.04f, 0.0f, 1.0f));
        break;
    case 2:
        // Positions outside 0..2 are taken as the nearest mode.
        p = std::clamp(p, 0, 2);
        setParameter(kPolyMode,
                     std::clamp((static_cast<float>(p) + 1.0f + 0.25f) * 0.2f, 0.0f, 1.0f));
        break;
    case 3:
        setParameter(kPolyphony,
                     static_cast<float>(std::clamp(p, 0, 30)) * (1.0f / 31.0f) + 1.0f / 62.0f);
        break;
    case 5:
        for (const int index : kLfoSync)
            setParameter(index, p != 0 ? 1.0f : 0.0f);
        break;
    default:
        break;
    }
}

VstIntPtr Meridan6Lib::dispatcher(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    if (shell == nullptr)
        return 0;
    if (opcode == effClose)
    {
        // The engine object owns the shell: it is deleted here, not by the effect's own
        // close handling, and every later call finds it gone.
        shell->close();
        delete shell;
        shell = nullptr;
        filter = nullptr;
        return 0;
    }
    if (opcode == effGetChunk || opcode == effSetChunk)
    {
        // The state chunk reads and rebuilds the program mirror, whose edits reach the
        // kernel from one thread only: engine F's message thread. The caller waits there.
        VstIntPtr result = 0;
        PluginMessageThread::runOnMessageThread(
            [&] { result = shell->dispatcher(opcode, index, value, ptr, opt); });
        return result;
    }
    return shell->dispatcher(opcode, index, value, ptr, opt);
}

void Meridan6Lib::processReplacing(float** inputs, float** outputs, int frames)
{
    if (shell == nullptr)
        return;
    shell->processReplacing(inputs, outputs, frames);
}

void Meridan6Lib::setSampleRate(float rate)
{
    if (shell == nullptr)
        return;
    shell->setSampleRate(rate);
    shared_synth::ZeroedPages::populateIfPlayed();
}

void Meridan6Lib::setParameter(int index, float value)
{
    if (!ParameterValue::toUnitRange(value))
        return;
    if (filter == nullptr)
        return;
    if (index == kScaledByNinth)
        value *= 1.0f / 9.0f;
    // Posted, or applied at once by the thread that owns the program: never a wait.
    filter->setParameter(index, value);
}

float Meridan6Lib::getParameter(int index)
{
    if (filter == nullptr)
        return 0.0f;
    const float value = filter->getParameter(index);
    // The player's modulation wheel writes this index a ninth of its position; it reads the
    // position back, as the player keeps it (in its state, its user presets and the host's
    // automation) and writes it again. Read unscaled, each round trip would cut it by nine.
    if (index == kScaledByNinth)
        return std::min(value * 9.0f, 1.0f);
    return value;
}

void Meridan6Lib::getParameterName(int index, char* text)
{
    copyText(filter != nullptr ? filter->getParameterName(index) : juce::String(), text);
}

void Meridan6Lib::getParameterLongName(int index, char* text)
{
    copyText(filter != nullptr ? filter->getParameterLongName(index) : juce::String(), text);
}

// The multi list: all multis of the multi filter manager in its sorted order. The managers
// live on the message thread, so every query runs there; an index outside the list, or a
// closed engine, answers an empty text.
VelmoraPreset* Meridan6Lib::multiAt(int index)
{
    auto* multis = filter != nullptr ? filter->getMultiFilter() : nullptr;
    return multis != nullptr ? multis->getPresetAt(index) : nullptr;
}

int Meridan6Lib::getNumPresets(int, int)
{
    int count = 0;
    PluginMessageThread::runOnMessageThread(
        [&]
        {
            if (auto* multis = filter != nullptr ? filter->getMultiFilter() : nullptr)
            {
                multis->clearFilters();
                count = multis->getNumPresets();
            }
        });
    return count;
}

void Meridan6Lib::getBankName(char* text, int index)
{
    juce::String name;
    PluginMessageThread::runOnMessageThread(
        [&]
        {
            if (auto* multi = multiAt(index))
                name = multi->getAttribute("Project");
        });
    copyText(name, text);
}

void Meridan6Lib::getSubBankName(char* text, int index, int)
{
    juce::String type;
    PluginMessageThread::runOnMessageThread(
        [&]
        {
            auto* multi = multiAt(index);
            auto* upper = filter != nullptr ? filter->getUpperProgramFilter() : nullptr;
            if (multi != nullptr && upper != nullptr)
                if (auto* program = upper->getPresetById(
                        multi->getAttribute(MeridanMultiManager::kUpperProgram)))
                    type = program->getAttribute("Type");
        });
    copyText(type, text);
}

void Meridan6Lib::getPresetName(char* text, int index, int mode, int)
{
    if (mode != 0 && mode != 1)
        return;
    juce::String name;
    PluginMessageThread::runOnMessageThread(
        [&]
        {
            if (auto* multi = multiAt(index))
                name = mode == 0 ? multi->getPresetId()
                                 : multi->getName() + (multi->isModified() ? "*" : "");
        });
    copyText(name, text);
}

void Meridan6Lib::selectPresetByName(const char* name)
{
    if (name == nullptr)
        return;
    // The player's names are 8-bit texts; identifiers are compared exactly.
    const auto identifier = juce::String::fromUTF8(name);
    PluginMessageThread::runOnMessageThread(
        [&]
        {
            if (auto* multis = filter != nullptr ? filter->getMultiFilter() : nullptr)
                multis->selectPreset(multis->getPresetById(identifier), false);
        });
    shared_synth::ZeroedPages::populate();
}

bool Meridan6Lib::getVoiceMode(int* voices, bool* unison)
{
    const int m = truncClamp(getParameter(kPolyMode), 5.0f, 0, 4);
    const bool flag = m == 2;
    const int count = flag ? truncClamp(getParameter(kUnisonVoices), 3.0f, 0, 2) + 2
                           : truncClamp(getParameter(kPolyphony), 31.0f, 0, 30) + 2;
    if (unison != nullptr)
        *unison = flag;
    if (voices != nullptr)
        *voices = count;
    // The interface's result is a truth value: the voice count, never 0, reads as true.
    return count != 0;
}

int Meridan6Lib::resetParameters()
{
    setParameter(245, 1.0f);
    setParameter(241, 1.0f);
    setParameter(246, 0.0f);
    setParameter(242, 0.0f);
    for (int a = 0; a < 2; ++a)
    {
        if (getParameter(92 * a + 6) < 0.01f && getParameter(92 * a + 17) < 0.01f &&
            getParameter(92 * a + 20) < 0.01f)
        {
            setParameter(11 * a + 211, 0.0f);
            setParameter(92 * a, 0.664f);
            setParameter(11 * a + 212, 0.0f);
            setParameter(92 * a + 1, 0.0f);
        }
    }
    return 1;
}

int Meridan6Lib::checkParameters()
{
    static constexpr int kPairs[][2] = {{600, 603}, {601, 604}, {602, 605}};
    for (const auto& pair : kPairs)
        if (getParameter(pair[0]) >= 0.08f && std::fabs(getParameter(pair[1]) - 0.5f) > 0.01f)
            return 3;
    setParameter(600, 0.7222222f);
    setParameter(603, 0.75f);
    return 1;
}

int Meridan6Lib::checkState(bool reset, bool check)
{
    const int a = reset ? resetParameters() : 0;
    const int b = check ? checkParameters() : 0;
    return std::max({a, b, 0});
}
} // namespace meridan

// The plug-in side of the VST 2 shell's own entry, should a host load engine F's shell
// directly: an initialised engine F filter over the engine file's folder, or null.
AudioFilterBase* createPluginFilter()
{
    static const meridan::VelmoraFindFolder folder(meridan::VelmoraFindFolder::kEngineName);
    auto filter = std::make_unique<meridan::MeridanAudioFilter>(folder);
    return filter->initialise() ? filter.release() : nullptr;
}
