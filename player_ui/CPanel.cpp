/*
 * Paints one stored image stretched over the whole panel, whatever its aspect ratio; replacing the
 * image schedules a repaint, and an invalid image draws nothing, so what lies behind shows
 * through.
 */
#include "player_ui/CPanel.h"

#include "player_ui/SkinImages.h"

CPanel::CPanel(const juce::Image& background)
    : backgroundImage(background)
{
}

std::unique_ptr<CPanel> CPanel::createAssignmentBackdrop()
{
    auto panel = std::make_unique<CPanel>(SKIN_IMAGE(assign_lcd));
    panel->setWantsKeyboardFocus(false);
    panel->setMouseClickGrabsKeyboardFocus(false);
    return panel;
}

void CPanel::setBackgroundImage(const juce::Image& image)
{
    backgroundImage = image;
    repaint();
}

void CPanel::paint(juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage(backgroundImage, getLocalBounds().toFloat());
}
