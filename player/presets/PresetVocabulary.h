#pragma once

// The fixed vocabulary the player describes, shows, filters and edits presets with.
//
// Every table is an inline variable of this header, so it exists once in the program and,
// being partially ordered, is initialised before any static object of a translation unit
// that includes this header after it. Nothing changes these tables after start-up; read
// them by index with the element counts beside them.

#include <juce_core/juce_core.h>

// The names of a preset's attributes. Their index is the "attribute key index" the preset
// manager's operations take.
inline constexpr int numPresetAttributeKeys = 14;
inline const juce::String presetAttributeKeys[numPresetAttributeKeys] = {
    "instrument_name",  // engine display name, one of instrumentNames
    "preset_type",      // one word of presetTypes
    "preset_cat",       // characteristics, words of presetCharacteristics; may hold several
    "preset_name",      //
    "preset_sdesigner", // author
    "favourite",        // yesValue or noValue
    "available",        //
    "cpu_usage",        //
    "preset_user",      // yesValue for a user preset, noValue for a factory preset
    "preset_range",     // pitch-bend range setting
    "preset_polyphony", //
    "preset_polymode",  //
    "preset_step",      // sequencer step size setting
    "preset_sync",      // LFO MIDI sync setting
};

// Key indexes that code refers to by meaning.
inline constexpr int instrumentNameKey = 0;
inline constexpr int presetTypeKey = 1;
inline constexpr int presetCatKey = 2;
inline constexpr int presetNameKey = 3;
inline constexpr int presetAuthorKey = 4;
inline constexpr int favouriteKey = 5;
inline constexpr int cpuUsageKey = 7;
inline constexpr int presetUserKey = 8;
inline constexpr int presetRangeKey = 9;

// Browser column titles; 0 to 13 pair with presetAttributeKeys, 14 and 15 have no key.
inline constexpr int numPresetColumnTitles = 16;
inline const juce::String presetColumnTitles[numPresetColumnTitles] = {
    "INSTRUMENT",
    "TYPE",
    "CHARACTERISTICS",
    "PRESET NAME",
    "AUTHOR",
    "FAV.",
    "A",
    "CPU",
    "USER",
    "PITCH BEND RANGE",
    "POLYPHONY",
    "POLY MODE",
    "SEQ. STEP SIZE",
    "LFO MIDI SYNC.",
    "",
    "M",
};

// Only "preset_cat" may hold several values; setting any other key replaces its values.
inline constexpr bool multiValuedKeys[numPresetAttributeKeys] = {
    false, false, true, false, false, false, false, false, false, false, false, false, false, false,
};

// The two values of the yes/no attributes, always compared exactly (case included).
inline const juce::String yesValue = "yes";
inline const juce::String noValue = "no";

// Entry 0 stands for "no characteristic"; the words start at index 1.
inline constexpr int numPresetCharacteristics = 19;
inline const juce::String presetCharacteristics[numPresetCharacteristics] = {
    "",        "Bright",   "Dark",  "Aggressive", "Quiet",   "Hard", "Soft",
    "Complex", "Simple",   "Short", "Long",       "Bizarre", "Acid", "Ambient",
    "Digital", "Ensemble", "Noise", "Soundtrack", "Funky",
};

// Entry 0 stands for "no type"; the words start at index 1.
inline constexpr int numPresetTypes = 13;
inline const juce::String presetTypes[numPresetTypes] = {
    "",           "Bass",     "Pad",     "Lead",   "EFX",   "FM",    "Brass",
    "Percussive", "Sequence", "Strings", "Guitar", "Organ", "Piano",
};

// Engine display names, indexed by engine id (not by load order).
inline constexpr int numInstrumentNames = 7;
inline const juce::String instrumentNames[numInstrumentNames] = {
    "SOLVANE", "HL-70", "BREX", "KOV3400", "DOVREL QX", "DOVREL", "MERIDAN-6",
};

// Indexed by the LCD colour setting 0 to 3: the short code shows the current colour, the
// long name labels it in the colour menu.
inline constexpr int numLcdColours = 4;
inline const juce::String lcdColourCodes[numLcdColours] = {"BROWN", "L.BLUE", "D.BLUE", "GREEN"};
inline const juce::String lcdColourNames[numLcdColours] = {"Brown", "Light Blue", "Dark Blue",
                                                           "Green"};

// Caption of the MIDI-learn button at rest and while waiting for a MIDI message.
inline const juce::String learnCaption = "Learn";
inline const juce::String learningCaption = "Learning ...";

// Integer property carried by every MIDI-assignable widget, telling its kind.
inline const juce::String widgetIdPropertyKey = "velmora_id";

// Entry i names bit i of an engine's poly-mode capability mask.
inline constexpr int numPolyModeNames = 3;
inline const juce::String polyModeNames[numPolyModeNames] = {"Mono", "Unison", "Poly"};

// Entry i names bit i of a tempo-division capability mask; "T" (19) is one beat. Bit 31
// has no name.
inline constexpr int numSyncDivisionNames = 31;
inline const juce::String syncDivisionNames[numSyncDivisionNames] = {
    "T/128", "T/96", "T/64", "T/48", "T/32", "T/24",  "T/16", "T/12",  "T/10", "T/9",   "T/8",
    "T/7",   "T/6",  "T/5",  "T/4",  "T/3",  "T/2.5", "T/2",  "T/1.5", "T",    "T*1.5", "T*2",
    "T*2.5", "T*3",  "T*4",  "T*5",  "T*6",  "T*7",   "T*8",  "T*9",   "T*10",
};

// Exported preset banks: the extension without its dot, and the file-chooser pattern.
inline const juce::String presetBankExtension = "wvpresets";
inline const juce::String presetBankWildcard = "*.wvpresets";

// The about page's scrolling credits, one line after the other, ending with an empty line.
// Factory banks are credited only for the engines the product ships.
inline constexpr int numAboutCredits = 62;
inline const juce::String aboutCredits[numAboutCredits] = {
    "\n",
    "Developers : \n",
    "\tPlayer core and preset browser\n",
    "\tEngine framework\n",
    "\tEngine synthesis cores\n",
    "\tController keyboard protocol\n",
    "\tPlug-in shells\n",
    "\tPro Tools wrapper\n",
    "\tBuild and test tools\n",
    "\n",
    "Graphics : \n",
    "\tSkin and widgets\n",
    "\tLCD colour schemes\n",
    "\tSplash screen\n",
    "\tKeyboard pictures\n",
    "\n",
    "Sound Designers : \n",
    "\tSolvane factory bank 1\n",
    "\tSolvane factory bank 2\n",
    "\tSolvane factory bank 3\n",
    "\tSolvane factory bank 4\n",
    "\tSolvane factory bank 5\n",
    "\tHL-70 factory bank 1\n",
    "\tHL-70 factory bank 2\n",
    "\tHL-70 factory bank 3\n",
    "\tHL-70 factory bank 4\n",
    "\tHL-70 factory bank 5\n",
    "\tBrex factory bank 1\n",
    "\tBrex factory bank 2\n",
    "\tBrex factory bank 3\n",
    "\tBrex factory bank 4\n",
    "\tBrex factory bank 5\n",
    "\tFactory preset review\n",
    "\tFactory preset database\n",
    "\tSnapshots and favourites\n",
    "\tDovrel QX factory bank 1\n",
    "\tDovrel QX factory bank 2\n",
    "\tDovrel QX factory bank 3\n",
    "\tDovrel QX factory bank 4\n",
    "\tDovrel factory bank 1\n",
    "\tDovrel factory bank 2\n",
    "\tDovrel factory bank 3\n",
    "\tDovrel factory bank 4\n",
    "\tMeridan-6 factory bank 1\n",
    "\tMeridan-6 factory bank 2\n",
    "\tMeridan-6 factory bank 3\n",
    "\tMeridan-6 factory bank 4\n",
    "\tMeridan-6 factory bank 5\n",
    "\tCharacteristics and types\n",
    "\tPerformance parameter maps\n",
    "\n",
    "Manual : \n",
    "\tWriting\n",
    "\tEditing\n",
    "\tIllustrations\n",
    "\tLayout\n",
    "\tTranslations\n",
    "\n",
    "Third Party : \n",
    "\tJUCE\n",
    "\tVST plug-in interface\n",
    "",
};
