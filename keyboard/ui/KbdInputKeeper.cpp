#include "keyboard/ui/KbdInputKeeper.h"

// One opened device and where its messages go. The lock is held while a message is passed
// on, so the target cannot change (or go away) under a running callback.
class KbdInputKeeper::Route final : public TcxMidiInputCallback
{
public:
    void handleIncomingMidiMessage(TcxMidiInput*, const juce::MidiMessage& message) override
    {
        const juce::ScopedLock sl(lock);
        if (lender != nullptr)
            lender->handleIncomingMidiMessage(lentFace, message);
        else if (receiver != nullptr)
            (*receiver)(device.get(), message);
    }

    // Message thread.
    void lendTo(TcxMidiInputCallback* callback, TcxMidiInput* face)
    {
        const juce::ScopedLock sl(lock);
        lender = callback;
        lentFace = face;
    }

    void keepFor(const Receiver* target)
    {
        const juce::ScopedLock sl(lock);
        lender = nullptr;
        lentFace = nullptr;
        receiver = target;
    }

    void silence()
    {
        const juce::ScopedLock sl(lock);
        lender = nullptr;
        lentFace = nullptr;
        receiver = nullptr;
    }

    std::unique_ptr<TcxMidiInput> device;

private:
    juce::CriticalSection lock;
    TcxMidiInputCallback* lender = nullptr;
    TcxMidiInput* lentFace = nullptr;
    const Receiver* receiver = nullptr;
};

// What the manager holds: its deletion gives the device back to the keeper.
class KbdInputKeeper::LentInput final : public TcxMidiInput
{
public:
    LentInput(KbdInputKeeper& owner, std::shared_ptr<Route> r)
        : keeper(owner)
        , route(std::move(r))
        , name(route->device->getName())
    {
    }

    ~LentInput() override
    {
        route->silence();
        keeper.release(route.get());
    }

    juce::String getName() const override { return name; }
    void start() override { route->device->start(); }
    void stop() override
    {
        // The kept input goes on after its borrower stops it.
        if (keeper.keptName.isEmpty() || name != keeper.keptName)
            route->device->stop();
    }

private:
    KbdInputKeeper& keeper;
    std::shared_ptr<Route> route;
    const juce::String name;
};

KbdInputKeeper::KbdInputKeeper(TcxMidiPorts& p, Receiver r)
    : ports(p)
    , receiver(std::move(r))
{
}

KbdInputKeeper::~KbdInputKeeper()
{
    silenceAll();
}

void KbdInputKeeper::silenceAll()
{
    closeKeptInput();
    for (auto& route : routes)
        route->silence();
}

void KbdInputKeeper::keepInput(const juce::String& name)
{
    if (name.isEmpty() || (kept != nullptr && name == keptName))
        return;
    closeKeptInput();
    keptName = name;

    // Still lent to the search: it stays open when the search gives it back.
    for (auto& route : routes)
        if (route->device->getName() == name)
            return;

    // Already closed by the search: open it again by its name.
    const int index = ports.getInputNames().indexOf(name);
    if (index < 0)
        return;
    auto route = std::make_shared<Route>();
    route->device = ports.openInput(index, route.get());
    if (route->device == nullptr)
        return;
    route->keepFor(&receiver);
    route->device->start();
    kept = std::move(route);
}

bool KbdInputKeeper::hasKeptInput() const
{
    return kept != nullptr;
}

void KbdInputKeeper::closeKeptInput()
{
    keptName.clear();
    if (kept == nullptr)
        return;
    kept->silence();
    kept->device->stop();
    kept->device.reset();
    kept.reset();
}

void KbdInputKeeper::release(Route* route)
{
    for (auto it = routes.begin(); it != routes.end(); ++it)
    {
        if (it->get() != route)
            continue;
        auto owned = *it;
        routes.erase(it);
        if (keptName.isNotEmpty() && owned->device->getName() == keptName && kept == nullptr)
        {
            owned->keepFor(&receiver);
            kept = std::move(owned);
        }
        else
        {
            // Outside the route's lock: deleting a device waits for its callback.
            owned->device->stop();
            owned->device.reset();
        }
        return;
    }
}

juce::StringArray KbdInputKeeper::getInputNames()
{
    return ports.getInputNames();
}

juce::StringArray KbdInputKeeper::getOutputNames()
{
    return ports.getOutputNames();
}

std::unique_ptr<TcxMidiInput> KbdInputKeeper::openInput(int index, TcxMidiInputCallback* callback)
{
    auto route = std::make_shared<Route>();
    route->device = ports.openInput(index, route.get());
    if (route->device == nullptr)
        return nullptr;
    auto lent = std::make_unique<LentInput>(*this, route);
    route->lendTo(callback, lent.get());
    routes.push_back(std::move(route));
    return lent;
}

std::unique_ptr<TcxMidiOutput> KbdInputKeeper::openOutput(int index)
{
    return ports.openOutput(index);
}
