#pragma once

// The tokens of a privileged walk's reply, read a piece at a time: what the reply reader
// builds its records from. Only the reply reader includes this.
#include "access/PrivilegedReplyReader.hpp"
#include "base/Unicode.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmere::reply_tokens {

using Fault = PrivilegedNodeFault;

inline bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// Whether `c` can begin some JSON value: a value of the wrong kind is a wrong type, anything
// else is no JSON at all.
inline bool beginsValue(int c) {
    return c == '"' || c == '{' || c == '[' || c == 't' || c == 'f' || c == 'n' || c == '-' || isDigit(c);
}

inline int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline void appendUtf8(std::string& out, uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xc0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xe0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    }
}

struct Number {
    std::optional<int64_t> integral; // its value when it is integral and fits 64 bits
    double value = 0;
    std::optional<uint64_t> natural; // its value when written as an integer of 0 to 2^64 - 1
};

// The bytes of the reply, a piece at a time, and the tokens made of them. A token may span
// pieces.
class Tokens {
public:
    explicit Tokens(PrivilegedReplySource& source) : source_(source) {}

    int peek() {
        if (pos_ == piece_.size() && !refill()) return -1;
        return static_cast<unsigned char>(piece_[pos_]);
    }
    int get() {
        const int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }
    void skipSpace() {
        for (;;) {
            if (pos_ == piece_.size() && !refill()) return;
            const char c = piece_[pos_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++pos_;
        }
    }
    // The next non-space character, taken.
    int next() {
        skipSpace();
        return get();
    }

    // The rest of a string whose opening quote was taken; false for anything but JSON text in
    // UTF-8.
    bool string(std::string& out) {
        out.clear();
        bool beyondAscii = false;
        for (;;) {
            if (pos_ == piece_.size() && !refill()) return false;
            const char* from = piece_.data() + pos_;
            const char* end = piece_.data() + piece_.size();
            const char* at = from;
            while (at < end) {
                const auto c = static_cast<unsigned char>(*at);
                if (c == '"' || c == '\\' || c < 0x20) break;
                beyondAscii |= c >= 0x80;
                ++at;
            }
            out.append(from, at);
            pos_ += static_cast<size_t>(at - from);
            if (at == end) continue;
            const int c = get();
            if (c == '"') break;
            if (c != '\\') return false; // a control character
            if (!escape(out)) return false;
        }
        return !beyondAscii || isValidUtf8(out);
    }

    // A number whose first character is next.
    bool number(Number& out) {
        text_.clear();
        for (int c = peek(); isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
             c = peek()) {
            text_ += static_cast<char>(c);
            ++pos_;
        }
        // The JSON grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
        size_t i = 0;
        const size_t n = text_.size();
        const auto digits = [&] {
            const size_t start = i;
            while (i < n && isDigit(text_[i]))
                ++i;
            return i > start;
        };
        if (i < n && text_[i] == '-') ++i;
        if (i < n && text_[i] == '0') {
            ++i;
        } else if (!digits()) {
            return false;
        }
        bool integer = true;
        if (i < n && text_[i] == '.') {
            ++i;
            integer = false;
            if (!digits()) return false;
        }
        if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
            ++i;
            integer = false;
            if (i < n && (text_[i] == '+' || text_[i] == '-')) ++i;
            if (!digits()) return false;
        }
        if (i != n) return false;
        const char* first = text_.data();
        const char* last = text_.data() + n;
        if (integer) {
            std::optional<uint64_t> natural;
            if (uint64_t unsignedValue = 0; std::from_chars(first, last, unsignedValue).ec == std::errc())
                natural = unsignedValue;
            int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc()) {
                out = {value, static_cast<double>(value), natural};
                return true;
            }
            if (natural) {
                out = {std::nullopt, static_cast<double>(*natural), natural};
                return true;
            }
        }
        // A fraction, an exponent, or an integer beyond 64 bits: integral only when exact.
        double value = 0;
        const auto parsed = std::from_chars(first, last, value);
        if (parsed.ec == std::errc::result_out_of_range) value = text_[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        out = {std::nullopt, value};
        if (std::isfinite(value) && std::trunc(value) == value && value >= -kLimit && value < kLimit)
            out.integral = static_cast<int64_t>(value);
        return true;
    }

    // The rest of true, false or null, whose first letter was taken.
    bool literal(std::string_view rest) {
        for (const char expected : rest)
            if (get() != expected) return false;
        return true;
    }

private:
    bool refill() {
        if (ended_) return false;
        piece_ = source_.next();
        pos_ = 0;
        ended_ = piece_.empty();
        return !ended_;
    }

    int hexQuad() {
        int value = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = hexValue(get());
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    bool escape(std::string& out) {
        const int c = get();
        switch (c) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const int unit = hexQuad();
        if (unit < 0 || (unit >= 0xdc00 && unit <= 0xdfff)) return false;
        if (unit < 0xd800 || unit > 0xdbff) {
            appendUtf8(out, static_cast<uint32_t>(unit));
            return true;
        }
        // A high surrogate is valid only with its low half.
        if (get() != '\\' || get() != 'u') return false;
        const int low = hexQuad();
        if (low < 0xdc00 || low > 0xdfff) return false;
        appendUtf8(out, 0x10000 + ((static_cast<uint32_t>(unit) - 0xd800) << 10) +
                            (static_cast<uint32_t>(low) - 0xdc00));
        return true;
    }

    PrivilegedReplySource& source_;
    std::string_view piece_;
    size_t pos_ = 0;
    bool ended_ = false;
    std::string text_;
};

} // namespace quillmere::reply_tokens
