/*
 * Tests the SCPI parser and the session that runs parsed lines against a fake instrument, with no
 * window or socket. Parser tests give a line to ParseMessage and compare the units and the error.
 * Session tests pass lines to HandleLine, collect what is written and read faults back through the
 * error queue, which gives up an entry with each query. While a single record is in progress,
 * *OPC? and *WAI hold the session, so a test ends the record by hand and then calls Resume.
 * PacedSessionTest puts a scripted receiver in place of the output callback to steer the pauses
 * between answers.
 */
#include "fake_instrument.h"
#include "remote/scpi_parser.h"
#include "remote/scpi_session.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace scpi;

// ---- The parser ----------------------------------------------------------

struct PathCase {
    const char* line;
    std::vector<std::string> headers; // each unit's path joined with ':', '?' for a query
};

// Writes a unit in the form PathCase expects: the nodes TRIG and LEV of a query become
// "TRIG:LEV?". The parameters are left out.
std::string Describe(const CommandUnit& unit) {
    std::string text;
    for (const std::string& node : unit.nodes)
        text += (text.empty() ? "" : ":") + node;
    return text + (unit.query ? "?" : "");
}

class ParserPathTest : public ::testing::TestWithParam<PathCase> {};

// The parser gives the nodes in upper case but does not shorten them, so "slope" is expected as
// SLOPE, not SLOP.
TEST_P(ParserPathTest, ResolvesEachUnitsFullHeader) {
    const ParsedMessage message = ParseMessage(GetParam().line);
    EXPECT_EQ(message.error, kNoError) << message.errorDetail;
    std::vector<std::string> headers;
    for (const CommandUnit& unit : message.units)
        headers.push_back(Describe(unit));
    EXPECT_EQ(headers, GetParam().headers);
}

// In the second case "slope" has no leading ':' and takes over TRIG from the unit before it; only
// the last node of that header is replaced. A line of blanks gives no units and no error.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParserPathTest,
    ::testing::Values(PathCase{"*IDN?", {"*IDN?"}},
                      PathCase{":trig:mode hard;slope neg", {"TRIG:MODE", "TRIG:SLOPE"}},
                      // A common command leaves the path where it was.
                      PathCase{":TRIG:MODE OFF;*OPC?;LEV?", {"TRIG:MODE", "*OPC?", "TRIG:LEV?"}},
                      // A leading ':' goes back to the root.
                      PathCase{":TRIG:LEV 1;:ACQ:POIN?", {"TRIG:LEV", "ACQ:POIN?"}},
                      // Each line starts at the root again; empty units and a CR are ignored.
                      PathCase{"RUN;;STOP ;\r", {"RUN", "STOP"}}, PathCase{"   ", {}}));

// Covers the forms a parameter can take: an exponent, either sign, blanks around the commas, both
// kinds of quotes and a bare word. A doubled quote inside a quoted string stands for one quote.
TEST(ParserTest, ReadsNumbersStringsAndKeywords) {
    const ParsedMessage message = ParseMessage(":X 1.5e-3, -2 ,+7,'it''s', \"a;b\", POSitive");
    ASSERT_EQ(message.error, kNoError) << message.errorDetail;
    ASSERT_EQ(message.units.size(), 1u);
    const auto& p = message.units[0].parameters;
    ASSERT_EQ(p.size(), 6u);
    EXPECT_DOUBLE_EQ(p[0].number, 1.5e-3);
    EXPECT_DOUBLE_EQ(p[1].number, -2.0);
    EXPECT_DOUBLE_EQ(p[2].number, 7.0);
    EXPECT_EQ(p[3].text, "it's");
    EXPECT_EQ(p[4].text, "a;b"); // a separator inside a string is text
    EXPECT_EQ(p[5].kind, Parameter::Kind::kMnemonic);
    // Unlike the header nodes, a keyword keeps the case it was sent in.
    EXPECT_EQ(p[5].text, "POSitive");
}

// The line is a std::string because one case holds a zero byte, at which a plain C string would
// end.
struct FaultCase {
    std::string line;
    int error;
    std::size_t unitsBefore; // units that parsed before the fault
};

class ParserFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Units parsed before the fault stay in the message, which is what lets the session still run
// them.
TEST_P(ParserFaultTest, StopsWithTheStandardError) {
    const ParsedMessage message = ParseMessage(GetParam().line);
    EXPECT_EQ(message.error, GetParam().error);
    EXPECT_EQ(message.units.size(), GetParam().unitsBefore);
}

// An invalid character rejects the whole line, so the first case expects 0 units although *IDN?
// comes before it. A syntax fault spares what came earlier: RUN counts as 1. The length 9 is six
// characters and three raw bytes.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParserFaultTest,
    ::testing::Values(FaultCase{std::string("*IDN?;\x01\xff\x00", 9), kInvalidCharacter, 0},
                      FaultCase{"RUN;:TRIG:LEV 1.2.3", kSyntaxError, 1},
                      FaultCase{":TRIG:LEV 1,", kSyntaxError, 0},
                      FaultCase{":X 'open", kSyntaxError, 0},
                      FaultCase{":X #15hello", kDataTypeError, 0},
                      FaultCase{":TRIG:", kCommandError, 0}, FaultCase{"*", kCommandError, 0},
                      FaultCase{":TRIG$MODE", kCommandError, 0},
                      FaultCase{":TRIG:MODE OFF extra", kSyntaxError, 0}));

struct EscapeCase {
    std::string text;
    std::string written;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the case as a quoted
// string instead of the raw bytes of the struct.
void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.text);
}

class EscapeControlBytesTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlBytesTest, WritesEachControlByteAsItsHexCode) {
    EXPECT_EQ(EscapeControlBytes(GetParam().text), GetParam().written);
}

// Bytes below 0x20 and the byte 0x7F are written as \x and two hex digits; the blank and '~' at
// the edges of the printable range stay, as do quotes. Of a terminal sequence only the escape byte
// changes, the "[2J" after it is ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeControlBytesTest,
    ::testing::Values(EscapeCase{"plain text; \"quoted\"", "plain text; \"quoted\""},
                      EscapeCase{std::string("\0", 1), "\\x00"},
                      EscapeCase{"a\x1b[2Jb", "a\\x1b[2Jb"},
                      EscapeCase{"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
                      EscapeCase{"\x7f\x1f ~", "\\x7f\\x1f ~"}, EscapeCase{"", ""}));

// The capitals of the pattern are the short form. Only that form or the whole word matches, so
// TRIGG, which lies between the two, is refused; a pattern all in capitals has just one form.
TEST(MnemonicTest, AcceptsTheLongAndTheShortFormInAnyCase) {
    EXPECT_TRUE(MatchesMnemonic("TRIG", "TRIGger"));
    EXPECT_TRUE(MatchesMnemonic("trigger", "TRIGger"));
    EXPECT_TRUE(MatchesMnemonic("Trig", "TRIGger"));
    EXPECT_FALSE(MatchesMnemonic("TRIGG", "TRIGger"));
    EXPECT_FALSE(MatchesMnemonic("TRI", "TRIGger"));
    EXPECT_TRUE(MatchesMnemonic("mean", "MEAN"));
}

// ---- The session ---------------------------------------------------------

class SessionTest : public ::testing::Test {
  protected:
    // Every response message given since the last call.
    std::string Send(const std::string& line) {
        m_session.HandleLine(line);
        return Take();
    }
    // Swapping with an empty string hands over the output and clears it in one step, so the next
    // call sees only what came later.
    std::string Take() {
        std::string out;
        out.swap(m_output);
        return out;
    }
    // The query takes the entry out of the queue, so calling this twice reads two entries. While
    // the session is waiting, the query would be queued like any other line and the result would
    // be empty.
    std::string NextError() { return Send(":SYST:ERR?"); }

    FakeInstrument m_instrument;
    std::string m_output;
    // Declared last because it refers to m_instrument and its callback appends to m_output; both
    // must exist before it and outlive it.
    Session m_session{m_instrument, [this](std::string_view text) { m_output += text; }};
};

TEST_F(SessionTest, IdentifiesItself) {
    EXPECT_EQ(Send("*IDN?"), "Zephtora,Zephtora,0,1.3\n");
    EXPECT_EQ(NextError(), "0,\"No error\"\n");
}

struct ExchangeCase {
    // Used as the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores.
    const char* name;
    const char* line;
    const char* response;
    int error; // what :SYSTem:ERRor? then reports first
};

class SessionExchangeTest : public SessionTest,
                            public ::testing::WithParamInterface<ExchangeCase> {};

// Only the number before the comma is compared, which leaves the error text free to change. The
// second read must find the queue empty, so a faulty line may leave one entry and no more.
TEST_P(SessionExchangeTest, AnswersAndReportsTheStandardErrorNumber) {
    const ExchangeCase& c = GetParam();
    EXPECT_EQ(Send(c.line), c.response);
    const std::string error = NextError();
    EXPECT_EQ(error.substr(0, error.find(',')), std::to_string(c.error)) << error;
    EXPECT_EQ(NextError(), "0,\"No error\"\n");
}

// A value out of range does not end its line: ":TRIG:LEV 9;LEV?" still answers, with the old level
// 0.5. A command error does end it, so the *IDN? after :FOO stays unanswered. Answers of one line
// are joined by ';' and closed by one line end. The limit of the count depends on the type: 65 is
// refused for HRES, where 16 stays, while AVER takes 256.
INSTANTIATE_TEST_SUITE_P(
    Commands, SessionExchangeTest,
    ::testing::Values(
        ExchangeCase{"ModeAndQuery", ":TRIG:MODE HARD;MODE?", "HARD\n", 0},
        ExchangeCase{"LongForms", ":trigger:mode software;:TRIGGER:MODE?", "SOFT\n", 0},
        ExchangeCase{"Slope", ":TRIG:SLOP NEG;SLOP?", "NEG\n", 0},
        ExchangeCase{"Level", ":TRIG:LEV 2.5;LEV?", "2.5\n", 0},
        ExchangeCase{"Points", ":ACQ:POIN 1000;POIN?;:ACQ:SRAT?", "1000;1000000\n", 0},
        ExchangeCase{"PointsRounded", ":ACQ:POIN 12.6;POIN?", "13\n", 0},
        ExchangeCase{"PointsTooMany", ":ACQ:POIN 1000001;POIN?", "6000\n", kDataOutOfRange},
        ExchangeCase{"PointsNegative", ":ACQ:POIN -1", "", kDataOutOfRange},
        ExchangeCase{"LevelOutOfRange", ":TRIG:LEV 9;LEV?", "0.5\n", kDataOutOfRange},
        ExchangeCase{"UnknownKeyword", ":TRIG:MODE BOGUS", "", kIllegalParameterValue},
        ExchangeCase{"NumberForKeyword", ":TRIG:MODE 1", "", kDataTypeError},
        ExchangeCase{"KeywordForNumber", ":ACQ:POIN MANY", "", kDataTypeError},
        ExchangeCase{"NoValue", ":TRIG:MODE", "", kMissingParameter},
        ExchangeCase{"TwoValues", ":TRIG:LEV 1,2", "", kParameterNotAllowed},
        ExchangeCase{"QueryWithValue", ":TRIG:MODE? 1", "", kParameterNotAllowed},
        // A command error skips the rest of its line.
        ExchangeCase{"UndefinedHeader", ":FOO;*IDN?", "", kUndefinedHeader},
        ExchangeCase{"UndefinedCommon", "*FOO", "", kUndefinedHeader},
        ExchangeCase{"SettingAsQuery", ":RUN?", "", kUndefinedHeader},
        ExchangeCase{"QueryOnlyAsSetting", ":ACQ:SRAT 5", "", kUndefinedHeader},
        // Units before a syntax fault still run.
        ExchangeCase{"SyntaxAfterQuery", "*IDN?;:TRIG:LEV 1..2", "Zephtora,Zephtora,0,1.3\n",
                     kSyntaxError},
        ExchangeCase{"Junk", "\x7f\x80*IDN?", "", kInvalidCharacter},
        ExchangeCase{"Source", ":SOUR?", "\"simulated converter\"\n", 0},
        ExchangeCase{"Timing", ":ACQ:TIM?", "3e-06,0\n", 0},
        ExchangeCase{"TimingIsAQuery", ":ACQ:TIM 1", "", kUndefinedHeader},
        ExchangeCase{"SpeedIsACommand", ":CAL:SPE?", "", kUndefinedHeader},
        ExchangeCase{"QuestionableQuiet", ":STAT:QUES:COND?", "0\n", 0},
        ExchangeCase{"StatusByteQuiet", "*STB?", "0\n", 0},
        ExchangeCase{"Hysteresis", ":TRIG:HYST 0.06;HYST?", "0.06\n", 0},
        ExchangeCase{"HysteresisBeyondFullScale", ":TRIG:HYST 5.5;HYST?", "0\n", kDataOutOfRange},
        ExchangeCase{"HysteresisNegative", ":TRIG:HYSTERESIS -0.1", "", kDataOutOfRange},
        ExchangeCase{"Holdoff", ":TRIG:HOLD 0.002;HOLD?", "0.002\n", 0},
        ExchangeCase{"HoldoffTooLong", ":TRIG:HOLDOFF 11;HOLD?", "0\n", kDataOutOfRange},
        ExchangeCase{"Position", ":TRIG:POS 25;POS?", "25\n", 0},
        ExchangeCase{"PositionRounded", ":TRIG:POSITION 33.6;POS?", "34\n", 0},
        ExchangeCase{"PositionBeyond90", ":TRIG:POS 91;POS?", "0\n", kDataOutOfRange},
        ExchangeCase{"PositionKeyword", ":TRIG:POS HALF", "", kDataTypeError},
        ExchangeCase{"LevelAutoIsNoQuery", ":TRIG:LEV:AUTO?", "", kUndefinedHeader},
        ExchangeCase{"AcquireType", ":ACQ:TYPE HRES;TYPE?;:ACQ:TYPE AVERAGE;TYPE?", "HRES;AVER\n",
                     0},
        ExchangeCase{"AcquireTypeUnknown", ":ACQ:TYPE MEDIAN", "", kIllegalParameterValue},
        ExchangeCase{"AcquireCount", ":ACQ:TYPE PEAK;COUN 64;COUN?", "64\n", 0},
        ExchangeCase{"AcquireCountAverage", ":ACQ:TYPE AVER;COUN 256;COUN?", "256\n", 0},
        ExchangeCase{"AcquireCountBeyondFactor", ":ACQ:TYPE HRES;COUN 65;COUN?", "16\n",
                     kDataOutOfRange},
        ExchangeCase{"AcquireCountOne", ":ACQ:COUNT 1", "", kDataOutOfRange}),
    [](const auto& param) { return std::string(param.param.name); });

// The settings are read after *RST, so the test relies on the fake noting the reset and leaving
// its values alone. The calls must arrive in the order of the line.
TEST_F(SessionTest, SettingsReachTheInstrument) {
    Send(":TRIG:MODE OFF;SLOPE POS;LEV 1.25;:ACQ:POINTS 250;:RUN;:STOP;:SING;*RST");
    EXPECT_EQ(m_instrument.mode, TriggerMode::kOff);
    EXPECT_EQ(m_instrument.slope, TriggerSlope::kRising);
    EXPECT_DOUBLE_EQ(m_instrument.level, 1.25);
    EXPECT_EQ(m_instrument.points, 250u);
    EXPECT_EQ(m_instrument.calls, (std::vector<std::string>{"run", "stop", "single", "reset"}));
}

// A sweep whose duration did not fit the measured period: the time axis is
// questionable until a sweep fits again; the speed is measured on request.
TEST_F(SessionTest, DoubtfulTimingIsAStatusBitAndTheSpeedIsMeasuredOnRequest) {
    m_instrument.timing = {3.3e-6, true};
    EXPECT_EQ(Send(":ACQuire:TIMing?"), "3.3e-06,1\n");
    // The questionable condition is bit 2, value 4, and it shows in the status byte as bit 3,
    // value 8.
    EXPECT_EQ(Send(":STATus:QUEStionable:CONDition?;*STB?"), "4;8\n");
    Send(":CALibrate:SPEed");
    EXPECT_EQ(m_instrument.calls, (std::vector<std::string>{"measure speed"}));
    m_instrument.timing = {3e-6, false};
    // The condition follows the latest timing and is not latched: once the flag is false both
    // registers read 0, with no *CLS in between.
    EXPECT_EQ(Send(":ACQ:TIM?;:STAT:QUES:COND?;*STB?"), "3e-06,0;0;0\n");
    Send(":FOO");
    EXPECT_EQ(Send("*STB?"), "4\n"); // an error waits in the queue
    // Takes the -113 left by :FOO out of the queue; otherwise the check below would read that
    // entry instead of the refusal.
    NextError();
    m_instrument.refusal = "a dialog is open in the window";
    Send(":CAL:SPE");
    EXPECT_EQ(NextError(), "-221,\"Settings conflict;a dialog is open in the window\"\n");
}

// AUTO is a node below LEVel, while LEVel takes a value of its own; the line uses both and neither
// may be an error.
TEST_F(SessionTest, LevelAutoAsksForTheMiddleOfTheSweep) {
    Send(":TRIGger:LEVel:AUTO;:TRIG:LEV?");
    EXPECT_EQ(m_instrument.calls, (std::vector<std::string>{"level to middle"}));
    EXPECT_EQ(NextError(), "0,\"No error\"\n");
}

TEST_F(SessionTest, AChangeTheWindowRefusesIsASettingsConflictWithItsReason) {
    m_instrument.refusal = "a dialog is open in the window";
    EXPECT_EQ(Send(":SING;*OPC?"), "1\n"); // nothing started, so nothing to wait for
    EXPECT_EQ(NextError(), "-221,\"Settings conflict;a dialog is open in the window\"\n");
    Send(":TRIG:SLOP NEG");
    // The refusal set above is still in force, so the slope has to stay at the fake's starting
    // value.
    EXPECT_EQ(m_instrument.slope, TriggerSlope::kRising);
    EXPECT_EQ(NextError().substr(0, 4), "-221");
}

TEST_F(SessionTest, EventStatusRegisterCollectsErrorClassesUntilRead) {
    Send(":FOO");         // command error
    Send(":ACQ:POIN -5"); // execution error
    // A command error sets 32 and an execution error 16, together 48. Reading clears the register,
    // so the second query gives 0.
    EXPECT_EQ(Send("*ESR?"), "48\n");
    EXPECT_EQ(Send("*ESR?"), "0\n");
    // With no record in progress the operation is complete at once, so bit 0 is set before the
    // next line.
    Send("*OPC");
    EXPECT_EQ(Send("*ESR?"), "1\n");
}

TEST_F(SessionTest, ErrorQueueKeepsTheOldestAndSaysWhenItOverflowed) {
    // The count has to be larger than kErrorQueueLength, or the queue would not overflow and the
    // checks below would fail.
    for (int i = 0; i < 30; ++i)
        Send(":FOO" + std::to_string(i));
    // All slots but the last keep the oldest errors in order; the last one holds the overflow
    // notice. Writing i + 1 on the left avoids subtracting from an unsigned length.
    for (std::size_t i = 0; i + 1 < Session::kErrorQueueLength; ++i)
        EXPECT_EQ(NextError().substr(0, 4), "-113") << i;
    EXPECT_EQ(NextError(), "-350,\"Queue overflow\"\n");
    EXPECT_EQ(NextError(), "0,\"No error\"\n");
}

// Without *CLS the error would wait in the queue and the register would read 32.
TEST_F(SessionTest, ClearStatusEmptiesQueueAndRegister) {
    Send(":FOO");
    Send("*CLS");
    EXPECT_EQ(NextError(), "0,\"No error\"\n");
    EXPECT_EQ(Send("*ESR?"), "0\n");
}

// Whatever a detail holds, the error a client reads is printable text.
TEST_F(SessionTest, ErrorTextsHoldNoControlBytes) {
    for (const std::string line : {":TRIG:LEV 1,", ":TRIG:LEV 1, ", ":ACQ:POIN 1,;*IDN?"}) {
        Send(line);
        const std::string error = NextError();
        EXPECT_EQ(error.substr(0, 4), "-102") << line;
        // The last character is the line end that closes the response, so it is left out of the
        // check for printable text.
        EXPECT_TRUE(std::all_of(error.begin(), error.end() - 1,
                                [](char c) { return c >= 0x20 && c < 0x7F; }))
            << line << ": " << error;
    }
    // Pushed directly, since the parser would not let these bytes through. The length 10 keeps the
    // zero byte in the string: 3 + 1 + 5 + 1.
    m_session.PushError(kExecutionError, std::string("bad\0token\x07", 10));
    EXPECT_EQ(NextError(), "-200,\"Execution error;bad\\x00token\\x07\"\n");
}

// The detail is the full header from the root without its parameter.
TEST_F(SessionTest, ErrorNamesTheHeaderThatWasNotUnderstood) {
    Send(":TRIG:BOGUS 1");
    EXPECT_EQ(NextError(), "-113,\"Undefined header;:TRIG:BOGUS\"\n");
}

TEST_F(SessionTest, OperationCompleteQueryAnswersOnceTheRecordIsOnView) {
    // *OPC? is the first unit with an answer and it must wait for the record, so the :TRIG:MODE?
    // behind it waits as well, and nothing is sent yet.
    EXPECT_EQ(Send(":TRIG:MODE OFF;:SING;*OPC?;:TRIG:MODE?"), "");
    EXPECT_TRUE(m_session.Waiting());
    // Later lines wait their turn.
    EXPECT_EQ(Send("*IDN?"), "");
    m_session.Resume(); // still in progress
    EXPECT_EQ(Take(), "");
    m_instrument.singleInProgress = false;
    m_session.Resume();
    // The held line finishes first, with its answers in one message, and only then does the line
    // that came in meanwhile run.
    EXPECT_EQ(Take(), "1;OFF\nZephtora,Zephtora,0,1.3\n");
    EXPECT_FALSE(m_session.Waiting());
}

// *OPC? completes when the record asked for will not come, as IEEE 488.2
// requires, and the error queue says that it was not taken and why.
TEST_F(SessionTest, ARecordThatDidNotComeIsAnErrorAfterTheOperationCompletes) {
    EXPECT_EQ(Send(":SING;*OPC?"), "");
    m_instrument.singleInProgress = false;
    m_instrument.droppedRecord = "the sweep is empty";
    m_session.Resume();
    // The answer is 1 whether or not the record came; a client has to read the error queue to tell
    // the two apart.
    EXPECT_EQ(Take(), "1\n");
    const std::string error = NextError();
    EXPECT_EQ(error.substr(0, 28), "-230,\"Data corrupt or stale;") << error;
    EXPECT_NE(error.find("no new record was taken, the sweep is empty"), std::string::npos)
        << error;
    EXPECT_EQ(NextError(), "0,\"No error\"\n"); // said once
    // *OPC (the command) sets its bit all the same.
    Send(":SING;*OPC");
    m_instrument.singleInProgress = false;
    m_instrument.droppedRecord = "the port was taken";
    m_session.Resume();
    // Operation complete is 1 and an execution error 16, which makes 17.
    EXPECT_EQ(Send("*ESR?"), "17\n"); // operation complete, execution error
    EXPECT_NE(NextError().find("the port was taken"), std::string::npos);
}

// *OPC lets the line go on and only leaves its bit to be set later; it is *WAI that holds the mode
// change back, so the fake still has its starting mode.
TEST_F(SessionTest, WaitHoldsLaterCommandsAndOpcSetsItsBitWhenDone) {
    Send(":SING;*OPC;*WAI;:TRIG:MODE HARD");
    EXPECT_EQ(m_instrument.mode, TriggerMode::kSoftware);
    m_instrument.singleInProgress = false;
    m_session.Resume();
    EXPECT_EQ(m_instrument.mode, TriggerMode::kHardware);
    EXPECT_EQ(Send("*ESR?"), "1\n");
}

TEST_F(SessionTest, InputWhileWaitingIsBounded) {
    Send(":SING;*WAI");
    // Five lines more than the session keeps while it waits.
    for (std::size_t i = 0; i < Session::kMaxPendingLines + 5; ++i)
        m_session.HandleLine("*IDN?");
    m_instrument.singleInProgress = false;
    m_session.Resume();
    const std::string out = Take();
    // Each *IDN? that was kept gives one line, so counting line ends counts the lines that
    // survived; the surplus ones are dropped and reported as -363.
    EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')),
              Session::kMaxPendingLines);
    EXPECT_EQ(NextError().substr(0, 4), "-363");
}

TEST_F(SessionTest, WaveformIsADefiniteLengthBlockOfTheCodes) {
    // The codes include a line end and 255 to show that they are sent raw: a reader has to go by
    // the stated length, not by the first '\n'.
    m_instrument.codes = {0, 10, '\n', 255};
    // "#14" says that one digit follows and that it is 4, the number of bytes. With the four codes
    // and the closing line end that makes 8, given explicitly because of the zero byte.
    EXPECT_EQ(Send(":WAV:DATA?"), std::string("#14\x00\x0a\x0a\xff\n", 8));
    EXPECT_EQ(Send(":WAV:PRE?"), "4,1e-06,0.01953125,0\n");
    // A length of five digits changes the first digit to 5. The whole answer is 7 bytes of header,
    // 12345 codes and the line end.
    m_instrument.codes.assign(12345, 7);
    const std::string block = Send(":WAVEFORM:DATA?");
    EXPECT_EQ(block.substr(0, 7), "#512345");
    EXPECT_EQ(block.size(), 7u + 12345u + 1u);
}

// WORD sends each sample as 16 bits, least significant byte first, 256 to a
// code, and the preamble's y increment and fifth field follow; BYTE (the
// default, and again after *RST) is the plain codes and four fields.
TEST_F(SessionTest, WordFormatSendsSixteenBitBlocksAndSaysSoInThePreamble) {
    m_instrument.codes = {0, 10, '\n', 255};
    EXPECT_EQ(Send(":WAV:FORM?"), "BYTE\n");
    EXPECT_EQ(Send(":WAV:FORM WORD;FORM?"), "WORD\n");
    // Code 10 becomes 2560, or 0x0A00, sent as 00 0A. Four samples take 8 bytes, hence "#18", and
    // the answer is 3 + 8 + 1 = 12 bytes long.
    EXPECT_EQ(Send(":WAV:DATA?"), std::string("#18\x00\x00\x00\x0a\x00\x0a\x00\xff\n", 12));
    // The increment is the BYTE value divided by the same 256: 0.01953125 / 256 is about
    // 7.629e-05, so a sample comes to the same voltage in both formats.
    EXPECT_EQ(Send(":WAV:PRE?"), "4,1e-06,7.62939453e-05,0,WORD\n");
    Send(":WAVeform:FORMat LONG");
    EXPECT_EQ(NextError().substr(0, 4), "-224");
    // A refused format leaves the one in use as it was.
    EXPECT_EQ(Send(":WAV:FORM?"), "WORD\n");
    Send("*RST");
    EXPECT_EQ(Send(":WAV:FORM?"), "BYTE\n");
    EXPECT_EQ(Send(":WAV:DATA?"), std::string("#14\x00\x0a\x0a\xff\n", 8));
    EXPECT_EQ(Send(":WAV:PRE?"), "4,1e-06,0.01953125,0\n");
    Send(":wav:form word");
    EXPECT_EQ(Send(":WAV:FORM?"), "WORD\n");
}

TEST_F(SessionTest, MeasurementsAnswerTheirValueOrNotANumberWithTheReason) {
    // Each measurement is a value and a reason; a null reason means the value holds. With a reason
    // the value is ignored and 9.91E+37 is sent, so the 0.0 of the duty cycle below does not reach
    // the client.
    m_instrument.measurements.frequency = {1000.0, nullptr};
    m_instrument.measurements.peakToPeak = {4.5, nullptr};
    m_instrument.measurements.duty = {0.0, analysis::kReasonFlat};
    EXPECT_EQ(Send(":MEAS:FREQ?;PTP?"), "1000;4.5\n");
    EXPECT_EQ(Send(":MEASure:DUTYcycle?"), "9.91E+37\n");
    EXPECT_EQ(NextError(), "-230,\"Data corrupt or stale;flat signal\"\n");
    Send(":MEAS:VOLUME?");
    EXPECT_EQ(NextError().substr(0, 4), "-113");
}

TEST_F(SessionTest, StatisticsAnswerCurrentMinimumMaximumMeanDeviationAndCount) {
    analysis::SweepMeasurements a, b;
    a.frequency = {999.0, nullptr};
    b.frequency = {1001.0, nullptr};
    a.duty = b.duty = {0.0, analysis::kReasonFlat};
    m_instrument.statistics.Add(a, {});
    m_instrument.statistics.Add(b, {});
    // The deviation divides by the count: 999 and 1001 each lie 1 from the mean of 1000, which
    // gives 1. Dividing by the count less one would give about 1.414.
    EXPECT_EQ(Send(":MEASure:STATistics:FREQuency?"), "1001,999,1001,1000,1,2\n");
    // No value counted yet: not a number for each, a count of 0.
    EXPECT_EQ(Send(":MEAS:STAT:DUTY?"), "9.91E+37,9.91E+37,9.91E+37,9.91E+37,9.91E+37,0\n");
    Send(":MEAS:STAT:VOLUME?");
    EXPECT_EQ(NextError().substr(0, 4), "-113");
    Send(":MEASure:STATistics:RESet");
    EXPECT_EQ(m_instrument.calls, std::vector<std::string>{"reset statistics"});
    m_instrument.refusal = "a dialog is open";
    Send(":MEAS:STAT:RES");
    EXPECT_EQ(NextError().substr(0, 4), "-221");
}

// ---- Answers, one at a time ---------------------------------------------

// A receiver that records what it is given and decides, before each answer,
// whether the session goes on, pauses or stops.
class ScriptedResponses : public Responses {
  public:
    // Takes the next scripted decision and goes on with kGo when none is left, so a test scripts
    // only the pauses it cares about.
    Flow Ready() override {
        ++asked;
        if (flows.empty())
            return Flow::kGo;
        const Flow flow = flows.front();
        flows.pop_front();
        return flow;
    }
    void Write(std::string_view bytes) override { text += bytes; }
    void Write(SharedBytes bytes) override {
        // The bytes are copied into text before the pointer is moved into blocks; after the move
        // it could no longer be read.
        text.append(bytes->begin(), bytes->end());
        blocks.push_back(std::move(bytes));
    }

    std::deque<Flow> flows; // then kGo
    int asked = 0;
    std::string text;
    // Holding the pointers keeps every block alive, so a new block cannot reuse the address of an
    // old one and comparing pointers is meaningful.
    std::vector<SharedBytes> blocks;
};

class PacedSessionTest : public ::testing::Test {
  protected:
    FakeInstrument m_instrument;
    ScriptedResponses m_responses;
    Session m_session{m_instrument, m_responses};
};

TEST_F(PacedSessionTest, EachAnswerWaitsForTheReceiverAndLaterLinesWaitTheirTurn) {
    using Flow = Responses::Flow;
    // One decision is used for each answer: the first *IDN? goes out, the mode query pauses and
    // goes out on Resume, then the points query pauses.
    m_responses.flows = {Flow::kGo, Flow::kLater, Flow::kGo, Flow::kLater};
    m_session.HandleLine("*IDN?;:TRIG:MODE OFF;:TRIG:MODE?;:ACQ:POIN?");
    // There is no line end yet, because the message is not finished while the line is paused.
    EXPECT_EQ(m_responses.text, "Zephtora,Zephtora,0,1.3");
    // A setting before the next answer has run; nothing is built for it yet.
    EXPECT_EQ(m_instrument.mode, TriggerMode::kOff);
    EXPECT_TRUE(m_session.Waiting());
    m_session.HandleLine("*IDN?");
    m_session.Resume();
    EXPECT_EQ(m_responses.text, "Zephtora,Zephtora,0,1.3;OFF");
    m_session.Resume();
    m_session.Resume();
    // The script is used up by now, so the rest runs with kGo. The text is checked after both
    // calls, so it does not matter which of them runs the queued line.
    EXPECT_EQ(m_responses.text, "Zephtora,Zephtora,0,1.3;OFF;6000\nZephtora,Zephtora,0,1.3\n");
    EXPECT_FALSE(m_session.Waiting());
}

TEST_F(PacedSessionTest, AStoppedSessionRunsNothingMoreOfItsInput) {
    using Flow = Responses::Flow;
    // The first *IDN? is answered, the second pauses, and Resume then meets kStop before writing
    // it.
    m_responses.flows = {Flow::kGo, Flow::kLater, Flow::kStop};
    m_session.HandleLine("*IDN?;*IDN?;:RUN");
    m_session.HandleLine(":STOP"); // kept while the line waits
    m_session.Resume();            // the receiver has had enough
    EXPECT_TRUE(m_session.Stopped());
    EXPECT_FALSE(m_session.Waiting());
    m_session.HandleLine(":RUN");
    m_session.Resume();
    EXPECT_EQ(m_responses.text, "Zephtora,Zephtora,0,1.3");
    // None of the commands ran: not the :RUN behind the refused answer, not the queued :STOP, and
    // not the :RUN sent after the stop.
    EXPECT_TRUE(m_instrument.calls.empty());
}

TEST_F(PacedSessionTest, TheSameWaveformAskedAgainSharesItsBytes) {
    m_instrument.codes.assign(100000, 9);
    m_session.HandleLine(":WAV:DATA?;DATA?");
    ASSERT_EQ(m_responses.blocks.size(), 2u);
    // Compares the shared pointers, not the contents: both answers must use one buffer, so a long
    // line of waveform queries does not make a copy for each.
    EXPECT_EQ(m_responses.blocks[0], m_responses.blocks[1]);
    m_instrument.codes[5] = 10; // a new sweep on view
    m_session.HandleLine(":WAV:DATA?");
    ASSERT_EQ(m_responses.blocks.size(), 3u);
    // Changing a single code must give a new buffer. The one already handed out may still be
    // waiting to be sent and must keep its old contents.
    EXPECT_NE(m_responses.blocks[2], m_responses.blocks[0]);
    // Index 5 is the sixth code because the shared bytes hold the codes alone; the "#6100000"
    // header is written separately.
    EXPECT_EQ((*m_responses.blocks[2])[5], 10);
    const std::string block = "#6100000" + std::string(100000, '\x09');
    EXPECT_EQ(m_responses.text.substr(0, block.size() + 1), block + ";");
    // Three blocks with their headers and three single bytes: the ';' between the first two
    // answers and a line end for each of the two lines.
    EXPECT_EQ(m_responses.text.size(), 3 * block.size() + 3);
}

} // namespace

// The long and the short form must reach the same call, once each.
TEST_F(SessionTest, AutoscaleAsksTheWindowsAutoset) {
    Send(":AUToscale;:AUT");
    EXPECT_EQ(m_instrument.calls, (std::vector<std::string>{"autoscale", "autoscale"}));
    EXPECT_EQ(NextError(), "0,\"No error\"\n");
}
namespace {

// The decoder stack as quoted strings; the rows as a definite-length block,
// since they hold line ends; a refusal in the library's words.
TEST_F(SessionTest, DecodeSetupStacksQuotedDecodersAndDataIsABlockOfCsvLines) {
    EXPECT_EQ(Send(":DEC:DATA?"), ""); // decoding off: no answer, an error
    EXPECT_EQ(NextError().substr(0, 4), "-221");
    // Each quoted string is one decoder with its options after the ':'; their order is the order
    // of the stack, and the query gives them back the same way.
    Send(":DECode:SETup \"onewire_link\",\"onewire_network:show_all=yes\"");
    EXPECT_EQ(m_instrument.decodeStages,
              (std::vector<std::string>{"onewire_link", "onewire_network:show_all=yes"}));
    EXPECT_EQ(Send(":DEC:SET?"), "\"onewire_link\",\"onewire_network:show_all=yes\"\n");
    const std::string csv = m_instrument.decodedCsv;
    // The fixed "#2" holds only while the fake's rows take 10 to 99 bytes; a longer text needs
    // another first digit.
    EXPECT_EQ(Send(":DECode:DATA?"), "#2" + std::to_string(csv.size()) + csv + "\n");
    EXPECT_EQ(NextError(), "0,\"No error\"\n");

    Send(":DEC:SET uart");
    EXPECT_EQ(NextError().substr(0, 4), "-104"); // a keyword, not a quoted decoder
    m_instrument.refusal = "Protocol decoder 'uart' has no option 'bogus'.";
    Send(":DEC:SET \"uart:bogus=1\"");
    // A refused decoder setup is reported as an illegal parameter value with the given reason, not
    // as the settings conflict that other refused commands give.
    EXPECT_EQ(NextError(), "-224,\"Illegal parameter value;Protocol decoder 'uart' has no option "
                           "'bogus'.\"\n");
    // The fake goes on refusing until this is cleared, and the next setup has to be accepted.
    m_instrument.refusal.clear();
    Send(":DEC:SET \"\"");
    EXPECT_EQ(Send(":DEC:SET?"), "\"\"\n");
}

} // namespace
