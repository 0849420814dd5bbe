/*
 * Links a filter to its host side: callbacks, parameter changes and the record of the active
 * editor, which is shared under the callback lock.
 */
#include "plugin_filter/AudioFilterBase.h"

void AudioFilterBase::setCallbacks(FilterNativeCallbacks* newCallbacks)
{
    callbacks = newCallbacks;
    fillInPluginDescription(description);
}

void AudioFilterBase::sendParameterToHost(int32_t index, float newValue)
{
    if (callbacks != nullptr)
        callbacks->informHostOfParameterChange(index, newValue);
    else
        setParameter(index, newValue);
}

AudioFilterEditor* AudioFilterBase::createActiveEditor()
{
    // Built before the lock is taken, so a slow editor does not hold up audio.
    AudioFilterEditor* editor = createEditor();
    const juce::ScopedLock sl(callbackLock);
    activeEditor = editor;
    return editor;
}

void AudioFilterBase::forgetActiveEditor(AudioFilterEditor* editor)
{
    const juce::ScopedLock sl(callbackLock);
    if (activeEditor == editor)
        activeEditor = nullptr;
}
