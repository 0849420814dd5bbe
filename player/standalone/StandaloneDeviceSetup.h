#pragma once

// How the standalone program opens its audio device: no inputs and two outputs,
// the saved device when "standalone.prefs" names one, JUCE's default device
// when that cannot be opened. When nothing is saved, a running JACK server is
// preferred to the other device types, as a Linux musician who has started JACK
// expects; that choice is then remembered like one made in the preferences
// dialog. JUCE's own default is not remembered, so the preference is looked at
// again on the next start. Message thread only (askJackServer asks from a thread of its
// own and waits for it).

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

class StandaloneDeviceSetup
{
public:
    static constexpr int numInputChannels = 0;
    static constexpr int numOutputChannels = 2;
    static constexpr const char* jackTypeName = "JACK";

    struct Result
    {
        juce::String error;       // empty when a device is open
        juce::String description; // one line for the log: the device opened, or why none
    };

    static Result open(juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedState);

    // Whether a JACK server answers. Every JUCE call on a device manager scans its JACK
    // type, and the JACK client library waits for ever on a server that accepted the
    // connection but no longer runs (stopped, or gone while it was being asked). So the
    // server is asked first from a thread of its own, with a time limit; one that did not
    // answer within it is left to that thread for good (the thread and its client are
    // never touched again).
    enum class JackServer
    {
        notAsked,
        answered, // a server answered (with or without devices)
        noServer, // no server, or no JACK client library
        noAnswer, // asked, no answer within the limit
    };
    static JackServer askJackServer(int timeLimitMs);
    // The same in two halves: the question is put at once and its answer awaited later (at
    // most timeLimitMs from then), so that the start goes on while the server answers. An
    // answered question keeps a client of the server open until it is deleted, which makes
    // the clients that the device type and the device open meanwhile much quicker to
    // connect: kept until the device is open.
    struct JackQuestion;
    static std::shared_ptr<JackQuestion> startAskingJackServer();
    static JackServer awaitJackServer(const std::shared_ptr<JackQuestion>& question,
                                      int timeLimitMs);
    // The JACK device type the question scanned to get its answer, once answered within
    // the limit (null before, or when no JACK client library was found). Handed to open(),
    // it spares the start a second connection to the server.
    static std::unique_ptr<juce::AudioIODeviceType>
    takeScannedJack(const std::shared_ptr<JackQuestion>& question);
    // The other device types (ALSA), which startAskingJackServer scans on a thread of its
    // own meanwhile; waits for that scan. Empty when no thread could be had. Handed to
    // open(), they spare the message thread their scan just before the device opens.
    static std::vector<std::unique_ptr<juce::AudioIODeviceType>>
    takeScannedOtherTypes(const std::shared_ptr<JackQuestion>& question);
    static constexpr int jackAnswerLimitMs = 3000;

    // open() after askJackServer. A server that did not answer is left out of the device
    // manager, which must not have scanned its device types yet: the manager is given
    // its usual device types but the JACK one, and the device opens from those (or none
    // opens), with the description saying why JACK was left out.
    static Result open(juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedState,
                       JackServer jackServer);
    // The same with the JACK type takeScannedJack gave, which the manager is given in place
    // of a new JACK type of its own (when JACK is not left out).
    static Result open(juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedState,
                       JackServer jackServer, std::unique_ptr<juce::AudioIODeviceType> scannedJack);
    // The same with the other types takeScannedOtherTypes gave, each in place of the
    // manager's own type of its name (also when JACK is left out).
    static Result open(juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedState,
                       JackServer jackServer, std::unique_ptr<juce::AudioIODeviceType> scannedJack,
                       std::vector<std::unique_ptr<juce::AudioIODeviceType>> scannedOthers);

    // The last open() in two halves: openUnsettled opens the device at once, so that its
    // ports are there, and finishOpening later settles its JACK outputs (settleJackOutputs)
    // and describes it, before any callback is attached. In between the caller may build
    // what the callback will need while the server shows the device's connections.
    struct Opening
    {
        juce::String error;       // the device manager's, empty when a device is open
        juce::String origin;      // where the device's settings came from, for the log line
        juce::String jackLeftOut; // why JACK was left out, or empty
    };
    static Opening
    openUnsettled(juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedState,
                  JackServer jackServer, std::unique_ptr<juce::AudioIODeviceType> scannedJack,
                  std::vector<std::unique_ptr<juce::AudioIODeviceType>> scannedOthers);
    static Result finishOpening(juce::AudioDeviceManager& deviceManager, const Opening& opening);

    // Fills a device manager that has no device types yet with its usual ones, but the
    // JACK type.
    static void leaveOutJack(juce::AudioDeviceManager& deviceManager);

    // Fills a device manager that has no device types yet with its usual ones, its JACK type
    // replaced by one already scanned. Every device type is scanned once when the manager
    // is first used; the scanned JACK type keeps the devices it found instead (each scan of
    // a JACK type opens and closes a client of the server, which is slow). Later scans,
    // such as the preferences dialog's, reach it as usual.
    static void useScannedJack(juce::AudioDeviceManager& deviceManager,
                               std::unique_ptr<juce::AudioIODeviceType> scannedJack);
    // The same for any scanned types, each taking the place of the usual type of its name;
    // the JACK type is left out unless withJack.
    static void useScannedTypes(juce::AudioDeviceManager& deviceManager,
                                std::vector<std::unique_ptr<juce::AudioIODeviceType>> scannedTypes,
                                bool withJack);

    // A JACK device counts as active only the ports whose connections it sees, and it
    // looks right after connecting them, while the server publishes new connections only
    // at its next cycle (later still on a busy machine). So a device just opened may show
    // one output, or none, and restart its callback, preparing the filter a second time,
    // when its connection notification later shows the rest. This runs the message loop
    // (where that notification is handled) until the device shows the outputs it can
    // give, and opens it again when the notification came too early to show them, a
    // bounded number of times. Before any callback is attached, so the filter is prepared
    // once, with both outputs. Does nothing for other device types. False when the
    // outputs did not all appear (or the program is quitting).
    static bool settleJackOutputs(juce::AudioDeviceManager& deviceManager);
    static constexpr int jackSettleStepMs = 10;
    static constexpr int jackSettleAttemptMs = 500;
    static constexpr int jackOpenAttempts = 4;

    // A saved-state element naming the default output device of the JACK type
    // when a JACK server answers, else null (JUCE's own default then applies).
    static std::unique_ptr<juce::XmlElement>
    preferredDefault(juce::AudioDeviceManager& deviceManager);

    // "type / name, rate Hz, block samples, ins in / outs out", or empty with no
    // device.
    static juce::String describeCurrentDevice(juce::AudioDeviceManager& deviceManager);
};
