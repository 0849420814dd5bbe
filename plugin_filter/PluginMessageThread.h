#pragma once

// The GUI library's message thread inside a plug-in on Linux.
//
// A Linux VST 2 host has no message loop of ours: it calls the effect from its own
// user-interface and audio threads. Timers, asynchronous updates, editors and the
// filter's one-time initialisation need the GUI library's message thread, so the
// plug-in runs one of its own: a thread that initialises the GUI library, declares
// itself the message thread and dispatches messages until the last effect of the
// process is closed (the first effect starts it; every effect holds a reference through
// juce::SharedResourcePointer). Starting and stopping with the effects, not with the
// library's load and unload, keeps thread creation and joining out of the dynamic
// loader's lock.
//
// runOnMessageThread runs a function there and waits for it; on the message thread
// itself it runs at once.

#include <juce_events/juce_events.h>

#include <utility>

class PluginMessageThread : private juce::Thread
{
public:
    PluginMessageThread();
    ~PluginMessageThread() override;

    bool isRunning() const noexcept { return ready.load(); }
    // Ends the loop and waits for the thread, which shuts the GUI library down (its timer
    // thread included). For a process that exits with effects still open: the library's
    // statics must not be destroyed while those threads still use them. Not from the
    // message thread itself.
    void stop();

    // Runs f on the message thread and returns when it has run. Not for the audio thread.
    template <typename Function>
    static void runOnMessageThread(Function&& f);

private:
    void run() override;

    std::atomic<bool> ready{false};
    juce::WaitableEvent started;

    JUCE_DECLARE_NON_COPYABLE(PluginMessageThread)
};

template <typename Function>
void PluginMessageThread::runOnMessageThread(Function&& f)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        f();
        return;
    }
    struct Call
    {
        Function* function;
        static void* invoke(void* self)
        {
            (*static_cast<Call*>(self)->function)();
            return nullptr;
        }
    } call{&f};
    mm->callFunctionOnMessageThread(&Call::invoke, &call);
}
