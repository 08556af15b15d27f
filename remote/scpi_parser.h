#pragma once
// The SCPI program-message parser: one line from a client becomes a list of
// command units, each with its full header path (the compound rule of
// SCPI-99: after ';' a header without a leading ':' continues the path of the
// command before it; common '*' commands leave that path alone) and its
// parameters. Free of any window system or socket, so it can be tested and
// fuzzed on its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scpi {

// IEEE 488.2 / SCPI error numbers this program reports.
enum ErrorCode : int {
    kNoError = 0,
    kCommandError = -100,
    kInvalidCharacter = -101,
    kSyntaxError = -102,
    kDataTypeError = -104,
    kParameterNotAllowed = -108,
    kMissingParameter = -109,
    kUndefinedHeader = -113,
    kExecutionError = -200,
    kDataOutOfRange = -222,
    kSettingsConflict = -221,
    kIllegalParameterValue = -224,
    kDataStale = -230,
    kQueueOverflow = -350,
    kInputBufferOverrun = -363,
};

// The standard text of an error number ("Undefined header").
const char* ErrorText(int code);

struct Parameter {
    enum class Kind { kNumber, kMnemonic, kString };
    Kind kind = Kind::kNumber;
    double number = 0.0;
    std::string text; // the mnemonic as sent, or the string's contents
};

struct CommandUnit {
    bool common = false;            // a '*' command such as *IDN?
    bool query = false;             // the header ended in '?'
    std::vector<std::string> nodes; // the full path, upper-cased; one node for a common command
    std::vector<Parameter> parameters;
};

// The result of parsing a line: the units in order, and where parsing stopped
// on a syntax fault. Units before the fault still run.
struct ParsedMessage {
    std::vector<CommandUnit> units;
    int error = kNoError;
    std::string errorDetail;
};

// Parses one program message (a line without its terminator; a trailing '\r'
// is ignored). A byte outside printable ASCII anywhere in the line rejects
// the whole line with kInvalidCharacter and no units: a client sending binary
// junk gets one error and nothing runs.
ParsedMessage ParseMessage(std::string_view line);

// text with each control byte (below 0x20, and 0x7F) written as \xNN, so
// that an echoed token cannot put raw control bytes into an error message.
std::string EscapeControlBytes(std::string_view text);

// Whether a received header node matches a table node written in SCPI style
// ("TRIGger": the long form, or its upper-case short form "TRIG"), without
// regard to case.
bool MatchesMnemonic(std::string_view received, std::string_view pattern);

} // namespace scpi
