/*
 * Draws a see-through button in translucent layers: resizing rebuilds four corner paths, and
 * painting picks a fill from the toggle, hover and press states, adding the corners only while
 * hovering without a press.
 */
#include "keyboard/ui/KvxCtrlPickerButton.h"

#include <cmath>

namespace
{
juce::Path polyline(std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    bool first = true;
    for (const auto& p : points)
    {
        if (first)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
        first = false;
    }
    return path;
}
} // namespace

KvxCtrlPickerButton::KvxCtrlPickerButton(const juce::String& name)
    : juce::Button(name)
{
    // The size changes from zero here, so resized() runs and the marks exist before the first
    // paint.
    setSize(initialWidth, initialHeight);
}

void KvxCtrlPickerButton::resized()
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // Corners land on whole pixels: at 60 by 40 the top left mark runs from (0, 12) through (0, 0)
    // to (18, 0).
    const auto at = [](float x, float y)
    { return juce::Point<float>(std::round(x), std::round(y)); };

    const std::array<juce::Path, 4> marks{
        polyline({at(0, 0.3f * h), at(0, 0), at(0.3f * w, 0)}),
        polyline({at(0.7f * w, 0), at(w, 0), at(w, 0.3f * h)}),
        polyline({at(0, 0.7f * h), at(0, h), at(0.3f * w, h)}),
        polyline({at(0.7f * w, h), at(w, h), at(w, 0.7f * h)}),
    };
    firstMarks = marks;
    secondMarks = marks;
}

void KvxCtrlPickerButton::drawMarks(juce::Graphics& g, const std::array<juce::Path, 4>& marks) const
{
    for (const auto& path : marks)
    {
        // Filling closes the open path implicitly, so each L gives a tinted triangle, drawn first
        // to keep the outline on top.
        g.setColour(juce::Colour(markFillColour));
        g.fillPath(path);
        g.setColour(juce::Colour(markStrokeColour));
        g.strokePath(path, juce::PathStrokeType(markStrokeWidth));
    }
}

void KvxCtrlPickerButton::paintButton(juce::Graphics& g, bool mouseOver, bool pressed)
{
    if (!getToggleState())
    {
        if (pressed)
        {
            g.fillAll(juce::Colour(pressedColour));
        }
        else if (mouseOver)
        {
            g.fillAll(juce::Colour(overColour));
            drawMarks(g, firstMarks);
        }
        // Neither: nothing, the picture shows through.
        return;
    }

    if (pressed)
    {
        g.fillAll(juce::Colour(selectedOverColour));
    }
    else if (mouseOver)
    {
        g.fillAll(juce::Colour(selectedOverColour));
        drawMarks(g, secondMarks);
    }
    else
    {
        g.fillAll(juce::Colour(selectedColour));
    }
}
