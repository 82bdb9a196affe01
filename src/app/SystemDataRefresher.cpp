/*
 * Runs a probe over a scan result on its own thread per start, posting partial and final reports
 * back through queued calls on the application object. Each start raises a generation number, and
 * only the newest run's reports are emitted. running_ counts runs whose final call has not yet
 * arrived; finished threads are joined at the next start, and all at destruction.
 */
#include "app/SystemDataRefresher.hpp"

#include <QCoreApplication>
#include <QPointer>

namespace quillmere {

SystemDataRefresher::SystemDataRefresher(Probe probe, QObject* parent)
    : QObject(parent), probe_(std::move(probe)) {}

SystemDataRefresher::~SystemDataRefresher() {
    // Destruction waits for every probe still running.
    for (Run& run : runs_)
        if (run.thread.joinable()) run.thread.join();
}

void SystemDataRefresher::joinFinished() {
    std::erase_if(runs_, [](Run& run) {
        // done is set as the thread's last step, so this join returns at once.
        if (!run.done->load()) return false;
        run.thread.join();
        return true;
    });
}

void SystemDataRefresher::start(const DiskScanResult& scan) {
    if (!probe_) return;
    joinFinished();
    const uint64_t generation = ++generation_;
    ++running_;
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The QPointer turns null if the refresher is destroyed before a posted call runs.
    QPointer<SystemDataRefresher> self(this);
    // A plain thread: the probe blocks on tools and must not hold a worker of the scan's pool.
    std::thread thread([self, probe = probe_, scan, generation, done] {
        const Progress progress = [self, generation](const SystemDataReport& partial) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, partial, generation] {
                    // Partial reports from an older generation are dropped.
                    if (self && generation == self->generation_) emit self->reportProgress(partial);
                },
                Qt::QueuedConnection);
        };
        std::optional<SystemDataReport> report;
        try {
            report = probe(scan, progress);
        } catch (...) {
            // The probe never throws; should it, this run simply yields nothing.
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, report = std::move(report), generation] {
                if (!self) return;
                // The count drops for every run, stale ones too.
                --self->running_;
                if (report && generation == self->generation_) emit self->reportReady(*report);
            },
            Qt::QueuedConnection);
        done->store(true);
    });
    runs_.push_back({std::move(thread), std::move(done)});
}

} // namespace quillmere
