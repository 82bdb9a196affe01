/*
 * Reads the helper's JSON reply as a stream of characters and reports each record to a RecordSink,
 * without recursion and with bounded memory. RecordReader keeps one Frame for each record still
 * open, root first. Each step takes one key or one child boundary and moves the top frame's state,
 * pushing a frame at a child's '{' and popping it at its '}'. Keys may come in any order, children
 * included, so a record's fields are complete only at close, which checks the required keys before
 * calling endRecord. beginChildren is called when a non-empty children array opens. Unknown keys
 * are checked and dropped by skipValue, and hardLinks is kept only on the walked folder's record.
 */
#include "access/PrivilegedReplyReader.hpp"

#include "access/PrivilegedReplyTokens.hpp"

#include <expected>
#include <vector>

namespace quillmere {
namespace {

using namespace reply_tokens;

// A linear search of the twelve names; any other key comes back as unknown and is passed over.
RecordKey keyNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, RecordKey> kKeys[] = {
        {"name", RecordKey::name},
        {"path", RecordKey::path},
        {"isDirectory", RecordKey::isDirectory},
        {"allocatedSize", RecordKey::allocatedSize},
        {"folderCount", RecordKey::folderCount},
        {"fileCount", RecordKey::fileCount},
        {"modificationDate", RecordKey::modificationDate},
        {"isAggregate", RecordKey::isAggregate},
        {"children", RecordKey::children},
        {"isSharedElsewhere", RecordKey::isSharedElsewhere},
        {"sharedBytesTotal", RecordKey::sharedBytesTotal},
        {"hardLinks", RecordKey::hardLinks},
    };
    for (const auto& [text, key] : kKeys)
        if (text == name) return key;
    return RecordKey::unknown;
}

constexpr unsigned bit(RecordKey key) {
    return 1u << static_cast<unsigned>(key);
}

// modificationDate, isSharedElsewhere, sharedBytesTotal and hardLinks are not required.
constexpr unsigned kRequiredKeys = bit(RecordKey::name) | bit(RecordKey::path) | bit(RecordKey::isDirectory) |
                                   bit(RecordKey::allocatedSize) | bit(RecordKey::folderCount) |
                                   bit(RecordKey::fileCount) | bit(RecordKey::isAggregate) |
                                   bit(RecordKey::children);

// One record being read: its fields, and where the reading of its object stands.
struct Frame {
    // firstKey follows the record's '{'; nextKey follows a member; firstChild follows the '[' of a
    // non-empty children array; nextChild is where the parent stands once a child's '}' has been
    // read.
    enum class Expect { firstKey, nextKey, firstChild, nextChild };
    RecordFields fields;
    Expect expect = Expect::firstKey;
    // Set only for a non-empty children array, which tells the sink a node was opened for this
    // record.
    bool hadChildren = false;
};

class RecordReader {
public:
    RecordReader(PrivilegedReplySource& source, RecordSink& sink) : tokens_(source), sink_(sink) {}

    std::optional<Fault> read() {
        tokens_.skipSpace();
        const int first = tokens_.get();
        // A reply that starts some other JSON value is notAnObject; text that starts no value is
        // malformedJSON.
        if (first != '{') return beginsValue(first) ? Fault::notAnObject : Fault::malformedJSON;
        frames_.emplace_back();
        while (!frames_.empty()) {
            if (const auto fault = step()) return fault;
        }
        tokens_.skipSpace();
        // Anything but space after the root's closing brace, such as a second value, makes the
        // reply malformed.
        if (tokens_.peek() >= 0) return Fault::malformedJSON;
        return std::nullopt;
    }

private:
    std::optional<Fault> step() {
        Frame& frame = frames_.back();
        int c = tokens_.next();
        switch (frame.expect) {
        case Frame::Expect::firstKey:
        case Frame::Expect::nextKey:
            // '}' closes the record in either key state; an empty object then fails close's
            // required-key test.
            if (c == '}') return close();
            if (frame.expect == Frame::Expect::nextKey) {
                if (c != ',') return Fault::malformedJSON;
                c = tokens_.next();
            }
            if (c != '"') return Fault::malformedJSON;
            return member(frame);
        case Frame::Expect::firstChild:
        case Frame::Expect::nextChild:
            if (frame.expect == Frame::Expect::nextChild) {
                // The children array's ']' returns the record to its keys, which may continue
                // after the children.
                if (c == ']') {
                    frame.expect = Frame::Expect::nextKey;
                    return std::nullopt;
                }
                if (c != ',') return Fault::malformedJSON;
                c = tokens_.next();
            }
            if (c != '{') return beginsValue(c) ? Fault::notAnObject : Fault::malformedJSON;
            // At most kPrivilegedNodeMaxDepth frames are ever open, so with the root at level 1
            // the deepest child allowed is at level 4096.
            if (frames_.size() >= kPrivilegedNodeMaxDepth) return Fault::tooDeep;
            // This is set before the child's frame is pushed, so once the child closes, its parent
            // looks for ',' or ']'.
            frame.expect = Frame::Expect::nextChild;
            frames_.emplace_back();
            return std::nullopt;
        }
        return Fault::malformedJSON;
    }

    // One key and its value; the key's opening quote was taken.
    std::optional<Fault> member(Frame& frame) {
        if (!tokens_.string(key_)) return Fault::malformedJSON;
        const RecordKey key = keyNamed(key_);
        if (key != RecordKey::unknown) {
            // Only known keys are tracked, so an unknown key may repeat.
            if (frame.fields.seen & bit(key)) return Fault::repeatedKey;
            frame.fields.seen |= bit(key);
        }
        if (tokens_.next() != ':') return Fault::malformedJSON;
        // Set before the value is read, so after a scalar value the frame goes back to its keys; a
        // non-empty children array overrides it.
        frame.expect = Frame::Expect::nextKey;
        tokens_.skipSpace();
        const int c = tokens_.peek();
        RecordFields& fields = frame.fields;
        switch (key) {
        case RecordKey::name:
        case RecordKey::path:
            // A value of another JSON type, such as "name":5, is wrongType; a character that
            // starts no value is malformedJSON.
            if (c != '"') return wrongOrMalformed(c);
            tokens_.get();
            if (!tokens_.string(key == RecordKey::name ? fields.name : fields.path))
                return Fault::malformedJSON;
            return std::nullopt;
        case RecordKey::isDirectory:
        case RecordKey::isAggregate:
        case RecordKey::isSharedElsewhere: {
            if (c != 't' && c != 'f') return wrongOrMalformed(c);
            tokens_.get();
            // The first letter has already been peeked and taken; literal must match the rest of
            // true or false.
            if (!tokens_.literal(c == 't' ? "rue" : "alse")) return Fault::malformedJSON;
            (key == RecordKey::isDirectory   ? fields.isDirectory
             : key == RecordKey::isAggregate ? fields.isAggregate
                                             : fields.isSharedElsewhere) = c == 't';
            return std::nullopt;
        }
        case RecordKey::allocatedSize:
        case RecordKey::folderCount:
        case RecordKey::fileCount:
        case RecordKey::sharedBytesTotal: {
            // Only the 64-bit range is checked here; a negative allocatedSize, folderCount or
            // fileCount is left for recordFault to reject.
            const auto value = integer(c);
            if (!value) return value.error();
            (key == RecordKey::allocatedSize ? fields.allocatedSize
             : key == RecordKey::folderCount ? fields.folderCount
             : key == RecordKey::fileCount   ? fields.fileCount
                                             : fields.sharedBytesTotal) = *value;
            return std::nullopt;
        }
        case RecordKey::hardLinks:
            // Only the walked folder says which of its files are linked.
            if (frames_.size() != 1) return skipValue();
            return linkedFiles(fields.hardLinks);
        case RecordKey::modificationDate: {
            // null reads as no date at all.
            if (c == 'n') {
                tokens_.get();
                if (!tokens_.literal("ull")) return Fault::malformedJSON;
                fields.modificationDate.reset();
                return std::nullopt;
            }
            if (c != '-' && !isDigit(c)) return wrongOrMalformed(c);
            Number number;
            if (!tokens_.number(number)) return Fault::malformedJSON;
            if (!std::isfinite(number.value)) return Fault::wrongType;
            // Unlike the counts, the date need not be integral.
            fields.modificationDate = number.value;
            return std::nullopt;
        }
        case RecordKey::children:
            if (c != '[') return wrongOrMalformed(c);
            tokens_.get();
            tokens_.skipSpace();
            // An empty array leaves hadChildren false and calls no sink method, so the builder
            // makes this record's node fresh at close.
            if (tokens_.peek() == ']') {
                tokens_.get();
                return std::nullopt;
            }
            frame.hadChildren = true;
            frame.expect = Frame::Expect::firstChild;
            // The fields passed are only those read so far; keys that come after the children are
            // not in them.
            return sink_.beginChildren(fields);
        case RecordKey::unknown:
            return skipValue();
        }
        return Fault::malformedJSON;
    }

    static Fault wrongOrMalformed(int c) { return beginsValue(c) ? Fault::wrongType : Fault::malformedJSON; }

    // A signed 64-bit integer whose first character `c` is next.
    std::expected<int64_t, Fault> integer(int c) {
        if (c != '-' && !isDigit(c)) return std::unexpected(wrongOrMalformed(c));
        Number number;
        if (!tokens_.number(number)) return std::unexpected(Fault::malformedJSON);
        // A number with no signed 64-bit integral value is integerOutOfRange rather than
        // wrongType.
        if (!number.integral) return std::unexpected(Fault::integerOutOfRange);
        return *number.integral;
    }

    // An unsigned 64-bit integer (a device or inode number).
    std::expected<uint64_t, Fault> natural() {
        tokens_.skipSpace();
        const int c = tokens_.peek();
        if (c != '-' && !isDigit(c)) return std::unexpected(wrongOrMalformed(c));
        Number number;
        if (!tokens_.number(number)) return std::unexpected(Fault::malformedJSON);
        // A number with no unsigned value is negativeCount when it is below zero, and
        // integerOutOfRange otherwise.
        if (!number.natural)
            return std::unexpected(number.value < 0 ? Fault::negativeCount : Fault::integerOutOfRange);
        return *number.natural;
    }

    // The walked folder's linked files: an array of objects, each with every key of the
    // writer's (unknown ones passed over) and at least one path.
    std::optional<Fault> linkedFiles(std::vector<LinkedFile>& out) {
        // One bit per key for seen. An unknown key maps to 0, so it never trips the repeat test
        // and is skipped.
        constexpr unsigned device = 1, inode = 2, linkCount = 4, size = 8, elsewhere = 16, paths = 32,
                           extents = 64;
        // Every key except sharedExtents is required.
        constexpr unsigned kAll = device | inode | linkCount | size | elsewhere | paths;
        return array([&]() -> std::optional<Fault> {
            if (const int c = tokens_.next(); c != '{') return wrongOrMalformed(c);
            LinkedFile file;
            std::vector<std::string> names;
            unsigned seen = 0;
            tokens_.skipSpace();
            // An empty object reads no keys and then fails with missingKey.
            bool empty = tokens_.peek() == '}';
            if (empty) tokens_.get();
            while (!empty) {
                if (tokens_.next() != '"' || !tokens_.string(key_) || tokens_.next() != ':')
                    return Fault::malformedJSON;
                const unsigned key = key_ == "device"             ? device
                                     : key_ == "inode"            ? inode
                                     : key_ == "linkCount"        ? linkCount
                                     : key_ == "allocatedSize"    ? size
                                     : key_ == "countedElsewhere" ? elsewhere
                                     : key_ == "paths"            ? paths
                                     : key_ == "sharedExtents"    ? extents
                                                                  : 0;
                if (seen & key) return Fault::repeatedKey;
                seen |= key;
                if (key == device || key == inode || key == linkCount) {
                    const auto value = natural();
                    if (!value) return value.error();
                    (key == device ? file.device : key == inode ? file.inode : file.linkCount) = *value;
                } else if (key == size || key == elsewhere) {
                    tokens_.skipSpace();
                    const auto value = integer(tokens_.peek());
                    if (!value) return value.error();
                    (key == size ? file.bytes : file.countedElsewhere) = *value;
                } else if (key == paths) {
                    if (const auto fault = strings(names)) return fault;
                } else if (key == extents) {
                    if (const auto fault = sharedExtents(file.sharedExtents)) return fault;
                } else if (const auto fault = skipValue()) {
                    return fault;
                }
                const int c = tokens_.next();
                if (c == '}') break;
                if (c != ',') return Fault::malformedJSON;
            }
            if ((seen & kAll) != kAll) return Fault::missingKey;
            // paths must name at least one path. The first is the owner's path, whose bytes count,
            // and the rest are its other links.
            if (names.empty()) return Fault::missingKey;
            file.path = std::move(names.front());
            for (size_t i = 1; i < names.size(); ++i)
                file.otherPaths.push_back(names[i]);
            out.push_back(std::move(file));
            return std::nullopt;
        });
    }

    // A linked file's shared extents: an array of [offset, length] or [offset, length, 1] (an
    // encoded extent), each range within the device's 64 bits, no more than the bounds allow
    // for the file and for the reply, checked as they are read so that memory stays bounded.
    std::optional<Fault> sharedExtents(std::vector<platform::SharedExtent>& out) {
        return array([&]() -> std::optional<Fault> {
            // The bounds are tested before each element is read, so at most 65,536 extents are
            // kept for a file and 1,048,576 for the whole reply.
            if (out.size() >= kPrivilegedMostExtentsPerFile || extentsRead_ >= kPrivilegedMostExtentsPerReply)
                return Fault::tooManyExtents;
            if (const int c = tokens_.next(); c != '[') return wrongOrMalformed(c);
            int64_t parts[3] = {0, 0, 0};
            size_t count = 0;
            for (;;) {
                // A fourth number is wrongType before it is even read.
                if (count == 3) return Fault::wrongType;
                tokens_.skipSpace();
                const auto value = integer(tokens_.peek());
                if (!value) return value.error();
                parts[count++] = *value;
                const int c = tokens_.next();
                if (c == ']') break;
                if (c != ',') return Fault::malformedJSON;
            }
            // [offset] alone is wrongType, and a third number must be 0 or 1; only 1 marks the
            // extent as encoded.
            if (count < 2 || (count == 3 && parts[2] != 0 && parts[2] != 1)) return Fault::wrongType;
            if (parts[0] < 0 || parts[1] < 0) return Fault::negativeCount;
            // offset plus length must stay within INT64_MAX, so [INT64_MAX, 1] is
            // integerOutOfRange.
            if (parts[1] > INT64_MAX - parts[0]) return Fault::integerOutOfRange;
            out.push_back({.physicalOffset = parts[0], .length = parts[1], .encoded = parts[2] == 1});
            ++extentsRead_;
            return std::nullopt;
        });
    }

    // An array of strings.
    std::optional<Fault> strings(std::vector<std::string>& out) {
        return array([&]() -> std::optional<Fault> {
            if (const int c = tokens_.next(); c != '"') return wrongOrMalformed(c);
            // emplace_back adds the string first, and string fills it in place.
            if (!tokens_.string(out.emplace_back())) return Fault::malformedJSON;
            return std::nullopt;
        });
    }

    // A JSON array, each element read by `element`, which stops at the element's end.
    template <class Element> std::optional<Fault> array(Element&& element) {
        if (const int c = tokens_.next(); c != '[') return wrongOrMalformed(c);
        tokens_.skipSpace();
        // An empty array never calls element. Otherwise elements are read until ']', and a
        // trailing comma fails in the element after it.
        if (tokens_.peek() == ']') {
            tokens_.get();
            return std::nullopt;
        }
        for (;;) {
            if (const auto fault = element()) return fault;
            const int c = tokens_.next();
            if (c == ']') return std::nullopt;
            if (c != ',') return Fault::malformedJSON;
        }
    }

    std::optional<Fault> close() {
        // The frame is popped before the sink hears of it, so when the root closes frames_ is
        // empty and read's loop stops.
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if ((frame.fields.seen & kRequiredKeys) != kRequiredKeys) return Fault::missingKey;
        return sink_.endRecord(std::move(frame.fields), frame.hadChildren);
    }

    // Any JSON value, checked and dropped: the value of a key this reader does not know.
    std::optional<Fault> skipValue() {
        // Containers are tracked in this vector instead of by recursion, and their depth is
        // bounded just like records.
        std::vector<char> open; // '{' or '[' of each container entered
        bool wantValue = true;
        // Example: for {"a":[1]}, '{' is pushed and a is read, '[' is pushed and 1 is read, then
        // ']' and '}' pop, and the empty stack ends the value.
        for (;;) {
            if (wantValue) {
                tokens_.skipSpace();
                wantValue = false;
                // Numbers are read without taking their first character here; every other value
                // starts with a character taken below.
                if (const int first = tokens_.peek(); first == '-' || isDigit(first)) {
                    Number number;
                    if (!tokens_.number(number)) return Fault::malformedJSON;
                    continue;
                }
                const int c = tokens_.get();
                if (c == '{' || c == '[') {
                    if (open.size() >= kPrivilegedNodeMaxDepth) return Fault::tooDeep;
                    open.push_back(static_cast<char>(c));
                    tokens_.skipSpace();
                    // An empty {} or [] closes at once and counts as one complete value.
                    if (tokens_.peek() == (c == '{' ? '}' : ']')) {
                        tokens_.get();
                        open.pop_back();
                    } else if (c == '{') {
                        // A non-empty object must start with a member name before its first value.
                        if (!memberName()) return Fault::malformedJSON;
                        wantValue = true;
                        continue;
                    } else {
                        wantValue = true;
                        continue;
                    }
                } else if (c == '"') {
                    if (!tokens_.string(scratch_)) return Fault::malformedJSON;
                } else if (c == 't' || c == 'f' || c == 'n') {
                    if (!tokens_.literal(c == 't' ? "rue" : c == 'f' ? "alse" : "ull"))
                        return Fault::malformedJSON;
                } else {
                    return Fault::malformedJSON;
                }
            }
            // After a value: the container goes on, closes, or the value stood alone.
            if (open.empty()) return std::nullopt;
            const int c = tokens_.next();
            if (c == ',') {
                if (open.back() == '{' && !memberName()) return Fault::malformedJSON;
                wantValue = true;
            } else if (c == (open.back() == '{' ? '}' : ']')) {
                // The closer matched the innermost opener; a mismatch such as [1} falls through to
                // malformedJSON.
                open.pop_back();
            } else {
                return Fault::malformedJSON;
            }
        }
    }

    // `"name":` inside an object being passed over.
    bool memberName() { return tokens_.next() == '"' && tokens_.string(scratch_) && tokens_.next() == ':'; }

    Tokens tokens_;
    RecordSink& sink_;
    // One frame per record still open; a size of 1 means the walked folder's own keys are being
    // read.
    std::vector<Frame> frames_;
    // Holds each key name as it is read, reused from key to key.
    std::string key_;
    // Receives strings that are read only to be dropped.
    std::string scratch_;
    size_t extentsRead_ = 0; // over every linked file of the reply
};

} // namespace

std::optional<PrivilegedNodeFault> readPrivilegedRecord(PrivilegedReplySource& source, RecordSink& sink) {
    // A new reader is made for each call, so the frame stack and the reply-wide extent count start
    // empty.
    return RecordReader(source, sink).read();
}

} // namespace quillmere
