/*
 * Draws one half of a two-part image. light() sets the lit state and a deadline; a timer that runs
 * for the component's whole life clears it afterwards.
 */
#include "player_ui/CMidiLed.h"

#include "player_ui/SkinImages.h"

CMidiLed::CMidiLed()
    : image(SKIN_IMAGE(midi_led))
{
    if (image.isValid())
        setSize(image.getWidth(), image.getHeight() / 2);
    startTimer(kTimerMs);
}

CMidiLed::~CMidiLed()
{
    stopTimer();
}

void CMidiLed::light()
{
    lit = 1;
    offTime = getTickCount() + kLitMs;
    repaint();
}

void CMidiLed::timerCallback()
{
    if (lit == 1 && getTickCount() > offTime)
    {
        lit = 0;
        repaint();
    }
}

void CMidiLed::paint(juce::Graphics& g)
{
    if (!image.isValid())
        return;
    const int half = image.getHeight() / 2;
    // lit doubles as the row: 0 upper half, 1 lower.
    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, lit * half, image.getWidth(), half);
}
