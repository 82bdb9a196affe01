// Removals on an overlay, which takes its items' inode numbers from the disks below it and keeps
// no birth time of this computer's own: the handle of what lies below tells a new item apart.
#include "platform/SafePath.hpp"
#include "platform/Trash.hpp"
#include "platform/TrashTestSupport.hpp"
#include "scan/FileNode.hpp"
#include "scan/ScanTestSupport.hpp"
#include "support/ScratchMount.hpp"
#include "support/StalledMount.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace quillmere::platform {
namespace {

using testing::fileText;
using testing::ScratchFolder;

TEST(RemovalOnOverlay, AnItemMadeAgainIsRefused) {
    // Mounting the overlay needs a mount namespace of its own; where none can be had, the test is
    // skipped with the reason rather than failing.
    if (const std::string problem = testing::mountNamespaceProblem(); !problem.empty())
        GTEST_SKIP() << problem;
    ScratchFolder scratch;
    const std::string root = FileNode::canonicalPath(scratch.path());
    for (const char* folder : {"/lower/parent", "/upper", "/work", "/merged"})
        testing::makeFolder(root + folder);
    // Written below the overlay, so the first removal moves an item the overlay shows from the
    // lower disk.
    testing::writeFile(root + "/lower/parent/kept", 10);
    const std::string options =
        "lowerdir=" + root + "/lower,upperdir=" + root + "/upper,workdir=" + root + "/work";
    const testing::ScratchMount overlay("quillmere-overlay", root + "/merged", "overlay", 0, options.c_str());
    if (!overlay.mounted()) GTEST_SKIP() << "an overlay cannot be mounted here";
    const std::string folder = root + "/merged/parent";
    const Trash trash(testing::trashSettings(root + "/data", testing::liveMounts()));
    const ItemPin kept = pinItem(folder + "/kept").value();
    // No birth time is read here, so any refusal below cannot rest on one.
    EXPECT_FALSE(kept.item.bornAt);
    const auto keptMoved = trash.moveToTrash(folder, "kept", kept);
    ASSERT_TRUE(keptMoved) << "an unchanged item from the lower disk did not move: "
                           << keptMoved.error().description();

    int moved = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        testing::writeFile(folder + "/item", 10);
        // Each pass pins a 10-byte item, then deletes it and writes a 20-byte one under the same
        // name before the move, so the pin no longer matches what is there.
        const ItemPin pin = pinItem(folder + "/item").value();
        std::filesystem::remove(folder + "/item");
        testing::writeFile(folder + "/item", 20);
        const auto result = trash.moveToTrash(folder, "item", pin);
        if (result)
            ++moved;
        else
            EXPECT_EQ(result.error().kind, TrashError::Kind::changed);
        // A refused move leaves the 20-byte item in place; one that went through leaves the name
        // empty, so the expected text is 20 or 0 characters.
        EXPECT_EQ(fileText(folder + "/item"), std::string(result ? 0 : 20, 'q'));
        // Clears the name so the next pass starts without an item there.
        std::filesystem::remove(folder + "/item");
    }
    EXPECT_EQ(moved, 0) << "items made again went to the Trash";
}

} // namespace
} // namespace quillmere::platform
