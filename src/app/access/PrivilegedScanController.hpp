#pragma once

#include "access/PrivilegedScanClient.hpp"
#include "access/PrivilegedScanning.hpp"
#include "ui/BackgroundCall.hpp"

#include <QObject>
#include <functional>
#include <memory>
#include <thread>

namespace quillmere {

// The user's switch for the privileged helper: the helper's status as last learned and whether
// a registration or unregistration runs. Both notify only when they change. Main thread; the
// service manager is asked on threads of their own, as it waits on systemctl and on an
// administrator's approval.
class PrivilegedScanController : public QObject {
    Q_OBJECT
public:
    explicit PrivilegedScanController(std::shared_ptr<PrivilegedScanClient> client,
                                      QObject* parent = nullptr);
    // Waits for a running registration or unregistration, and a reading of the status, which
    // the service manager bounds.
    ~PrivilegedScanController() override;

    const PrivilegedScanStatus& status() const { return status_; }
    void setStatus(const PrivilegedScanStatus& status);
    bool isBusy() const { return isBusy_; }
    const std::shared_ptr<PrivilegedScanClient>& client() const { return client_; }

    // Registers on a worker thread and applies the answer here; `turnOnFinished` follows. A
    // registration that needs an administrator's approval shows how to give it.
    void turnOn();
    // Unregisters on a worker thread and applies the answer here; `turnOffFinished` follows.
    // False when something already runs.
    bool turnOff();
    // Shows the user how an administrator approves the helper.
    void openApproval();
    // The client's service status, read again on a thread of its own (on activation);
    // `statusRead` follows each. An answer overtaken by a later reading or by a switch's answer
    // is dropped.
    void reread();

signals:
    void statusChanged();
    void isBusyChanged();
    void turnOnFinished();
    void turnOffFinished();
    void statusRead();

private:
    void setBusy(bool busy);
    // Runs `call` on the worker and hands its answer, or a failure, to `then` here.
    void runOnWorker(std::function<PrivilegedScanStatus(PrivilegedScanClient&)> call,
                     std::function<void(const PrivilegedScanStatus&)> then);

    std::shared_ptr<PrivilegedScanClient> client_;
    PrivilegedScanStatus status_;
    bool isBusy_ = false;
    // Bumped by every reading and every switch's answer: a reading is applied only while it is
    // the latest.
    uint64_t generation_ = 0;
    std::thread worker_;
    BackgroundCalls readings_;
};

} // namespace quillmere
