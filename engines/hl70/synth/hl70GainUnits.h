#pragma once

// Engine C's three gain units, which share one shape (input x smoothed level, published as a
// modulation source): the amplifier, the mixer and the modulation amount unit.
//
// hl70Vca: the amplifier of one engine C layer for all 32 voice slots: audio x control signal
// (input kind 4, read at audio rate, usually the VCA envelope) x a smoothed level x an exponential
// modulation gain 10^(3c) (60 dB per unit of the modulation sum c of kinds 3, 5 to 8). A
// negative gain gives silence. The modulation sum is limited to -4..4 (the gain to 1e-12..1e12)
// so that no input drives it to infinity.
//
// Life: init() allocates (before any render); setters between renders; process() on the audio
// thread.

#include "engines/hl70/synth/ModSource.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace hl70
{

class hl70Vca
{
public:
    static constexpr int kSlots = 32;
    static constexpr float kModulationLimit = 4.0f;

    hl70Vca();
    ~hl70Vca();
    hl70Vca(const hl70Vca&) = delete;
    hl70Vca& operator=(const hl70Vca&) = delete;

    int init(float rate, int blockLength, int historyLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    // Code 101: state; a slot going idle has its output zeroed.
    void setState(int slot, int state) noexcept;
    // Code 102: target level (a negative slot addresses slot 0).
    void setLevel(int slot, float level) noexcept;
    // Code 103: depths of kinds 8 (velocity) and 7 (pressure).
    void setDepths(int slot, float depth8, float depth7) noexcept;
    // Code 104: global depth of kind 5 = value / 4.
    void setVibratoDepth(float value) noexcept { depth5 = value * 0.25f; }

    // Kinds 3..8; 0, or 1 for a full summing input or unknown kind.
    int connectInput(int kind, int slot, const ModSource* source, int number) noexcept;
    void disconnectInput(int kind, int slot, int number) noexcept;
    void connectAudio(int slot, const ModSource* source) noexcept;
    void disconnectAudio(int slot) noexcept;
    ModSource* takeOutput(int slot) noexcept;
    bool isOn() const noexcept { return on; }

    void process() noexcept;
    const ModSource& output(int slot) const noexcept;
    // The gain 10^(3c) for a modulation sum c, as the unit applies it.
    static float modulationGain(float c) noexcept;

private:
    struct Voice;
    std::unique_ptr<Voice[]> voicesStorage;
    Voice* voices = nullptr;
    std::unique_ptr<float[]> poolStorage;
    float* pool = nullptr;
    std::unique_ptr<float[]> gainStorage;
    float* gain = nullptr; // a block of the gliding modulation gain
    float rate = 44100.0f;
    int block = 44;
    int history = 0;
    float sampleCoefficient = 0.0f;
    float blockCoefficient = 0.0f;
    float depth5 = 0.0f;
    int audioInputs = 0;
    int outputUsers = 0;
    bool on = false;
    bool clearPending = false;
};

// The mixer of engine C: 16 slots per voice slot, each audio x a level in 0..1. A slot in add
// mode also adds its product into the buffer of the nearest slot before it in replace mode, so
// pairs of slots form two-input mixes. Level inputs (slots 0..3) add a quarter per unit.
class hl70Mixer
{
public:
    static constexpr int kSlots = 32;
    static constexpr int kRows = 16;
    static constexpr int kReplace = 0;
    static constexpr int kAdd = 1;

    hl70Mixer();
    ~hl70Mixer();
    hl70Mixer(const hl70Mixer&) = delete;
    hl70Mixer& operator=(const hl70Mixer&) = delete;

    int init(float rate, int blockLength, int historyLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    // Code 118: state of a voice slot for all rows.
    void setState(int slot, int state) noexcept;
    // Code 119: base level of (row, voice slot); row clamped to 0..15.
    void setLevel(int row, int slot, float level) noexcept;
    // Code 121: mode of a row (row 0 stays in replace mode; negative rows are ignored).
    void setMode(int row, int mode) noexcept;

    void connectAudio(int row, int slot, const ModSource* source) noexcept;
    void disconnectAudio(int row, int slot) noexcept;
    int connectLevel(int row, int slot, const ModSource* source, int number) noexcept;
    void disconnectLevel(int row, int slot, int number) noexcept;
    ModSource* takeOutput(int row, int slot) noexcept;
    void releaseOutput(int row) noexcept;

    void process() noexcept;
    const ModSource& output(int row, int slot) const noexcept;

private:
    struct Cell;
    Cell& cell(int row, int slot) noexcept;
    std::unique_ptr<Cell[]> cellsStorage;
    Cell* cells = nullptr;
    shared_synth::ZeroedArray<float> poolStorage; // zero pages until used
    float* pool = nullptr;
    float* current[kSlots] = {};
    int state[kSlots] = {};
    int mode[kRows] = {};
    int users[kRows] = {};
    bool clearPending[kRows] = {};
    float rate = 44100.0f;
    int block = 44;
    int history = 0;
    float sampleCoefficient = 0.0f;
    float blockCoefficient = 0.0f;
};

// The modulation amount unit of engine C: 20 rows, each input x a per-voice amount; a
// control-rate input gives a control-rate output. Rows 0..9 are reachable by the routing.
class hl70ModAmount
{
public:
    static constexpr int kSlots = 32;
    static constexpr int kRows = 20;

    hl70ModAmount();
    ~hl70ModAmount();
    hl70ModAmount(const hl70ModAmount&) = delete;
    hl70ModAmount& operator=(const hl70ModAmount&) = delete;

    int init(float rate, int blockLength, int historyLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    // Code 1: target amount of (row, voice slot).
    void setAmount(int row, int slot, float amount) noexcept;
    // Code 2: state of a voice slot in rows 0..15.
    void setState(int slot, int state) noexcept;

    void connectInput(int row, int slot, const ModSource* source) noexcept;
    void disconnectInput(int row, int slot) noexcept;
    ModSource* takeOutput(int row, int slot) noexcept;
    void releaseOutput(int row) noexcept;

    void process() noexcept;
    const ModSource& output(int row, int slot) const noexcept;

private:
    struct Cell;
    Cell& cell(int row, int slot) noexcept;
    std::unique_ptr<Cell[]> cellsStorage;
    Cell* cells = nullptr;
    shared_synth::ZeroedArray<float> poolStorage; // zero pages until used
    float* pool = nullptr;
    int users[kRows] = {};
    bool clearPending[kRows] = {};
    float rate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    int block = 44;
    int history = 0;
    float coefficient = 0.0f;
};
} // namespace hl70
