/*
 * Turns a line of text into command units by walking one Cursor over it from left to right.
 * ParseMessage checks the bytes, then calls ParseHeader and ParseParameters for each unit until
 * the end or the first fault. These readers leave the cursor where the next one starts, and report
 * success as an empty optional and failure as a Fault. ParseMessage also holds the current path,
 * which ParseHeader reads and updates, so units have to be parsed in the order sent. The text
 * helpers at the end serve callers that match headers and word errors.
 */
#include "remote/scpi_parser.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace scpi {
namespace {

// Tab passes because IsSpace counts it as a separator. Bytes from 0x80 up fail, so a non-ASCII
// letter is refused even inside a quoted string.
bool IsPrintable(unsigned char c) {
    return c == '\t' || (c >= 0x20 && c < 0x7F);
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

char Upper(char c) {
    // The cast to unsigned char is needed where char is signed: std::toupper is undefined for a
    // negative value other than EOF. The other character tests cast for the same reason.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsMnemonicChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Reads one line character by character; every reader stops at the end.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : m_text(text) {}
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The '\0' at the end lets callers compare with ';', ':' or a quote without testing AtEnd
    // first. It cannot be mistaken for input, since ParseMessage refuses a NUL byte.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    char Take() { return AtEnd() ? '\0' : m_text[m_pos++]; }
    void SkipSpace() {
        while (!AtEnd() && IsSpace(Peek()))
            ++m_pos;
    }
    // The result is a view into the line, empty when the first character does not fit; whoever
    // keeps it longer than the line must copy it.
    std::string_view TakeWhile(bool (*keep)(char)) {
        const std::size_t start = m_pos;
        while (!AtEnd() && keep(Peek()))
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }
    std::size_t Position() const { return m_pos; }
    std::string_view From(std::size_t start) const { return m_text.substr(start, m_pos - start); }

  private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Returned inside an optional where an empty one means success, so a test such as "if (fault)" is
// true on failure.
struct Fault {
    int code;
    std::string detail;
};

std::string UpperCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = Upper(c);
    return out;
}

bool IsNumberStart(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Signs and exponent letters are taken at any place, so "1-2" is read as one token and refused by
// ParseNumber as a whole.
bool IsNumberChar(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
           c == 'e' || c == 'E';
}

// NRf: decimal numbers with an optional sign, point and exponent.
std::optional<Fault> ParseNumber(Cursor& in, Parameter& out) {
    const std::string_view text = in.TakeWhile(IsNumberChar);
    // from_chars takes no leading '+'.
    const bool plus = !text.empty() && text[0] == '+';
    const std::string_view digits = plus ? text.substr(1) : text;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::general);
    // The number must use up the whole token: "1e" stops before the 'e' and fails, and "1e999"
    // fails as out of range. Once its plus is removed, "+-5" would read as -5, hence the last
    // test. The test for empty digits comes first, so digits[0] exists when it is reached.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        (plus && digits[0] == '-'))
        return Fault{kSyntaxError, std::string("bad number \"").append(text) + "\""};
    out.kind = Parameter::Kind::kNumber;
    out.number = value;
    return std::nullopt;
}

std::optional<Fault> ParseString(Cursor& in, Parameter& out) {
    const char quote = in.Take();
    out.kind = Parameter::Kind::kString;
    while (!in.AtEnd()) {
        const char c = in.Take();
        // Only the quote that opened the string can close it. The other kind of quote, ',' and ';'
        // are ordinary contents here.
        if (c != quote) {
            out.text += c;
            continue;
        }
        // For "a""b" the second quote is followed by another, so one is kept and the text becomes
        // a"b. At the end of the line Peek gives '\0', which closes the string.
        if (in.Peek() != quote)
            return std::nullopt;
        out.text += in.Take(); // a doubled quote stands for one
    }
    return Fault{kSyntaxError, "string not closed"};
}

std::optional<Fault> ParseParameter(Cursor& in, Parameter& out) {
    // Reached when a comma ends the line, as in "1,". A unit with no parameters at all returns
    // earlier, in ParseParameters.
    if (in.AtEnd())
        return Fault{kSyntaxError, "a value expected"};
    const char c = in.Peek();
    if (c == '"' || c == '\'')
        return ParseString(in, out);
    if (IsNumberStart(c))
        return ParseNumber(in, out);
    if (IsAlpha(c)) {
        out.kind = Parameter::Kind::kMnemonic;
        out.text = std::string(in.TakeWhile(IsMnemonicChar));
        return std::nullopt;
    }
    if (c == '#')
        return Fault{kDataTypeError, "block data is not accepted here"};
    return Fault{kSyntaxError, std::string("unexpected '") + c + "'"};
}

std::optional<Fault> ParseParameters(Cursor& in, CommandUnit& unit) {
    in.SkipSpace();
    if (in.AtEnd() || in.Peek() == ';')
        return std::nullopt;
    for (;;) {
        Parameter parameter;
        if (auto fault = ParseParameter(in, parameter))
            return fault;
        unit.parameters.push_back(std::move(parameter));
        in.SkipSpace();
        // A ';' is left for ParseMessage to take. After a value nothing but a separator may
        // follow: "1.5V" reads 1.5 and then fails on the 'V'.
        if (in.AtEnd() || in.Peek() == ';')
            return std::nullopt;
        if (in.Take() != ',')
            return Fault{kSyntaxError, "parameters are separated by ','"};
        in.SkipSpace();
    }
}

// The header of one unit; path is the current path of the compound rule.
std::optional<Fault> ParseHeader(Cursor& in, CommandUnit& unit, std::vector<std::string>& path) {
    in.SkipSpace();
    if (in.Peek() == '*') {
        in.Take();
        const std::string_view name = in.TakeWhile(IsMnemonicChar);
        if (name.empty())
            return Fault{kCommandError, "'*' without a command"};
        unit.common = true;
        std::string node = "*";
        node += UpperCopy(name);
        unit.nodes = {node};
    } else {
        std::vector<std::string> nodes;
        if (in.Peek() == ':') {
            in.Take();
        } else {
            // A header without a leading colon starts from the stored path. After ":TRIG:MODE OFF"
            // the path is TRIG, so ";SLOP POS" becomes TRIG, SLOP.
            nodes = path;
        }
        for (;;) {
            const std::string_view node = in.TakeWhile(IsMnemonicChar);
            // Refuses an empty node, as in "TRIG::MODE", and one that starts with a digit or '_'.
            // The path is still unchanged then, because nodes is a local copy.
            if (node.empty() || !IsAlpha(node[0]))
                return Fault{kCommandError, "header expected"};
            nodes.push_back(UpperCopy(node));
            if (in.Peek() != ':')
                break;
            in.Take();
        }
        unit.nodes = nodes;
        // The last node names the command itself and is not part of the path the next unit
        // inherits. The loop has added at least one node, so there is one to remove.
        nodes.pop_back();
        path = std::move(nodes);
    }
    if (in.Peek() == '?') {
        in.Take();
        unit.query = true;
    }
    const char next = in.Peek();
    // A parameter needs a space before it: ":TRIG:LEV2.5" reads LEV2 as the node and is refused at
    // the '.'.
    if (!in.AtEnd() && !IsSpace(next) && next != ';')
        return Fault{kCommandError, std::string("unexpected '") + next + "' in the header"};
    return std::nullopt;
}

} // namespace

// An unknown code gives "Error" rather than null, so a string can be built from the result without
// a test.
const char* ErrorText(int code) {
    switch (code) {
    case kNoError:
        return "No error";
    case kCommandError:
        return "Command error";
    case kInvalidCharacter:
        return "Invalid character";
    case kSyntaxError:
        return "Syntax error";
    case kDataTypeError:
        return "Data type error";
    case kParameterNotAllowed:
        return "Parameter not allowed";
    case kMissingParameter:
        return "Missing parameter";
    case kUndefinedHeader:
        return "Undefined header";
    case kExecutionError:
        return "Execution error";
    case kDataOutOfRange:
        return "Data out of range";
    case kSettingsConflict:
        return "Settings conflict";
    case kIllegalParameterValue:
        return "Illegal parameter value";
    case kDataStale:
        return "Data corrupt or stale";
    case kQueueOverflow:
        return "Queue overflow";
    case kInputBufferOverrun:
        return "Input buffer overrun";
    default:
        return "Error";
    }
}

std::string EscapeControlBytes(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged. A line feed, 0x0A, becomes the four characters \x0a.
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

bool MatchesMnemonic(std::string_view received, std::string_view pattern) {
    // The short form is the pattern without its lower-case letters. "TRIGger" matches TRIG and
    // TRIGGER in either case, but not TRIGG.
    std::string shortForm;
    for (char c : pattern) {
        if (!std::islower(static_cast<unsigned char>(c)))
            shortForm += c;
    }
    const std::string upper = UpperCopy(received);
    return upper == UpperCopy(pattern) || upper == shortForm;
}

ParsedMessage ParseMessage(std::string_view line) {
    ParsedMessage message;
    // Has to come before the byte check, which would refuse the '\r' and with it the whole line.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    for (unsigned char c : line) {
        if (!IsPrintable(c)) {
            message.error = kInvalidCharacter;
            message.errorDetail = "bytes outside printable ASCII";
            return message;
        }
    }
    Cursor in(line);
    std::vector<std::string> path; // each message starts at the root
    for (;;) {
        in.SkipSpace();
        if (in.AtEnd())
            break;
        if (in.Peek() == ';') { // an empty unit between separators
            in.Take();
            continue;
        }
        CommandUnit unit;
        std::optional<Fault> fault = ParseHeader(in, unit, path);
        if (!fault)
            fault = ParseParameters(in, unit);
        // The faulty unit is dropped and the rest of the line is not read, since there is no sure
        // place to start again.
        if (fault) {
            message.error = fault->code;
            message.errorDetail = std::move(fault->detail);
            break;
        }
        message.units.push_back(std::move(unit));
        // A unit without a fault leaves the cursor on ';' or at the end.
        if (in.Peek() == ';')
            in.Take();
    }
    return message;
}

} // namespace scpi
