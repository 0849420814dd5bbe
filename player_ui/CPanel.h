#pragma once

// The base of the player's panels: a component that paints an optional background image
// scaled to its bounds. The image comes from the image cache (shared, decoded once).
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class CPanel : public juce::Component
{
public:
    // No background image; a derived panel or its creator may set one.
    CPanel() = default;
    explicit CPanel(const juce::Image& background);

    // The control panel's parameter-display backdrop: the built-in assignment-LCD image,
    // refusing keyboard focus.
    static std::unique_ptr<CPanel> createAssignmentBackdrop();

    void setBackgroundImage(const juce::Image& image);
    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }

    void paint(juce::Graphics& g) override;

private:
    juce::Image backgroundImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPanel)
};
