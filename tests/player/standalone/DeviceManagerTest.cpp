// The device manager's filter hand-over and the start-up choice of device, on
// fake device types so that no sound card or server is needed.

#include "player/standalone/AudioFilterStreamingDeviceManager.h"
#include "player/standalone/StandaloneDeviceSetup.h"
#include "tests/player/standalone/FakeAudioDevice.h"
#include "tests/player/standalone/RecordingFilter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
FilterDescription stereoInstrument()
{
    FilterDescription d;
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.isSynth = true;
    d.wantsMidiInput = true;
    return d;
}

FakeAudioDevice* currentFake(juce::AudioDeviceManager& manager)
{
    return dynamic_cast<FakeAudioDevice*>(manager.getCurrentAudioDevice());
}

// Device types are only created when a manager has none, so these stand in for
// all of them.
void addType(juce::AudioDeviceManager& manager, const juce::String& name, juce::StringArray devices,
             int outputs = 2)
{
    manager.addAudioDeviceType(
        std::make_unique<FakeAudioDeviceType>(name, std::move(devices), 2, outputs, 48000.0, 128));
}

juce::XmlElement savedState(const juce::String& type, const juce::String& device)
{
    juce::XmlElement e("DEVICESETUP");
    e.setAttribute("deviceType", type);
    e.setAttribute("audioOutputDeviceName", device);
    e.setAttribute("audioInputDeviceName", "");
    return e;
}
} // namespace

TEST(AudioFilterStreamingDeviceManager, SetFilterStartsTheStreamerOnAnOpenDevice)
{
    RecordingFilter filter;
    filter.wanted = stereoInstrument();
    AudioFilterStreamingDeviceManager manager;
    addType(manager, "Fake", {"mono card"}, 1);
    ASSERT_TRUE(manager.initialise(0, 2, nullptr, true).isEmpty());
    ASSERT_NE(currentFake(manager), nullptr);

    manager.setFilter(&filter);
    ASSERT_NE(manager.getStreamer(), nullptr);
    EXPECT_EQ(filter.getCallbacks(), manager.getStreamer());
    EXPECT_EQ(filter.prepares, 1);
    EXPECT_EQ(filter.preparedRate, 48000.0);
    EXPECT_EQ(filter.preparedBlockSize, 128);

    // The one-output device still gives the filter its two outputs.
    currentFake(manager)->render(128);
    ASSERT_EQ(filter.blocks.size(), 1u);
    EXPECT_EQ(filter.blocks[0].numOutputs, 2);
    EXPECT_EQ(currentFake(manager)->outputData.getSample(0, 0), RecordingFilter::outputLevel(0));

    manager.setFilter(nullptr);
    EXPECT_EQ(manager.getStreamer(), nullptr);
    EXPECT_EQ(filter.releases, 1);
    EXPECT_EQ(filter.getCallbacks(), nullptr);

    // Nothing streams to a removed filter; the device plays silence.
    currentFake(manager)->render(128);
    EXPECT_EQ(filter.blocks.size(), 1u);
    EXPECT_EQ(currentFake(manager)->outputData.getSample(0, 0), 0.0f);
}

TEST(AudioFilterStreamingDeviceManager, ANewFilterReplacesTheOldOne)
{
    RecordingFilter first, second;
    first.wanted = second.wanted = stereoInstrument();
    AudioFilterStreamingDeviceManager manager;
    addType(manager, "Fake", {"card"});
    ASSERT_TRUE(manager.initialise(0, 2, nullptr, true).isEmpty());

    manager.setFilter(&first);
    manager.setFilter(&second);

    EXPECT_EQ(first.prepares, 1);
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(first.getCallbacks(), nullptr);
    EXPECT_EQ(second.prepares, 1);
    EXPECT_EQ(second.getCallbacks(), manager.getStreamer());

    currentFake(manager)->render(64);
    EXPECT_TRUE(first.blocks.empty());
    EXPECT_EQ(second.blocks.size(), 1u);
    manager.setFilter(nullptr);
}

TEST(AudioFilterStreamingDeviceManager, WithoutADeviceTheStreamerWaitsUnprepared)
{
    RecordingFilter filter; // outlives the manager, as the window's filter does
    filter.wanted = stereoInstrument();
    AudioFilterStreamingDeviceManager manager;
    addType(manager, "Fake", {});
    manager.initialise(0, 2, nullptr, true);
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);

    manager.setFilter(&filter);
    ASSERT_NE(manager.getStreamer(), nullptr);
    EXPECT_FALSE(manager.getStreamer()->isPrepared());
    EXPECT_EQ(filter.prepares, 0);
    // Destroying the manager removes the streamer from the filter.
}

TEST(AudioFilterStreamingDeviceManager, DestructionDetachesTheFilter)
{
    RecordingFilter filter;
    filter.wanted = stereoInstrument();
    {
        AudioFilterStreamingDeviceManager manager;
        addType(manager, "Fake", {"card"});
        manager.initialise(0, 2, nullptr, true);
        manager.setFilter(&filter);
    }
    EXPECT_EQ(filter.getCallbacks(), nullptr);
    EXPECT_EQ(filter.releases, 1);
}

// Which device the program opens at start-up.
struct DeviceChoiceCase
{
    const char* name;
    juce::StringArray alsaDevices, jackDevices;
    const char* savedType; // null: nothing saved
    const char* savedDevice;
    const char* expectedType; // null: no device opens
    const char* expectedDevice;
    const char* expectedOrigin;
    bool choiceRemembered; // createStateXml() names a device afterwards
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const DeviceChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartupDeviceChoice : public testing::TestWithParam<DeviceChoiceCase>
{
};

TEST_P(StartupDeviceChoice, OpensTheExpectedDevice)
{
    const auto& c = GetParam();
    juce::AudioDeviceManager manager;
    addType(manager, "ALSA", c.alsaDevices);
    addType(manager, StandaloneDeviceSetup::jackTypeName, c.jackDevices);

    std::unique_ptr<juce::XmlElement> saved;
    if (c.savedType != nullptr)
        saved = std::make_unique<juce::XmlElement>(savedState(c.savedType, c.savedDevice));

    const auto result = StandaloneDeviceSetup::open(manager, saved.get());
    auto* device = manager.getCurrentAudioDevice();

    if (c.expectedType == nullptr)
    {
        EXPECT_EQ(device, nullptr);
        EXPECT_TRUE(result.error.isNotEmpty());
        EXPECT_TRUE(result.description.startsWith("no audio device opened")) << result.description;
        return;
    }

    ASSERT_NE(device, nullptr) << result.error;
    EXPECT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(device->getTypeName(), juce::String(c.expectedType));
    EXPECT_EQ(device->getName(), juce::String(c.expectedDevice));
    // No inputs and two outputs, whatever the device could offer.
    EXPECT_EQ(device->getActiveInputChannels().countNumberOfSetBits(), 0);
    EXPECT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_TRUE(result.description.contains(c.expectedOrigin)) << result.description;
    EXPECT_TRUE(result.description.contains("0 in / 2 out")) << result.description;

    const auto state = manager.createStateXml();
    EXPECT_EQ(state != nullptr, c.choiceRemembered);
    if (state != nullptr && c.savedType != nullptr)
    {
        // A saved choice that could not be opened is kept for the next start.
        EXPECT_EQ(state->getStringAttribute("deviceType"), juce::String(c.savedType));
        EXPECT_EQ(state->getStringAttribute("audioOutputDeviceName"), juce::String(c.savedDevice));
    }
    else if (state != nullptr)
    {
        EXPECT_EQ(state->getStringAttribute("deviceType"), juce::String(c.expectedType));
        EXPECT_EQ(state->getStringAttribute("audioOutputDeviceName"),
                  juce::String(c.expectedDevice));
    }
}

INSTANTIATE_TEST_SUITE_P(
    StandaloneDeviceSetup, StartupDeviceChoice,
    testing::Values(
        DeviceChoiceCase{"nothingSavedJackRunning",
                         {"hw card"},
                         {"system"},
                         nullptr,
                         nullptr,
                         "JACK",
                         "system",
                         "default: JACK server running",
                         true},
        DeviceChoiceCase{"nothingSavedNoJackServer",
                         {"hw card"},
                         {},
                         nullptr,
                         nullptr,
                         "ALSA",
                         "hw card",
                         "(default)",
                         false},
        DeviceChoiceCase{"savedAlsaWhileJackRuns",
                         {"hw card"},
                         {"system"},
                         "ALSA",
                         "hw card",
                         "ALSA",
                         "hw card",
                         "from standalone.prefs",
                         true},
        DeviceChoiceCase{"savedJack",
                         {"hw card"},
                         {"system"},
                         "JACK",
                         "system",
                         "JACK",
                         "system",
                         "from standalone.prefs",
                         true},
        DeviceChoiceCase{"savedDeviceGoneFallsBackToDefault",
                         {"hw card"},
                         {},
                         "ALSA",
                         "unplugged card",
                         "ALSA",
                         "hw card",
                         "could not be opened",
                         true},
        DeviceChoiceCase{"noDeviceAnywhere", {}, {}, nullptr, nullptr, nullptr, nullptr, "", false},
        DeviceChoiceCase{
            "savedButNoDeviceAnywhere", {}, {}, "JACK", "system", nullptr, nullptr, "", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(StandaloneDeviceSetup, AForeignSavedElementCountsAsNothingSaved)
{
    juce::AudioDeviceManager manager;
    addType(manager, "ALSA", {"hw card"});
    addType(manager, StandaloneDeviceSetup::jackTypeName, {"system"});
    juce::XmlElement foreign("SOMETHINGELSE");
    foreign.setAttribute("deviceType", "ALSA");
    const auto result = StandaloneDeviceSetup::open(manager, &foreign);
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(manager.getCurrentAudioDevice()->getTypeName(), "JACK");
}

namespace
{
// A manager whose usual device types are fakes: an ALSA card and a JACK server.
class FakeTypesManager : public juce::AudioDeviceManager
{
public:
    explicit FakeTypesManager(juce::StringArray alsaDevices)
        : alsa(std::move(alsaDevices))
    {
    }
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add(new FakeAudioDeviceType("ALSA", alsa, 2, 2, 48000.0, 128));
        types.add(new FakeAudioDeviceType(StandaloneDeviceSetup::jackTypeName, {"system"}, 0, 2,
                                          48000.0, 128));
    }

private:
    juce::StringArray alsa;
};
} // namespace

// A JACK server that did not answer is left out: not scanned, not chosen, not even when
// the saved state names it; the other types' device opens, or none, and the report says
// why JACK is missing.
TEST(StandaloneDeviceSetup, AJackServerThatDidNotAnswerIsLeftOut)
{
    const auto saved = savedState(StandaloneDeviceSetup::jackTypeName, "system");
    for (const bool withCard : {true, false})
    {
        FakeTypesManager manager(withCard ? juce::StringArray{"hw card"} : juce::StringArray{});
        const auto result = StandaloneDeviceSetup::open(
            manager, &saved, StandaloneDeviceSetup::JackServer::noAnswer);
        for (auto* type : manager.getAvailableDeviceTypes())
            EXPECT_NE(type->getTypeName(), StandaloneDeviceSetup::jackTypeName);
        EXPECT_TRUE(result.description.contains("JACK server did not answer"))
            << result.description;
        auto* device = manager.getCurrentAudioDevice();
        if (withCard)
        {
            ASSERT_NE(device, nullptr) << result.error;
            EXPECT_EQ(device->getTypeName(), "ALSA");
            EXPECT_TRUE(result.error.isEmpty()) << result.error;
        }
        else
        {
            EXPECT_EQ(device, nullptr);
            EXPECT_TRUE(result.description.startsWith("no audio device opened"))
                << result.description;
        }
    }
}

// The JACK type that was scanned to ask the server takes the place of the manager's own, in
// its place in the list: its device opens, and the manager's first scan of its types leaves
// its devices as found (a scan of a real JACK type connects to the server again), while a
// later scan, such as the preferences dialog's, reaches it.
TEST(StandaloneDeviceSetup, TheScannedJackTypeServesTheStartWithoutAnotherScan)
{
    FakeTypesManager manager({"hw card"});
    auto scanned = std::make_unique<FakeAudioDeviceType>(StandaloneDeviceSetup::jackTypeName,
                                                         juce::StringArray{"running server"}, 0, 2,
                                                         48000.0, 128);
    auto* scannedType = scanned.get();
    const auto result = StandaloneDeviceSetup::open(
        manager, nullptr, StandaloneDeviceSetup::JackServer::answered, std::move(scanned));

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr) << result.error;
    EXPECT_EQ(device->getTypeName(), StandaloneDeviceSetup::jackTypeName);
    EXPECT_EQ(device->getName(), "running server");
    EXPECT_EQ(device, scannedType->lastCreated);
    EXPECT_TRUE(result.description.contains("(default: JACK server running)"))
        << result.description;
    EXPECT_EQ(scannedType->scans, 0);

    const auto& types = manager.getAvailableDeviceTypes();
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[0]->getTypeName(), "ALSA");
    EXPECT_EQ(types[1]->getTypeName(), StandaloneDeviceSetup::jackTypeName);
    types[1]->scanForDevices();
    EXPECT_EQ(scannedType->scans, 1);
}

// With no server of that name the answer comes at once: no server.
TEST(StandaloneDeviceSetup, AskingForAServerThatIsNotThereAnswersAtOnce)
{
    ::setenv("JACK_DEFAULT_SERVER", "wavorium-nobody-here", 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    const auto answer =
        StandaloneDeviceSetup::askJackServer(StandaloneDeviceSetup::jackAnswerLimitMs);
    EXPECT_NE(answer, StandaloneDeviceSetup::JackServer::noAnswer);
    EXPECT_NE(answer, StandaloneDeviceSetup::JackServer::answered);
}

namespace
{
// A JACK device as a busy server shows it: right after opening, only its first output's
// connection is visible. With notified set, the rest appears a little later through a
// connection notification handled on the message thread, which restarts a running
// callback as the real device does; without it, not until the device is opened again.
class LateConnectingDevice : public FakeAudioDevice
{
public:
    LateConnectingDevice(const juce::String& deviceName, bool notifies)
        : FakeAudioDevice(deviceName, StandaloneDeviceSetup::jackTypeName, 0, 2, 48000.0, 128)
        , notified(notifies)
    {
    }
    ~LateConnectingDevice() override { *alive = false; }

    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                      int block) override
    {
        const auto error = FakeAudioDevice::open(inputs, outputs, rate, block);
        allShown = false;
        if (notified)
            juce::Timer::callAfterDelay(60,
                                        [this, flag = alive]
                                        {
                                            if (*flag)
                                                showAll();
                                        });
        return error;
    }

    juce::BigInteger getActiveOutputChannels() const override
    {
        auto shown = FakeAudioDevice::getActiveOutputChannels();
        if (!allShown)
            shown.setRange(1, 255, false);
        return shown;
    }

    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        running = newCallback;
        FakeAudioDevice::start(newCallback);
    }

private:
    void showAll()
    {
        allShown = true;
        if (auto* runningCallback = running)
        {
            stop();
            start(runningCallback);
        }
    }

    const bool notified;
    bool allShown = false;
    juce::AudioIODeviceCallback* running = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class LateConnectingType : public FakeAudioDeviceType
{
public:
    explicit LateConnectingType(bool notifies)
        : FakeAudioDeviceType(StandaloneDeviceSetup::jackTypeName, {"system"}, 0, 2, 48000.0, 128)
        , notified(notifies)
    {
    }

    juce::AudioIODevice* createDevice(const juce::String& outputName,
                                      const juce::String& inputName) override
    {
        if ((outputName.isNotEmpty() ? outputName : inputName) != "system")
            return nullptr;
        ++created;
        // A device opened again sees the connections the server has published meanwhile.
        return new LateConnectingDevice("system", created == 1 ? notified : true);
    }

    int created = 0;

private:
    const bool notified;
};

struct LateConnectionCase
{
    const char* name;
    bool notified;
    int devicesCreated;
    // Opened in the start's two halves, with this long between them in which no message is
    // handled (the window and the player being made); 0 for one open().
    int busyMsBetweenHalves;
};

inline void PrintTo(const LateConnectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class LateJackConnections : public testing::TestWithParam<LateConnectionCase>
{
};
} // namespace

// Whatever the server's timing, the first start opens both outputs, says so, and prepares
// the filter once.
TEST_P(LateJackConnections, TheDeviceOpensWithBothOutputsAndPreparesTheFilterOnce)
{
    const auto& c = GetParam();
    juce::MessageManager::getInstance();
    RecordingFilter filter;
    filter.wanted = stereoInstrument();
    AudioFilterStreamingDeviceManager manager;
    auto type = std::make_unique<LateConnectingType>(c.notified);
    auto* lateType = type.get();
    manager.addAudioDeviceType(std::move(type));

    StandaloneDeviceSetup::Result result;
    if (c.busyMsBetweenHalves == 0)
    {
        result = StandaloneDeviceSetup::open(manager, nullptr);
    }
    else
    {
        const auto opening = StandaloneDeviceSetup::openUnsettled(
            manager, nullptr, StandaloneDeviceSetup::JackServer::notAsked, nullptr, {});
        ASSERT_NE(manager.getCurrentAudioDevice(), nullptr) << opening.error;
        // The server's notification falls due meanwhile and waits in the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.busyMsBetweenHalves));
        result = StandaloneDeviceSetup::finishOpening(manager, opening);
    }
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr) << result.error;
    EXPECT_TRUE(result.description.contains("0 in / 2 out")) << result.description;
    EXPECT_TRUE(result.description.contains("(default: JACK server running)"))
        << result.description;
    EXPECT_EQ(lateType->created, c.devicesCreated);

    manager.setFilter(&filter);
    // Any notification still to come would restart the callback now.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(filter.prepares, 1);
    currentFake(manager)->render(128);
    ASSERT_EQ(filter.blocks.size(), 1u);
    EXPECT_EQ(filter.blocks[0].numOutputs, 2);
    manager.setFilter(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    StandaloneDeviceSetup, LateJackConnections,
    testing::Values(LateConnectionCase{"ConnectionNotifiedLater", true, 1, 0},
                    LateConnectionCase{"NotificationTooEarlyReopens", false, 2, 0},
                    LateConnectionCase{"NotifiedWhileTheWindowIsMade", true, 1, 100},
                    LateConnectionCase{"TooEarlyWhileTheWindowIsMade", false, 2, 100}),
    [](const testing::TestParamInfo<LateConnectionCase>& caseInfo) { return caseInfo.param.name; });
