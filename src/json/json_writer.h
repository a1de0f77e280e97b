// A small JSON writer: one object at a time appended to a text, keys in the order written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends text as a JSON string, quotes included. Each byte stands for the character of its
// value (latin-1): '"' and '\\' escaped, control characters as \b \t \n \f \r or \u00XX, and
// the bytes from 0x7F up as \u007F to \u00FF, so that the string read back and written as
// latin-1 gives the bytes again.
void appendJsonString(std::string &out, std::string_view text);

// The members of one object, or the values of one array, each separated from the one before
// by a comma. Nested values are written through a writer of their own on the same text.
struct jsonWriter {
    std::string &out;
    bool first = true;

    // Starts an object ('{') or array ('[') at the end of out; close() ends it.
    static jsonWriter object(std::string &out) { return open(out, '{'); }
    static jsonWriter array(std::string &out) { return open(out, '['); }
    void close(char end) { out += end; }

    // "key": ahead of a member's value.
    jsonWriter &key(std::string_view name);
    // The comma ahead of an array's next value.
    jsonWriter &next();

    void string(std::string_view text) { appendJsonString(out, text); }
    void number(int64_t value) { out += std::to_string(value); }
    void boolean(bool value) { out += value ? "true" : "false"; }

    // A member with its value.
    void member(std::string_view name, std::string_view text) { key(name).string(text); }
    void member(std::string_view name, const char *text) { key(name).string(text); }
    void member(std::string_view name, int64_t value) { key(name).number(value); }
    void member(std::string_view name, bool value) { key(name).boolean(value); }

  private:
    static jsonWriter open(std::string &out, char start) {
        out += start;
        return jsonWriter{out};
    }
};
