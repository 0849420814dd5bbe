#pragma once

// The control panel's 32-key keyboard (F to C, notes 53 to 84 at octave shift 0). A press or
// drag plays the key under the pointer through the MIDI manager, one note at a time; the keys
// light only from what the manager reports having played (from this keyboard and from MIDI
// input alike). A note held while the keyboard leaves the screen (view change, editor
// closed) is released then, since its mouse-up will never come.
//
// Message thread only.

#include "player/IVelmoraEditor.h"
#include "player/midi/IMidiManagerListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class IVelmoraInstrument;

class CKeyboard : public juce::Component, public IMidiManagerListener
{
public:
    static constexpr int kKeys = 32;
    static constexpr int kWhiteKeys = 19;
    static constexpr int kWhiteHeight = 170;
    static constexpr int kBlackHeight = 103;
    static constexpr int32_t kLowestNote = 53;

    // A key: its index ("note_id") is its semitone offset from the leftmost F.
    class CNote : public juce::Component
    {
    public:
        CNote(CKeyboard& keyboard, int keyIndex, const juce::Image& strip);
        int getKeyIndex() const noexcept { return keyIndex; }
        const juce::Image& getStrip() const noexcept { return strip; }
        // The strip frame the key shows for the current note states.
        virtual int frame() const = 0;
        void paint(juce::Graphics& g) override;

    protected:
        int state(int offset) const;
        CKeyboard& keyboard;
        const int keyIndex;
        juce::Image strip;
    };
    // A white key with black keys on both sides: its own, the lower white and the black.
    class C8Note : public CNote
    {
    public:
        using CNote::CNote;
        int frame() const override;
    };
    // A white key with a black key only below it (C, F) or none (the leftmost F).
    class C3Note : public CNote
    {
    public:
        using CNote::CNote;
        int frame() const override;
    };
    class CBlackNote : public CNote
    {
    public:
        using CNote::CNote;
        int frame() const override;
    };

    // Neither pointer is owned; both outlive the keyboard.
    CKeyboard(IVelmoraInstrument* player, IVelmoraEditor* editor);
    ~CKeyboard() override;

    int32_t getOctaveShift() const noexcept { return octaveShift; }
    // Moves the keys by octaves; a held note keeps sounding until released.
    void setOctaveShift(int32_t shift);
    int32_t getLowestNote() const noexcept { return lowestNote; }
    int32_t getHeldNote() const noexcept { return heldNote; }
    int getNoteState(int note) const noexcept
    {
        return note >= 0 && note < 128 ? noteStates[note] : 0;
    }
    CNote& getKey(int keyIndex) noexcept { return *keysByIndex[keyIndex]; }
    // The key index at a point of the keyboard, -1 where there is none.
    int keyIndexAt(juce::Point<int> p) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void visibilityChanged() override { releaseIfHidden(); }
    void parentHierarchyChanged() override { releaseIfHidden(); }

    void midiActivity() override {}
    void controllerAssigned(int32_t, int32_t) override {}
    void noteDisplayed(int32_t note, bool on) override;
    void assignmentsChanged() override {}

private:
    void playAt(juce::Point<int> p);
    void release();
    void releaseIfHidden();

    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    int32_t heldNote = -1;
    int32_t lowestNote = kLowestNote;
    int32_t octaveShift = 0;
    int32_t noteStates[128] = {};
    // The window the held note was pressed in; leaving it releases the note.
    juce::Component* pressedIn = nullptr;
    std::vector<std::unique_ptr<CNote>> keys;
    CNote* keysByIndex[kKeys] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CKeyboard)
};
