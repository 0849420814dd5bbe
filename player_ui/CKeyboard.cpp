/*
 * Builds the 32 keys, turns pointer positions into notes and paints the keys from the reported
 * note states. Mouse events go through playAt() or release() to the MIDI manager. The picture
 * comes back the other way: noteDisplayed() fills noteStates, and each key's frame() picks a strip
 * frame from its own state and its lower neighbours'. heldNote is the one note the pointer keeps
 * sounding, and each path that ends it sends the note-off for that stored number.
 */
#include "player_ui/CKeyboard.h"

#include "player/IVelmoraInstrument.h"
#include "player/midi/IMidiManager.h"
#include "player_ui/SkinImages.h"

namespace
{
enum KeyClass
{
    threeFrames,
    eightFrames,
    black
};

struct KeyKind
{
    KeyClass cls;
    int blackOffset; // black keys: offset from the left edge of the white key below
};
// By pitch class from C.
constexpr KeyKind kKinds[12] = {{threeFrames, 0}, {black, 18},      {eightFrames, 0},
                                {black, 25},      {eightFrames, 0}, {threeFrames, 0},
                                {black, 18},      {eightFrames, 0}, {black, 22},
                                {eightFrames, 0}, {black, 26},      {eightFrames, 0}};
// Matches kLowestNote: 53 % 12 = 5. The last key, index 31, gives (5 + 31) % 12 = 0, a C.
constexpr int kPitchClassOfFirstKey = 5; // F

juce::Image stripFor(int pitchClass, bool topC)
{
    if (topC)
        return SKIN_IMAGE(key_top_c);
    switch (pitchClass)
    {
    case 0:
        return SKIN_IMAGE(key_c);
    case 1:
        return SKIN_IMAGE(key_cs);
    case 2:
        return SKIN_IMAGE(key_d);
    case 3:
        return SKIN_IMAGE(key_ds);
    case 4:
        return SKIN_IMAGE(key_e);
    case 5:
        return SKIN_IMAGE(key_f);
    case 6:
        return SKIN_IMAGE(key_fs);
    case 7:
        return SKIN_IMAGE(key_g);
    case 8:
        return SKIN_IMAGE(key_gs);
    case 9:
        return SKIN_IMAGE(key_a);
    case 10:
        return SKIN_IMAGE(key_as);
    default:
        return SKIN_IMAGE(key_b);
    }
}
} // namespace

// ---- keys -------------------------------------------------------------------------------

CKeyboard::CNote::CNote(CKeyboard& k, int index, const juce::Image& s)
    : keyboard(k)
    , keyIndex(index)
    , strip(s)
{
    getProperties().set("note_id", index);
    // The keyboard takes the presses, so a drag moves from key to key.
    setInterceptsMouseClicks(false, false);
}

// Neighbours below the lowest key may lie outside the keyboard or even below note 0;
// getNoteState() answers 0 outside 0 to 127.
int CKeyboard::CNote::state(int offset) const
{
    return keyboard.getNoteState(keyboard.getLowestNote() + keyIndex + offset);
}

void CKeyboard::CNote::paint(juce::Graphics& g)
{
    if (!strip.isValid())
        return;
    const int h = getHeight();
    // Frames are stacked downwards, each as tall as the key: frame 2 of a white key starts at row
    // 2 * 170 = 340.
    g.drawImage(strip, 0, 0, strip.getWidth(), h, 0, frame() * h, strip.getWidth(), h);
}

int CKeyboard::CBlackNote::frame() const
{
    return state(0);
}

// Three bits: 4 for the key itself, 2 for the white key two semitones below, 1 for the black key
// between them. With D and C sharp down and C up the frame is 4 + 0 + 1 = 5.
int CKeyboard::C8Note::frame() const
{
    return 4 * state(0) + 2 * state(-2) + state(-1);
}

// Only C and F come here, so offset -1 is the white B or E next to them. Frame 0 is up, 1 is down
// alone, 2 is down together with that neighbour. The leftmost F has no neighbour on the keyboard
// and ignores it.
int CKeyboard::C3Note::frame() const
{
    if (keyIndex == 0)
        return state(0);
    return state(0) != 0 ? state(0) + state(-1) : 0;
}

// ---- keyboard ---------------------------------------------------------------------------

CKeyboard::CKeyboard(IVelmoraInstrument* p, IVelmoraEditor* e)
    : player(p)
    , editor(e)
{
    player->getMidiManager()->addListener(this);
    auto make = [this](int index) -> std::unique_ptr<CNote>
    {
        const int pitchClass = (kPitchClassOfFirstKey + index) % 12;
        const auto strip = stripFor(pitchClass, index == kKeys - 1);
        switch (kKinds[pitchClass].cls)
        {
        case threeFrames:
            return std::make_unique<C3Note>(*this, index, strip);
        case eightFrames:
            return std::make_unique<C8Note>(*this, index, strip);
        case black:
            break;
        }
        return std::make_unique<CBlackNote>(*this, index, strip);
    };
    // White keys edge to edge, then the black keys above them.
    int x = 0;
    int whiteLeft[kKeys] = {};
    for (int index = 0; index < kKeys; ++index)
    {
        if (kKinds[(kPitchClassOfFirstKey + index) % 12].cls == black)
            continue;
        auto key = make(index);
        const int w = key->getStrip().isValid() ? key->getStrip().getWidth() : 32;
        key->setBounds(x, 0, w, kWhiteHeight);
        whiteLeft[index] = x;
        x += w;
        keysByIndex[index] = key.get();
        addAndMakeVisible(*key);
        keys.push_back(std::move(key));
    }
    // This second pass puts the black keys above the white ones and later in keys, which
    // keyIndexAt() relies on. Index 0 is white and no two black keys are adjacent, so
    // whiteLeft[index - 1] is always filled in: F sharp, index 1, lands at 0 + 18.
    for (int index = 0; index < kKeys; ++index)
    {
        const auto& kind = kKinds[(kPitchClassOfFirstKey + index) % 12];
        if (kind.cls != black)
            continue;
        auto key = make(index);
        const int w = key->getStrip().isValid() ? key->getStrip().getWidth() : 19;
        key->setBounds(whiteLeft[index - 1] + kind.blackOffset, 0, w, kBlackHeight);
        keysByIndex[index] = key.get();
        addAndMakeVisible(*key);
        keys.push_back(std::move(key));
    }
}

CKeyboard::~CKeyboard()
{
    // A note still held would otherwise never get its note-off. The player must still be alive
    // here.
    release();
    player->getMidiManager()->removeListener(this);
}

// heldNote is left alone, so release() still ends the note that was started, not the one now under
// the pointer. At shift 1 the lowest note is 53 + 12 = 65.
void CKeyboard::setOctaveShift(int32_t shift)
{
    octaveShift = shift;
    lowestNote = kLowestNote + 12 * shift;
    repaint();
}

int CKeyboard::keyIndexAt(juce::Point<int> p) const
{
    // The black keys were added last and lie on top.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        if ((*it)->isVisible() && (*it)->getBounds().contains(p))
            return (*it)->getKeyIndex();
    return -1;
}

void CKeyboard::playAt(juce::Point<int> p)
{
    const int index = keyIndexAt(p);
    const int32_t note = index >= 0 ? lowestNote + index : -1;
    // Dragging within one key must not strike it again. Leaving the keys gives -1, which ends the
    // held note and starts none; coming back plays again.
    if (note == heldNote)
        return;
    auto* midi = player->getMidiManager();
    if (heldNote != -1)
        midi->playNote(heldNote, false);
    heldNote = note;
    if (note != -1)
    {
        pressedIn = getTopLevelComponent();
        midi->playNote(note, true);
    }
}

void CKeyboard::release()
{
    if (heldNote == -1)
        return;
    player->getMidiManager()->playNote(heldNote, false);
    heldNote = -1;
    pressedIn = nullptr;
}

// The held note survives only if the keyboard is still in the window where it was pressed and it
// and its whole parent chain are visible.
void CKeyboard::releaseIfHidden()
{
    if (heldNote == -1)
        return;
    bool shown = getTopLevelComponent() == pressedIn;
    for (const juce::Component* c = this; shown && c != nullptr; c = c->getParentComponent())
        shown = c->isVisible();
    if (!shown)
        release();
}

void CKeyboard::mouseDown(const juce::MouseEvent& e)
{
    playAt(e.getEventRelativeTo(this).getPosition());
}

void CKeyboard::mouseDrag(const juce::MouseEvent& e)
{
    playAt(e.getEventRelativeTo(this).getPosition());
}

void CKeyboard::mouseUp(const juce::MouseEvent&)
{
    release();
}

void CKeyboard::noteDisplayed(int32_t note, bool on)
{
    // Note -1 means that all notes are off.
    if (note == -1)
    {
        std::fill(std::begin(noteStates), std::end(noteStates), 0);
        repaint();
        return;
    }
    if (note < 0 || note > 127)
        return;
    noteStates[note] = on ? 1 : 0;
    // The whole keyboard is redrawn, since a white key's frame can also depend on the notes just
    // below it.
    repaint();
}
