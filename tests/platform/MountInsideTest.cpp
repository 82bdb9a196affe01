#include "platform/Mounts.hpp"

#include <gtest/gtest.h>

namespace quillmere::platform {
namespace {

MountEntry mount(unsigned minor, std::string root, std::string point) {
    return {.major = 8, .minor = minor, .root = std::move(root), .mountPoint = std::move(point)};
}

std::optional<std::string> insideAt(const std::vector<MountEntry>& table, std::string_view path) {
    const std::optional<MountInside> inside = mountAtOrBelow(table, path);
    if (!inside) return std::nullopt;
    return (inside->atItself ? "at " : "below ") + inside->mount.mountPoint;
}

// A mount is found by where it lies in its file system, whatever path shows it: a bind of
// /data/X at /mnt/B puts a mount made at /mnt/B/sub inside /data/X, and on /data/X/sub.
TEST(MountInside, FoundThroughAnyPathThatShowsTheSameFolder) {
    const std::vector<MountEntry> table{mount(1, "/", "/"), mount(2, "/", "/data"), mount(2, "/X", "/mnt/B"),
                                        mount(3, "/", "/mnt/B/sub"), mount(4, "/", "/data/foo")};
    EXPECT_EQ(insideAt(table, "/data/X"), "below /mnt/B/sub");
    EXPECT_EQ(insideAt(table, "/data/X/sub"), "at /mnt/B/sub");
    EXPECT_EQ(insideAt(table, "/mnt/B"), "at /mnt/B");
    EXPECT_EQ(insideAt(table, "/data/foo"), "at /data/foo");
    EXPECT_EQ(insideAt(table, "/data"), "at /data");
    // Names that merely begin alike, and the folder a bind shows, hold nothing.
    EXPECT_EQ(insideAt(table, "/data/foo2"), std::nullopt);
    EXPECT_EQ(insideAt(table, "/data/X/subway"), std::nullopt);
    EXPECT_EQ(insideAt(table, "/data/Y"), std::nullopt);
    // Another disk's folder of the same name is another folder.
    EXPECT_EQ(
        insideAt({mount(1, "/", "/"), mount(5, "/X", "/mnt/B"), mount(3, "/", "/mnt/B/sub")}, "/data/X"),
        std::nullopt);
}

} // namespace
} // namespace quillmere::platform
