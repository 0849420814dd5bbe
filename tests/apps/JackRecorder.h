#pragma once

// A JACK client of the test's own: two input ports that record what they receive into
// memory allocated up front, so that the test measures the program's output as a device
// would receive it.

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

class JackRecorder
{
public:
    // Opens a client on the named server (never starting one) with room for capacity
    // frames per channel. isOpen() tells whether it worked; error() says why not.
    JackRecorder(const std::string& serverName, size_t capacity);
    ~JackRecorder();

    JackRecorder(const JackRecorder&) = delete;
    JackRecorder& operator=(const JackRecorder&) = delete;

    bool isOpen() const noexcept { return client != nullptr; }
    const std::string& error() const noexcept { return lastError; }

    // Audio output ports of the other clients (not the server's own "system" ports).
    std::vector<std::string> programOutputPorts() const;
    // The ports a port is connected to.
    std::vector<std::string> connectionsOf(const std::string& port) const;
    // Connects a source port to input channel 0 or 1 of the recorder.
    bool connectInput(const std::string& source, int channel);

    // Discards what was recorded and records afresh until the buffers are full.
    void restart();
    size_t recordedFrames() const noexcept { return written.load(std::memory_order_acquire); }
    bool isFull() const noexcept { return recordedFrames() >= capacityFrames; }
    // One channel's recorded samples (call when full, or accept a partial copy).
    std::vector<float> channel(int index) const;
    double sampleRate() const noexcept;

private:
    static int processCallback(jack_nframes_t frames, void* self) noexcept;
    int process(jack_nframes_t frames) noexcept;

    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] = {nullptr, nullptr};
    std::vector<float> buffers[2];
    size_t capacityFrames = 0;
    std::atomic<size_t> written{0};
    std::atomic<bool> restartRequested{false};
    std::string lastError;
};
