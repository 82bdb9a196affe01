// quillmere-helper as a real process: its replies against the engine's own scan, what it
// declines, how it binds, how it is started by systemd, and how it treats a bad client.
#include "access/HelperWire.hpp"
#include "access/PrivilegedScanClient.hpp"
#include "access/PrivilegedTreeDecoder.hpp"
#include "access/PrivilegedWalkMerge.hpp"
#include "access/helper/HelperRecord.hpp"
#include "access/helper/HelperServer.hpp"
#include "scan/DiskScanner.hpp"
#include "scan/ScanTestSupport.hpp"
#include "support/HelperProcess.hpp"
#include "support/LoopFileSystem.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;

// Every field of both trees, and their children in order; the roots' names aside.
void expectSameTree(const FileNode& actual, const FileNode& expected, bool isRoot = true) {
    SCOPED_TRACE(expected.path());
    if (!isRoot) {
        EXPECT_EQ(actual.name(), expected.name());
    }
    EXPECT_EQ(actual.path(), expected.path());
    EXPECT_EQ(actual.isDirectory(), expected.isDirectory());
    EXPECT_EQ(actual.allocatedSize(), expected.allocatedSize());
    EXPECT_EQ(actual.isAggregate(), expected.isAggregate());
    EXPECT_EQ(actual.folderCount(), expected.folderCount());
    EXPECT_EQ(actual.fileCount(), expected.fileCount());
    ASSERT_EQ(actual.modificationDate().has_value(), expected.modificationDate().has_value());
    if (expected.modificationDate()) {
        EXPECT_NEAR(*actual.modificationDate(), *expected.modificationDate(), 1e-5);
    }
    ASSERT_EQ(actual.children().size(), expected.children().size());
    // The engine's concurrent walkers finish siblings in any order: match them by path.
    for (const FileNode& child : expected.children()) {
        const auto same = std::find_if(actual.children().begin(), actual.children().end(),
                                       [&](const FileNode& other) { return other.path() == child.path(); });
        ASSERT_NE(same, actual.children().end()) << child.path();
        expectSameTree(*same, child, false);
    }
}

class HelperProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture = folder.path() + "/fixture";
        writeFile(fixture + "/Library/Caches/big.bin", 300'000);
        writeFile(fixture + "/Documents/report.txt", 9000);
        for (int i = 0; i < 40; ++i)
            writeFile(fixture + "/Documents/old/note" + std::to_string(i), 10);
        service.setRawStatus(1);
    }

    void startHelper() {
        helper = std::make_unique<HelperProcess>(
            std::vector<std::string>{helperProgram(), "--socket", socket, "--socket-mode", "0600"});
        ASSERT_TRUE(helper->awaitReady());
    }

    TemporaryFolder folder;
    std::string fixture;
    std::string socket = folder.path() + "/helper.sock";
    FakeHelperServiceManager service;
    CapturedPrivilegedScanLog log{true};
    std::unique_ptr<HelperProcess> helper;
    PrivilegedScanClient client{service, log, {socket, ::getuid(), std::chrono::seconds(30)}};
};

TEST_F(HelperProgramTest, TheReplyForAFolderConvertedEqualsTheEnginesOwnScan) {
    startHelper();
    const auto walk = client.walkSubtree(fixture);
    ASSERT_TRUE(walk.tree);
    EXPECT_EQ(walk.tree->name(), "fixture");
    const auto own = DiskScanner().scanToEnd(fixture, true, "");
    ASSERT_TRUE(own);
    expectSameTree(*walk.tree, own->root);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HelperProgramTest, ItDeclinesWhatIsNotAPlainFolderAndSaysWhy) {
    fs::create_directory_symlink(fixture + "/Documents", fixture + "/linked");
    startHelper();
    const std::vector<std::pair<std::string, std::string>> cases{
        {"relative/path", "The path is not absolute."},
        {fixture + "/Documents/..", "The path contains \".\" or \"..\"."},
        {fixture + "/./Documents", "The path contains \".\" or \"..\"."},
        {fixture + "/linked", "The path is a symbolic link."},
        {fixture + "/linked/old", "The path passes through a symbolic link."},
        {fixture + "/Documents/report.txt", "The path is not a folder."},
    };
    for (const auto& [path, reason] : cases) {
        EXPECT_FALSE(client.walkSubtree(path).hasTree()) << path;
        EXPECT_EQ(log.lines().back(), (LogLine{LogLevel::notice, "Helper declined " + path + ": " + reason}));
    }
    EXPECT_TRUE(client.walkSubtree(fixture + "/Documents").hasTree())
        << "the connection outlives its declines";
}

TEST_F(HelperProgramTest, NamesThatAreNotUtf8FoldIntoTheirFoldersAggregate) {
    writeFile(fixture + "/Documents/bad\xff"
                        "name",
              50'000);
    writeFile(fixture + "/Documents/dir\xfe/inner", 20'000);
    const auto own = DiskScanner().scanToEnd(fixture, true, "");
    ASSERT_TRUE(own);
    std::string text;
    size_t longest = 0;
    auto keep = [&](std::string_view piece) {
        text.append(piece);
        longest = std::max(longest, piece.size());
        return true;
    };
    ASSERT_TRUE(writeScannedTree(own->root, 100, keep));
    EXPECT_EQ(longest, 100u) << "pieces are never longer than asked: the wire's chunks have a limit";
    const auto decoded = decodePrivilegedNode(text, fixture);
    ASSERT_TRUE(decoded) << static_cast<int>(decoded.error());
    const PrivilegedNode& record = *decoded;
    const auto& documents = *std::find_if(record.children.begin(), record.children.end(),
                                          [](const PrivilegedNode& n) { return n.name == "Documents"; });
    int64_t childSum = 0;
    const PrivilegedNode* aggregate = nullptr;
    for (const auto& child : documents.children) {
        EXPECT_TRUE(child.name.find('\xff') == std::string::npos &&
                    child.name.find('\xfe') == std::string::npos);
        childSum += child.allocatedSize;
        if (child.isAggregate) aggregate = &child;
    }
    ASSERT_NE(aggregate, nullptr);
    EXPECT_EQ(childSum, documents.allocatedSize) << "nothing is lost by the fold";
    EXPECT_GE(aggregate->fileCount, 2);
    EXPECT_GE(aggregate->folderCount, 1);
}

TEST_F(HelperProgramTest, BindingRefusesAPathThatIsNotASocketAndLeavesItAlone) {
    writeFile(socket, 5);
    HelperProcess refused({helperProgram(), "--socket", socket});
    EXPECT_EQ(refused.awaitExit(std::chrono::seconds(10)), 1);
    EXPECT_EQ(fs::file_size(socket), 5u);

    const std::string link = folder.path() + "/link.sock";
    fs::create_symlink(folder.path() + "/target.sock", link);
    HelperProcess refusedLink({helperProgram(), "--socket", link});
    EXPECT_EQ(refusedLink.awaitExit(std::chrono::seconds(10)), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(folder.path() + "/target.sock"));
}

TEST_F(HelperProgramTest, TheSocketIsBornWithItsMode) {
    const std::string shared = folder.path() + "/shared.sock";
    HelperProcess open({helperProgram(), "--socket", shared, "--socket-mode", "0666"});
    ASSERT_TRUE(open.awaitReady());
    struct stat info {};
    ASSERT_EQ(::lstat(shared.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0666u);
}

TEST_F(HelperProgramTest, ABadRequestClosesItsConnection) {
    startHelper();
    const auto connect = [&] {
        platform::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{.sun_family = AF_UNIX};
        std::copy(socket.begin(), socket.end(), address.sun_path);
        EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    };
    for (const std::string& request :
         {std::string(R"({"id":0,"selector":"pingWithReply:"})"),
          std::string(R"({"id":1,"selector":"nope"})"),
          std::string(R"({"id":1,"selector":"walkSubtreeAtPath:reply:","path":7})"), std::string("[1,2]")}) {
        auto fd = connect();
        ASSERT_TRUE(sendAll(fd.get(), framed(request)));
        EXPECT_EQ(readFrame(fd.get(), kHelperReplyLimit, monotonicMs() + 10'000).error(), FrameFault::closed)
            << request;
    }
    // A header past the request limit is refused before any of its bytes are read.
    auto oversized = connect();
    ASSERT_TRUE(sendAll(oversized.get(), std::string("\x00\x01\x00\x01", 4)));
    EXPECT_EQ(readFrame(oversized.get(), kHelperReplyLimit, monotonicMs() + 10'000).error(),
              FrameFault::closed);

    auto fine = connect();
    ASSERT_TRUE(sendAll(fine.get(), framed(R"({"id":4,"selector":"pingWithReply:"})")));
    const auto pong = readFrame(fine.get(), kHelperReplyLimit, monotonicMs() + 10'000);
    ASSERT_TRUE(pong);
    EXPECT_EQ(*pong, R"({"id":4,"text":"quillmere-helper 1"})");
}

TEST_F(HelperProgramTest, ItServesTheSocketSystemdPasses) {
    auto listener = listenAtPath(socket, 0600);
    ASSERT_TRUE(listener);
    // LISTEN_PID must name the helper itself, which only a shell that execs it knows.
    HelperProcess activated({"/bin/sh", "-c", "LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\"", helperProgram()},
                            listener->get());
    ASSERT_TRUE(activated.awaitReady());
    listener->reset();
    EXPECT_TRUE(client.walkSubtree(fixture).hasTree());

    HelperProcess unactivated({"/bin/sh", "-c", "LISTEN_PID=1 LISTEN_FDS=1 exec \"$0\"", helperProgram()});
    EXPECT_EQ(unactivated.awaitExit(std::chrono::seconds(10)), 1) << "another process's sockets are not ours";
}

// A folder holding denied folders beside a readable one, merged through the real helper,
// equals the helper's own scan of the whole folder node for node: big denied folders stand
// on their own, small ones fold with the folder's other small items, deeper ones too.
TEST_F(HelperProgramTest, AMergedFolderWithDeniedSubfoldersEqualsTheHelpersOwnScan) {
    startHelper();
    const std::string tree = folder.path() + "/people";
    writeFile(tree + "/open/big.bin", 256 * 1024);
    writeFile(tree + "/open/more.bin", 10 << 20);
    for (int i = 0; i < 5; ++i)
        writeFile(tree + "/small" + std::to_string(i), 100);
    writeFile(tree + "/bob/work/big.bin", 3 << 20); // stands on its own
    writeFile(tree + "/cat/note", 2000);            // folds with the small files
    writeFile(tree + "/dan/.keep", 0);
    writeFile(tree + "/tiny/eve/note", 3000); // denied below a small readable folder
    writeFile(tree + "/tiny/own", 10);
    FakeHost user;
    user.openError = {{"bob", EACCES}, {"cat", EACCES}, {"dan", EACCES}, {"eve", EACCES}};
    std::optional<DiskScanResult> scanned = DiskScanner(200, user).scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->deniedPaths.size(), 4u);
    // Nothing denied was folded away, so every walked tree finds its place.
    for (const char* path : {"/bob", "/cat", "/dan", "/tiny/eve"})
        EXPECT_TRUE(scanned->root.find(tree + path)) << path;

    const DiskScanResult merged = augmentScanResult(std::move(*scanned), client, "/nonexistent-home");
    const auto own = DiskScanner().scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(own);
    EXPECT_TRUE(merged.deniedPaths.empty());
    expectSameTree(merged.root, own->root);
}

// Hard links from a readable folder into denied ones and between two denied folders count
// once through the merge, under the path that sorts first, as one walk of the whole counts
// them: the readable link sorting first keeps the bytes, one sorting after a denied link
// gives them up, and of two denied links the first folder's owns.
TEST_F(HelperProgramTest, HardLinksAcrossDeniedFoldersMergeAsOneWalkOfTheWholeCountsThem) {
    startHelper();
    const std::string tree = folder.path() + "/linked";
    writeFile(tree + "/open/data.bin", 256 * 1024);
    writeFile(tree + "/open/shared.bin", 64 * 1024);
    writeFile(tree + "/alpha/first.bin", 48 * 1024);
    writeFile(tree + "/bob/own.bin", 64 * 1024);
    writeFile(tree + "/cat/own.bin", 16 * 1024);
    writeFile(tree + "/bob/pair.bin", 32 * 1024);
    fs::create_hard_link(tree + "/open/shared.bin", tree + "/bob/shared.bin");
    fs::create_hard_link(tree + "/alpha/first.bin", tree + "/bob/first.bin");
    fs::create_hard_link(tree + "/bob/pair.bin", tree + "/cat/pair.bin");
    fs::create_directories(tree + "/cat/deeper");
    fs::create_hard_link(tree + "/bob/pair.bin", tree + "/cat/deeper/pair.bin");
    FakeHost user;
    user.openError = {{"bob", EACCES}, {"cat", EACCES}};
    std::optional<DiskScanResult> scanned = DiskScanner(200, user).scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->deniedPaths.size(), 2u);

    const DiskScanResult merged = augmentScanResult(std::move(*scanned), client, "/nonexistent-home");
    const auto own = DiskScanner().scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(own);
    EXPECT_TRUE(merged.deniedPaths.empty());
    expectSameNodes(merged.root, own->root, 1e-5);
    EXPECT_EQ(merged.root.allocatedSize(), own->root.allocatedSize());
    EXPECT_FALSE(merged.root.find(tree + "/alpha/first.bin")->isSharedElsewhere());
    EXPECT_TRUE(merged.root.find(tree + "/open/shared.bin")->isSharedElsewhere());
    // The merged result knows every name of each linked file, for a later removal.
    ASSERT_EQ(merged.linkedFiles.size(), 3u);
    for (const LinkedFile& file : merged.linkedFiles)
        EXPECT_EQ(file.otherPaths.size() + 1, file.linkCount) << file.path;
}

// Denied folders holding nothing but links fold away as one walk of the whole folds them: a
// walk decides its folds while every link counts as shared, and only then gives each file's
// bytes to its first path (here inside the aggregate).
TEST_F(HelperProgramTest, DeniedFoldersHoldingOnlyLinksFoldAsOneWalkOfTheWholeFoldsThem) {
    startHelper();
    const std::string tree = folder.path() + "/only-links";
    writeFile(tree + "/open/data.bin", 256 * 1024);
    writeFile(tree + "/open/x.bin", 64 * 1024);
    writeFile(tree + "/open/y.bin", 64 * 1024);
    fs::create_directories(tree + "/bob");
    fs::create_directories(tree + "/cat");
    fs::create_hard_link(tree + "/open/x.bin", tree + "/bob/x.bin");
    fs::create_hard_link(tree + "/open/y.bin", tree + "/cat/y.bin");
    FakeHost user;
    user.openError = {{"bob", EACCES}, {"cat", EACCES}};
    std::optional<DiskScanResult> scanned = DiskScanner(200, user).scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(scanned);
    const DiskScanResult merged = augmentScanResult(std::move(*scanned), client, "/nonexistent-home");
    const auto own = DiskScanner().scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(own);
    ASSERT_FALSE(own->root.find(tree + "/bob")) << "the walk folds them";
    expectSameNodes(merged.root, own->root, 1e-5);
}

// A helper in this process that walks through its own host and answers through the wire
// record, written and read as the real helper and client do.
class InProcessHelper : public PrivilegedScanning {
public:
    explicit InProcessHelper(platform::ScanHost& host) : host_(host) {}
    PrivilegedWalk walkSubtree(const std::string& path) override {
        const auto walked = DiskScanner(200, host_).scanToEnd(path, true, "/nonexistent-home");
        if (!walked) return {};
        std::string text;
        auto keep = [&](std::string_view piece) {
            text.append(piece);
            return true;
        };
        EXPECT_TRUE(writeScannedTree(walked->root, 4096, keep, walked->linkedFiles));
        PrivilegedWalk walk;
        auto tree = decodePrivilegedTree(text, {path}, &walk.hardLinks);
        EXPECT_TRUE(tree) << static_cast<int>(tree.error());
        if (tree) walk.tree = std::move(*tree);
        return walk;
    }

private:
    platform::ScanHost& host_;
};

// Clones inside a denied folder cross the wire as the helper's walk counted them: a whole
// clone counted elsewhere, a partial one with its own bytes only, and a folder knowing what
// it holds of bytes counted elsewhere; merged, every node is as in one walk of the whole.
TEST_F(HelperProgramTest, ClonesInsideADeniedFolderMergeAsOneWalkOfTheWholeCountsThem) {
    const std::string tree = folder.path() + "/clones";
    writeFile(tree + "/open/data.bin", 1 << 20);
    // One folder below the denied one, walked alike by both walks: which clone is met first
    // depends on the order of its listing only.
    for (const char* name : {"/bob/inner/orig.bin", "/bob/inner/copy.bin", "/bob/inner/part.bin"})
        writeFile(tree + name, 8 << 20);
    // Two extents of 4 MiB each shared by orig and copy, the first of them by part too: 12 MiB
    // in all, whichever file is met first.
    const auto withExtents = [](FakeHost& host) {
        const platform::SharedExtent first{.physicalOffset = int64_t{1} << 30, .length = 4 << 20};
        const platform::SharedExtent second{.physicalOffset = int64_t{2} << 30, .length = 4 << 20};
        host.extents = {{"orig.bin", {first, second}}, {"copy.bin", {first, second}}, {"part.bin", {first}}};
    };
    FakeHost user;
    FakeHost helperHost;
    FakeHost rootHost;
    for (FakeHost* host : {&user, &helperHost, &rootHost})
        withExtents(*host);
    user.openError = {{"bob", EACCES}};
    InProcessHelper helper(helperHost);
    std::optional<DiskScanResult> scanned = DiskScanner(200, user).scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(scanned);
    const DiskScanResult merged = augmentScanResult(std::move(*scanned), helper, "/nonexistent-home");
    const auto own = DiskScanner(200, rootHost).scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(own);
    ASSERT_EQ(own->root.find(tree + "/bob/inner")->allocatedSize(), 12 << 20);
    expectSameNodes(merged.root, own->root, 1e-5);
}

// Clones whose copies lie on both sides of a denied folder's edge, and in two denied folders:
// each walk alone counts its copy whole; merged, each shared byte counts once, for the path
// that sorts first, and every node is as in root's own scan.
TEST_F(HelperProgramTest, ClonesAcrossADeniedFoldersEdgeMergeAsOneWalkOfTheWholeCountsThem) {
    const std::string tree = folder.path() + "/across";
    constexpr int64_t kMiB = 1 << 20;
    const auto at = [](int64_t gibibyte) { return gibibyte << 30; };
    // Readable first, whole: the denied copy becomes shared. Denied first, in part: the
    // readable copy keeps its own bytes only. Two denied folders, whole and in part. An
    // encoded extent, known by its start alone.
    const std::map<std::string, std::vector<platform::SharedExtent>> extents{
        {"a.bin", {{at(1), 4 * kMiB}}},
        {"a-copy.bin", {{at(1), 4 * kMiB}}},
        {"b.bin", {{at(2), 2 * kMiB}}},
        {"b-part.bin", {{at(2), 2 * kMiB}}},
        {"c.bin", {{at(3), 4 * kMiB}}},
        {"c-copy.bin", {{at(3), 4 * kMiB}}},
        {"d.bin", {{at(4), kMiB}, {at(5), kMiB}}},
        {"d-part.bin", {{at(5), kMiB}}},
        {"e.bin", {{at(6), 128 * 1024, true}}},
        {"e-copy.bin", {{at(6), 128 * 1024, true}}},
        {"x.bin", {{at(7), 4 * kMiB}}},
        {"x-link.bin", {{at(7), 4 * kMiB}}},
        {"x-clone.bin", {{at(7), 4 * kMiB}}},
    };
    for (const char* name :
         {"/alpha/a.bin", "/bob/a-copy.bin", "/bob/b.bin", "/open/b-part.bin", "/bob/c.bin",
          "/cat/c-copy.bin", "/cat/d.bin", "/bob/d-part.bin", "/alpha/e.bin", "/cat/e-copy.bin"})
        writeFile(tree + name, 4 * kMiB);
    // Linked across the edge and cloned into the other denied folder.
    writeFile(tree + "/alpha/x.bin", 4 * kMiB);
    fs::create_hard_link(tree + "/alpha/x.bin", tree + "/bob/x-link.bin");
    writeFile(tree + "/cat/x-clone.bin", 4 * kMiB);
    FakeHost user;
    FakeHost helperHost;
    FakeHost rootHost;
    for (FakeHost* host : {&user, &helperHost, &rootHost})
        host->extents = extents;
    user.openError = {{"bob", EACCES}, {"cat", EACCES}};
    InProcessHelper helper(helperHost);
    std::optional<DiskScanResult> scanned = DiskScanner(200, user).scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->deniedPaths.size(), 2u);
    const DiskScanResult merged = augmentScanResult(std::move(*scanned), helper, "/nonexistent-home");
    const auto own = DiskScanner(200, rootHost).scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(own);
    // Twelve files of 4 MiB: 4 + 2 + 4 + 1 + 4 MiB and 128 KiB of them counted under another path.
    ASSERT_EQ(own->root.allocatedSize(), 48 * kMiB - 15 * kMiB - 128 * 1024);
    EXPECT_TRUE(merged.deniedPaths.empty());
    expectSameNodes(merged.root, own->root, 1e-5);
    EXPECT_TRUE(merged.root.find(tree + "/bob/a-copy.bin")->isSharedElsewhere());
    EXPECT_EQ(merged.root.find(tree + "/open/b-part.bin")->allocatedSize(), 2 * kMiB);
    EXPECT_TRUE(merged.root.find(tree + "/cat/c-copy.bin")->isSharedElsewhere());
    EXPECT_EQ(merged.root.find(tree + "/cat/d.bin")->allocatedSize(), 3 * kMiB);
    EXPECT_TRUE(merged.root.find(tree + "/cat/x-clone.bin")->isSharedElsewhere());
}

// The real host with the named folders denied, as to a user without the rights to them.
class DenyingHost final : public platform::ScanHost {
public:
    explicit DenyingHost(std::set<std::string> denied) : denied_(std::move(denied)) {}
    platform::Fd openDirectoryAt(int directoryFd, const char* name) override {
        if (denied_.contains(name)) {
            errno = EACCES;
            return platform::Fd();
        }
        return ScanHost::openDirectoryAt(directoryFd, name);
    }

private:
    std::set<std::string> denied_;
};

// The same on clones the kernel made on a btrfs image, through the helper itself: its walk
// reads the denied folders' extents, the user's walk the readable ones.
TEST_F(HelperProgramTest, ClonesAcrossADeniedFoldersEdgeOnBtrfsMergeAsRootsOwnScanCountsThem) {
    LoopFileSystem disk(folder.path(), "btrfs", "");
    if (!disk.unavailable().empty()) GTEST_SKIP() << "no btrfs image: " << disk.unavailable();
    const std::string tree = disk.mountPoint() + "/across";
    constexpr int64_t kMiB = 1 << 20;
    const auto open = [](const std::string& path, int flags) {
        fs::create_directories(fs::path(path).parent_path());
        return platform::Fd(::open(path.c_str(), flags | O_CLOEXEC, 0644));
    };
    const auto write = [&](const std::string& path, int64_t offset, int64_t mebibytes, char fill) {
        const platform::Fd file = open(path, O_WRONLY | O_CREAT);
        ASSERT_TRUE(file) << path;
        const std::string block(kMiB, fill);
        for (int64_t i = 0; i < mebibytes; ++i)
            ASSERT_EQ(::pwrite(file.get(), block.data(), kMiB, offset + i * kMiB), kMiB) << path;
        ASSERT_EQ(::fsync(file.get()), 0) << path;
    };
    const auto clone = [&](const std::string& source, const std::string& target, int64_t mebibytes) {
        const platform::Fd from = open(source, O_RDONLY);
        const platform::Fd to = open(target, O_WRONLY | O_CREAT);
        file_clone_range range{.src_fd = from.get(),
                               .src_offset = 0,
                               .src_length = static_cast<uint64_t>(mebibytes * kMiB),
                               .dest_offset = 0};
        ASSERT_EQ(::ioctl(to.get(), FICLONERANGE, &range), 0) << target;
        ASSERT_EQ(::fsync(to.get()), 0) << target;
    };
    // Readable first, whole; denied first, in part; two denied folders, whole.
    write(tree + "/alpha/a.bin", 0, 8, 'a');
    clone(tree + "/alpha/a.bin", tree + "/bob/a-copy.bin", 8);
    write(tree + "/bob/b.bin", 0, 8, 'b');
    clone(tree + "/bob/b.bin", tree + "/open/b-part.bin", 4);
    write(tree + "/open/b-part.bin", 4 * kMiB, 4, 'B');
    write(tree + "/bob/c.bin", 0, 8, 'c');
    clone(tree + "/bob/c.bin", tree + "/cat/c-copy.bin", 8);
    // Linked across the edge and cloned into the other denied folder.
    write(tree + "/alpha/x.bin", 0, 8, 'x');
    fs::create_hard_link(tree + "/alpha/x.bin", tree + "/bob/x-link.bin");
    clone(tree + "/alpha/x.bin", tree + "/cat/x-clone.bin", 8);
    ASSERT_FALSE(HasFatalFailure());
    startHelper();

    DenyingHost user({"bob", "cat"});
    std::optional<DiskScanResult> scanned = DiskScanner(200, user).scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->deniedPaths.size(), 2u);
    const DiskScanResult merged = augmentScanResult(std::move(*scanned), client, "/nonexistent-home");
    const auto own = DiskScanner().scanToEnd(tree, true, "/nonexistent-home");
    ASSERT_TRUE(own);
    if (own->root.find(tree + "/bob/a-copy.bin")->isSharedElsewhere() == false)
        GTEST_SKIP() << "the kernel reports no shared extents on this btrfs image";
    EXPECT_TRUE(merged.deniedPaths.empty());
    expectSameNodes(merged.root, own->root, 1e-5);
    EXPECT_EQ(merged.root.allocatedSize(), 36 * kMiB);
    EXPECT_TRUE(merged.root.find(tree + "/cat/c-copy.bin")->isSharedElsewhere());
    EXPECT_TRUE(merged.root.find(tree + "/cat/x-clone.bin")->isSharedElsewhere());
    EXPECT_EQ(merged.root.find(tree + "/open/b-part.bin")->allocatedSize(), 4 * kMiB);
}

// As a new user would: the helper runs as root with an open socket, and the development
// tool, run as nobody, is denied a root-only folder but merges it through the helper.
TEST_F(HelperProgramTest, NobodyMergesARootOnlyFolderThroughTheHelper) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    fs::permissions(folder.path(), fs::perms(0755));
    fs::permissions(fixture + "/Library", fs::perms(0700));
    const std::string open = folder.path() + "/open.sock";
    HelperProcess root({helperProgram(), "--socket", open, "--socket-mode", "0666"});
    ASSERT_TRUE(root.awaitReady());

    const auto run = [](std::vector<std::string> argv) { return runCommand(std::move(argv)).output; };
    // Changing users clears the signal that ends a child with the test: setpriv sets it again.
    const std::vector<std::string> asNobodyPrefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                                     "--clear-groups", "--pdeathsig=KILL"};
    const auto runAsNobody = [&](const std::vector<std::string>& argv) {
        std::vector<std::string> all = asNobodyPrefix;
        all.insert(all.end(), argv.begin(), argv.end());
        return run(all);
    };
    const std::string tool = QUILLMERE_PRIVILEGED_SCAN_TOOL;
    const std::string asRoot = run({tool, fixture});
    const std::string asNobody = runAsNobody({tool, fixture, open, "0"});
    ASSERT_NE(asNobody.find("denied 1"), std::string::npos) << asNobody;
    const std::string rootTotals =
        asRoot.substr(asRoot.find("size"), asRoot.find(", denied") - asRoot.find("size"));
    EXPECT_NE(asNobody.find("merged: " + rootTotals + ", denied 0"), std::string::npos)
        << "as root: " << asRoot << "as nobody: " << asNobody;

    // Two root-only folders beside a readable one: the merge counts each folder once.
    const std::string people = folder.path() + "/people";
    writeFile(people + "/open/data.bin", 256 * 1024);
    for (const char* secret : {"/one", "/two"}) {
        writeFile(people + secret + "/inside", 100);
        fs::permissions(people + secret, fs::perms(0700));
    }
    const std::string peopleAsRoot = run({tool, people});
    const std::string peopleAsNobody = runAsNobody({tool, people, open, "0"});
    ASSERT_NE(peopleAsNobody.find("denied 2"), std::string::npos) << peopleAsNobody;
    const std::string peopleTotals = peopleAsRoot.substr(
        peopleAsRoot.find("size"), peopleAsRoot.find(", denied") - peopleAsRoot.find("size"));
    EXPECT_NE(peopleTotals.find("folders 4,"), std::string::npos) << peopleAsRoot;
    EXPECT_NE(peopleAsNobody.find("merged: " + peopleTotals + ", denied 0"), std::string::npos)
        << "as root: " << peopleAsRoot << "as nobody: " << peopleAsNobody;

    // A readable file linked into a root-only folder, and a link between two root-only
    // folders: merged, every node is as in root's own scan, the bytes counted once.
    const std::string linked = folder.path() + "/linked";
    writeFile(linked + "/open/data.bin", 256 * 1024);
    writeFile(linked + "/open/shared.bin", 96 * 1024);
    writeFile(linked + "/one/pair.bin", 40 * 1024);
    writeFile(linked + "/two/own.bin", 20 * 1024);
    fs::create_hard_link(linked + "/open/shared.bin", linked + "/one/shared.bin");
    fs::create_hard_link(linked + "/one/pair.bin", linked + "/two/pair.bin");
    for (const char* secret : {"/one", "/two"})
        fs::permissions(linked + secret, fs::perms(0700));
    const auto nodeLines = [](const std::string& output) {
        return output.substr(std::min(output.find("node "), output.size()));
    };
    const std::string linkedAsRoot = run({tool, "--nodes", linked});
    const std::string linkedAsNobody = runAsNobody({tool, "--nodes", linked, open, "0"});
    ASSERT_NE(linkedAsNobody.find("denied 2"), std::string::npos) << linkedAsNobody;
    ASSERT_NE(nodeLines(linkedAsRoot).find("shared 1"), std::string::npos) << linkedAsRoot;
    EXPECT_EQ(nodeLines(linkedAsNobody), nodeLines(linkedAsRoot));
}

} // namespace
} // namespace quillmere::testing
