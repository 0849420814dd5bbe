#pragma once

// The pop-up menu a test opened inside a window: the library names its menu windows "menu",
// and a menu given a parent component is that component's descendant.

#include <juce_gui_basics/juce_gui_basics.h>

// The first shown menu under the component, depth first; null when none is shown there.
inline juce::Component* shownMenuIn(juce::Component& c)
{
    if (c.getName() == "menu" && c.isVisible())
        return &c;
    for (auto* child : c.getChildren())
        if (auto* menu = shownMenuIn(*child))
            return menu;
    return nullptr;
}
