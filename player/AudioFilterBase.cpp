/*
 * Routes parameter changes through the host's callbacks when they are set, and straight into
 * setParameter when there are none.
 */
#include "player/AudioFilterBase.h"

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
