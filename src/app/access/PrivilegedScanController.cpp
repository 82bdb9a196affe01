#include "app/access/PrivilegedScanController.hpp"

#include <QMetaObject>
#include <QPointer>

namespace quillmere {
namespace {

// Beyond the time the service manager gives systemctl to tell the status.
constexpr auto kLongestStatusRead = std::chrono::seconds(6);

} // namespace

PrivilegedScanController::PrivilegedScanController(std::shared_ptr<PrivilegedScanClient> client,
                                                   QObject* parent)
    : QObject(parent), client_(std::move(client)), status_(client_->status()) {}

PrivilegedScanController::~PrivilegedScanController() {
    if (worker_.joinable()) worker_.join();
    // A reading reaches the client's service manager, which may end with this object.
    readings_.settle(kLongestStatusRead);
}

void PrivilegedScanController::setStatus(const PrivilegedScanStatus& status) {
    if (status == status_) return;
    status_ = status;
    emit statusChanged();
}

void PrivilegedScanController::setBusy(bool busy) {
    if (busy == isBusy_) return;
    isBusy_ = busy;
    emit isBusyChanged();
}

void PrivilegedScanController::runOnWorker(std::function<PrivilegedScanStatus(PrivilegedScanClient&)> call,
                                           std::function<void(const PrivilegedScanStatus&)> then) {
    if (worker_.joinable()) worker_.join(); // the last one has already handed back its answer
    worker_ = std::thread([this, client = client_, call = std::move(call), then = std::move(then)] {
        PrivilegedScanStatus answer;
        try {
            answer = call(*client);
        } catch (const std::exception& error) {
            answer = PrivilegedScanStatus::failed(error.what());
        }
        // The destructor joins this thread, so the controller is alive until the call is queued;
        // a controller deleted before the queue runs drops the call.
        QMetaObject::invokeMethod(
            this,
            [this, then, answer] {
                // A reading begun before this answer came is older than it.
                ++generation_;
                then(answer);
            },
            Qt::QueuedConnection);
    });
}

void PrivilegedScanController::turnOn() {
    if (isBusy_) return;
    setBusy(true);
    runOnWorker([](PrivilegedScanClient& client) { return client.registerHelper(); },
                [this](const PrivilegedScanStatus& answer) {
                    setStatus(answer);
                    setBusy(false);
                    if (status_.kind() == PrivilegedScanStatus::Kind::awaitingApproval) openApproval();
                    emit turnOnFinished();
                });
}

bool PrivilegedScanController::turnOff() {
    if (isBusy_) return false;
    setBusy(true);
    runOnWorker([](PrivilegedScanClient& client) { return client.unregisterHelper(); },
                [this](const PrivilegedScanStatus& answer) {
                    setStatus(answer);
                    setBusy(false);
                    emit turnOffFinished();
                });
    return true;
}

void PrivilegedScanController::openApproval() {
    client_->service().openApproval();
}

void PrivilegedScanController::reread() {
    const uint64_t generation = ++generation_;
    readings_.run<PrivilegedScanStatus>(
        this, [client = client_] { return client->status(); },
        [this, generation](PrivilegedScanStatus read) {
            if (generation == generation_) setStatus(read);
            emit statusRead();
        });
}

} // namespace quillmere
