/*
 * Runs the parsed units of each line against the instrument and sends answers and errors back.
 * HandleLine starts a line or queues it behind one still in progress; RunUnits goes through the
 * units and may pause before one, leaving its place in m_active for Resume to take up. Execute
 * finds the handler for a unit, and handlers work through a Context that checks parameters,
 * answers or queues an error. Errors also set bits in m_nEsr, which stay until *ESR? or *CLS.
 * Answers need an active line, so handlers must run from within RunUnits.
 */
#include "remote/scpi_session.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace scpi {
namespace {

// SCPI's "not a number" for a measurement that has no value.
constexpr const char* kNotANumber = "9.91E+37";

// Nine significant digits, whatever the locale: 1234567.891 gives 1234567.89 and 1e9 gives 1e+09.
// The longest result, such as -1.23456789e-308, fits the buffer easily, so the error code is not
// looked at.
std::string FormatNumber(double value) {
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9).ptr;
    return std::string(text, end);
}

// Doubles each quote inside the text, the form ParseString reads back: a"b is sent as "a""b".
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

// Splits a table header such as ":TRIGger:MODE" into its nodes.
std::vector<std::string_view> PatternNodes(std::string_view pattern) {
    // The nodes are views into the pattern, which must outlive them; the table headers are
    // literals and do. ":TRIGger:MODE" gives TRIGger and MODE.
    std::vector<std::string_view> nodes;
    if (!pattern.empty() && pattern[0] == ':')
        pattern.remove_prefix(1);
    while (!pattern.empty()) {
        const std::size_t colon = pattern.find(':');
        nodes.push_back(pattern.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        pattern.remove_prefix(colon + 1);
    }
    return nodes;
}

bool HeaderMatches(const CommandUnit& unit, std::string_view pattern) {
    const std::vector<std::string_view> nodes = PatternNodes(pattern);
    // Without equal counts there is no match, so ":TRIGger:LEVel" does not catch TRIG:LEV:AUTO,
    // and the loop below can index both lists.
    if (nodes.size() != unit.nodes.size())
        return false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!MatchesMnemonic(unit.nodes[i], nodes[i]))
            return false;
    }
    return true;
}

// The member pointer lets one loop in Execute serve all the measurements. The row number is also
// the index handed to MeasurementStatistics::Of, so moving a row changes which statistics its name
// returns.
struct MeasurementName {
    const char* mnemonic;
    analysis::Reading analysis::SweepMeasurements::*reading;
};

// Every value of the Measurements panel, in its order.
constexpr MeasurementName kMeasurements[] = {
    {"MINimum", &analysis::SweepMeasurements::minimum},
    {"MAXimum", &analysis::SweepMeasurements::maximum},
    {"PTPeak", &analysis::SweepMeasurements::peakToPeak},
    {"MEAN", &analysis::SweepMeasurements::mean},
    {"RMS", &analysis::SweepMeasurements::rms},
    {"FREQuency", &analysis::SweepMeasurements::frequency},
    {"PERiod", &analysis::SweepMeasurements::period},
    {"DUTYcycle", &analysis::SweepMeasurements::duty},
    {"NPERiods", &analysis::SweepMeasurements::periods},
};

} // namespace

// What a handler sees: the unit, the instrument, and where answers and
// errors go.
struct Session::Context {
    // Execute builds a Context on its stack for one unit and it holds nothing but references, so a
    // handler must not keep it after returning.
    const CommandUnit& unit;
    Instrument& instrument;
    Session& session;

    void Respond(std::string_view text) { session.Answer(text); }
    // The codes on view as an IEEE 488.2 definite-length block: '#', the
    // digit count, the length, the bytes.
    void RespondWaveform() {
        SharedBytes codes = session.Waveform();
        // The length counts bytes, not samples: 1000 samples give "#41000" as bytes and "#42000"
        // as words. It is read before codes is moved into Answer.
        const std::string length = std::to_string(codes->size());
        std::string header = "#";
        header += std::to_string(length.size());
        header += length;
        session.Answer(header, std::move(codes));
    }
    // Any bytes as a definite-length block.
    void RespondBlock(std::string_view bytes) {
        const std::string length = std::to_string(bytes.size());
        std::string header = "#";
        header += std::to_string(length.size());
        header += length;
        // The bytes are copied into a shared buffer of their own, so the block does not depend on
        // the handler's string, which ends with the handler.
        session.Answer(header,
                       std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()));
    }
    void Error(int code, std::string_view detail = {}) { session.PushError(code, detail); }
    // :WAVeform:FORMat WORD: 16-bit blocks and the preamble that goes with them.
    bool Words() const { return session.m_waveformFormat == WaveformFormat::kWord; }
    void SetWords(bool words) {
        session.m_waveformFormat = words ? WaveformFormat::kWord : WaveformFormat::kByte;
    }
    // A change the window refused is a settings conflict, with its reason.
    void Check(const Refusal& refusal) {
        // An empty refusal means the change was made. A refused one queues an error but does not
        // end the line: the units after it still run.
        if (!refusal.empty())
            Error(kSettingsConflict, refusal);
    }

    // The one parameter a setting takes; reports why there is none.
    const Parameter* Single() {
        // A null result means the error is already queued, so callers just return. The pointer
        // leads into the unit and is good for as long as the unit is.
        if (unit.parameters.empty()) {
            Error(kMissingParameter);
            return nullptr;
        }
        if (unit.parameters.size() > 1) {
            Error(kParameterNotAllowed, "one value expected");
            return nullptr;
        }
        return &unit.parameters[0];
    }
    std::optional<double> Number() {
        const Parameter* p = Single();
        if (!p)
            return std::nullopt;
        // The kind has to be tested because number stays 0.0 for a mnemonic or a string; without
        // it ":TRIG:LEV HIGH" would set 0 V.
        if (p->kind != Parameter::Kind::kNumber || !std::isfinite(p->number)) {
            Error(kDataTypeError, "a number expected");
            return std::nullopt;
        }
        return p->number;
    }
    // A number from low to high; outside, an out-of-range error that names
    // the range in the unit named.
    std::optional<double> NumberWithin(double low, double high, const char* unitName) {
        const auto value = Number();
        if (!value)
            return std::nullopt;
        // Both limits are allowed values. With 0, 90 and " %", a value of 95 gives the detail "0
        // to 90 %".
        if (*value < low || *value > high) {
            Error(kDataOutOfRange, FormatNumber(low) + " to " + FormatNumber(high) + unitName);
            return std::nullopt;
        }
        return value;
    }
    // The index of the choice the mnemonic parameter names.
    template <std::size_t N>
    std::optional<std::size_t> Choice(const std::array<const char*, N>& choices) {
        const Parameter* p = Single();
        if (!p)
            return std::nullopt;
        if (p->kind != Parameter::Kind::kMnemonic) {
            Error(kDataTypeError, "a keyword expected");
            return std::nullopt;
        }
        // Returns the position in the list, which callers turn into an enum or a setting, so the
        // order of each list matters.
        for (std::size_t i = 0; i < N; ++i) {
            if (MatchesMnemonic(p->text, choices[i]))
                return i;
        }
        Error(kIllegalParameterValue, p->text);
        return std::nullopt;
    }
};

namespace {

using Handler = void (*)(Session::Context&);

struct Command {
    const char* header;
    bool query;
    Handler handler;
};

// The position found here is cast straight to TriggerMode, and the answer list is indexed by the
// same value. Both must keep the order of the enum; the slope lists depend on TriggerSlope in the
// same way.
constexpr std::array<const char*, 3> kTriggerModes = {"OFF", "SOFTware", "HARDware"};
constexpr std::array<const char*, 3> kTriggerModeAnswers = {"OFF", "SOFT", "HARD"};
constexpr std::array<const char*, 2> kSlopes = {"NEGative", "POSitive"};
constexpr std::array<const char*, 2> kSlopeAnswers = {"NEG", "POS"};
// The position is the number passed to SetAcquireType. The :ACQuire:COUNt handler relies on
// AVERage being 1.
constexpr std::array<const char*, 4> kAcquireTypes = {"NORMal", "AVERage", "HRESolution", "PEAK"};
constexpr std::array<const char*, 4> kAcquireTypeAnswers = {"NORM", "AVER", "HRES", "PEAK"};
constexpr std::array<const char*, 2> kWaveformFormats = {"BYTE", "WORD"};
constexpr double kMaxHoldoff = 10.0;  // s
constexpr double kMaxPosition = 90.0; // % of the sweep before the trigger

// The questionable status: its TIME bit while the last sweep's timing is doubtful.
unsigned QuestionableCondition(const Instrument& instrument) {
    return instrument.Timing().doubtful ? kQuestionableTime : 0u;
}

// A setting and its query are separate rows with the same header, told apart by the query flag.
// Query handlers need not look for parameters, because Execute refuses a query that has some.
const Command kCommands[] = {
    {":RUN", false, [](Session::Context& c) { c.Check(c.instrument.Run()); }},
    {":STOP", false, [](Session::Context& c) { c.Check(c.instrument.Stop()); }},
    {":SINGle", false, [](Session::Context& c) { c.Check(c.instrument.Single()); }},
    {":TRIGger:MODE", false,
     [](Session::Context& c) {
         if (const auto mode = c.Choice(kTriggerModes))
             c.Check(c.instrument.SetTriggerMode(static_cast<TriggerMode>(*mode)));
     }},
    {":TRIGger:MODE", true,
     [](Session::Context& c) {
         c.Respond(kTriggerModeAnswers[static_cast<std::size_t>(c.instrument.GetTriggerMode())]);
     }},
    {":TRIGger:SLOPe", false,
     [](Session::Context& c) {
         if (const auto slope = c.Choice(kSlopes))
             c.Check(c.instrument.SetTriggerSlope(static_cast<TriggerSlope>(*slope)));
     }},
    {":TRIGger:SLOPe", true,
     [](Session::Context& c) {
         c.Respond(kSlopeAnswers[static_cast<std::size_t>(c.instrument.GetTriggerSlope())]);
     }},
    {":TRIGger:LEVel", false,
     [](Session::Context& c) {
         const auto volts = c.Number();
         if (!volts)
             return;
         if (*volts < 0.0 || *volts > c.instrument.MaxTriggerLevel()) {
             c.Error(kDataOutOfRange,
                     std::string("0 to ").append(FormatNumber(c.instrument.MaxTriggerLevel())) +
                         " V");
             return;
         }
         c.Check(c.instrument.SetTriggerLevel(*volts));
     }},
    {":TRIGger:LEVel", true,
     [](Session::Context& c) { c.Respond(FormatNumber(c.instrument.GetTriggerLevel())); }},
    {":TRIGger:LEVel:AUTO", false,
     [](Session::Context& c) { c.Check(c.instrument.SetTriggerLevelToMiddle()); }},
    {":AUToscale", false, [](Session::Context& c) { c.Check(c.instrument.Autoscale()); }},
    {":TRIGger:HYSTeresis", false,
     [](Session::Context& c) {
         if (const auto volts = c.NumberWithin(0.0, c.instrument.MaxTriggerLevel(), " V"))
             c.Check(c.instrument.SetTriggerHysteresis(*volts));
     }},
    {":TRIGger:HYSTeresis", true,
     [](Session::Context& c) { c.Respond(FormatNumber(c.instrument.GetTriggerHysteresis())); }},
    {":TRIGger:HOLDoff", false,
     [](Session::Context& c) {
         if (const auto seconds = c.NumberWithin(0.0, kMaxHoldoff, " s"))
             c.Check(c.instrument.SetTriggerHoldoff(*seconds));
     }},
    {":TRIGger:HOLDoff", true,
     [](Session::Context& c) { c.Respond(FormatNumber(c.instrument.GetTriggerHoldoff())); }},
    {":TRIGger:POSition", false,
     [](Session::Context& c) {
         // The range is tested before rounding: 89.5 becomes 90, while 90.4 is refused.
         if (const auto percent = c.NumberWithin(0.0, kMaxPosition, " %"))
             c.Check(c.instrument.SetTriggerPosition(static_cast<int>(std::lround(*percent))));
     }},
    {":TRIGger:POSition", true,
     [](Session::Context& c) { c.Respond(std::to_string(c.instrument.GetTriggerPosition())); }},
    {":ACQuire:TYPE", false,
     [](Session::Context& c) {
         if (const auto type = c.Choice(kAcquireTypes))
             c.Check(c.instrument.SetAcquireType(static_cast<int>(*type)));
     }},
    {":ACQuire:TYPE", true,
     [](Session::Context& c) {
         // The clamp keeps the index inside the four answers whatever number the instrument
         // returns: a 7 would be answered as PEAK.
         c.Respond(kAcquireTypeAnswers[static_cast<std::size_t>(
             std::clamp(c.instrument.GetAcquireType(), 0, 3))]);
     }},
    {":ACQuire:COUNt", false,
     [](Session::Context& c) {
         // 2 to 256 sweeps for an average, 2 to 64 conversions otherwise.
         const double high = c.instrument.GetAcquireType() == 1 ? 256.0 : 64.0;
         if (const auto count = c.NumberWithin(2.0, high, ""))
             c.Check(c.instrument.SetAcquireCount(static_cast<uint32_t>(std::lround(*count))));
     }},
    {":ACQuire:COUNt", true,
     [](Session::Context& c) { c.Respond(std::to_string(c.instrument.GetAcquireCount())); }},
    {":ACQuire:POINts", false,
     [](Session::Context& c) {
         const auto points = c.Number();
         if (!points)
             return;
         // Rounded before the range test, unlike the position: -0.4 becomes zero and is accepted.
         // The test must stay ahead of the cast, since converting a negative or too large double
         // to uint32_t is undefined.
         const double rounded = std::round(*points);
         if (rounded < 0.0 || rounded > c.instrument.MaxPoints()) {
             c.Error(kDataOutOfRange,
                     std::string("0 to ").append(std::to_string(c.instrument.MaxPoints())) +
                         " samples");
             return;
         }
         c.Check(c.instrument.SetPoints(static_cast<uint32_t>(rounded)));
     }},
    {":ACQuire:POINts", true,
     [](Session::Context& c) { c.Respond(std::to_string(c.instrument.GetPoints())); }},
    {":ACQuire:SRATe", true,
     [](Session::Context& c) { c.Respond(FormatNumber(c.instrument.SampleRate())); }},
    {":WAVeform:PREamble", true,
     [](Session::Context& c) {
         const WaveformPreamble p = c.instrument.Preamble();
         // The answer depends on the format at the time of the query, so a client has to ask again
         // after changing :WAVeform:FORMat.
         const bool words = c.Words();
         // Words: the y increment is per word step, and a fifth field says
         // so; bytes keep the four fields clients already read.
         const double yIncrement = words ? p.yIncrement / kWordsPerCode : p.yIncrement;
         c.Respond(std::to_string(p.points) + ',' + FormatNumber(p.xIncrement) + ',' +
                   FormatNumber(yIncrement) + ',' + FormatNumber(p.yOrigin) +
                   (words ? ",WORD" : ""));
     }},
    {":WAVeform:FORMat", false,
     [](Session::Context& c) {
         // Index 1 is WORD in kWaveformFormats; the query below uses the same numbering.
         if (const auto format = c.Choice(kWaveformFormats))
             c.SetWords(*format == 1);
     }},
    {":WAVeform:FORMat", true,
     [](Session::Context& c) { c.Respond(kWaveformFormats[c.Words() ? 1 : 0]); }},
    {":WAVeform:DATA", true, [](Session::Context& c) { c.RespondWaveform(); }},
    {":ACQuire:TIMing", true,
     [](Session::Context& c) {
         const SweepTimingReport timing = c.instrument.Timing();
         c.Respond(FormatNumber(timing.samplePeriod) + (timing.doubtful ? ",1" : ",0"));
     }},
    {":CALibrate:SPEed", false, [](Session::Context& c) { c.Check(c.instrument.MeasureSpeed()); }},
    {":MEASure:STATistics:RESet", false,
     [](Session::Context& c) { c.Check(c.instrument.ResetStatistics()); }},
    {":STATus:QUEStionable:CONDition", true,
     [](Session::Context& c) { c.Respond(std::to_string(QuestionableCondition(c.instrument))); }},
    {":SOURce", true,
     [](Session::Context& c) { c.Respond(Quoted(c.instrument.SourceDescription())); }},
    {":DECode:SETup", false,
     [](Session::Context& c) {
         // The stages are gathered before the instrument is touched, so a parameter of the wrong
         // kind leaves the present setup as it was.
         std::vector<std::string> stages;
         for (const Parameter& p : c.unit.parameters) {
             if (p.kind != Parameter::Kind::kString) {
                 c.Error(kDataTypeError, "a quoted decoder expected");
                 return;
             }
             // Empty strings are left out, so :DECode:SETup "" passes an empty list, just as the
             // command without parameters does.
             if (!p.text.empty())
                 stages.push_back(p.text);
         }
         if (const Refusal refusal = c.instrument.SetDecode(stages); !refusal.empty())
             c.Error(kIllegalParameterValue, refusal);
     }},
    {":DECode:SETup", true,
     [](Session::Context& c) {
         std::string answer;
         for (const std::string& stage : c.instrument.GetDecode()) {
             if (!answer.empty())
                 answer.push_back(',');
             answer.append(Quoted(stage));
         }
         // With no stages the answer is a pair of quotes, which the setting accepts back as an
         // empty list.
         c.Respond(answer.empty() ? Quoted("") : answer);
     }},
    // The CSV lines as a definite-length block: they hold line ends.
    {":DECode:DATA", true,
     [](Session::Context& c) {
         std::string why;
         const std::string csv = c.instrument.DecodedCsv(why);
         // The reason, not an empty text, tells a failure. An empty text without a reason is still
         // answered, as the block "#10".
         if (!why.empty()) {
             c.Error(kSettingsConflict, why);
             return;
         }
         c.RespondBlock(csv);
     }},
    {":SYSTem:ERRor", true, [](Session::Context& c) { c.Respond(c.session.PopError()); }},
    {":SYSTem:ERRor:NEXT", true, [](Session::Context& c) { c.Respond(c.session.PopError()); }},
    {":SYSTem:VERSion", true, [](Session::Context& c) { c.Respond("1999.0"); }},
};

bool IsWait(const CommandUnit& unit) {
    // A plain *OPC is left out because it does not hold up the line; it arms a flag that Resume
    // looks at. A common unit has exactly one node, so nodes[0] exists.
    return unit.common &&
           ((unit.nodes[0] == "*OPC" && unit.query) || (unit.nodes[0] == "*WAI" && !unit.query));
}

// Gathers a line's answers and hands the whole message on at its end.
class MessageResponses : public Responses {
  public:
    explicit MessageResponses(Session::Output output) : m_output(std::move(output)) {}
    // There is no receiver to wait for, so with this class a line pauses at *OPC? and *WAI but not
    // between answers.
    Flow Ready() override { return Flow::kGo; }
    void Write(std::string_view bytes) override {
        m_message += bytes;
        // Only a write of a single newline ends the message. Line ends inside a block come through
        // the other overload and are just added. The text is swapped out first, so m_message is
        // already empty when m_output runs.
        if (bytes == "\n") { // a message's end comes on its own
            std::string message;
            message.swap(m_message);
            m_output(message);
        }
    }
    void Write(SharedBytes bytes) override { m_message.append(bytes->begin(), bytes->end()); }

  private:
    Session::Output m_output;
    std::string m_message;
};

} // namespace

Session::Session(Instrument& instrument, Responses& responses)
    : m_instrument(instrument), m_responses(responses) {}

// m_responses refers to the object m_ownResponses holds, so the class must declare m_ownResponses
// first: members are initialised in the order of declaration, not of this list.
Session::Session(Instrument& instrument, Output output)
    : m_instrument(instrument),
      m_ownResponses(std::make_unique<MessageResponses>(std::move(output))),
      m_responses(*m_ownResponses) {}

Session::~Session() = default;

void Session::PushError(int code, std::string_view detail) {
    // The hundreds of the code choose the status bit: -222 sets the execution bit, -350 the device
    // bit. This comes before the queue is looked at, so an error that finds no room still shows in
    // *ESR?.
    if (code <= -100 && code > -200)
        m_nEsr |= kEsrCommandError;
    else if (code <= -200 && code > -300)
        m_nEsr |= kEsrExecutionError;
    else if (code <= -300 && code > -400)
        m_nEsr |= kEsrDeviceError;
    else if (code <= -400 && code > -500)
        m_nEsr |= kEsrQueryError;
    std::string text = ErrorText(code);
    if (!detail.empty()) {
        text += ';';
        text += EscapeControlBytes(detail);
    }
    // Were the length 4, three errors would be stored, the next would put the overflow entry in
    // the fourth place, and later ones would change nothing until PopError makes room.
    if (m_errors.size() + 1 < kErrorQueueLength) {
        m_errors.emplace_back(code, std::move(text));
    } else if (m_errors.size() + 1 == kErrorQueueLength) {
        // The last place says that errors were lost.
        m_errors.emplace_back(kQueueOverflow, ErrorText(kQueueOverflow));
    }
}

std::string Session::PopError() {
    // An empty queue answers 0,"No error", so a client can read errors until it gets a 0.
    if (m_errors.empty())
        return std::string("0,").append(Quoted(ErrorText(kNoError)));
    // The entry is moved into locals before pop_front destroys it.
    auto [code, text] = std::move(m_errors.front());
    m_errors.pop_front();
    return std::to_string(code) + ',' + Quoted(text);
}

void Session::HandleLine(std::string_view line) {
    if (m_bStopped)
        return;
    // A new line must not overtake one that is paused, nor start inside a command that led back
    // here while running: StartLine would replace the m_active that RunUnits is still using.
    if (m_bRunning || Waiting()) {
        // When the queue is full the new line is lost as a whole; those already waiting are kept
        // in order.
        if (m_pendingLines.size() < kMaxPendingLines)
            m_pendingLines.emplace_back(line);
        else
            PushError(kInputBufferOverrun, "too many commands while waiting");
        return;
    }
    StartLine(line);
    // Lines that arrived while this one ran were queued. This starts them, unless the line is now
    // paused.
    RunPendingLines();
}

void Session::StartLine(std::string_view line) {
    m_active.emplace(ActiveLine{ParseMessage(line), 0, false});
    RunActiveLine();
}

void Session::RunActiveLine() {
    // While this is set HandleLine queues and Resume does not run units, so the references
    // RunUnits holds into m_active stay good. The line is cleared only after RunUnits has
    // returned. A paused line needs no action here: it stays in m_active.
    m_bRunning = true;
    const Progress progress = RunUnits();
    m_bRunning = false;
    if (progress == Progress::kFinished)
        FinishLine();
    else if (progress == Progress::kStopped)
        Stop();
}

Session::Progress Session::RunUnits() {
    ActiveLine& line = *m_active;
    while (line.next < line.message.units.size()) {
        // Done before each unit, so that a record dropped earlier is already in the queue when a
        // :SYSTem:ERRor? in the same line reads it.
        NoteDroppedRecord();
        const CommandUnit& unit = line.message.units[line.next];
        // Pausing before next is advanced means the same wait is tested again at the next Resume.
        if (IsWait(unit) && m_instrument.SingleInProgress())
            return Progress::kPaused;
        if (unit.query) {
            // Nothing is built for a receiver that cannot take it now.
            const Responses::Flow flow = m_responses.Ready();
            if (flow == Responses::Flow::kStop)
                return Progress::kStopped;
            if (flow == Responses::Flow::kLater)
                return Progress::kPaused;
        }
        // Advanced after the checks that may pause and before the unit runs: a paused unit is
        // looked at again, but one that has begun is not run twice.
        ++line.next;
        // In "FOO;RUN" the unknown header ends the line and RUN is not carried out. A handler's
        // own error, such as a value out of range, does not end it.
        if (!Execute(unit))
            return Progress::kFinished; // the rest is skipped, and the parser's fault with it
    }
    // Queued only after the units before the fault have run, so errors are read in the order of
    // the line.
    if (line.message.error != kNoError)
        PushError(line.message.error, line.message.errorDetail);
    return Progress::kFinished;
}

void Session::FinishLine() {
    // Copied out because the reset destroys it. A line without answers, such as one of settings
    // alone, sends no newline.
    const bool answered = m_active->answered;
    m_active.reset();
    if (answered)
        m_responses.Write("\n"); // on its own: the message ends here
}

void Session::Stop() {
    // From here on HandleLine, Resume and RunPendingLines do nothing. A message begun is left
    // without its newline.
    m_bStopped = true;
    m_active.reset();
    m_pendingLines.clear();
}

void Session::Answer(std::string_view text) {
    // Answers of one line are joined by ';': for "*ESR?;*STB?" the first is written bare and the
    // second follows a ';', giving for instance "0;4".
    if (m_active->answered)
        m_responses.Write(";");
    m_active->answered = true;
    m_responses.Write(text);
}

void Session::Answer(const std::string& header, SharedBytes block) {
    // The header goes through the other overload, which adds any ';' needed. The block must follow
    // directly, with nothing in between.
    Answer(header);
    m_responses.Write(std::move(block));
}

namespace {

// Each word as two bytes, the less significant first.
std::vector<uint8_t> WordBytes(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes(2 * words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Shifting and masking give the same order on any host: 0x1234 is sent as 34 12.
        bytes[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    return bytes;
}

} // namespace

SharedBytes Session::Waveform() {
    auto codes = std::make_shared<const std::vector<uint8_t>>(
        m_waveformFormat == WaveformFormat::kWord ? WordBytes(m_instrument.WaveformWords())
                                                  : m_instrument.WaveformCodes());
    // If the last waveform is still held somewhere and has the same bytes, that buffer is handed
    // out again, so repeated queries waiting to be sent share one copy. m_lastWaveform does not
    // keep the buffer alive; once its holders are gone, lock gives null and the new bytes are
    // used.
    if (SharedBytes last = m_lastWaveform.lock(); last && *last == *codes)
        return last;
    m_lastWaveform = codes;
    return codes;
}

void Session::NoteDroppedRecord() {
    const std::string why = m_instrument.TakeDroppedRecord();
    if (!why.empty())
        PushError(kDataStale,
                  "no new record was taken, " + why + "; the sweep on view is an earlier one");
}

void Session::Resume() {
    if (m_bStopped)
        return;
    // Completes an earlier *OPC even while a line is paused or running. The dropped record is
    // noted first, so its error is queued by the time the completion bit is set.
    if (m_bOpcArmed && !m_instrument.SingleInProgress()) {
        NoteDroppedRecord();
        m_bOpcArmed = false;
        m_nEsr |= kEsrOperationComplete;
    }
    // Reached when a running command leads back here; the loop already at work carries on by
    // itself.
    if (m_bRunning)
        return;
    // A line paused at a wait looks again itself; one paused for the
    // receiver goes on whatever else is in progress.
    if (m_active) {
        RunActiveLine();
        // The line has paused again, and the lines behind it have to wait for it.
        if (m_active)
            return;
    }
    RunPendingLines();
}

void Session::RunPendingLines() {
    // Stops as soon as a line pauses, since it then stays in m_active, so lines run strictly in
    // the order they came.
    while (!m_bStopped && !m_active && !m_pendingLines.empty()) {
        const std::string line = std::move(m_pendingLines.front());
        // Removed before it runs, because running it may add lines to the queue or, through Stop,
        // clear it.
        m_pendingLines.pop_front();
        StartLine(line);
    }
}

bool Session::ExecuteCommon(const CommandUnit& unit, Context& context) {
    const std::string& name = unit.nodes[0];
    // Tests that the unit has the wanted form and no parameters. "*IDN" without its '?' or "*RST
    // 5" thus matches no branch and is reported as an undefined header.
    const auto no = [&](bool query) { return unit.query == query && unit.parameters.empty(); };
    if (name == "*IDN" && no(true)) {
        context.Respond(std::string("Zephtora,Zephtora,0,").append(m_instrument.Version()));
    } else if (name == "*RST" && no(false)) {
        // The format goes back to BYTE even if the instrument then refuses the reset. Queued
        // errors and m_nEsr are kept; clearing them is left to *CLS.
        m_waveformFormat = WaveformFormat::kByte;
        context.Check(m_instrument.Reset());
    } else if (name == "*CLS" && no(false)) {
        m_errors.clear();
        m_nEsr = 0;
        // An *OPC still waiting is forgotten, so its completion bit does not appear after the
        // clear.
        m_bOpcArmed = false;
    } else if (name == "*ESR" && no(true)) {
        context.Respond(std::to_string(m_nEsr));
        // Reading clears the register: a second *ESR? straight after answers 0.
        m_nEsr = 0;
    } else if (name == "*STB" && no(true)) {
        // Worked out afresh from the error queue and the timing, so reading it clears nothing. The
        // queue's bit goes away once the errors have been read.
        unsigned stb = 0;
        if (!m_errors.empty())
            stb |= kStbErrorQueue;
        if (QuestionableCondition(m_instrument) != 0)
            stb |= kStbQuestionable;
        context.Respond(std::to_string(stb));
    } else if (name == "*OPC" && no(true)) {
        context.Respond("1"); // reached only once nothing is in progress
    } else if (name == "*OPC" && no(false)) {
        // With a single sweep in progress the bit is left to Resume; otherwise the operation is
        // complete already and it is set at once.
        if (m_instrument.SingleInProgress())
            m_bOpcArmed = true;
        else
            m_nEsr |= kEsrOperationComplete;
    } else if (name == "*WAI" && no(false)) {
        // Reached only once nothing is in progress.
    } else {
        return false;
    }
    return true;
}

// True means that the unit was recognised, not that it succeeded; handlers queue their own errors.
// False makes RunUnits skip the rest of the line.
bool Session::Execute(const CommandUnit& unit) {
    Context context{unit, m_instrument, *this};
    if (unit.common) {
        if (ExecuteCommon(unit, context))
            return true;
        PushError(kUndefinedHeader, unit.nodes[0] + (unit.query ? "?" : ""));
        return false;
    }
    for (const Command& command : kCommands) {
        // The query flag is part of the match, so ":RUN?" finds no row and ends as an undefined
        // header.
        if (command.query == unit.query && HeaderMatches(unit, command.header)) {
            if (unit.query && !unit.parameters.empty()) {
                PushError(kParameterNotAllowed, "a query takes no value");
                return false;
            }
            command.handler(context);
            return true;
        }
    }
    // :MEASure:STATistics:<name>? for every value of the Measurements panel:
    // current, minimum, maximum, mean, standard deviation and count.
    if (unit.query && unit.nodes.size() == 3 && MatchesMnemonic(unit.nodes[0], "MEASure") &&
        MatchesMnemonic(unit.nodes[1], "STATistics")) {
        for (std::size_t row = 0; row < std::size(kMeasurements); ++row) {
            if (!MatchesMnemonic(unit.nodes[2], kMeasurements[row].mnemonic))
                continue;
            const analysis::MeasurementStatistics all = m_instrument.Statistics();
            const analysis::RunningStatistics& s = all.Of(row);
            std::string answer;
            for (const analysis::Reading& r :
                 {s.Current(), s.Minimum(), s.Maximum(), s.Mean(), s.StandardDeviation()}) {
                // A value that is missing or not finite is sent as 9.91E+37, so the answer keeps
                // its six fields in place. Unlike :MEASure:<name>?, this queues no error.
                answer += r.Valid() && std::isfinite(r.value) ? FormatNumber(r.value)
                                                              : std::string(kNotANumber);
                answer += ',';
            }
            context.Respond(answer + std::to_string(s.Count()));
            return true;
        }
    }
    // :MEASure:<name>? for every value of the Measurements panel.
    if (unit.query && unit.nodes.size() == 2 && MatchesMnemonic(unit.nodes[0], "MEASure")) {
        for (const MeasurementName& m : kMeasurements) {
            if (!MatchesMnemonic(unit.nodes[1], m.mnemonic))
                continue;
            // Copied, because the measurements it is taken from are gone at the end of this
            // statement.
            const analysis::Reading reading = m_instrument.Measure().*(m.reading);
            if (reading.Valid() && std::isfinite(reading.value)) {
                context.Respond(FormatNumber(reading.value));
            } else {
                // The query is answered even without a value, so a client that reads one reply for
                // each query keeps in step; the reason goes to the error queue.
                context.Respond(kNotANumber);
                PushError(kDataStale, reading.Valid() ? "no value" : reading.reason);
            }
            return true;
        }
    }
    // Built from the full path, not the text as sent: after ":TRIG:MODE OFF", an unknown ";foo 1"
    // is reported as ":TRIG:FOO".
    std::string header;
    for (const std::string& node : unit.nodes)
        header += ':' + node;
    PushError(kUndefinedHeader, header + (unit.query ? "?" : ""));
    return false;
}

} // namespace scpi
