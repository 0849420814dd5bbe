/*
 * Shows an opaque window of fixed size, filled with one dark colour.
 */
#include "player_ui/PlainPlayerEditor.h"

PlainPlayerEditor::PlainPlayerEditor(Tonedeck& p)
    : player(p)
{
    setOpaque(true);
    setSize(kWidth, kHeight);
}

void PlainPlayerEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff10151f));
}
