#pragma once

#include "platform/ScanHost.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// Paths one after another in one buffer: the first whole, each other one as the length of
// what it shares with the first and the rest of it, every one ended by a NUL (which no name
// holds). The names of a folder of a hundred thousand hard links, mostly alike, cost a few
// bytes each.
class PackedPaths {
public:
    // Each iterator holds the path it stands at.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        Iterator() = default;
        Iterator(const std::string* text, size_t at) : text_(text), at_(at) { read(); }
        std::string_view operator*() const { return path_; }
        Iterator& operator++() {
            at_ = next_;
            read();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        void read() {
            if (!text_ || at_ >= text_->size()) return;
            size_t shared = 0;
            size_t at = at_;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>((*text_)[at++]);
                shared |= static_cast<size_t>(byte & 0x7f) << shift;
                if (byte < 0x80) break;
            }
            const size_t end = text_->find('\0', at);
            path_.assign(firstPath(*text_), 0, shared);
            path_.append(*text_, at, end - at);
            next_ = end + 1;
        }

        const std::string* text_ = nullptr;
        size_t at_ = 0;
        size_t next_ = 0;
        std::string path_;
    };

    PackedPaths() = default;
    PackedPaths(std::initializer_list<std::string_view> paths) {
        for (const std::string_view path : paths)
            push_back(path);
    }

    void push_back(std::string_view path) {
        size_t shared = 0;
        if (count_ > 0) {
            const std::string_view first = firstPath(text_);
            while (shared < first.size() && shared < path.size() && first[shared] == path[shared])
                ++shared;
        }
        // Most files have two or three names: grow by what is added, not by doubling.
        if (const size_t needed = text_.size() + path.size() - shared + 4; needed > text_.capacity())
            text_.reserve(std::max(needed, text_.size() + text_.size() / 4));
        for (size_t rest = shared;; rest >>= 7) {
            text_.push_back(static_cast<char>((rest & 0x7f) | (rest >= 0x80 ? 0x80 : 0)));
            if (rest < 0x80) break;
        }
        text_.append(path.substr(shared));
        text_.push_back('\0');
        ++count_;
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Iterator begin() const { return {&text_, 0}; }
    Iterator end() const { return {&text_, text_.size()}; }
    // Drops the paths for which `remove` holds, keeping the others in order.
    template <class Predicate> void eraseIf(Predicate remove) {
        PackedPaths kept;
        for (const std::string_view path : *this)
            if (!remove(path)) kept.push_back(path);
        *this = std::move(kept);
    }
    std::vector<std::string> strings() const { return {begin(), end()}; }

    bool operator==(const PackedPaths&) const = default;

private:
    // The first path, kept whole after its one-byte length of nothing shared.
    static std::string_view firstPath(const std::string& text) {
        if (text.empty()) return {};
        const std::string_view rest = std::string_view(text).substr(1);
        return rest.substr(0, rest.find('\0'));
    }

    std::string text_;
    size_t count_ = 0;
};

// A file of a scanned tree whose bytes other paths may hold too: a hard-linked file (which
// inode it is, how many names the file system gives it, and every one of them the tree holds),
// or a file with extents the kernel flags shared (a clone, one name). Its bytes count once,
// under `path`, the name that sorts first (byte order), less those of its shared extents that a
// path sorting before it holds too; the tree marks every other name shared elsewhere.
struct LinkedFile {
    std::string path;             // the name that owns the bytes
    int64_t bytes = 0;            // the file's allocated bytes
    int64_t countedElsewhere = 0; // of those, bytes in extents another file already counted
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t linkCount = 0; // its names on disk, in the tree or not; 0 when unknown
    PackedPaths otherPaths; // the tree's other names of it, in no order
    // Kept so that the claims can be settled again when some of them go, or when trees walked
    // apart are joined; empty for a link without clones, and for a file known only from a reply
    // of a helper that sends no extents.
    std::vector<platform::SharedExtent> sharedExtents;

    bool operator==(const LinkedFile&) const = default;
};

} // namespace quillmere
