#include "scan/VolumeLister.hpp"

#include "platform/Thread.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <sys/statvfs.h>

namespace quillmere {

namespace {

using Clock = std::chrono::steady_clock;
using Answer = std::function<void(const std::optional<platform::MountFacts>&)>;

// Its stack is small: describing a mount reads a few small files and one statvfs.
constexpr size_t kQuestionStackBytes = 512 * 1024;

// A remount at the same place is another file system, asked afresh.
std::string questionKey(const platform::MountEntry& mount) {
    return mount.mountPoint + '\n' + std::to_string(mount.major) + ':' + std::to_string(mount.minor) + '\n' +
           mount.root;
}

// One listing: what its mounts answered so far, and whom to tell.
struct Listing {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<platform::MountEntry> table;
    std::vector<std::optional<platform::MountFacts>> facts;
    std::string systemName;
    VolumeListUpdate update;
    size_t awaited = 0; // answers still waited for
    bool closed = false;

    void answer(size_t index, const std::optional<platform::MountFacts>& answered, bool wasAwaited) {
        std::lock_guard guard(lock);
        if (closed) return;
        facts[index] = answered;
        if (wasAwaited) --awaited;
        // Under the lock: updates come one at a time, and none once the listing has returned.
        if (update && answered) update(ScannableVolume::fromDescriptions(table, facts, systemName));
        changed.notify_all();
    }
};

} // namespace

struct VolumeLister::State {
    struct Question {
        Clock::time_point askedAt;
        std::vector<Answer> waiting;
    };
    mutable std::mutex lock;
    std::map<std::string, Question> asked; // questions not answered yet
};

VolumeLister::VolumeLister(platform::MountHost host, std::chrono::milliseconds limit)
    : host_(std::move(host)), limit_(limit), state_(std::make_shared<State>()) {}

platform::MountHost VolumeLister::systemHost() {
    platform::MountHost host = platform::MountHost::system();
    // The system's host gives every statvfs a thread and a limit of its own; here the whole
    // description is one question on one thread, which a stuck mount keeps.
    host.statVfs = [](const char* path, struct statvfs* info) { return ::statvfs(path, info); };
    return host;
}

size_t VolumeLister::questionsInFlight() const {
    std::lock_guard guard(state_->lock);
    return state_->asked.size();
}

std::vector<ScannableVolume> VolumeLister::list(const VolumeListUpdate& update) const {
    auto listing = std::make_shared<Listing>();
    listing->table = platform::mountTable(host_);
    // Pseudo, hidden and network file systems never qualify: they are not even asked.
    std::erase_if(listing->table,
                  [](const platform::MountEntry& mount) { return !platform::isWorthDescribing(mount); });
    listing->facts.resize(listing->table.size());
    listing->systemName = ScannableVolume::startupName(host_);
    listing->update = update;
    const auto now = Clock::now();

    for (size_t i = 0; i < listing->table.size(); ++i) {
        const platform::MountEntry& mount = listing->table[i];
        const std::string key = questionKey(mount);
        std::unique_lock guard(state_->lock);
        auto [question, isNew] = state_->asked.try_emplace(key, State::Question{now, {}});
        // Asked before and unanswered past its time: known not to answer, so not waited for
        // (its answer is still taken should it come while this listing is open).
        const bool awaited = isNew || now - question->second.askedAt < limit_;
        question->second.waiting.push_back(
            [listing, i, awaited](const auto& facts) { listing->answer(i, facts, awaited); });
        if (awaited) {
            std::lock_guard listingGuard(listing->lock);
            ++listing->awaited;
        }
        if (!isNew) continue;
        guard.unlock();
        const bool started = platform::startDetachedThread(
            [state = state_, key, mount, host = host_] {
                std::optional<platform::MountFacts> facts;
                try {
                    facts = platform::describeMount(mount, host);
                } catch (...) {
                }
                std::vector<Answer> waiting;
                {
                    std::lock_guard answered(state->lock);
                    const auto found = state->asked.find(key);
                    if (found != state->asked.end()) {
                        waiting = std::move(found->second.waiting);
                        state->asked.erase(found);
                    }
                }
                for (const Answer& answer : waiting)
                    answer(facts);
            },
            kQuestionStackBytes);
        if (!started) {
            // No thread to ask it on: no answer, for this listing and any other waiting.
            std::vector<Answer> waiting;
            {
                std::lock_guard answered(state_->lock);
                const auto found = state_->asked.find(key);
                if (found != state_->asked.end()) {
                    waiting = std::move(found->second.waiting);
                    state_->asked.erase(found);
                }
            }
            for (const Answer& answer : waiting)
                answer(std::nullopt);
        }
    }

    std::unique_lock guard(listing->lock);
    listing->changed.wait_until(guard, now + limit_, [&] { return listing->awaited == 0; });
    listing->closed = true;
    return ScannableVolume::fromDescriptions(listing->table, listing->facts, listing->systemName);
}

} // namespace quillmere
