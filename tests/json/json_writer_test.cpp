// The JSON writer: strings escaped so that every byte comes back through latin-1, and members
// and values separated as JSON has them.
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct escapeCase {
    // Holds its own length, so the case that starts with a NUL byte keeps all 3 bytes.
    std::string text;
    std::string json;
};

const escapeCase escapeCases[] = {
    {"", R"("")"},
    {"movlw 0x41", R"("movlw 0x41")"},
    {"say \"hi\"", R"("say \"hi\"")"},
    {"a\\b", R"("a\\b")"},
    {"/", R"("/")"},
    {"\t\n\r\b\f", R"("\t\n\r\b\f")"},
    {std::string("\0\x01\x1F", 3), R"("\u0000\u0001\u001F")"},
    {" ~\x7F", R"(" ~\u007F")"},
    {"caf\xC3\xA9", R"("caf\u00C3\u00A9")"},
    {"\x80\xFF", R"("\u0080\u00FF")"},
};

TEST(JsonWriter, EscapesEveryByteSoThatLatin1GivesItBack) {
    for (const escapeCase &c : escapeCases) {
        std::string out;
        appendJsonString(out, c.text);
        EXPECT_EQ(out, c.json) << c.json;
    }
}

TEST(JsonWriter, SeparatesMembersAndValues) {
    std::string out;
    jsonWriter object = jsonWriter::object(out);
    object.member("kind", "db");
    object.member("address", int64_t{-3});
    object.key("bytes");
    // Appends to the same string as object, so the key must be written first and this array closed
    // before object goes on.
    jsonWriter bytes = jsonWriter::array(out);
    bytes.next().number(1);
    bytes.next().number(255);
    bytes.close(']');
    object.key("empty");
    // Closed without a next(), so the brackets stay empty.
    jsonWriter::array(out).close(']');
    object.member("reached", false);
    object.close('}');
    EXPECT_EQ(out, R"({"kind":"db","address":-3,"bytes":[1,255],"empty":[],"reached":false})");
}

} // namespace
