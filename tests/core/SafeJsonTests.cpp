#include "core/SafeJson.h"

#include <gtest/gtest.h>

#include <string>

TEST (SafeJson, TextIsMeasuredAsTheParserReadsIt)
{
    const auto nested = [] (int depth) { return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']'); };

    struct Case
    {
        std::string text;
        int depth, integerDigits, exponentDigits = 0;
    };

    const Case cases[] = {
        { R"({"type":"AUDITION_UPDATE","payload":{"data":"x"}})", 2, 0 },
        { nested (16), 16, 0 },
        { "[" + nested (16) + "]", 17, 0 },
        { R"({"a":")" + std::string (40, '[') + R"("})", 1, 0 },            // brackets inside a string
        { "{\"a\":'" + std::string (40, '{') + "'}", 1, 0 },                 // single-quoted strings too
        { R"({"a":"\"[[[[[[[[[[[[[[[[[[[[[[[["})", 1, 0 },                   // an escaped quote does not end it
        { "['\"'," + nested (17) + "]", 18, 0 },                              // a double quote inside single quotes
        { R"(["\\",)" + nested (17) + "]", 18, 0 },                          // an escaped backslash ends the escape
        { "]]]]]]]]]]" + nested (17), 17, 0 },                               // closers first buy no depth
        { R"({"n":12345,"m":[1234567890123456789]})", 2, 19 },
        { R"({"s":"12345678901234567890"})", 1, 0 },                        // digits inside a string
        { R"([2.5e1234567890,1E+12,3e-4])", 1, 1, 10 },
        { R"(["e",12345])", 1, 5, 0 },
        { R"([-'12345,[[]]])", 3, 12, 0 },                                   // a quote after a minus is a digit
        { "[- \t[123]", 1, 10, 0 },                                           // so is a bracket
        { R"([-5,"-",1e-10])", 1, 1, 2 },
        { R"([0.12345678901234567890123])", 1, 1, 0 },                      // fraction digits are read safely
        { R"([-.12345])", 1, 12, 0 },                                        // but not after a minus
        { "[\xb6\xb6\xb6]", 1, 3, 0 },                                        // bytes the decoder reads as digits
        // After a minus the blanks are the parser's own, wide ones included where it skips them.
        { "[- \xe3\x80\x80'9]", 1, juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) 0x3000) ? 8 : 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto shape = measureJson (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
        EXPECT_EQ (shape.depth, c.depth) << c.text;
        EXPECT_EQ (shape.integerDigits, c.integerDigits) << c.text;
        EXPECT_EQ (shape.exponentDigits, c.exponentDigits) << c.text;
    }
}

namespace
{
std::string objectOf (int members)
{
    std::string text = "{";

    for (int i = 0; i < members; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";

    return text + "}";
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}
} // namespace

TEST (SafeJson, MembersAndElementsAreCountedFromTheCommas)
{
    const struct { std::string text; int objectMembers, items; } cases[] = {
        { R"({"a":1,"b":[1,2,3],"c":{"d":"x,y"}})", 3, 7 },
        { R"([{"a":1},{"b":2,"c":3}])", 2, 5 },
        { R"({"a":{"x":1,"y":2,"z":3},"b":1})", 3, 5 },
        { R"({"k":"a,b,c",'l':'d,e'})", 2, 2 },            // commas inside strings
        { "[-,1]", 0, 1 },                                   // a comma right after a minus is a digit
        { "[]", 0, 1 },                                      // an empty container counts as holding one
        { "{}", 1, 1 },
        { std::string (40, '{') + R"("a":1,"b":2)", 1, 41 }, // deeper than allowed: only the total counts
    };

    for (const auto& c : cases)
    {
        const auto shape = measureJson (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
        EXPECT_EQ (shape.objectMembers, c.objectMembers) << c.text;
        EXPECT_EQ (shape.items, c.items) << c.text;
    }
}

TEST (SafeJson, TextTheParserWouldChokeOnIsRefused)
{
    using namespace std::string_literals;

    const struct { std::string text; bool safe; } cases[] = {
        { R"({"a":[1,2.5,-3e10]})", true },
        { std::string (32, '[') + std::string (32, ']'), true },
        { std::string (33, '[') + std::string (33, ']'), false },
        { "[-'1," + std::string (200000, '[') + "]", false },   // nesting hidden behind a minus
        { "[123456789012345678]", true },
        { "[1234567890123456789]", false },
        { "[1e123456789]", true },
        { "[1e1234567890]", false },
        { "[-'123456789012]", false },                            // an odd first digit weighs more
        // Malformed UTF-8, where the parser would step past the end of the text.
        { "\xfe^{{{-\xfa\xfe", false },
        { "{\"a\": -\xcd", false },
        { "[\"\xad\xad\xfd\"]", false },
        { "[\"\xc3\xa9\"]", true },                                   // well-formed UTF-8 is fine
        // A minus before a zero byte: the parser steps over the zero and reads
        // on, into digits (bytes it decodes as 9) or nesting never measured.
        { "[-\0"s + std::string (18, '\xb9'), false },
        { "[- \0,"s + std::string (200000, '['), false },
        { "[-", false },
        { "[-1,- 2]", true },
        // Members of one object are looked up one by one as each is added.
        { objectOf (maxJsonObjectMembers), true },
        { objectOf (maxJsonObjectMembers + 1), false },
        { objectOf (96000), false },
        { "[" + objectOf (3) + "," + objectOf (maxJsonObjectMembers) + "]", true },
        // Elements are not looked up: only their total is bounded.
        { "[0" + repeated (",0", 100000) + "]", true },
        { "[" + std::string (maxJsonItems, ',') + "]", false },
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text.data(), (int) c.text.size());
        EXPECT_EQ (isSafeForJsonParser (text), c.safe) << c.text.substr (0, 60);
        EXPECT_EQ (parseJsonSafely (text).isVoid(), ! c.safe) << c.text.substr (0, 60);
    }
}
