#include "scan/VolumeLister.hpp"

#include "support/Gate.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/sysmacros.h>

namespace quillmere {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Gate;

// A disk whose file system never answers (its statvfs waits at a gate the test opens only at
// its end), the startup disk and a data disk. A listing asks in the table's order, so one that
// has handed on the other two has asked the silent one already.
const char* const kMountInfo = "36 26 8:33 / /media/u/Stuck rw - ext4 /dev/sdc1 rw\n"
                               "26 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                               "35 26 8:17 / /media/u/Data rw - ext4 /dev/sdb1 rw\n";

struct Disks {
    std::shared_ptr<Gate> stuck = std::make_shared<Gate>();
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::map<std::string, int>> asked = std::make_shared<std::map<std::string, int>>();

    ~Disks() { stuck->open(); } // whatever waits there ends with the test

    int timesAsked(const std::string& mountPoint) const {
        std::lock_guard guard(*lock);
        return (*asked)[mountPoint];
    }

    platform::MountHost host() const {
        return {.mountInfo = [] { return std::optional<std::string>(kMountInfo); },
                .statVfs =
                    [stuck = stuck, lock = lock, asked = asked](const char* path, struct statvfs* info) {
                        {
                            std::lock_guard guard(*lock);
                            ++(*asked)[path];
                        }
                        if (std::string(path) == "/media/u/Stuck") stuck->pass();
                        *info = {};
                        info->f_frsize = 1024;
                        info->f_blocks = 1000;
                        info->f_bfree = 300;
                        info->f_bavail = 250;
                        return 0;
                    },
                .diskLinks = [](const std::string&) { return std::vector<platform::DiskLink>{}; },
                .blockDeviceAt = [](const std::string&) { return std::optional<dev_t>(); },
                .blockDeviceInfo = [](dev_t) { return std::optional<platform::BlockDeviceInfo>(); },
                .isDirectory = [](const std::string&) { return true; },
                .realPath = [](const std::string& path) { return std::optional(path); },
                .osRelease = [] { return std::optional<std::string>("NAME=Test\n"); }};
    }
};

std::vector<std::string> urls(const std::vector<ScannableVolume>& volumes) {
    std::vector<std::string> out;
    for (const ScannableVolume& volume : volumes)
        out.push_back(volume.url);
    return out;
}

const std::vector<std::string> kAnswering{"/", "/media/u/Data"};

// The volumes that answer are handed on while the listing still waits for the one that does
// not, and the listing takes the late one too once it answers within its time.
TEST(VolumeLister, EachVolumeIsHandedOnAsSoonAsItIsDescribed) {
    Disks disks;
    const VolumeLister lister(disks.host(), 600s);
    std::mutex lock;
    std::vector<std::string> latest;
    auto listing = std::async(std::launch::async, [&] {
        return lister.list([&](const std::vector<ScannableVolume>& volumes) {
            std::lock_guard guard(lock);
            latest = urls(volumes);
        });
    });
    EXPECT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return latest == kAnswering;
    })) << "the answering volumes waited for the silent one";
    EXPECT_EQ(listing.wait_for(0s), std::future_status::timeout);
    disks.stuck->open();
    EXPECT_EQ(urls(listing.get()), (std::vector<std::string>{"/", "/media/u/Stuck", "/media/u/Data"}));
}

// However often the volumes are listed, a mount that has not answered is asked once: one
// thread waits on it, not one per listing. Once it answers it is asked again.
TEST(VolumeLister, AMountThatDoesNotAnswerIsAskedOnceHoweverOftenTheVolumesAreListed) {
    Disks disks;
    // A listing gives each mount no time at all: every one of them ends at once, whatever answered.
    const VolumeLister lister(disks.host(), 0ms);
    for (int i = 0; i < 40; ++i)
        (void)lister.list();
    // Answers come in their own time: the healthy mounts' questions end, the stuck one stays.
    EXPECT_TRUE(eventually([&] { return lister.questionsInFlight() == 1 && disks.stuck->waiting() == 1; }));
    EXPECT_EQ(disks.timesAsked("/media/u/Stuck"), 1);
    EXPECT_GE(disks.timesAsked("/"), 1);

    disks.stuck->open();
    ASSERT_TRUE(eventually([&] { return lister.questionsInFlight() == 0; }));
    (void)lister.list();
    EXPECT_TRUE(eventually([&] { return disks.timesAsked("/media/u/Stuck") == 2; }))
        << "an answered mount is asked afresh";
}

// A mount asked a moment ago by another listing is waited for, not left out: the window lists
// twice as it starts, and the second listing decides which volume a saved scan belongs to.
TEST(VolumeLister, AListingWaitsForAQuestionAnotherListingAskedWithinItsTime) {
    Disks disks;
    const VolumeLister lister(disks.host(), 600s);
    auto first = std::async(std::launch::async, [&] { return lister.list(); });
    ASSERT_TRUE(eventually([&] { return disks.stuck->waiting() == 1; }));
    std::atomic<bool> secondHandedOn = false;
    auto second = std::async(std::launch::async, [&] {
        return lister.list([&](const std::vector<ScannableVolume>& volumes) {
            if (urls(volumes) == kAnswering) secondHandedOn = true;
        });
    });
    ASSERT_TRUE(eventually([&] { return secondHandedOn.load(); }));
    EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
    disks.stuck->open();
    const std::vector<std::string> all{"/", "/media/u/Stuck", "/media/u/Data"};
    EXPECT_EQ(urls(second.get()), all);
    EXPECT_EQ(urls(first.get()), all);
    EXPECT_EQ(disks.timesAsked("/media/u/Stuck"), 1);
}

} // namespace
} // namespace quillmere
