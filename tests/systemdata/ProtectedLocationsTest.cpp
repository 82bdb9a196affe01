/*
 * Tests for ProtectedLocations, the policy that decides which paths count as protected for display
 * and which are refused for removal. A policy is built from ProtectionRoots and a restricted-flag
 * reader; the roots are the home, an optional system root standing in for "/", the mount points
 * and the user folders. Cases cover system folders protected with everything below them, exact
 * locations whose contents stay unprotected, and the restricted flag consulted only when no rule
 * decides. They also cover aggregate nodes, symlinks met when testing for removal, and a real
 * immutable attribute.
 */
#include "systemdata/ProtectedLocations.hpp"

#include "scan/ScanTestSupport.hpp"
#include "scan/TreeBuilders.hpp"
#include "support/ChildProcess.hpp"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace quillmere {
namespace {

using testing::ScratchFolder;

// A policy whose restricted flag is read from a fixed set of paths, so tests see what it is asked.
struct FlagDouble {
    std::set<std::string> restricted;
    // Shared, so every copy of the reader, including the one the policy keeps, records into one
    // list the test can inspect.
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();

    RestrictedFlagReader reader() const {
        // Captures a copy of the set, so later changes to restricted do not reach a reader already
        // handed out, but shares asked.
        return [restricted = restricted, asked = asked](const std::string& path) {
            asked->push_back(path);
            return restricted.contains(path);
        };
    }
};

// Fixed roots: a home, three mount points including one with a space, and one localised user
// folder.
ProtectedLocations policy(const FlagDouble& flags, std::optional<std::string> systemRoot = std::nullopt) {
    return ProtectedLocations(ProtectionRoots{.home = "/Users/ann",
                                              .systemRoot = std::move(systemRoot),
                                              .mountPoints = {"/", "/home", "/media/ann/USB Stick"},
                                              .userFolders = {"/Users/ann/Dokumente"}},
                              flags.reader());
}

struct Case {
    const char* path;
    bool isProtected;
};

// Every path is tried as it stands and again below a fixture system root; the home folder
// and the mount points are absolute and stay where they are.
const Case kSystemCases[] = {
    {"/System", true},
    {"/System/Library/CoreServices", true},
    {"/System/Volumes", true},
    {"/System/Volumes/Data", true},
    {"/System/Volumes/Data/Users", false},
    {"/system/Library", false}, // case-sensitive
    {"/bin/ls", true},
    {"/sbin", true},
    {"/usr", true},
    {"/usr/lib/libz.so", true},
    {"/usr/bin", true},
    {"/usr/local", false},
    {"/usr/local/bin/tool", false},
    {"/usr/localized", true},
    {"/Library/Apple/System", true},
    {"/Library/Application Support/Thing", false},
    {"/Library", false},
    {"/private/var/db/receipts", true},
    {"/private/var/folders/xy", true},
    {"/private/var/tmp", false},
    {"/Applications", true},
    {"/Applications/Editor.app", false},
    {"/Applications/./", true},
    {"/opt/../Applications", true},
    // Linux's own folders.
    {"/etc", true},
    {"/etc/fstab", true},
    {"/boot/vmlinuz", true},
    {"/dev/shm/x", true},
    {"/proc/1", true},
    {"/sys/kernel", true},
    {"/run/user/1000/x", true},
    {"/lib/x86_64-linux-gnu", true},
    {"/lib32/a", true},
    {"/lib64/ld.so", true},
    {"/libx32/a", true},
    {"/snap/core/1", true},
    {"/var/lib/dpkg", true},
    {"/var/library", false},
    {"/var/cache/apt", false},
    {"/etcetera", false},
    {"/opt/app", false},
};

TEST(ProtectedLocations, SystemFoldersAtTheRootAndBelowAFixtureRoot) {
    const FlagDouble flags;
    const ProtectedLocations atRoot = policy(flags);
    const ProtectedLocations withFixture = policy(flags, "/srv/fixture/disk");
    for (const Case& c : kSystemCases) {
        // Each path must hold at "/", again with a fixture root set, and once more with the
        // fixture root prefixed.
        EXPECT_EQ(atRoot.isProtectedPath(c.path), c.isProtected) << c.path;
        EXPECT_EQ(withFixture.isProtectedPath(c.path), c.isProtected) << c.path;
        const std::string below = std::string("/srv/fixture/disk") + c.path;
        EXPECT_EQ(withFixture.isProtectedPath(below), c.isProtected) << below;
        // Without the fixture root, a fixture's folders are ordinary folders.
        EXPECT_FALSE(atRoot.isProtectedPath(below)) << below;
    }
    // The prefix rules alone, without the exact list behind them.
    EXPECT_TRUE(atRoot.isSystemProtected({"System", "Volumes", "Data"}));
    // System/Volumes/Data is protected but its child is not, so this prefix protection stops at
    // that exact depth.
    EXPECT_FALSE(atRoot.isSystemProtected({"System", "Volumes", "Data", "Users"}));
    // No components, the root itself, is not a system prefix.
    EXPECT_FALSE(atRoot.isSystemProtected({}));
    // Applications is protected only as an exact location, so the prefix rule alone says no.
    EXPECT_FALSE(atRoot.isSystemProtected({"Applications"}));
    // The fixture root stands for "/" and is refused itself, not its contents.
    EXPECT_TRUE(withFixture.isProtectedPath("/srv/fixture/disk"));
    EXPECT_FALSE(withFixture.isProtectedPath("/srv/fixture/disk/Users"));
    EXPECT_FALSE(withFixture.isProtectedPath("/srv/fixture"));
}

TEST(ProtectedLocations, ExactLocationsAreRefusedThemselvesNotTheirContents) {
    const FlagDouble flags;
    const ProtectedLocations p = policy(flags);
    const Case cases[] = {
        {"/", true},
        {"/Users/ann", true},
        {"/Users/ann/", true},
        {"/Users/ann/Documents", true},
        {"/Users/ann/Desktop", true},
        {"/Users/ann/Dokumente", true},
        {"/Users/ann/Music", false},
        {"/Users/ann/Documents/report.pdf", false},
        {"/Users/ann/Dokumente/brief.odt", false},
        {"/Users/ann/documents", false},
        {"/Users", false},
        {"/home", true},
        {"/home/ann", false},
        {"/media/ann/USB Stick", true},
        {"/media/ann/USB Stick/photo.jpg", false},
        {"/media/ann", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.isProtectedPath(c.path), c.isProtected) << c.path;

    // Without the mount table no mount point can be told apart: nothing is removed, while the
    // views still mark only what is known.
    const ProtectedLocations unknown(ProtectionRoots{.home = "/Users/ann", .mountsKnown = false},
                                     flags.reader());
    // With mountsKnown false, removal is refused even for an ordinary folder like Music, while
    // isProtectedPath still marks only known locations.
    EXPECT_TRUE(unknown.isProtectedForRemoval("/Users/ann/Music"));
    EXPECT_FALSE(unknown.isProtectedPath("/Users/ann/Music"));
    EXPECT_FALSE(p.isProtectedForRemoval("/Users/ann/Music"));

    // Lists come as path components: the home, its standard folders, then Applications and
    // System/Volumes/Data, at least five in all.
    const std::vector<std::vector<std::string>> list = p.protectedLocations();
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[0], (std::vector<std::string>{"Users", "ann"}));
    EXPECT_EQ(list[1], (std::vector<std::string>{"Users", "ann", "Documents"}));
    EXPECT_EQ(list[2], (std::vector<std::string>{"Users", "ann", "Desktop"}));
    EXPECT_EQ(list[3], (std::vector<std::string>{"Applications"}));
    EXPECT_EQ(list[4], (std::vector<std::string>{"System", "Volumes", "Data"}));
}

TEST(ProtectedLocations, RestrictedFlagIsReadOnlyWhenNoRuleHoldsAndOnThePathAsGiven) {
    FlagDouble flags;
    // The flagged paths include an unnormalised one, so the test can show that the flag is looked
    // up at the path exactly as passed.
    flags.restricted = {"/opt/./sealed", "/Users/ann/link"};
    const ProtectedLocations p = policy(flags);
    EXPECT_TRUE(p.isProtectedPath("/opt/./sealed"));
    EXPECT_FALSE(p.isProtectedPath("/opt/sealed")) << "the flag is read at the path as passed in";
    EXPECT_TRUE(p.isProtectedPath("/Users/ann/link"));
    // Clearing asked first lets the check below prove that paths decided by a rule never reach the
    // reader.
    flags.asked->clear();
    EXPECT_TRUE(p.isProtectedPath("/usr/bin/env"));
    EXPECT_TRUE(p.isProtectedPath("/Users/ann"));
    EXPECT_TRUE(flags.asked->empty()) << "a rule that holds decides without reading the flag";
}

TEST(ProtectedLocations, AggregatesAreNeverProtectedItemsButTheirPathsAre) {
    const FlagDouble flags;
    const ProtectedLocations p = policy(flags);
    const FileNode aggregate("12 small items", "/usr/lib", false, false, 4096, false, false, 0, true, 0, 12,
                             0, std::nullopt, {});
    // An aggregate node is never a protected item, even though its path alone is protected.
    EXPECT_FALSE(p.isProtectedSystemItem(aggregate));
    EXPECT_TRUE(p.isProtectedPath(aggregate.path()));
    EXPECT_TRUE(p.isProtectedSystemItem(testing::file("/usr/lib/libc.so", 10)));
    EXPECT_FALSE(p.isProtectedSystemItem(testing::file("/Users/ann/a.txt", 10)));
}

TEST(ProtectedLocations, RemovalTestFollowsASymlinkedParentButNeverAFinalLink) {
    ScratchFolder scratch;
    ASSERT_EQ(::symlink("/usr", (scratch / "into-usr").c_str()), 0);
    ASSERT_EQ(::symlink("/etc/hostname", (scratch / "to-hostname").c_str()), 0);
    ASSERT_EQ(::symlink("/usr", (scratch / "to-usr").c_str()), 0);
    const FlagDouble flags;
    const ProtectedLocations p = policy(flags);

    // isProtectedPath works on the path as given, and through the link it is not under /usr.
    EXPECT_FALSE(p.isProtectedPath(scratch / "into-usr/bin"));
    // The removal test resolves symlinked parents, so the same path lands in /usr/bin and is
    // refused.
    EXPECT_TRUE(p.isProtectedForRemoval(scratch / "into-usr/bin"));
    // Parents are resolved even when the last entry does not exist.
    EXPECT_TRUE(p.isProtectedForRemoval(scratch / "into-usr/no-such-item"));
    // A final link is removed as a link: its target does not matter.
    EXPECT_FALSE(p.isProtectedForRemoval(scratch / "to-hostname"));
    // Links whose target is protected are still removable, because only the link itself goes.
    EXPECT_FALSE(p.isProtectedForRemoval(scratch / "to-usr"));
    EXPECT_EQ(canonicalItemPath(scratch / "into-usr/bin"), "/usr/bin");
    // A final link is kept as written under the canonical scratch folder, not replaced by its
    // target.
    EXPECT_EQ(canonicalItemPath(scratch / "to-usr"), FileNode::canonicalPath(scratch.path()) + "/to-usr");
    EXPECT_EQ(canonicalItemPath("/"), "/");
}

TEST(ProtectedLocations, RealImmutableFileIsProtectedAndALinkToItIsNot) {
    ScratchFolder scratch;
    const std::string sealed = scratch / "sealed";
    testing::writeFile(sealed, 10);
    ASSERT_EQ(::symlink(sealed.c_str(), (scratch / "link").c_str()), 0);
    // Setting the attribute needs privilege and a supporting file system, so otherwise the test is
    // skipped.
    if (!testing::runCommand({"chattr", "+i", sealed}).succeeded())
        GTEST_SKIP() << "this file system or user cannot set the immutable attribute";
    // Built without a flag reader, so the flag comes from the file itself.
    const ProtectedLocations p(ProtectionRoots{.home = "/nonexistent-home"});
    const bool sealedProtected = p.isProtectedPath(sealed);
    const bool linkProtected = p.isProtectedPath(scratch / "link");
    const bool missingProtected = p.isProtectedPath(scratch / "missing");
    (void)testing::runCommand({"chattr", "-i", sealed});
    EXPECT_TRUE(sealedProtected);
    EXPECT_FALSE(linkProtected);
    EXPECT_FALSE(missingProtected);
    // After the attribute is cleared, the same path is no longer protected, so nothing is
    // remembered between calls.
    EXPECT_FALSE(p.isProtectedPath(sealed)) << "the attribute is read afresh on every test";
}

} // namespace
} // namespace quillmere
