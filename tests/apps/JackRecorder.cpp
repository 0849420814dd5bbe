/*
 * Records two input channels from a JACK server into buffers of fixed size. The constructor opens,
 * registers and activates the client; from then on JACK's process thread calls process(), which
 * appends each block, while the test's thread finds ports, connects them and reads the samples.
 * The two threads share the buffers and two atomics: the frame count publishes finished samples,
 * and the restart flag asks the process thread to begin again at frame 0.
 */
#include "tests/apps/JackRecorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

JackRecorder::JackRecorder(const std::string& serverName, size_t capacity)
    : capacityFrames(capacity)
{
    // Full size before activation, because process() copies straight into this storage and must
    // not allocate on the real-time thread.
    for (auto& b : buffers)
        b.assign(capacity, 0.0f);

    jack_status_t status{};
    // JackServerName makes jack_client_open read the extra server name argument.
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    client = jack_client_open("wavorium-e2e-recorder", options, &status, serverName.c_str());
    if (client == nullptr)
    {
        lastError = "jack_client_open failed, status 0x" + std::to_string(status);
        return;
    }
    for (int c = 0; c < 2; ++c)
    {
        const std::string name = "in_" + std::to_string(c + 1);
        inputs[c] =
            jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    // Activation comes last: the callback may run at once and reads both input ports.
    if (inputs[0] == nullptr || inputs[1] == nullptr ||
        jack_set_process_callback(client, &JackRecorder::processCallback, this) != 0 ||
        jack_activate(client) != 0)
    {
        lastError = "could not register or activate the recorder's ports";
        jack_client_close(client);
        // A null client marks the failure for the other methods and keeps the destructor from
        // closing it twice.
        client = nullptr;
    }
}

JackRecorder::~JackRecorder()
{
    if (client != nullptr)
    {
        jack_deactivate(client);
        jack_client_close(client);
    }
}

std::vector<std::string> JackRecorder::programOutputPorts() const
{
    std::vector<std::string> result;
    if (client == nullptr)
        return result;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    // Asked of the server, which may have altered the requested name to keep it unique.
    const std::string own = std::string(jack_get_client_name(client)) + ":";
    for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
    {
        const std::string name(*p);
        // rfind with position 0 matches only at the start, so it is a prefix test.
        if (name.rfind("system:", 0) != 0 && name.rfind(own, 0) != 0)
            result.push_back(name);
    }
    if (ports != nullptr)
        jack_free(ports);
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<std::string> JackRecorder::connectionsOf(const std::string& port) const
{
    std::vector<std::string> result;
    if (client == nullptr)
        return result;
    jack_port_t* p = jack_port_by_name(client, port.c_str());
    if (p == nullptr)
        return result;
    const char** connections = jack_port_get_all_connections(client, p);
    for (const char** c = connections; c != nullptr && *c != nullptr; ++c)
        result.emplace_back(*c);
    if (connections != nullptr)
        jack_free(connections);
    std::sort(result.begin(), result.end());
    return result;
}

bool JackRecorder::connectInput(const std::string& source, int channel)
{
    if (client == nullptr || channel < 0 || channel > 1)
        return false;
    return jack_connect(client, source.c_str(), jack_port_name(inputs[channel])) == 0;
}

void JackRecorder::restart()
{
    restartRequested.store(true, std::memory_order_release);
    // The process callback clears the count; a server that stopped calling it leaves the
    // request standing, and nothing new is recorded.
    for (int waited = 0;
         client != nullptr && waited < 2000 && restartRequested.load(std::memory_order_acquire);
         ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<float> JackRecorder::channel(int index) const
{
    if (index < 0 || index > 1)
        return {};
    // The count is read once, before copying; its acquire load makes the samples below it visible
    // here.
    const size_t n = std::min(recordedFrames(), capacityFrames);
    return std::vector<float>(buffers[index].begin(),
                              buffers[index].begin() + static_cast<std::ptrdiff_t>(n));
}

double JackRecorder::sampleRate() const noexcept
{
    return client != nullptr ? static_cast<double>(jack_get_sample_rate(client)) : 0.0;
}

int JackRecorder::processCallback(jack_nframes_t frames, void* self) noexcept
{
    return static_cast<JackRecorder*>(self)->process(frames);
}

int JackRecorder::process(jack_nframes_t frames) noexcept
{
    size_t at = written.load(std::memory_order_relaxed);
    // Checked before the capacity test, or a full recorder would never restart.
    if (restartRequested.load(std::memory_order_acquire))
    {
        at = 0;
        // The count is cleared before the flag, so restart() cannot see its request taken while
        // the old count stands.
        written.store(0, std::memory_order_release);
        restartRequested.store(false, std::memory_order_release);
    }
    if (at >= capacityFrames)
        return 0;
    // The last block is cut to fit: with capacity 1000, 768 frames held and a block of 256, 232
    // are copied.
    const size_t n = std::min(static_cast<size_t>(frames), capacityFrames - at);
    for (int c = 0; c < 2; ++c)
    {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(inputs[c], frames));
        std::memcpy(buffers[c].data() + at, in, n * sizeof(float));
    }
    // Stored after both copies, so a reader never counts frames still being written.
    written.store(at + n, std::memory_order_release);
    return 0;
}
