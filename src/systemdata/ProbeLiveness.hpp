#pragma once

#include "platform/ForwardingScanHost.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

namespace quillmere {

struct SystemDataProbeServices;

// How a category probe shows that it is still getting answers from the disk and its tools: a
// count raised as each call returns. A probe whose count stands still for as long as a file
// system is given to answer is taken for one waiting on a file system that stopped answering.
using ProbeAnswers = std::shared_ptr<std::atomic<uint64_t>>;

// The probe's host, counting each answer of `inner` in `answers`.
class AnsweringScanHost final : public platform::ForwardingScanHost {
public:
    AnsweringScanHost(platform::ScanHost& inner, ProbeAnswers answers)
        : ForwardingScanHost(inner), answers_(std::move(answers)) {}

private:
    void callAnswered() override { answers_->fetch_add(1, std::memory_order_relaxed); }

    ProbeAnswers answers_;
};

// `services` whose tools, capacity reads and property-list reads count their answers too; its
// host is left to the caller.
SystemDataProbeServices answeringServices(const SystemDataProbeServices& services,
                                          const ProbeAnswers& answers);

} // namespace quillmere
