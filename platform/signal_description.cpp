/*
 * Converts between a one-line text such as "sine:freq=50,vpp=2" and a SignalDescription, in both
 * directions. Parsing starts from the kind's defaults; ParseParts then splits the parameters,
 * checks each key against the kind's list and stores its value through SetValue. The first error
 * fills the caller's message, if one is wanted, and ends the parse without a result. Keys may come
 * in any order, while SignalDescriptionText writes them in a fixed one.
 */
#include "platform/signal_description.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

struct KindName {
    SignalKind kind;
    std::string_view name;
};

// Serves both directions, KindNamed and SignalKindName: a kind left out here could be neither
// parsed nor written by name.
constexpr std::array<KindName, 6> kKinds{{{SignalKind::kCalibrator, "calibrator"},
                                          {SignalKind::kSine, "sine"},
                                          {SignalKind::kSquare, "square"},
                                          {SignalKind::kTriangle, "triangle"},
                                          {SignalKind::kUart, "uart"},
                                          {SignalKind::kWav, "wav"}}};

// The keys each kind takes, in the order its text is written.
std::vector<std::string_view> KeysOf(SignalKind kind) {
    // The list does more than permit keys: SplitParts uses it to decide where a comma ends a text
    // or file name, so a new key also changes how such values are split.
    switch (kind) {
    case SignalKind::kCalibrator:
    case SignalKind::kWav:
        return {"noise", "seed"};
    case SignalKind::kSine:
    case SignalKind::kTriangle:
        return {"freq", "vpp", "offset", "noise", "seed"};
    case SignalKind::kSquare:
        return {"freq", "vpp", "offset", "duty", "noise", "seed"};
    case SignalKind::kUart:
        return {"text", "baud", "vpp", "offset", "noise", "seed"};
    }
    return {};
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// The result is false in every case, so that a caller can report and leave in one return
// statement.
bool Fail(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
    return false;
}

std::optional<double> Number(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", which isfinite turns away, and it stops quietly at
    // the first foreign character, so "50Hz" is caught by the comparison with end.
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Reading into an unsigned type admits no minus sign, so "-1" fails, as does a value beyond 64
// bits.
std::optional<uint64_t> Whole(std::string_view text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end)
        return std::nullopt;
    return value;
}

// The limits keep every signal one the converter's clock can carry: a
// frequency or baud rate up to a gigahertz (a sample per nanosecond).
constexpr double kMaxHz = 1e9;
constexpr double kMaxVolts = 1e6;

// The key must already have been checked against KeysOf: an unknown one falls through to true and
// changes nothing. A field is written only after its value has passed, so a refused value leaves
// the old one in place.
bool SetValue(SignalDescription& described, std::string_view key, std::string_view value,
              std::string* why) {
    const auto bad = [&](const char* wants) {
        return Fail(why, std::string(key) + " wants " + wants + ", not " + Quoted(value));
    };
    if (key == "text") {
        if (value.empty())
            return Fail(why, "text wants at least one character");
        described.text = std::string(value);
        return true;
    }
    if (key == "baud") {
        const auto baud = Whole(value);
        // The range is checked before the cast, because a larger value would be cut to 32 bits
        // without notice.
        if (!baud || *baud == 0 || *baud > static_cast<uint64_t>(kMaxHz))
            return bad("a whole number of bits per second from 1 to 1000000000");
        described.baud = static_cast<uint32_t>(*baud);
        return true;
    }
    // Read as an integer, not through Number: a double cannot hold every whole number above 2^53,
    // and the seed would change.
    if (key == "seed") {
        const auto seed = Whole(value);
        if (!seed)
            return bad("a whole number from 0");
        described.seed = *seed;
        return true;
    }
    // Read once for the remaining keys; it may be empty, so each branch tests that before looking
    // at the value.
    const auto number = Number(value);
    if (key == "freq") {
        if (!number || !(*number > 0.0) || *number > kMaxHz)
            return bad("a number of hertz above 0 (at most 1e9)");
        described.freqHz = *number;
    } else if (key == "vpp") {
        if (!number || *number < 0.0 || *number > kMaxVolts)
            return bad("a number of volts from 0");
        described.vpp = *number;
    } else if (key == "offset") {
        if (!number || std::fabs(*number) > kMaxVolts)
            return bad("a number of volts");
        described.offsetVolts = *number;
    } else if (key == "duty") {
        if (!number || *number < 0.0 || *number > 100.0)
            return bad("a percentage from 0 to 100");
        described.dutyPercent = *number;
    } else if (key == "noise") {
        if (!number || *number < 0.0 || *number > kMaxVolts)
            return bad("volts RMS from 0");
        described.noiseRms = *number;
    }
    return true;
}

// The key a part starts with when it is "key=value" and key is one of keys.
std::optional<std::string_view> KeyOf(std::string_view part,
                                      const std::vector<std::string_view>& keys) {
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = part.substr(0, equals);
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        return std::nullopt;
    return key;
}

// A value that may hold commas: uart's text and wav's file.
bool TakesCommas(std::string_view part, bool positional) {
    return positional || part.substr(0, 5) == "text=";
}

// The parameters split at commas, except that a comma inside a text or a
// file name stays there unless a key of the kind and "=" follow it.
// positionalFirst: the first part is a value without a key (wav's file).
std::vector<std::string>
SplitParts(std::string_view text, const std::vector<std::string_view>& keys, bool positionalFirst) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // For uart, "text=a,b,baud=9600" gives the segments "text=a", "b" and "baud=9600"; "b" has no
    // key and is joined again, leaving the parts "text=a,b" and "baud=9600". An empty input still
    // gives one empty part, which is how "wav:" reaches the check for a missing file.
    while (true) {
        const std::size_t comma = text.find(',', from);
        // Without another comma the length is npos - from, which substr cuts to the end of the
        // text.
        const std::string_view segment = text.substr(from, comma - from);
        // Only the part just before can be continued, and for wav only while the file name is the
        // sole part.
        const bool continues = !parts.empty() && !KeyOf(segment, keys) &&
                               TakesCommas(parts.back(), positionalFirst && parts.size() == 1);
        if (continues)
            parts.back().append(",").append(segment);
        else
            parts.emplace_back(segment);
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    return parts;
}

std::optional<SignalKind> KindNamed(std::string_view name) {
    for (const KindName& kind : kKinds) {
        if (kind.name == name)
            return kind.kind;
    }
    return std::nullopt;
}

std::string KeyList(const std::vector<std::string_view>& keys) {
    std::string list;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The kind's keys as a phrase: "noise and seed", or "freq, vpp, offset, noise and seed".
        list += i == 0 ? "" : (i + 1 == keys.size() ? " and " : ", ");
        list.append(keys[i]);
    }
    return list;
}

bool ParseParts(SignalDescription& described, std::string_view params, std::string* why) {
    const std::string_view kind = SignalKindName(described.kind);
    const std::vector<std::string_view> keys = KeysOf(described.kind);
    const bool positional = described.kind == SignalKind::kWav;
    // Holds views into the strings of parts, which therefore must not change during the loop.
    std::vector<std::string_view> seen;
    const std::vector<std::string> parts = SplitParts(params, keys, positional);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        // The first part is the file whatever it looks like, so "wav:noise=1" names a file
        // "noise=1" and sets no noise.
        if (positional && i == 0) {
            if (part.empty())
                return Fail(why, "wav wants a file (wav:FILE)");
            described.file = std::string(part);
            continue;
        }
        // Without "=" the key is the whole part. An unknown word then gets the list of keys, while
        // a bare "freq" passes that test and is told that it wants a value.
        const std::size_t equals = part.find('=');
        const std::string_view key = part.substr(0, equals);
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            return Fail(why,
                        std::string(kind) + " takes " + KeyList(keys) + ", not " + Quoted(part));
        if (equals == std::string_view::npos)
            return Fail(why, Quoted(part) + " wants a value (" + std::string(key) + "=...)");
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return Fail(why, std::string(key) + " is given twice");
        seen.push_back(key);
        // Only the first "=" separates, so "text=a=b" stores "a=b".
        if (!SetValue(described, key, part.substr(equals + 1), why))
            return false;
    }
    // Checked after the loop because the text may be the last key given.
    if (described.kind == SignalKind::kUart && described.text.empty())
        return Fail(why, "uart wants its text (uart:text=...)");
    return true;
}

std::string Format(double value) {
    char text[32];
    // Ten significant digits without trailing zeros: 3.3 stays "3.3" and 1e9 becomes "1000000000".
    // Finer digits are rounded away, so a parsed value need not come back exactly.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

} // namespace

SignalDescription DefaultSignal(SignalKind kind) {
    SignalDescription described;
    described.kind = kind;
    // Set before any parameter is read, so vpp= and offset= still override these.
    if (kind == SignalKind::kUart) {
        described.vpp = 3.3;
        described.offsetVolts = 0.0;
    }
    return described;
}

std::string_view SignalKindName(SignalKind kind) {
    for (const KindName& name : kKinds) {
        if (name.kind == kind)
            return name.name;
    }
    return {};
}

std::optional<SignalDescription> ParseSignalDescription(std::string_view text, std::string* why) {
    // Only the first colon separates, so a file name or text may contain more of them. Without a
    // colon the whole input is the name, as in a plain "calibrator".
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::optional<SignalKind> kind = KindNamed(name);
    if (!kind) {
        Fail(why, Quoted(name) + " is no signal: give calibrator, sine:, square:, triangle:, "
                                 "uart: or wav:");
        return std::nullopt;
    }
    SignalDescription described = DefaultSignal(*kind);
    const std::string_view params =
        colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    // wav goes on even with nothing after its name, so that the missing file is reported; the
    // other kinds then keep their defaults.
    if (!params.empty() || *kind == SignalKind::kWav) {
        if (!ParseParts(described, params, why))
            return std::nullopt;
    }
    return described;
}

std::string SignalDescriptionText(const SignalDescription& described) {
    std::string text(SignalKindName(described.kind));
    std::vector<std::string> parts;
    switch (described.kind) {
    case SignalKind::kCalibrator:
        break;
    case SignalKind::kWav:
        // Has to be the first part, since the parser knows the file by its place and not by a key.
        parts.push_back(described.file);
        break;
    case SignalKind::kUart:
        parts.push_back("text=" + described.text);
        parts.push_back("baud=" + std::to_string(described.baud));
        parts.push_back("vpp=" + Format(described.vpp));
        parts.push_back("offset=" + Format(described.offsetVolts));
        break;
    case SignalKind::kSine:
    case SignalKind::kSquare:
    case SignalKind::kTriangle:
        parts.push_back("freq=" + Format(described.freqHz));
        parts.push_back("vpp=" + Format(described.vpp));
        parts.push_back("offset=" + Format(described.offsetVolts));
        if (described.kind == SignalKind::kSquare)
            parts.push_back("duty=" + Format(described.dutyPercent));
        break;
    }
    // Noise of 0 and an unset seed are left out, so a calibrator with neither is written as its
    // bare name. A seed of 0 that was set is still written.
    if (described.noiseRms > 0.0)
        parts.push_back("noise=" + Format(described.noiseRms));
    if (described.seed)
        parts.push_back("seed=" + std::to_string(*described.seed));
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? ":" : ",") + parts[i];
    return text;
}

} // namespace platform
