#pragma once

// Helpers of the preset tests: presets built from short descriptions, and a listener that
// records what the manager's message loop delivers.

#include "player/presets/CPresetManager.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

struct PresetSketch
{
    PresetSketch(std::string i, juce::String n, juce::String instr = "DOVREL",
                 juce::String t = "Bass", std::vector<juce::String> c = {}, juce::String fav = {})
        : ids(std::move(i))
        , name(std::move(n))
        , instrument(std::move(instr))
        , type(std::move(t))
        , cats(std::move(c))
        , favourite(std::move(fav))
    {
    }

    std::string ids;
    juce::String name;
    juce::String instrument;
    juce::String type;
    std::vector<juce::String> cats;
    juce::String favourite;
};

// A "Preset" element as the databases and bank files carry it.
std::unique_ptr<juce::XmlElement> makePresetElement(const PresetSketch& sketch);
CVPreset* makePreset(const PresetSketch& sketch, bool isUser = false);

std::vector<std::string> listedIds(IPresetManager& manager);

struct Delivered
{
    int code, a, b;
    CVPreset* preset;
    bool operator==(const Delivered& o) const
    {
        return code == o.code && a == o.a && b == o.b && preset == o.preset;
    }
};

class RecordingListener : public PresetManagerListener
{
public:
    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override
    {
        received.push_back({code, a, b, preset});
    }
    std::vector<Delivered> received;
};

// Runs the message loop long enough to deliver everything posted so far.
void deliverPostedMessages();
