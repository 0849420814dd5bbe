/*
 * Keeps the keyboard's controls and the player's parameters in step, in both directions.
 * tcxManagerEvent turns keyboard events into parameter changes, and updateKeyboardControl carries
 * parameter changes back. Where a reported position differs from its parameter, takeoverStates
 * holds the control off until it reaches the parameter's value. Positions are asked for one at a
 * time from pendingRequests, which both the timer and each controlValue event advance.
 */
#include "player/midi/TcxWavoriumMapper.h"

#include "player/IVelmoraInstrument.h"
#include "plugin_filter/AudioFilterBase.h"

#include <cstdlib>

namespace
{
constexpr int32_t lastEnvelopeSlider = 0x0E;
constexpr int32_t lastValueControl = 0x0A;
constexpr int32_t levelControl = 0x30;

// The non-interactive variable counts as soon as it is set, even to an empty string, whereas
// DISPLAY must hold some text.
bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return std::getenv("VELMORA_NONINTERACTIVE") == nullptr && display != nullptr &&
           display[0] != '\0';
}
} // namespace

TcxWavoriumMapper::TcxWavoriumMapper(TcxMidiPorts* ports)
    : keyboardManager(ports)
    , splashEnabled(hasDisplay())
{
    keyboardManager.addListener(&asyncListener);
}

TcxWavoriumMapper::~TcxWavoriumMapper()
{
    // The timer stops first so that no queued request goes out during the shutdown.
    stopTimer();
    switchIndicatorsOff();
    keyboardManager.removeListener(&asyncListener);
}

void TcxWavoriumMapper::setPlayer(IVelmoraInstrument* newPlayer)
{
    player = newPlayer;
    // Null when the player is not also a filter; parameter access then goes through the player
    // itself.
    playerFilter = dynamic_cast<AudioFilterBase*>(newPlayer);
}

// Truncates rather than rounds: 0.5 gives 63.5 and so 63.
int32_t TcxWavoriumMapper::toControlValue(float value) noexcept
{
    return static_cast<int32_t>(value * 127.0f);
}

float TcxWavoriumMapper::toParameterValue(int32_t controlValue) noexcept
{
    return static_cast<float>(controlValue) / 127.0f;
}

float TcxWavoriumMapper::getPlayerParameter(int32_t index)
{
    if (playerFilter != nullptr)
        return playerFilter->getParameter(index);
    return player != nullptr ? player->getParameter(index) : 0.0f;
}

// A filter, when present, takes the change in place of the player; with neither set, the value is
// dropped.
void TcxWavoriumMapper::setPlayerParameter(int32_t index, float value)
{
    if (playerFilter != nullptr)
        playerFilter->setParameter(index, value);
    else if (player != nullptr)
        player->setParameterNotifyingHost(index, value);
}

// 0 means the control drives its parameter directly, 1 that the parameter was above the control's
// reported position, and -1 that it was below. A parameter without an entry counts as 0.
int32_t TcxWavoriumMapper::getTakeoverState(int32_t parameter) const
{
    const auto found = takeoverStates.find(parameter);
    return found != takeoverStates.end() ? found->second : 0;
}

void TcxWavoriumMapper::tcxManagerEvent(int32_t event, int32_t a, int32_t b, int32_t)
{
    switch (event)
    {
    case TcxEvent::connected:
        firstConnection = true;
        keyboardManager.requestControlAssignments();
        showSplash();
        break;

    case TcxEvent::assignmentsReceived:
        // Control 0 stands for the whole table, so every mapped performance parameter is sent;
        // another id refreshes that control alone. When sending a value fails, the control's
        // position is requested instead.
        if (a == 0)
        {
            for (int32_t p = 0; p < numPerformanceParameters; ++p)
            {
                const int32_t id = itemMapping.getControl(p);
                if (id == TcxItemMapping::noControl)
                    continue;
                if (!keyboardManager.sendControlValue(id, toControlValue(getPlayerParameter(p))))
                    queueRequest(id);
            }
        }
        else
        {
            const int32_t p = itemMapping.getParameter(a);
            // A control the player does not map has no value to send.
            if (p != TcxItemMapping::noParameter &&
                !keyboardManager.sendControlValue(a, toControlValue(getPlayerParameter(p))))
                queueRequest(a);
        }
        if (firstConnection)
            keyboardManager.requestGroup04();
        break;

    case TcxEvent::controlMoved:
    {
        // A control the player does not map is ignored rather than steering the level.
        const int32_t p = itemMapping.getParameter(a);
        if (p == TcxItemMapping::noParameter)
            break;
        const int32_t state = getTakeoverState(p);
        const float value = toParameterValue(b);
        if (state == 0)
        {
            setPlayerParameter(p, value);
            break;
        }
        const int32_t current = toControlValue(getPlayerParameter(p));
        // In state 1 with the parameter at 80, a move to 70 only updates the position display,
        // while a move to 85 has reached the value and takes over. State -1 mirrors this from
        // above.
        if ((state > 0 && current <= b) || (state < 0 && current >= b))
        {
            takeoverStates[p] = 0;
            setPlayerParameter(p, value);
            setPlayerParameter(positionDisplayOffset + p, value);
        }
        else
        {
            setPlayerParameter(positionDisplayOffset + p, value);
        }
        break;
    }

    case TcxEvent::controlValue:
    {
        const int32_t p = itemMapping.getParameter(a);
        if (p != TcxItemMapping::noParameter)
        {
            const int32_t current = toControlValue(getPlayerParameter(p));
            // Compared as 0-127 integers, so a difference smaller than one control step counts as
            // equal.
            if (current == b)
            {
                takeoverStates[p] = 0;
            }
            else
            {
                takeoverStates[p] = current > b ? 1 : -1;
                setPlayerParameter(positionDisplayOffset + p, toParameterValue(b));
            }
        }
        // Runs for unmapped controls too, so that one of them does not hold up the queue.
        sendNextRequest();
        break;
    }

    case TcxEvent::octave:
        // The octave is passed on as it came, without the scaling to 0-1 that control values get.
        setPlayerParameter(octaveParameter, static_cast<float>(a));
        if (firstConnection)
        {
            // The first octave event after a connection ends the start-up phase; later ones leave
            // the indicators alone.
            switchIndicatorsOff();
            firstConnection = false;
        }
        break;

    default:
        break;
    }
}

void TcxWavoriumMapper::updateKeyboardControl(int32_t parameter, float value)
{
    const int32_t id = itemMapping.getControl(parameter);
    if (id == TcxItemMapping::noControl)
        return;
    // Controls 0x0B to 0x0E are not sent a value even with an output open. Their position is
    // requested, and the controlValue event then sets the takeover state.
    if (keyboardManager.hasKeyboardOutput() && (id <= lastValueControl || id == levelControl))
        keyboardManager.sendControlValue(id, toControlValue(value));
    else if (id <= lastEnvelopeSlider)
        queueRequest(id);
}

void TcxWavoriumMapper::queueRequest(int32_t control)
{
    // Higher ids, the level control 0x30 among them, are dropped here, so callers need not filter
    // them.
    if (control > lastEnvelopeSlider)
        return;
    pendingRequests.push_back(control);
    // A running timer is left alone, since restarting it on each new request would keep putting
    // off the next tick.
    if (!isTimerRunning())
        startTimer(requestIntervalMs);
}

void TcxWavoriumMapper::sendNextRequest()
{
    if (pendingRequests.empty())
        return;
    const int32_t id = pendingRequests.front();
    pendingRequests.erase(pendingRequests.begin());
    keyboardManager.requestControlValue(id);
}

void TcxWavoriumMapper::timerCallback()
{
    // The timer stops on the first tick that finds the queue empty; queueRequest starts it again.
    if (pendingRequests.empty())
    {
        stopTimer();
        return;
    }
    sendNextRequest();
}

void TcxWavoriumMapper::switchIndicatorsOff()
{
    for (int32_t n = 0; n < numIndicators; ++n)
        keyboardManager.sendIndicator(firstIndicatorId + n, 0);
}

void TcxWavoriumMapper::showSplash()
{
    // Counted even when the splash is disabled or no presenter is set.
    ++splashCount;
    if (!splashEnabled)
        return;
    if (auto presenter = splashPresenter())
        presenter();
}

TcxWavoriumMapper::SplashPresenter& TcxWavoriumMapper::splashPresenter() noexcept
{
    // A function-local static, so all mappers share one presenter, and it is null until
    // setSplashPresenter is called.
    static SplashPresenter presenter = nullptr;
    return presenter;
}

void TcxWavoriumMapper::setSplashPresenter(SplashPresenter presenter) noexcept
{
    splashPresenter() = presenter;
}
