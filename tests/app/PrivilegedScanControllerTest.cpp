/*
 * Tests the controller that turns the privileged scan helper on and off through a worker. The
 * service manager used here forwards to FakeHelperServiceManager but can block unregistration and
 * one status read until the test releases them. Holding those calls keeps the controller busy, so
 * tests can issue overlapping requests. They check that repeated requests are ignored, that busy
 * and status signals fire only on change, and that a status reading begun before a switch finished
 * is dropped.
 */
#include "app/access/PrivilegedScanController.hpp"

#include "access/HelperServiceManager.hpp"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmere {
namespace {

// A service manager whose unregistration waits until the test lets it go, and counts calls.
class GatedServiceManager final : public HelperServiceManager {
public:
    // Only the first call after holdNextStatus is set consumes it, through exchange, and parks
    // until releaseStatus; statusWaiting lets the test see that the worker has reached this point.
    int64_t rawStatus() override {
        if (holdNextStatus.exchange(false)) {
            std::unique_lock lock(mutex);
            ++statusWaiting;
            statusReleased.wait(lock, [this] { return statusOpen; });
        }
        return fake.rawStatus();
    }
    bool statusHeld() {
        std::lock_guard lock(mutex);
        return statusWaiting > 0;
    }
    void releaseStatus() {
        std::lock_guard lock(mutex);
        statusOpen = true;
        statusReleased.notify_all();
    }
    std::expected<void, ServiceManagerError> registerService() override {
        ++registrations;
        return fake.registerService();
    }
    // Counts before blocking, so a held call is already visible. Every unregistration waits here
    // until release; once open, the gate stays open.
    std::expected<void, ServiceManagerError> unregisterService() override {
        ++unregistrations;
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return open; });
        return fake.unregisterService();
    }
    void openApproval() override { fake.openApproval(); }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        released.notify_all();
    }

    FakeHelperServiceManager fake;
    std::atomic<int> registrations = 0;
    std::atomic<int> unregistrations = 0;
    std::mutex mutex;
    std::condition_variable released;
    // Guarded by mutex, as are statusWaiting and statusOpen.
    bool open = false;
    // The next status read waits until releaseStatus.
    std::atomic<bool> holdNextStatus = false;
    std::condition_variable statusReleased;
    int statusWaiting = 0;
    bool statusOpen = false;
};

struct Switch {
    GatedServiceManager service;
    CapturedPrivilegedScanLog log;
    std::unique_ptr<PrivilegedScanController> controller;

    // The raw status given is what the fake reports at the start; the client options point at a
    // path that does not exist.
    explicit Switch(int64_t raw) {
        service.fake.setRawStatus(raw);
        controller = std::make_unique<PrivilegedScanController>(std::make_shared<PrivilegedScanClient>(
            service, log, PrivilegedScanClient::Options{"/nonexistent"}));
    }
};

// While the first turnOff is held, the second returns false and turnOn is ignored, so exactly one
// unregistration runs; busy changes twice, on and then off.
TEST(PrivilegedScanController, TwoQuickTurnOffsUnregisterOnce) {
    Switch on(PrivilegedScanStatus::kEnabled);
    QSignalSpy busy(on.controller.get(), &PrivilegedScanController::isBusyChanged);
    QSignalSpy finished(on.controller.get(), &PrivilegedScanController::turnOffFinished);
    EXPECT_TRUE(on.controller->turnOff());
    EXPECT_FALSE(on.controller->turnOff());
    on.controller->turnOn(); // also ignored while busy
    EXPECT_TRUE(on.controller->isBusy());
    on.service.release();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(on.service.unregistrations, 1);
    EXPECT_EQ(on.service.registrations, 0);
    EXPECT_EQ(on.controller->status(), PrivilegedScanStatus::off());
    EXPECT_FALSE(on.controller->isBusy());
    EXPECT_EQ(busy.count(), 2);
}

// Turns the helper on and waits for the answer.
void turnOn(Switch& s) {
    // The spy exists before turnOn so a fast answer is not missed; wait spins the event loop until
    // the queued answer lands.
    QSignalSpy finished(s.controller.get(), &PrivilegedScanController::turnOnFinished);
    s.controller->turnOn();
    EXPECT_TRUE(s.controller->isBusy()) << "the registration waits on the main thread";
    ASSERT_TRUE(finished.wait(30000));
}

// Approval opens only when registration reports that it needs approval; a registration that
// enables directly opens none.
TEST(PrivilegedScanController, ApprovalOpensOnlyForARegistrationAwaitingIt) {
    Switch off(PrivilegedScanStatus::kNotRegistered);
    off.service.fake.setRegisterResult({}, PrivilegedScanStatus::kRequiresApproval);
    turnOn(off);
    EXPECT_EQ(off.controller->status(), PrivilegedScanStatus::awaitingApproval());
    EXPECT_EQ(off.service.fake.approvalsOpened(), 1);

    Switch other(PrivilegedScanStatus::kNotRegistered);
    other.service.fake.setRegisterResult({}, PrivilegedScanStatus::kEnabled);
    turnOn(other);
    EXPECT_EQ(other.controller->status(), PrivilegedScanStatus::on());
    EXPECT_EQ(other.service.fake.approvalsOpened(), 0);
    EXPECT_FALSE(other.controller->isBusy());
}

// statusChanged fires only on a different value: the reread to awaiting approval counts 1,
// failed("a") twice adds 1, and failed("b") adds 1, giving 3.
TEST(PrivilegedScanController, AnUnchangedReadingNotifiesNobodyAndAnOvertakenOneIsDropped) {
    Switch on(PrivilegedScanStatus::kEnabled);
    QSignalSpy changed(on.controller.get(), &PrivilegedScanController::statusChanged);
    QSignalSpy read(on.controller.get(), &PrivilegedScanController::statusRead);
    on.controller->reread();
    ASSERT_TRUE(read.wait(30000));
    EXPECT_EQ(changed.count(), 0);
    on.service.fake.setRawStatus(PrivilegedScanStatus::kRequiresApproval);
    on.controller->reread();
    ASSERT_TRUE(read.wait(30000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(on.controller->status(), PrivilegedScanStatus::awaitingApproval());

    on.controller->setStatus(PrivilegedScanStatus::failed("a"));
    on.controller->setStatus(PrivilegedScanStatus::failed("a"));
    on.controller->setStatus(PrivilegedScanStatus::failed("b"));
    EXPECT_EQ(changed.count(), 3);

    // A reading begun before a switch answered is older than that answer, and dropped.
    on.service.holdNextStatus = true;
    on.controller->reread();
    ASSERT_TRUE(QTest::qWaitFor([&] { return on.service.statusHeld(); }, 30000));
    QSignalSpy off(on.controller.get(), &PrivilegedScanController::turnOffFinished);
    EXPECT_TRUE(on.controller->turnOff());
    on.service.release();
    ASSERT_TRUE(off.wait(30000));
    EXPECT_EQ(on.controller->status(), PrivilegedScanStatus::off());
    on.service.fake.setRawStatus(PrivilegedScanStatus::kEnabled); // what the late reading says
    on.service.releaseStatus();
    ASSERT_TRUE(read.wait(30000));
    EXPECT_EQ(on.controller->status(), PrivilegedScanStatus::off());
}

TEST(PrivilegedScanController, AFailedRegistrationShowsItsMessageAndTryAgainRegistersAgain) {
    Switch off(PrivilegedScanStatus::kNotRegistered);
    // A failed registration carries its error message into the failed status; the second turnOn
    // registers again, making two calls.
    off.service.fake.setRegisterResult(std::unexpected(ServiceManagerError{1, "boom"}));
    turnOn(off);
    EXPECT_EQ(off.controller->status().kind(), PrivilegedScanStatus::Kind::failed);
    EXPECT_EQ(off.controller->status().message(), "boom");
    off.service.fake.setRegisterResult({}, PrivilegedScanStatus::kEnabled);
    turnOn(off);
    EXPECT_EQ(off.service.registrations, 2);
    EXPECT_EQ(off.controller->status(), PrivilegedScanStatus::on());
}

TEST(PrivilegedScanController, ADeletedControllerDropsTheAnswerOfItsTurnOff) {
    Switch on(PrivilegedScanStatus::kEnabled);
    on.controller->turnOff();
    on.service.release();
    // processEvents then flushes anything posted, which must find no controller to deliver to; the
    // single unregistration shows the worker did run.
    on.controller.reset(); // joins the worker; the queued answer goes with the controller
    QCoreApplication::processEvents();
    EXPECT_EQ(on.service.unregistrations, 1);
}

} // namespace
} // namespace quillmere
