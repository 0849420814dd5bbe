#pragma once

// The 800 x 31 strip at the top of the editor in every view: the current preset's name,
// instrument and type, preset stepping, store, save and delete, bank import and export, the
// MIDI activity LED, the MIDI receive channel and the three view buttons. It follows the
// preset manager (labels, save and delete enabled for user presets only) and the MIDI
// manager (activity lights the LED).
//
// Message thread only.

#include "player/IVelmoraEditor.h"
#include "player/midi/IMidiManagerListener.h"
#include "player/presets/PresetManagerListener.h"
#include "player_ui/CImageButton.h"
#include "player_ui/CMidiChannel.h"
#include "player_ui/CMidiLed.h"
#include "player_ui/CPanel.h"
#include "player_ui/CVKnob.h"

class IVelmoraInstrument;

class CToolBar : public CPanel,
                 public juce::Button::Listener,
                 public PresetManagerListener,
                 public IMidiManagerListener
{
public:
    // The buttons' "velmora_id" values.
    enum ButtonId
    {
        storeId = 4,
        deleteId = 5,
        saveId = 6,
        importId = 8,
        exportId = 9,
        previousId = 11,
        nextId = 12,
        fullViewId = 13,
        controlsViewId = 14,
        browserViewId = 15
    };
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 31;
    static constexpr int32_t kNextPresetParameter = 35;
    static constexpr int32_t kPreviousPresetParameter = 36;
    static constexpr int32_t kGeneralTuneParameter = 26;

    // None of the pointers is owned; each must outlive the tool bar.
    CToolBar(IVelmoraInstrument* player, IVelmoraEditor* editor, CVLookAndFeel* lookAndFeel);
    ~CToolBar() override;

    void buttonClicked(juce::Button* button) override;
    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override;

    void midiActivity() override;
    void controllerAssigned(int32_t, int32_t) override {}
    void noteDisplayed(int32_t, bool) override {}
    void assignmentsChanged() override {}

    void paint(juce::Graphics& g) override;

    // The child carrying that "velmora_id", null when none.
    CImageButton* getButton(int id) const;
    juce::Label& getPresetNameLabel() noexcept { return presetName; }
    juce::Label& getInstrumentLabel() noexcept { return instrument; }
    juce::Label& getTypeLabel() noexcept { return type; }
    CMidiLed& getMidiLed() noexcept { return midiLed; }
    // Null when the tool bar was built without a player or editor.
    CVKnob* getTuneKnob() noexcept { return tuneKnob.get(); }
    CMidiChannel& getMidiChannel() noexcept { return midiChannel; }

private:
    void showPreset(const CVPreset& preset);
    // A user preset deleted by a stray click would be lost for good: the musician confirms
    // in a box that does not wait (a plug-in's host keeps running), and the answer deletes.
    void confirmDeletion();

    juce::Image background;
    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    CImageButton storeButton;
    CImageButton saveButton;
    CImageButton deleteButton;
    juce::Label presetName;
    juce::Label instrument;
    juce::Label type;
    CMidiImageButton previousButton;
    CMidiImageButton nextButton;
    CImageButton importButton;
    CImageButton exportButton;
    CMidiLed midiLed;
    CMidiChannel midiChannel;
    CImageButton fullViewButton;
    CImageButton controlsViewButton;
    CImageButton browserViewButton;
    CVLookAndFeel* lookAndFeel;
    std::unique_ptr<CVKnob> tuneKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CToolBar)
};
