#pragma once

// Ties a Tactora controller keyboard to the player. The mapper owns the keyboard manager
// that finds the keyboard, and translates between the keyboard's physical controls and the
// player's parameters (TcxItemMapping).
//
// Connection: event 0 asks for the keyboard's assignments (and shows KBTSplash); event 1
// sends the performance values to the controls that take a value (01-0A, 30) and queues
// position requests for the others, the envelope sliders 0B-0E; each reply (event 3)
// starts a soft takeover when the slider stands elsewhere than the value; the octave reply
// (event 5) sets the octave parameter and switches the eight indicators off.
//
// Soft takeover: while a slider's position differs from its parameter, moving it only
// shows the position in the editor (parameter 200000 + p); once it reaches or crosses
// the value, the parameter follows.
//
// Runs entirely on the message thread: keyboard events arrive through AsyncTcxListener,
// position requests are paced by a 100 ms timer that runs only while some are pending.

#include "keyboard/TcxManager.h"
#include "player/midi/AsyncTcxListener.h"
#include "player/midi/TcxItemMapping.h"

#include <juce_events/juce_events.h>

#include <map>
#include <vector>

class AudioFilterBase;
class IVelmoraInstrument;

class TcxWavoriumMapper : public TcxManagerListener, public juce::Timer
{
public:
    static constexpr int requestIntervalMs = 100;
    static constexpr int32_t firstIndicatorId = 99;
    static constexpr int32_t numIndicators = 8;
    static constexpr int32_t positionDisplayOffset = 200000;
    static constexpr int32_t octaveParameter = 39;
    static constexpr int32_t numPerformanceParameters = 17;

    // ports: the MIDI port layer of the keyboard manager, null for the real ports.
    explicit TcxWavoriumMapper(TcxMidiPorts* ports = nullptr);
    ~TcxWavoriumMapper() override;

    // The player, reached through its parameters. When it is also the player filter the
    // mapper sets parameters through the filter's setParameter; otherwise through
    // setParameterNotifyingHost. Not owned.
    void setPlayer(IVelmoraInstrument* player);

    // Message thread (from AsyncTcxListener). Acts on events 0, 1, 2, 3 and 5.
    void tcxManagerEvent(int32_t event, int32_t a, int32_t b, int32_t extra) override;

    // Message thread, for each performance parameter 0-16 after a preset was selected.
    void updateKeyboardControl(int32_t parameter, float value);

    // Message thread: one paced position request.
    void timerCallback() override;

    TcxManager& getKeyboardManager() noexcept { return keyboardManager; }
    AsyncTcxListener& getAsyncListener() noexcept { return asyncListener; }
    const TcxItemMapping& getItemMapping() const noexcept { return itemMapping; }

    // Takeover state of a parameter: 0 following, +1 value above the control, -1 below.
    int32_t getTakeoverState(int32_t parameter) const;
    const std::vector<int32_t>& getPendingRequests() const noexcept { return pendingRequests; }
    bool isFirstConnection() const noexcept { return firstConnection; }

    // The splash is shown only where there is a display and a user interface that draws it
    // (the player's installs the presenter); the count is kept either way.
    void setSplashEnabled(bool enabled) noexcept { splashEnabled = enabled; }
    using SplashPresenter = void (*)();
    // Message thread, before any keyboard connects.
    static void setSplashPresenter(SplashPresenter presenter) noexcept;
    int getSplashCount() const noexcept { return splashCount; }

    // Parameter value 0.0-1.0 to control value 0-127 (truncated) and back.
    static int32_t toControlValue(float value) noexcept;
    static float toParameterValue(int32_t controlValue) noexcept;

private:
    float getPlayerParameter(int32_t index);
    void setPlayerParameter(int32_t index, float value);
    void queueRequest(int32_t control);
    void sendNextRequest();
    void switchIndicatorsOff();
    void showSplash();
    static SplashPresenter& splashPresenter() noexcept;

    IVelmoraInstrument* player = nullptr;
    AudioFilterBase* playerFilter = nullptr;
    TcxManager keyboardManager;
    TcxItemMapping itemMapping;
    AsyncTcxListener asyncListener{*this};
    std::map<int32_t, int32_t> takeoverStates;
    std::vector<int32_t> pendingRequests;
    bool firstConnection = true;
    bool splashEnabled;
    int splashCount = 0;

    JUCE_DECLARE_NON_COPYABLE(TcxWavoriumMapper)
};
