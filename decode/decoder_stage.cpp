/*
 * Converts a decoder stage between its text form and a DecoderStage. Parsing cuts the name off at
 * the first colon, splits the rest at commas and then joins back the pieces that do not start with
 * a key.
 */
#include "decode/decoder_stage.h"

#include <cctype>

namespace decode {

namespace {

// Yields at least one piece: an empty text gives one empty piece, and "a,,b" gives "a", "" and
// "b".
std::vector<std::string_view> SplitOnCommas(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t comma = text.find(','); comma != std::string_view::npos;
         comma = text.find(',', begin)) {
        pieces.push_back(text.substr(begin, comma - begin));
        begin = comma + 1;
    }
    pieces.push_back(text.substr(begin));
    return pieces;
}

bool IsKey(std::string_view key) {
    if (key.empty())
        return false;
    // The cast is needed because isalnum is undefined for negative char values, which bytes
    // outside ASCII can be.
    for (char c : key)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

} // namespace

std::optional<DecoderStage> ParseDecoderStage(std::string_view text, std::string& why) {
    DecoderStage stage;
    const std::size_t colon = text.find(':');
    // Without a colon, substr takes the whole text as the name.
    stage.decoder = std::string(text.substr(0, colon));
    if (!IsKey(stage.decoder)) {
        why = "no decoder named in '" + std::string(text) + "'";
        return std::nullopt;
    }
    if (colon == std::string_view::npos)
        return stage;
    for (std::string_view piece : SplitOnCommas(text.substr(colon + 1))) {
        const std::size_t equals = piece.find('=');
        // Only the first "=" separates, so "a=b=c" is key a with value "b=c". An empty value is
        // accepted, an empty key is not.
        const bool keyed = equals != std::string_view::npos && IsKey(piece.substr(0, equals));
        // In "x=1,2,y=3" the piece "2" has no key and is joined back, giving x the value "1,2"; y
        // then starts a new option.
        if (!keyed && !stage.options.empty()) {
            // A comma inside a value (a packet delimiter list, a text).
            std::string& value = stage.options.back().second;
            value.push_back(',');
            value.append(piece);
            continue;
        }
        // Reached only for the first piece, as there is no earlier value to join it to. "uart:"
        // fails here too, with an empty piece.
        if (!keyed) {
            why = "the option '" + std::string(piece) + "' of " + stage.decoder +
                  " is not written option=value";
            return std::nullopt;
        }
        stage.options.emplace_back(std::string(piece.substr(0, equals)),
                                   std::string(piece.substr(equals + 1)));
    }
    return stage;
}

std::string FormatDecoderStage(const DecoderStage& stage) {
    std::string text = stage.decoder;
    for (std::size_t k = 0; k < stage.options.size(); ++k) {
        text.push_back(k == 0 ? ':' : ',');
        text.append(stage.options[k].first).append("=").append(stage.options[k].second);
    }
    return text;
}

} // namespace decode
