#pragma once

#include "ui/BackgroundCall.hpp"
#include "app/access/FullDiskAccessLink.hpp"
#include "app/access/SavedScanSummary.hpp"

#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace quillmere {

class AppSettings;

// The Settings window's form: every control takes effect the moment it changes.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    // The probe and the saved scan's calls run off the main thread and may still be waiting on a
    // disk after the view is gone, so they hold nothing that ends with the view.
    struct Host {
        std::function<bool()> hasFullDiskAccess;
        SavedScanLocator savedScan;
        UrlOpener openUrl;
    };

    static constexpr int kWidth = 460;

    SettingsView(AppSettings& settings, Host host, QWidget* parent = nullptr);

    // Probes Full Disk Access again and reloads the saved scan's summary. Each row keeps what it
    // shows (nothing, when first opened) until its answer comes in: a home folder on a disk that
    // stopped answering must not hold the application.
    void refresh();
    // The row says the scan is forgotten once the file is gone.
    void forgetSavedScan();

    const std::optional<SavedScanSummary>& savedScan() const { return savedScan_; }
    bool hasForgottenSavedScan() const { return hasForgottenSavedScan_; }
    // Whether a probe, a read or a removal asked for has not answered yet.
    bool isAwaitingAnswers() const { return isProbing_ || isReadingSavedScan_ || isForgetting_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void probeAccess();
    void readSavedScan();
    void applySettings();
    void applyState();
    // The form's ideal height at its width, taken again whenever a row shows or hides.
    void fitHeight();

    AppSettings& settings_;
    Host host_;
    // Nothing until the first probe answers.
    std::optional<bool> isFullDiskAccessGranted_;
    std::optional<SavedScanSummary> savedScan_;
    bool hasReadSavedScan_ = false;
    bool hasForgottenSavedScan_ = false;
    // One call of each kind at a time, so a disk that never answers holds one thread, not one
    // per activation; a refresh asked meanwhile is made once the call out answers.
    bool isProbing_ = false;
    bool probesAgain_ = false;
    bool isReadingSavedScan_ = false;
    bool readsSavedScanAgain_ = false;
    bool isForgetting_ = false;
    // Counts removals that succeeded: a read begun before one may have found the file still there.
    uint64_t forgottenCount_ = 0;
    BackgroundCalls background_;

    QComboBox* appearance_;
    QCheckBox* capacityGauge_;
    QCheckBox* scansOnLaunch_;
    QLabel* statusSymbol_;
    QLabel* status_;
    QPushButton* openSystemSettings_;
    QLabel* savedScanText_;
    QPushButton* forget_;
    std::vector<QLabel*> secondary_;
    std::vector<QLabel*> primary_;
};

} // namespace quillmere
