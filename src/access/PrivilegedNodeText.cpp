/*
 * Writes the helper's records as JSON text by hand, appending to one string. appendRecordHead
 * writes a record up to its opened children array. The caller writes the children after it, and
 * either kRecordEnd or appendWalkedFolderEnd closes the record; the latter also adds the walked
 * folder's hard-linked files, except those with a path that is not UTF-8. Every string goes
 * through appendJsonString, which escapes what JSON requires and replaces bytes that do not start
 * a well-formed UTF-8 sequence. Shared extents are written only within the same per-file,
 * per-reply and range limits that the reply's reader enforces.
 */
#include "access/PrivilegedNodeText.hpp"

#include "access/PrivilegedNode.hpp"
#include "base/Unicode.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace quillmere {
namespace {

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is not one.
size_t sequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t lowest = 0;
    // Lead bytes C2–DF, E0–EF and F0–F4 start sequences of 2, 3 and 4 bytes. C0, C1 and F5 and
    // above never start one, and 80–BF are continuation bytes.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    // 0x7f >> length keeps only the lead's payload bits: 0x1f, 0x0f or 0x07.
    uint32_t point = lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        point = (point << 6) | (byte(i) & 0x3f);
    }
    // This rejects overlong forms, values past U+10FFFF and surrogates. E2 82 AC gives payload 2,
    // then 0x82, then 0x20AC, which is at least 0x800, so the length is 3. E0 80 80 gives 0, which
    // is below 0x800, so it is rejected.
    if (point < lowest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return 0;
    return length;
}

void appendInteger(std::string& out, int64_t value) {
    // 24 bytes hold any int64 in decimal, which takes at most 20 characters including the sign.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

void appendUnsigned(std::string& out, uint64_t value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t plainFrom = 0;
    size_t i = 0;
    // Plain bytes are not copied one at a time: before an escape or replacement, flush appends the
    // whole run since plainFrom in one piece.
    const auto flush = [&] { out.append(text.data() + plainFrom, i - plainFrom); };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const size_t length = sequenceLength(text.substr(i))) {
                i += length;
                continue;
            }
            flush();
            out += "\xef\xbf\xbd";
            // Only the one failing byte is replaced and skipped, and the next byte is tried
            // afresh: E2 82 41 comes out as two U+FFFD followed by A.
            plainFrom = ++i;
            continue;
        }
        flush();
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
        plainFrom = ++i;
    }
    flush();
    out += '"';
}

void appendRecordHead(std::string& out, const RecordHead& head) {
    out += "{\"name\":";
    appendJsonString(out, head.name);
    out += ",\"path\":";
    appendJsonString(out, head.path);
    out += head.isDirectory ? ",\"isDirectory\":true,\"allocatedSize\":"
                            : ",\"isDirectory\":false,\"allocatedSize\":";
    appendInteger(out, head.allocatedSize);
    out += ",\"folderCount\":";
    appendInteger(out, head.folderCount);
    out += ",\"fileCount\":";
    appendInteger(out, head.fileCount);
    // JSON has no form for an infinite or undefined date: such a date is left out.
    if (head.modificationDate && std::isfinite(*head.modificationDate)) {
        out += ",\"modificationDate\":";
        char digits[32];
        // to_chars without a format writes the shortest text that reads back to the same double.
        const auto written = std::to_chars(digits, digits + sizeof digits, *head.modificationDate);
        out.append(digits, written.ptr);
    }
    if (head.isSharedElsewhere) out += ",\"isSharedElsewhere\":true";
    if (head.sharedBytesTotal != 0) {
        out += ",\"sharedBytesTotal\":";
        appendInteger(out, head.sharedBytesTotal);
    }
    // The children array is left open for the caller to fill and close.
    out +=
        head.isAggregate ? ",\"isAggregate\":true,\"children\":[" : ",\"isAggregate\":false,\"children\":[";
}

namespace {

// Whether the client takes these extents: within the bounds, each range on the device.
bool sendableExtents(std::span<const platform::SharedExtent> extents, size_t sentBefore) {
    // The min keeps the subtraction from wrapping below zero. With 2^20 − 10 extents already sent,
    // a file with 11 is refused and a file with 10 is sent.
    return extents.size() <= kPrivilegedMostExtentsPerFile &&
           extents.size() <=
               kPrivilegedMostExtentsPerReply - std::min(sentBefore, kPrivilegedMostExtentsPerReply) &&
           std::all_of(extents.begin(), extents.end(), [](const platform::SharedExtent& extent) {
               return extent.physicalOffset >= 0 && extent.length >= 0 &&
                      extent.length <= INT64_MAX - extent.physicalOffset;
           });
}

} // namespace

void appendWalkedFolderEnd(std::string& out, std::span<const LinkedFile> hardLinks) {
    out += ']';
    bool first = true;
    size_t extentsSent = 0;
    for (const LinkedFile& file : hardLinks) {
        // A skipped file writes nothing, not even a separator, so first still tells whether the
        // array has been opened.
        if (!isValidUtf8(file.path) || !std::all_of(file.otherPaths.begin(), file.otherPaths.end(),
                                                    [](std::string_view path) { return isValidUtf8(path); }))
            continue;
        out += first ? ",\"hardLinks\":[" : ",";
        first = false;
        out += "{\"device\":";
        appendUnsigned(out, file.device);
        out += ",\"inode\":";
        appendUnsigned(out, file.inode);
        out += ",\"linkCount\":";
        appendUnsigned(out, file.linkCount);
        out += ",\"allocatedSize\":";
        appendInteger(out, file.bytes);
        out += ",\"countedElsewhere\":";
        appendInteger(out, file.countedElsewhere);
        out += ",\"paths\":[";
        appendJsonString(out, file.path);
        for (const std::string_view path : file.otherPaths) {
            out += ',';
            appendJsonString(out, path);
        }
        out += ']';
        // Beyond the bounds a clone goes without them: it counts as this walk counted it.
        if (!file.sharedExtents.empty() && sendableExtents(file.sharedExtents, extentsSent)) {
            extentsSent += file.sharedExtents.size();
            out += ",\"sharedExtents\":[";
            bool firstExtent = true;
            for (const platform::SharedExtent& extent : file.sharedExtents) {
                out += firstExtent ? "[" : ",[";
                firstExtent = false;
                appendInteger(out, extent.physicalOffset);
                out += ',';
                appendInteger(out, extent.length);
                if (extent.encoded) out += ",1";
                out += ']';
            }
            out += ']';
        }
        out += '}';
    }
    // If no file is written, there is no hardLinks key at all.
    if (!first) out += ']';
    out += '}';
}

} // namespace quillmere
