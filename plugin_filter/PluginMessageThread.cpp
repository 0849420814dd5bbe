#include "plugin_filter/PluginMessageThread.h"

#include "platform/windows/NativeWindowTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int kDispatchSliceMs = 50; // how soon the loop notices that it should end
constexpr int kStopTimeoutMs = 10000;
} // namespace

PluginMessageThread::PluginMessageThread()
    : juce::Thread("Wavorium message thread")
{
    startThread();
    started.wait(-1);
}

PluginMessageThread::~PluginMessageThread()
{
    if (juce::Thread::getCurrentThread() == this)
    {
        // The last effect was closed from our own loop: we cannot wait for ourselves.
        signalThreadShouldExit();
        return;
    }
    stop();
}

void PluginMessageThread::stop()
{
    signalThreadShouldExit();
    stopThread(kStopTimeoutMs);
}

void PluginMessageThread::run()
{
    {
        // Everything the GUI library creates lives and dies on this thread.
        juce::ScopedJuceInitialiser_GUI gui;
        // Inside a plug-in the GUI library leaves X errors to the host's handler.
        NativeWindowTree::keepWindowErrorsFromEndingTheProcess();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ready = true;
        started.signal();

        while (!threadShouldExit() &&
               juce::MessageManager::getInstance()->runDispatchLoopUntil(kDispatchSliceMs))
        {
        }
        ready = false;
    }
    NativeWindowTree::restoreWindowErrorHandling();
}
