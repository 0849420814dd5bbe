#include "player/standalone/StandaloneDeviceSetup.h"

#include <jack/jack.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr const char* deviceSetupTag = "DEVICESETUP";

bool isOpenDevice(juce::AudioDeviceManager& deviceManager, const juce::XmlElement& state)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return false;

    auto name = state.getStringAttribute("audioDeviceName");
    if (name.isEmpty())
        name = state.getStringAttribute("audioOutputDeviceName");
    if (name.isEmpty())
        name = state.getStringAttribute("audioInputDeviceName");
    return device->getTypeName() == state.getStringAttribute("deviceType") &&
           device->getName() == name;
}

// A client of the JACK server held from the question until the start is over. The JACK
// client library sets up its shared state with the server once per process, while any of
// its clients is open, and the server's port table is paged in as it is first read; a
// client that comes alone pays both and undoes them when it closes. Held open while the
// device type scans and the device connects, it lets them reuse both. The library is
// loaded as the GUI library loads it, so that the program also runs without JACK.
class JackConnection
{
public:
    JackConnection()
    {
        for (const char* name : {"libjack.so.0", "libjack.so"})
            if ((library = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) != nullptr)
                break;
        if (library == nullptr)
            return;
        openClient = reinterpret_cast<OpenClient>(dlsym(library, "jack_client_open"));
        closeClient = reinterpret_cast<CloseClient>(dlsym(library, "jack_client_close"));
        if (openClient == nullptr || closeClient == nullptr)
            return;
        jack_status_t status{};
        client = openClient("Wavorium-start", JackNoStartServer, &status);
    }

    ~JackConnection()
    {
        if (client != nullptr)
            closeClient(client);
        if (library != nullptr)
            dlclose(library);
    }

    JackConnection(const JackConnection&) = delete;
    JackConnection& operator=(const JackConnection&) = delete;

private:
    using OpenClient = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    using CloseClient = int (*)(jack_client_t*);

    void* library = nullptr;
    OpenClient openClient = nullptr;
    CloseClient closeClient = nullptr;
    jack_client_t* client = nullptr;
};

// A device type that has already been scanned, in a manager's list: the manager's first
// scan of its types leaves it as it is; everything else goes to the type itself.
class ScannedDeviceType : public juce::AudioIODeviceType, private juce::AudioIODeviceType::Listener
{
public:
    explicit ScannedDeviceType(std::unique_ptr<juce::AudioIODeviceType> scannedType)
        : juce::AudioIODeviceType(scannedType->getTypeName())
        , type(std::move(scannedType))
    {
        // Its devices tell their own type when their channels change; the manager listens
        // to this one.
        type->addListener(this);
    }
    ~ScannedDeviceType() override { type->removeListener(this); }

    void scanForDevices() override
    {
        if (std::exchange(firstScanSkipped, true))
            type->scanForDevices();
    }
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return type->getDeviceNames(wantInputNames);
    }
    int getDefaultDeviceIndex(bool forInput) const override
    {
        return type->getDefaultDeviceIndex(forInput);
    }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        return type->getIndexOfDevice(device, asInput);
    }
    bool hasSeparateInputsAndOutputs() const override
    {
        return type->hasSeparateInputsAndOutputs();
    }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                      const juce::String& inputDeviceName) override
    {
        return type->createDevice(outputDeviceName, inputDeviceName);
    }

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> type;
    bool firstScanSkipped = false;
};
} // namespace

std::unique_ptr<juce::XmlElement>
StandaloneDeviceSetup::preferredDefault(juce::AudioDeviceManager& deviceManager)
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != jackTypeName)
            continue;

        // The clients of a running server, as the manager's scan just listed them when it
        // made its types (each scan opens a client of the server, which is slow on a busy
        // machine); an empty list is looked at again, as the server may have started since
        // the manager last looked. Nothing when no server answers.
        auto outputs = type->getDeviceNames(false);
        if (outputs.isEmpty())
        {
            type->scanForDevices();
            outputs = type->getDeviceNames(false);
        }
        if (outputs.isEmpty())
            return {};

        const int index = juce::jlimit(0, outputs.size() - 1, type->getDefaultDeviceIndex(false));
        auto state = std::make_unique<juce::XmlElement>(deviceSetupTag);
        state->setAttribute("deviceType", type->getTypeName());
        state->setAttribute("audioOutputDeviceName", outputs[index]);
        state->setAttribute("audioInputDeviceName", juce::String());
        return state;
    }
    return {};
}

juce::String StandaloneDeviceSetup::describeCurrentDevice(juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};

    return device->getTypeName() + " / \"" + device->getName() + "\", " +
           juce::String(device->getCurrentSampleRate(), 0) + " Hz, " +
           juce::String(device->getCurrentBufferSizeSamples()) + " samples, " +
           juce::String(device->getActiveInputChannels().countNumberOfSetBits()) + " in / " +
           juce::String(device->getActiveOutputChannels().countNumberOfSetBits()) + " out";
}

bool StandaloneDeviceSetup::settleJackOutputs(juce::AudioDeviceManager& deviceManager)
{
    const auto outputsShown = [&deviceManager]
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        if (device == nullptr || device->getTypeName() != jackTypeName)
            return true;
        const int wanted = juce::jmin(numOutputChannels, device->getOutputChannelNames().size());
        return device->getActiveOutputChannels().countNumberOfSetBits() >= wanted;
    };

    for (int attempt = 1;; ++attempt)
    {
        for (int waited = 0; waited < jackSettleAttemptMs; waited += jackSettleStepMs)
        {
            if (outputsShown())
                return true;
            auto* messages = juce::MessageManager::getInstance();
            if (!messages->runDispatchLoopUntil(jackSettleStepMs))
                return false; // quitting
        }
        if (outputsShown())
            return true;
        if (attempt >= jackOpenAttempts)
            return false;
        // The notification came before the server showed the connections, and no other
        // will come: connect and look again.
        deviceManager.closeAudioDevice();
        deviceManager.restartLastAudioDevice();
    }
}

// Shared with the asking thread, which may outlive the wait when the server hangs.
struct StandaloneDeviceSetup::JackQuestion
{
    juce::WaitableEvent answered{true}; // stays signalled: the answer is looked at twice
    std::atomic<JackServer> answer{JackServer::noServer};
    // Written by the asking thread before it signals the answer; taken after it.
    std::unique_ptr<juce::AudioIODeviceType> scanned;
    // Closed with the question: once the start is over, or by the asking thread when the
    // answer came too late.
    std::unique_ptr<JackConnection> connection;
    bool asked = false;

    // The other device types, scanned beside the question on a thread of their own: the
    // ALSA type's scan parses the ALSA configuration and probes every card and PCM, tens of
    // milliseconds that the start would otherwise spend on the message thread just before
    // it opens its device. Written by the scanning thread before it signals.
    juce::WaitableEvent othersScanned{true};
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> others;
    bool othersAsked = false;
};

std::shared_ptr<StandaloneDeviceSetup::JackQuestion> StandaloneDeviceSetup::startAskingJackServer()
{
    auto question = std::make_shared<JackQuestion>();
    try
    {
        std::thread(
            [question]
            {
                auto connection = std::make_unique<JackConnection>();
                std::unique_ptr<juce::AudioIODeviceType> jack(
                    juce::AudioIODeviceType::createAudioIODeviceType_JACK());
                if (jack != nullptr)
                {
                    // Opens a client of the server, lists its ports and closes the client.
                    jack->scanForDevices();
                    if (!jack->getDeviceNames(false).isEmpty() ||
                        !jack->getDeviceNames(true).isEmpty())
                        question->answer = JackServer::answered;
                }
                question->scanned = std::move(jack);
                question->connection = std::move(connection);
                question->answered.signal();
            })
            .detach();
        question->asked = true;
    }
    catch (const std::system_error&)
    {
    }
    try
    {
        std::thread(
            [question]
            {
                std::vector<std::unique_ptr<juce::AudioIODeviceType>> others;
                others.emplace_back(juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
                for (auto& type : others)
                    if (type != nullptr)
                        type->scanForDevices();
                question->others = std::move(others);
                question->othersScanned.signal();
            })
            .detach();
        question->othersAsked = true;
    }
    catch (const std::system_error&)
    {
        // No thread: the manager scans its own types.
    }
    return question;
}

StandaloneDeviceSetup::JackServer
StandaloneDeviceSetup::awaitJackServer(const std::shared_ptr<JackQuestion>& question,
                                       int timeLimitMs)
{
    if (question == nullptr || !question->asked)
        return JackServer::notAsked;
    if (!question->answered.wait(timeLimitMs))
        return JackServer::noAnswer;
    return question->answer.load();
}

std::unique_ptr<juce::AudioIODeviceType>
StandaloneDeviceSetup::takeScannedJack(const std::shared_ptr<JackQuestion>& question)
{
    // Without the answer the asking thread may still be using its type.
    if (question == nullptr || !question->asked || !question->answered.wait(0))
        return {};
    return std::move(question->scanned);
}

std::vector<std::unique_ptr<juce::AudioIODeviceType>>
StandaloneDeviceSetup::takeScannedOtherTypes(const std::shared_ptr<JackQuestion>& question)
{
    if (question == nullptr || !question->othersAsked)
        return {};
    // No limit: a scan that hangs would hang the manager's own scan just the same.
    question->othersScanned.wait(-1);
    auto others = std::move(question->others);
    others.erase(std::remove(others.begin(), others.end(), nullptr), others.end());
    return others;
}

StandaloneDeviceSetup::JackServer StandaloneDeviceSetup::askJackServer(int timeLimitMs)
{
    return awaitJackServer(startAskingJackServer(), timeLimitMs);
}

void StandaloneDeviceSetup::leaveOutJack(juce::AudioDeviceManager& deviceManager)
{
    useScannedTypes(deviceManager, {}, false);
}

void StandaloneDeviceSetup::useScannedJack(juce::AudioDeviceManager& deviceManager,
                                           std::unique_ptr<juce::AudioIODeviceType> scannedJack)
{
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> scanned;
    scanned.push_back(std::move(scannedJack));
    useScannedTypes(deviceManager, std::move(scanned), true);
}

void StandaloneDeviceSetup::useScannedTypes(
    juce::AudioDeviceManager& deviceManager,
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> scannedTypes, bool withJack)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    deviceManager.createAudioDeviceTypes(types);
    while (!types.isEmpty())
    {
        std::unique_ptr<juce::AudioIODeviceType> type(types.removeAndReturn(0));
        if (!withJack && type->getTypeName() == jackTypeName)
            continue;
        // The scanned type of the same name takes this one's place in the list.
        for (auto& scanned : scannedTypes)
            if (scanned != nullptr && scanned->getTypeName() == type->getTypeName())
            {
                type = std::make_unique<ScannedDeviceType>(std::move(scanned));
                break;
            }
        deviceManager.addAudioDeviceType(std::move(type));
    }
}

StandaloneDeviceSetup::Result StandaloneDeviceSetup::open(juce::AudioDeviceManager& deviceManager,
                                                          const juce::XmlElement* savedState)
{
    return open(deviceManager, savedState, JackServer::notAsked);
}

StandaloneDeviceSetup::Result StandaloneDeviceSetup::open(juce::AudioDeviceManager& deviceManager,
                                                          const juce::XmlElement* savedState,
                                                          JackServer jackServer)
{
    return open(deviceManager, savedState, jackServer, nullptr);
}

StandaloneDeviceSetup::Result
StandaloneDeviceSetup::open(juce::AudioDeviceManager& deviceManager,
                            const juce::XmlElement* savedState, JackServer jackServer,
                            std::unique_ptr<juce::AudioIODeviceType> scannedJack)
{
    return open(deviceManager, savedState, jackServer, std::move(scannedJack), {});
}

StandaloneDeviceSetup::Result
StandaloneDeviceSetup::open(juce::AudioDeviceManager& deviceManager,
                            const juce::XmlElement* savedState, JackServer jackServer,
                            std::unique_ptr<juce::AudioIODeviceType> scannedJack,
                            std::vector<std::unique_ptr<juce::AudioIODeviceType>> scannedOthers)
{
    return finishOpening(deviceManager,
                         openUnsettled(deviceManager, savedState, jackServer,
                                       std::move(scannedJack), std::move(scannedOthers)));
}

StandaloneDeviceSetup::Opening StandaloneDeviceSetup::openUnsettled(
    juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedState,
    JackServer jackServer, std::unique_ptr<juce::AudioIODeviceType> scannedJack,
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> scannedOthers)
{
    Opening opening;
    if (jackServer == JackServer::noAnswer)
    {
        useScannedTypes(deviceManager, std::move(scannedOthers), false);
        opening.jackLeftOut = "the JACK server did not answer within " +
                              juce::String(jackAnswerLimitMs / 1000) + " s and is left out";
    }
    else if (scannedJack != nullptr || !scannedOthers.empty())
    {
        scannedOthers.push_back(std::move(scannedJack));
        useScannedTypes(deviceManager, std::move(scannedOthers), true);
    }

    std::unique_ptr<juce::XmlElement> preferred;
    const juce::XmlElement* state = nullptr;

    if (savedState != nullptr && savedState->hasTagName(deviceSetupTag))
    {
        state = savedState;
        opening.origin = "from standalone.prefs";
    }
    else if (jackServer != JackServer::noAnswer &&
             (preferred = preferredDefault(deviceManager)) != nullptr)
    {
        state = preferred.get();
        opening.origin = "default: JACK server running";
    }
    else
    {
        opening.origin = "default";
    }

    opening.error = deviceManager.initialise(numInputChannels, numOutputChannels, state, true);
    // initialise() falls back to the default device on its own; say so when it did. (Settling
    // later reopens the same device, never another.)
    if (state != nullptr && deviceManager.getCurrentAudioDevice() != nullptr &&
        !isOpenDevice(deviceManager, *state))
        opening.origin = "default; the device named " + opening.origin + " could not be opened";
    return opening;
}

StandaloneDeviceSetup::Result
StandaloneDeviceSetup::finishOpening(juce::AudioDeviceManager& deviceManager,
                                     const Opening& opening)
{
    const bool outputsSettled = settleJackOutputs(deviceManager);

    Result result;
    const auto current = describeCurrentDevice(deviceManager);
    if (current.isNotEmpty())
    {
        result.description = "audio device " + current + " (" + opening.origin + ")";
        if (!outputsSettled)
            result.description += "; not every output port is connected yet";
        if (opening.jackLeftOut.isNotEmpty())
            result.description += "; " + opening.jackLeftOut;
        return result;
    }

    result.error = opening.error;
    if (result.error.isEmpty())
        result.error = "no audio device was found";
    if (opening.jackLeftOut.isNotEmpty())
        result.error += "; " + opening.jackLeftOut;
    result.description = "no audio device opened (" + result.error.replace("\n", " ") +
                         "); running without audio until one is chosen in "
                         "File > Audio & Midi Preferences...";
    return result;
}
