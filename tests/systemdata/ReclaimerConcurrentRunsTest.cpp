#include "platform/Fd.hpp"
#include "platform/TrashInfo.hpp"
#include "support/ScratchHome.hpp"
#include "systemdata/ReclaimerTestSupport.hpp"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace quillmere {
namespace {

// Two removal runs in two processes, as two windows or another Trash client would make them:
// this test starts itself twice with the inner test selected, both released at once.
constexpr const char* kRunVariable = "QUILLMERE_CONCURRENT_RUN";
constexpr int kFoldersPerRun = 300;
constexpr int kGateDescriptor = 3;

std::string selfPath() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
}

std::set<std::string> cacheNames(const std::string& cache) {
    std::set<std::string> names;
    std::ifstream in(cache);
    std::string size, mtime, name;
    while (in >> size >> mtime >> name)
        names.insert(name);
    return names;
}

TEST(ReclaimerConcurrentRuns, TwoRunsOfSameNamedFoldersKeepEveryDirectorySizesLine) {
    if (std::getenv(kRunVariable)) GTEST_SKIP() << "this is an inner run";
    testing::ScratchFolder scratch;
    const std::string root = FileNode::canonicalPath(scratch.path());
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    const std::string self = selfPath();
    std::vector<testing::ChildProcess> children;
    for (const char* run : {"one", "two"}) {
        for (int i = 0; i < kFoldersPerRun; ++i)
            testing::writeFile(root + "/" + run + "/folder " + std::to_string(i) + "/a", 100);
        // Its own variables replace the inherited ones: a second copy would lose to the first.
        const testing::ScratchHome home(root + "/" + run + "-home");
        const std::string log = root + "/" + run + ".log";
        const platform::Fd output(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(output);
        testing::EnvironmentChanges environment = home.variables();
        environment[kRunVariable] = root + "/" + run;
        environment["XDG_DATA_HOME"] = root + "/data";
        children.emplace_back(testing::SpawnRequest{
            .argv = {self, "--gtest_filter=ReclaimerConcurrentRuns.Inner"},
            .environment = environment,
            .descriptors = {{gate[0], kGateDescriptor}, {output.get(), 1}, {output.get(), 2}}});
        ASSERT_TRUE(children.back().running());
    }
    ::close(gate[0]);
    ASSERT_EQ(::write(gate[1], "go", 2), 2); // one byte releases each run
    ::close(gate[1]);
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i].awaitExit(std::chrono::minutes(4)), 0)
            << testing::fileText(root + (i == 0 ? "/one.log" : "/two.log"));

    const std::string trash = root + "/data/Trash";
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(trash + "/files"))
        entries.insert(platform::percentEncode(entry.path().filename().string()));
    EXPECT_EQ(entries.size(), 2u * kFoldersPerRun);
    EXPECT_EQ(cacheNames(trash + "/directorysizes"), entries) << "a run lost the other's lines";

    // Another client's view of the same Trash. It lists the Trash of every mounted disk as well
    // and waits on any that does not answer: only its lines for this test's folder count, and
    // no answer in time leaves the comparison out.
    if (!testing::programPath("trash-list").empty()) {
        const testing::ScratchHome home(root + "/list-home");
        testing::EnvironmentChanges environment = home.variables();
        environment["XDG_DATA_HOME"] = root + "/data";
        const testing::CommandResult listed = testing::runCommand(
            {"trash-list"}, {.limit = std::chrono::seconds(30), .environment = environment});
        if (!listed.timedOut) {
            EXPECT_EQ(testing::linesWithin(listed.output, root).size(), 2u * kFoldersPerRun) << listed.output;
        }
    }
}

TEST(ReclaimerConcurrentRuns, Inner) {
    const char* folder = std::getenv(kRunVariable);
    if (!folder) GTEST_SKIP() << "run by TwoRunsOfSameNamedFoldersKeepEveryDirectorySizesLine";
    std::vector<FileNode> nodes;
    for (int i = 0; i < kFoldersPerRun; ++i)
        nodes.push_back(testing::folder(std::string(folder) + "/folder " + std::to_string(i), {}));
    char go = 0;
    ASSERT_EQ(::read(kGateDescriptor, &go, 1), 1);
    const Reclaimer::Outcome outcome = Reclaimer(ReclaimerServices::current()).reclaim(nodes, {});
    EXPECT_EQ(outcome.succeeded.size(), nodes.size());
    EXPECT_TRUE(outcome.failures.empty());
}

} // namespace
} // namespace quillmere
