// An ALSA sequencer in user space, preloaded into a program (LD_PRELOAD) that the start-up
// bench plays notes to. This machine has no kernel sequencer, and WavoriumApp takes MIDI only
// through it (JUCE's MIDI inputs), so the bench plays both programs through this one, the
// route a musician's MIDI keyboard takes. The sequencer holds one other client, the bench's
// keyboard (client 20, port 0, readable); what the bench sends to the socket named by
// WAVORIUM_BENCH_SEQUENCER arrives at every input port of the program connected to that
// keyboard, as ALSA events. A port that others may subscribe to is connected at once, as if
// the musician had connected the keyboard to it. Without the variable, or with no bench
// listening, it answers as a machine without a sequencer does.
//
// Only the calls JUCE's MIDI devices and amsynth make are here; the program's own
// libasound still does the rest (the MIDI event decoder among them).

#include <alsa/asoundlib.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace
{
constexpr int kKeyboardClient = 20;
constexpr int kKeyboardPort = 0;
constexpr int kOwnClient = 128;
constexpr const char* kKeyboardName = "Bench Keyboard";

struct Port
{
    int id;
    unsigned capabilities;
    bool connected;
};
} // namespace

struct _snd_seq
{
    int socket = -1;
    bool nonBlocking = false;
    std::mutex lock; // the program's message thread and its MIDI input thread
    std::vector<Port> ports;
    std::deque<snd_seq_event_t> pending;
    snd_seq_event_t current{};
};

struct _snd_seq_system_info
{
    int clients;
};

struct _snd_seq_client_info
{
    int client;
    int ports;
    char name[64];
};

struct _snd_seq_port_info
{
    int client;
    int port;
    unsigned capabilities;
    char name[64];
};

namespace
{
// The bench's bytes, as events for the connected ports; false when none came. Called
// without the lock, which is taken only to queue the events: a blocking read must not
// hold up the thread that makes the ports.
bool receive(snd_seq_t& seq, bool wait)
{
    unsigned char bytes[3] = {};
    const ssize_t got = recv(seq.socket, bytes, sizeof bytes, wait ? 0 : MSG_DONTWAIT);
    if (got == 0)
    {
        // The bench has gone: the socket would read as ready for ever, so a pipe that never
        // speaks takes its place for whoever polls it.
        int quiet[2];
        if (pipe(quiet) == 0)
            dup2(quiet[0], seq.socket);
        return false;
    }
    if (got != 3)
        return false;
    snd_seq_event_t event{};
    switch (bytes[0] & 0xf0)
    {
    case 0x90:
        event.type = bytes[2] != 0 ? SND_SEQ_EVENT_NOTEON : SND_SEQ_EVENT_NOTEOFF;
        break;
    case 0x80:
        event.type = SND_SEQ_EVENT_NOTEOFF;
        break;
    default:
        return true;
    }
    event.flags = SND_SEQ_TIME_STAMP_REAL | SND_SEQ_EVENT_LENGTH_FIXED;
    event.queue = SND_SEQ_QUEUE_DIRECT;
    event.source.client = kKeyboardClient;
    event.source.port = kKeyboardPort;
    event.dest.client = kOwnClient;
    event.data.note.channel = bytes[0] & 0x0f;
    event.data.note.note = bytes[1];
    event.data.note.velocity = bytes[2];
    const std::lock_guard<std::mutex> guard(seq.lock);
    for (const auto& port : seq.ports)
        if (port.connected)
        {
            event.dest.port = static_cast<unsigned char>(port.id);
            seq.pending.push_back(event);
        }
    return true;
}
} // namespace

extern "C"
{
    int snd_seq_open(snd_seq_t** handle, const char*, int, int mode)
    {
        *handle = nullptr;
        const char* path = std::getenv("WAVORIUM_BENCH_SEQUENCER");
        if (path == nullptr || *path == 0 || std::strlen(path) >= sizeof(sockaddr_un::sun_path))
            return -ENOENT;
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -errno;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        {
            close(fd);
            return -ENOENT;
        }
        auto* seq = new snd_seq_t;
        seq->socket = fd;
        seq->nonBlocking = (mode & SND_SEQ_NONBLOCK) != 0;
        *handle = seq;
        return 0;
    }

    int snd_seq_close(snd_seq_t* seq)
    {
        if (seq == nullptr)
            return -EINVAL;
        close(seq->socket);
        delete seq;
        return 0;
    }

    int snd_seq_nonblock(snd_seq_t* seq, int nonblock)
    {
        seq->nonBlocking = nonblock != 0;
        return 0;
    }

    int snd_seq_set_client_name(snd_seq_t*, const char*)
    {
        return 0;
    }

    int snd_seq_client_id(snd_seq_t*)
    {
        return kOwnClient;
    }

    int snd_seq_create_simple_port(snd_seq_t* seq, const char*, unsigned int caps, unsigned int)
    {
        const std::lock_guard<std::mutex> guard(seq->lock);
        const int id = static_cast<int>(seq->ports.size());
        const bool input = (caps & SND_SEQ_PORT_CAP_WRITE) != 0;
        seq->ports.push_back({id, caps, input && (caps & SND_SEQ_PORT_CAP_SUBS_WRITE) != 0});
        return id;
    }

    int snd_seq_delete_simple_port(snd_seq_t* seq, int port)
    {
        const std::lock_guard<std::mutex> guard(seq->lock);
        for (auto& p : seq->ports)
            if (p.id == port)
                p.connected = false;
        return 0;
    }

    int snd_seq_connect_from(snd_seq_t* seq, int port, int client, int sourcePort)
    {
        if (client != kKeyboardClient || sourcePort != kKeyboardPort)
            return -EINVAL;
        const std::lock_guard<std::mutex> guard(seq->lock);
        for (auto& p : seq->ports)
            if (p.id == port)
                p.connected = true;
        return 0;
    }

    int snd_seq_connect_to(snd_seq_t*, int, int, int)
    {
        return -EINVAL; // the keyboard takes nothing
    }

    int snd_seq_poll_descriptors_count(snd_seq_t*, short)
    {
        return 1;
    }

    int snd_seq_poll_descriptors(snd_seq_t* seq, struct pollfd* pfds, unsigned int space,
                                 short events)
    {
        if (space < 1)
            return 0;
        pfds[0].fd = seq->socket;
        pfds[0].events = static_cast<short>(events & POLLIN);
        pfds[0].revents = 0;
        return 1;
    }

    // The program's MIDI input thread.
    int snd_seq_event_input(snd_seq_t* seq, snd_seq_event_t** event)
    {
        for (;;)
        {
            {
                const std::lock_guard<std::mutex> guard(seq->lock);
                if (!seq->pending.empty())
                    break;
            }
            if (!receive(*seq, !seq->nonBlocking))
                return -EAGAIN;
        }
        const std::lock_guard<std::mutex> guard(seq->lock);
        seq->current = seq->pending.front();
        seq->pending.pop_front();
        *event = &seq->current;
        return static_cast<int>(seq->pending.size());
    }

    int snd_seq_event_input_pending(snd_seq_t* seq, int fetch)
    {
        if (fetch != 0)
            receive(*seq, false);
        const std::lock_guard<std::mutex> guard(seq->lock);
        return static_cast<int>(seq->pending.size());
    }

    int snd_seq_event_output_direct(snd_seq_t*, snd_seq_event_t*)
    {
        return 0; // nobody listens to the program's outputs
    }

    size_t snd_seq_system_info_sizeof()
    {
        return sizeof(snd_seq_system_info_t);
    }

    int snd_seq_system_info(snd_seq_t*, snd_seq_system_info_t* info)
    {
        info->clients = 1;
        return 0;
    }

    int snd_seq_system_info_get_cur_clients(const snd_seq_system_info_t* info)
    {
        return info->clients;
    }

    size_t snd_seq_client_info_sizeof()
    {
        return sizeof(snd_seq_client_info_t);
    }

    int snd_seq_query_next_client(snd_seq_t*, snd_seq_client_info_t* info)
    {
        if (info->client >= kKeyboardClient)
            return -ENOENT;
        info->client = kKeyboardClient;
        info->ports = 1;
        std::strcpy(info->name, kKeyboardName);
        return 0;
    }

    int snd_seq_client_info_get_client(const snd_seq_client_info_t* info)
    {
        return info->client;
    }

    int snd_seq_client_info_get_num_ports(const snd_seq_client_info_t* info)
    {
        return info->ports;
    }

    const char* snd_seq_client_info_get_name(snd_seq_client_info_t* info)
    {
        return info->name;
    }

    size_t snd_seq_port_info_sizeof()
    {
        return sizeof(snd_seq_port_info_t);
    }

    void snd_seq_port_info_set_client(snd_seq_port_info_t* info, int client)
    {
        info->client = client;
    }

    void snd_seq_port_info_set_port(snd_seq_port_info_t* info, int port)
    {
        info->port = port;
    }

    int snd_seq_query_next_port(snd_seq_t*, snd_seq_port_info_t* info)
    {
        if (info->client != kKeyboardClient || info->port >= kKeyboardPort)
            return -ENOENT;
        info->port = kKeyboardPort;
        info->capabilities = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
        std::strcpy(info->name, kKeyboardName);
        return 0;
    }

    int snd_seq_port_info_get_port(const snd_seq_port_info_t* info)
    {
        return info->port;
    }

    unsigned int snd_seq_port_info_get_capability(const snd_seq_port_info_t* info)
    {
        return info->capabilities;
    }

    const char* snd_seq_port_info_get_name(const snd_seq_port_info_t* info)
    {
        return info->name;
    }
}
