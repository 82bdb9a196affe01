#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// Paths one after another in one buffer, each ended by a NUL (which no name holds): a folder of
// a hundred thousand hard links keeps their names at little more than their length.
class PackedPaths {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        Iterator() = default;
        Iterator(const std::string* text, size_t at) : text_(text), at_(at) {}
        std::string_view operator*() const {
            const std::string_view rest = std::string_view(*text_).substr(at_);
            return rest.substr(0, rest.find('\0'));
        }
        Iterator& operator++() {
            at_ = text_->find('\0', at_) + 1;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        const std::string* text_ = nullptr;
        size_t at_ = 0;
    };

    PackedPaths() = default;
    PackedPaths(std::initializer_list<std::string_view> paths) {
        for (const std::string_view path : paths)
            push_back(path);
    }

    void push_back(std::string_view path) {
        // Most files have two or three names: grow by what is added, not by doubling.
        if (const size_t needed = text_.size() + path.size() + 1; needed > text_.capacity())
            text_.reserve(std::max(needed, text_.size() + text_.size() / 4));
        text_.append(path);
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
    std::string text_;
    size_t count_ = 0;
};

// A hard-linked file of a scanned tree: which inode it is, how many names the file system
// gives it, and every one of them the tree holds. Its bytes count once, under `path`, the
// name that sorts first (byte order); the tree marks every other name shared elsewhere.
struct LinkedFile {
    std::string path;             // the name that owns the bytes
    int64_t bytes = 0;            // the file's allocated bytes
    int64_t countedElsewhere = 0; // of those, bytes in extents another file already counted
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t linkCount = 0; // its names on disk, in the tree or not; 0 when unknown
    PackedPaths otherPaths; // the tree's other names of it, in no order

    bool operator==(const LinkedFile&) const = default;
};

} // namespace quillmere
