/*
 * Parses a bounded XML text into an XmlElement tree with a single forward-moving reader that
 * either returns the whole tree or one XmlError. parseXml first lets refusedText judge the text
 * against kXmlMaxBytes, then a fresh Reader walks it once. The walk skips a byte-order mark, then
 * misc content, reads the root element recursively at depth 1, skips trailing misc content, and
 * demands that nothing is left over. Every step advances the shared read position or records its
 * reason through fail and returns false, so the first refusal unwinds the whole parse.
 */
#include "applications/model/SmallXml.hpp"

#include "applications/model/BoundedParse.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace quillmere {

namespace {

// Only the four XML white-space characters count; any other byte, including a non-breaking space,
// is content.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Any byte that is not white space and not one of the listed delimiters continues a name, so names
// are not checked against XML's name rules and non-ASCII bytes pass.
bool isNameChar(char c) {
    return !isSpace(c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '&';
}

// Encodes one code point as UTF-8 in one to four bytes. For example, 0xE9 becomes 0xC3 0xA9.
// readReference refuses zero, surrogates and anything above 0x10FFFF before calling this.
void appendUtf8(std::string& out, uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// at_ is the only cursor into text_. No step moves it backwards, and error_ keeps the reason given
// to the last fail.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::expected<XmlElement, XmlError> read() {
        // A UTF-8 byte-order mark is stepped over, not parsed as content.
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        XmlElement root;
        // The order matters: misc content before the root may include a document type, but after
        // it may not. Each failure returns the error that fail recorded.
        if (!skipMisc(true) || !readElement(root, 1) || !skipMisc(false)) return std::unexpected(error_);
        // Text after the last comment or processing instruction that follows the root, such as a
        // second root element, is refused.
        if (at_ != text_.size()) return std::unexpected(XmlError::malformed);
        return root;
    }

private:
    // Returns false so that callers can write return fail(...) and pass the refusal up.
    bool fail(XmlError error) {
        error_ = error;
        return false;
    }
    bool lookingAt(std::string_view prefix) const { return text_.substr(at_).starts_with(prefix); }
    // On success, the position lands just past the terminator. If there is no terminator before
    // the end of the text, the result is malformed.
    bool skipPast(std::string_view terminator) {
        const size_t end = text_.find(terminator, at_);
        if (end == std::string_view::npos) return fail(XmlError::malformed);
        at_ = end + terminator.size();
        return true;
    }
    void skipSpaces() {
        while (at_ < text_.size() && isSpace(text_[at_]))
            ++at_;
    }

    // White space, comments and processing instructions; before the root also the document
    // type, as long as it declares nothing: an internal subset is where entities would be.
    bool skipMisc(bool beforeRoot) {
        while (true) {
            skipSpaces();
            if (lookingAt("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (lookingAt("<?")) {
                if (!skipPast("?>")) return false;
            } else if (beforeRoot && lookingAt("<!DOCTYPE")) {
                // quote holds the quote character currently open, or 0. Inside quotes, '[' and '>'
                // are ordinary characters.
                char quote = 0;
                // Scanning starts one byte past the '<', so the '>' that ends the declaration is
                // found by this loop.
                for (++at_; at_ < text_.size(); ++at_) {
                    const char c = text_[at_];
                    if (quote) {
                        if (c == quote) quote = 0;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '[') {
                        return fail(XmlError::hasEntities);
                    } else if (c == '>') {
                        break;
                    }
                }
                // The text ended without a closing '>'. Otherwise the position steps past the '>'
                // on the next line.
                if (at_ >= text_.size()) return fail(XmlError::malformed);
                ++at_;
            } else if (lookingAt("<!")) {
                return fail(lookingAt("<!ENTITY") ? XmlError::hasEntities : XmlError::malformed);
            } else {
                // The position is left on the first byte that is not misc content, which is
                // normally the '<' of the root.
                return true;
            }
        }
    }

    bool readName(std::string& name) {
        const size_t start = at_;
        while (at_ < text_.size() && isNameChar(text_[at_]))
            ++at_;
        // An empty name, for example "< a>" or "<>", is refused.
        if (at_ == start) return fail(XmlError::malformed);
        name.assign(text_.substr(start, at_ - start));
        return true;
    }

    // "&...;" at the read position, resolved into `out`.
    bool readReference(std::string& out) {
        // The name between '&' and ';' may be at most 11 bytes. For example, "&#x10FFFF;" has its
        // ';' 9 bytes after the '&' and passes. A missing ';' is malformed.
        const size_t end = text_.find(';', at_);
        if (end == std::string_view::npos || end - at_ > 12) return fail(XmlError::malformed);
        const std::string_view name = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        if (name.starts_with('#')) {
            // Only a lowercase 'x' marks hexadecimal. With "&#X41;", the digits "X41" fail
            // from_chars and the reference is malformed.
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t point = 0;
            const auto [stop, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), point, hex ? 16 : 10);
            // The digits must be non-empty and fully consumed. The value must not be zero, must be
            // at most 0x10FFFF, and must not be a surrogate.
            if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() ||
                point == 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
                return fail(XmlError::malformed);
            appendUtf8(out, point);
            return true;
        }
        // The five predefined entities are the only names resolved. Each becomes its single
        // character.
        static constexpr std::pair<std::string_view, char> kPredefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        for (const auto& [entity, character] : kPredefined)
            if (name == entity) {
                out += character;
                return true;
            }
        // Any other name is an entity this reader never expands.
        return fail(XmlError::hasEntities);
    }

    bool readAttributes(XmlElement& element, bool& isEmpty) {
        while (true) {
            // before records where the position was before the white space, so the parser can tell
            // whether this attribute was separated from what came before it.
            const size_t before = at_;
            skipSpaces();
            if (at_ >= text_.size()) return fail(XmlError::malformed);
            if (lookingAt("/>")) {
                at_ += 2;
                isEmpty = true;
                return true;
            }
            if (text_[at_] == '>') {
                ++at_;
                isEmpty = false;
                return true;
            }
            // No white space was skipped and neither ending was found. This refuses input like <a
            // b="1"c="2"> or <a=...>.
            if (at_ == before) return fail(XmlError::malformed);
            // The check runs before each new attribute is read, so 64 attributes pass and a 65th
            // is refused.
            if (element.attributes.size() == kXmlMaxAttributes) return fail(XmlError::tooLarge);
            std::string name;
            if (!readName(name)) return false;
            skipSpaces();
            if (at_ >= text_.size() || text_[at_] != '=') return fail(XmlError::malformed);
            ++at_;
            skipSpaces();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
                return fail(XmlError::malformed);
            const char quote = text_[at_++];
            std::string value;
            // The value runs to the matching quote, so the other quote character may appear inside
            // it. A raw '<' is refused and references are resolved as they are read.
            while (at_ < text_.size() && text_[at_] != quote) {
                if (text_[at_] == '<') return fail(XmlError::malformed);
                if (text_[at_] == '&') {
                    if (!readReference(value)) return false;
                } else {
                    value += text_[at_++];
                }
            }
            // The text ended inside a quoted value.
            if (at_ >= text_.size()) return fail(XmlError::malformed);
            ++at_;
            // A repeated attribute name is malformed, so attribute() finds at most one value per
            // name.
            if (element.attribute(name)) return fail(XmlError::malformed);
            element.attributes.emplace_back(std::move(name), std::move(value));
        }
    }

    bool readElement(XmlElement& element, int depth) {
        // The root is at depth 1, so with a maximum of 64 the 65th nested level is refused.
        if (depth > kXmlMaxDepth) return fail(XmlError::tooDeep);
        if (!lookingAt("<")) return fail(XmlError::malformed);
        ++at_;
        bool isEmpty = false;
        if (!readName(element.name) || !readAttributes(element, isEmpty)) return false;
        // A self-closing element has no text and no children.
        if (isEmpty) return true;
        // Character data is appended in order around any children, so text split by a child
        // element ends up joined in element.text.
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '&') {
                if (!readReference(element.text)) return false;
            } else if (c != '<') {
                element.text += c;
                ++at_;
            } else if (lookingAt("</")) {
                at_ += 2;
                std::string closing;
                if (!readName(closing)) return false;
                skipSpaces();
                // The closing name must match the opening one exactly. White space is allowed
                // before its '>'.
                if (closing != element.name || at_ >= text_.size() || text_[at_] != '>')
                    return fail(XmlError::malformed);
                ++at_;
                return true;
            } else if (lookingAt("<![CDATA[")) {
                // start skips the 9 bytes of "<![CDATA[". For example, "<![CDATA[ab]]>" read from
                // offset 0 gives start 9, at_ 14, and appends 14 - 3 - 9 = 2 bytes: "ab". The
                // content is taken verbatim, so '&' inside it is not resolved.
                const size_t start = at_ + 9;
                if (!skipPast("]]>")) return false;
                element.text.append(text_.substr(start, at_ - 3 - start));
            } else if (lookingAt("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (lookingAt("<?")) {
                if (!skipPast("?>")) return false;
            } else if (lookingAt("<!")) {
                return fail(lookingAt("<!ENTITY") ? XmlError::hasEntities : XmlError::malformed);
            } else {
                // Any other '<' opens a child, which is read one level deeper.
                XmlElement child;
                if (!readElement(child, depth + 1)) return false;
                element.children.push_back(std::move(child));
            }
        }
        // The text ended before the closing tag.
        return fail(XmlError::malformed);
    }

    std::string_view text_;
    size_t at_ = 0;
    XmlError error_ = XmlError::malformed;
};

} // namespace

// A linear scan by exact name, including any prefix such as "xml:lang". The pointer refers into
// this element and stays valid only while its attributes are unchanged.
const std::string* XmlElement::attribute(std::string_view attribute) const {
    for (const auto& [name, value] : attributes)
        if (name == attribute) return &value;
    return nullptr;
}

std::expected<XmlElement, XmlError> parseXml(std::string_view text) {
    // Text that refusedText rejects, for example because it is over 1 MiB, is never handed to the
    // Reader.
    if (const auto refused = refusedText<XmlError>(text, kXmlMaxBytes)) return std::unexpected(*refused);
    return Reader(text).read();
}

std::expected<XmlElement, XmlError> readXmlFile(const std::string& path) {
    // The file is read under the same byte limit and its text goes through parseXml, so a file and
    // a string are refused for the same reasons.
    return readAndParse<XmlError>(path, kXmlMaxBytes, [](std::string_view text) { return parseXml(text); });
}

} // namespace quillmere
