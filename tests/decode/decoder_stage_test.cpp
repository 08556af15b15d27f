// The decoder stack as the user writes it: NAME[:option=value,...].

#include "decode/decoder_stage.h"

#include <gtest/gtest.h>

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

TEST(DecoderStage, ReadsNameAndOptions) {
    struct Case {
        const char* text;
        const char* decoder;
        Options options;
    };
    // In the delim case the pieces 2 and 3 have no equals sign and so stay in the value, while k=v
    // starts a new option. An empty value is kept as an option with an empty text.
    const Case cases[] = {
        {"uart", "uart", {}},
        {"uart:baudrate=9600,format=ascii", "uart", {{"baudrate", "9600"}, {"format", "ascii"}}},
        {"onewire_link:overdrive=yes", "onewire_link", {{"overdrive", "yes"}}},
        {"morse:timeunit=0.1", "morse", {{"timeunit", "0.1"}}},
        // A comma not followed by key= stays in the value.
        {"x:delim=1,2,3,k=v", "x", {{"delim", "1,2,3"}, {"k", "v"}}},
        {"x:empty=", "x", {{"empty", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto stage = decode::ParseDecoderStage(c.text, why);
        ASSERT_TRUE(stage) << why;
        EXPECT_EQ(stage->decoder, c.decoder);
        EXPECT_EQ(stage->options, c.options);
        // Formatting the stage and parsing it again must give the same options in the same order,
        // including the commas inside a value.
        EXPECT_EQ(decode::ParseDecoderStage(decode::FormatDecoderStage(*stage), why)->options,
                  c.options);
    }
}

TEST(DecoderStage, RefusesWhatDoesNotRead) {
    // In order: no text at all, no name before the colon, an option without an equals sign, an
    // option without a key, and a space in the name.
    for (const char* text : {"", ":baudrate=9600", "uart:9600", "uart:=1", "ua rt"}) {
        SCOPED_TRACE(text);
        std::string why;
        EXPECT_FALSE(decode::ParseDecoderStage(text, why));
        EXPECT_FALSE(why.empty());
        // The reason must be filled in and stay on one line.
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
}

} // namespace
