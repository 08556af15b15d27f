#pragma once
// One client's conversation: lines in, responses out. Holds the IEEE 488.2
// status (the standard event status register and the error queue), runs each
// command unit through the command table against an Instrument, and writes
// the responses of one line, joined with ';' and ended with a newline, as
// each is built.
//
// *OPC? and *WAI wait for an operation in progress (:SINGle until its record
// is on view) without blocking anything: the session keeps the rest of the
// input and goes on when Resume() finds the operation finished. A receiver
// that asks for a pause between answers is served the same way.

#include "remote/scpi_instrument.h"
#include "remote/scpi_parser.h"
#include "remote/scpi_responses.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scpi {

// Standard event status register bits.
inline constexpr unsigned kEsrOperationComplete = 0x01;
inline constexpr unsigned kEsrQueryError = 0x04;
inline constexpr unsigned kEsrDeviceError = 0x08;
inline constexpr unsigned kEsrExecutionError = 0x10;
inline constexpr unsigned kEsrCommandError = 0x20;
// The status byte (*STB?): the error queue holds an entry; the questionable
// status summary (any bit of its condition).
inline constexpr unsigned kStbErrorQueue = 0x04;
inline constexpr unsigned kStbQuestionable = 0x08;
// :STATus:QUEStionable:CONDition?: the TIME bit, the last sweep's timing doubtful.
inline constexpr unsigned kQuestionableTime = 0x04;

class Session {
  public:
    using Output = std::function<void(std::string_view)>;

    // responses receives every answer as it is built, and may pause the
    // session or stop it; it outlives the session.
    Session(Instrument& instrument, Responses& responses);
    // output receives each finished response message, newline included, and
    // never pauses anything.
    Session(Instrument& instrument, Output output);
    ~Session();

    // One line from the client, without its newline.
    void HandleLine(std::string_view line);
    // Goes on with the input that waited for an operation, once it is done.
    void Resume();
    // True while input waits for an operation to finish or for its turn.
    bool Waiting() const { return m_active.has_value() || !m_pendingLines.empty(); }
    // True once the receiver stopped the session: it runs nothing more.
    bool Stopped() const { return m_bStopped; }

    // Queues an error (and sets its status bit); for faults found outside
    // the parser too, such as an over-long line.
    void PushError(int code, std::string_view detail = {});
    // The oldest queued error as :SYSTem:ERRor? answers it, and takes it off.
    std::string PopError();

    // Lines kept while waiting, at most; more are refused with an error.
    static constexpr std::size_t kMaxPendingLines = 256;
    static constexpr std::size_t kErrorQueueLength = 20;

    // What a command of the table sees (defined beside the table).
    struct Context;

  private:
    struct ActiveLine {
        ParsedMessage message;
        std::size_t next;
        bool answered; // an answer of this line has been written
    };
    enum class Progress { kFinished, kPaused, kStopped };
    void StartLine(std::string_view line);
    // Runs the active line's units (or the rest of them) and finishes it.
    void RunActiveLine();
    Progress RunUnits();
    void FinishLine();
    void RunPendingLines();
    // Nothing more of this client's input runs.
    void Stop();
    // A record asked for that will not come is an error of its own.
    void NoteDroppedRecord();
    // False when the unit was a command error: the rest of the line is skipped.
    bool Execute(const CommandUnit& unit);
    bool ExecuteCommon(const CommandUnit& unit, Context& context);
    // The answer's separator, then the answer.
    void Answer(std::string_view text);
    void Answer(const std::string& header, SharedBytes block);
    // The codes on view, sharing the bytes of the last waveform answered when
    // they have not changed since.
    SharedBytes Waveform();
    // :WAVeform:FORMat: unsigned bytes (the codes) or 16-bit words, least
    // significant byte first; BYTE after the connection opens and after *RST.
    enum class WaveformFormat { kByte, kWord };
    WaveformFormat m_waveformFormat = WaveformFormat::kByte;

    Instrument& m_instrument;
    std::unique_ptr<Responses> m_ownResponses; // when built around an Output
    Responses& m_responses;
    std::weak_ptr<const std::vector<uint8_t>> m_lastWaveform;
    bool m_bStopped = false;
    std::deque<std::pair<int, std::string>> m_errors;
    unsigned m_nEsr = 0;
    bool m_bOpcArmed = false; // *OPC given while an operation was in progress
    std::optional<ActiveLine> m_active;
    // Set while commands run: a command that makes the window call back here
    // (a repaint request resuming the session) must not run input again.
    bool m_bRunning = false;
    std::deque<std::string> m_pendingLines;
};

} // namespace scpi
