/*
 * Builds the Settings panel: four rounded sections that are bound both ways to AppSettings, a Full
 * Disk Access status, and the saved-scan row. Changes from the user are written straight to
 * AppSettings, and the settings' change signals bring the controls back up to date through
 * applySettings. The access probe, the saved-scan read and the removal each run on background_
 * with a busy flag; a probe or read asked for while one is running is folded into a single rerun.
 * forgottenCount_ works as a generation, so a read that started before a successful forget cannot
 * bring the old summary back. applyState turns the results into texts, symbols and colours, then
 * refits the fixed height.
 */
#include "app/access/SettingsView.hpp"

#include "app/access/AccessTexts.hpp"
#include "app/access/SymbolLabel.hpp"
#include "app/state/AppSettings.hpp"
#include "ui/EscapeCloses.hpp"
#include "ui/Theme.hpp"
#include "views/Formatters.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace quillmere {
namespace {

// stored is the text kept in AppSettings and used as the combo box's item data; title is what the
// user sees.
struct AppearanceRow {
    const char* stored;
    const char* title;
};
constexpr AppearanceRow kAppearanceRows[] = {
    {"system", "Match system"}, {"light", "Light"}, {"dark", "Dark"}};

// One group of the form: a rounded box of rows, with an optional header above and footer below.
QVBoxLayout* addSection(QVBoxLayout* form, QWidget* parent, std::vector<QLabel*>& secondary,
                        const QString& header = {}, const QString& footer = {}) {
    if (!header.isEmpty()) {
        QLabel* label = makeTextLabel(header, 13, QFont::DemiBold, parent);
        label->setContentsMargins(10, 0, 0, 0);
        form->addWidget(label);
    }
    auto* box = new QWidget(parent);
    box->setObjectName("settingsGroup");
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(10);
    form->addWidget(box);
    if (!footer.isEmpty()) {
        QLabel* label = makeTextLabel(footer, 11, QFont::Normal, parent);
        label->setWordWrap(true);
        label->setContentsMargins(10, 0, 10, 6);
        secondary.push_back(label);
        form->addWidget(label);
    }
    return rows;
}

// The stretch after the title pushes any widget added to the returned row to the right edge.
QHBoxLayout* labelledRow(QVBoxLayout* rows, QWidget* parent, const QString& title,
                         std::vector<QLabel*>& primary) {
    auto* row = new QHBoxLayout;
    QLabel* label = makeTextLabel(title, 13, QFont::Normal, parent);
    primary.push_back(label);
    row->addWidget(label);
    row->addStretch(1);
    rows->addLayout(row);
    return row;
}

// A call that throws answers as one that failed would, so the view never waits for an answer
// that cannot come.
template <class T, class Call> T answerOrFailure(T failure, const Call& call) {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

} // namespace

SettingsView::SettingsView(AppSettings& settings, Host host, QWidget* parent)
    : QWidget(parent), settings_(settings), host_(std::move(host)), appearance_(new QComboBox(this)),
      capacityGauge_(new QCheckBox(accessTexts::kCapacityGauge, this)),
      scansOnLaunch_(new QCheckBox(accessTexts::kScansOnLaunch, this)),
      statusSymbol_(makeSymbolLabel(QString(), QColor(), 13, 16, this)),
      status_(makeTextLabel(QString(), 13, QFont::Normal, this)),
      openSystemSettings_(new QPushButton(accessTexts::kOpenSystemSettings, this)),
      savedScanText_(makeTextLabel(QString(), 13, QFont::Normal, this)),
      forget_(new QPushButton(accessTexts::kForgetSavedScan, this)) {
    setObjectName("SettingsView");
    closeOnEscape(this);
    // Exactly 460 wide; the height follows (fitHeight). A layout constraint would size the
    // window to its widest row instead.
    setFixedWidth(kWidth);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(6);

    QVBoxLayout* first = addSection(form, this, secondary_);
    for (const AppearanceRow& row : kAppearanceRows)
        appearance_->addItem(row.title, QString(row.stored));
    labelledRow(first, this, accessTexts::kAppearance, primary_)->addWidget(appearance_);
    first->addWidget(capacityGauge_);

    form->addSpacing(8);
    addSection(form, this, secondary_, {}, accessTexts::kScansOnLaunchFooter)->addWidget(scansOnLaunch_);

    form->addSpacing(8);
    QVBoxLayout* access = addSection(form, this, secondary_, accessTexts::kFullDiskAccessHeader);
    QHBoxLayout* statusRow = labelledRow(access, this, accessTexts::kStatus, primary_);
    statusRow->addWidget(statusSymbol_);
    statusRow->addWidget(status_);
    access->addWidget(openSystemSettings_, 0, Qt::AlignLeft);

    form->addSpacing(8);
    QVBoxLayout* saved = addSection(form, this, secondary_, {}, accessTexts::kSavedScanFooter);
    labelledRow(saved, this, accessTexts::kSavedScan, primary_)->addWidget(savedScanText_);
    secondary_.push_back(savedScanText_);
    forget_->setObjectName("forgetSavedScan");
    saved->addWidget(forget_, 0, Qt::AlignLeft);

    // activated fires only on a user's choice and not on setCurrentIndex, so applySettings never
    // writes the value back.
    connect(appearance_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) settings_.setAppearance(appearance_->itemData(index).toString().toStdString());
    });
    // toggled also fires on setChecked, which is why applySettings blocks these signals.
    connect(capacityGauge_, &QCheckBox::toggled, this,
            [this](bool on) { settings_.setShowsCapacityGauge(on); });
    connect(scansOnLaunch_, &QCheckBox::toggled, this, [this](bool on) { settings_.setScansOnLaunch(on); });
    // With no opener set, or an invalid settings URL, the click does nothing.
    connect(openSystemSettings_, &QPushButton::clicked, this, [this] {
        if (host_.openUrl && fullDiskAccessSettingsUrl().isValid())
            host_.openUrl(fullDiskAccessSettingsUrl());
    });
    connect(forget_, &QPushButton::clicked, this, &SettingsView::forgetSavedScan);
    // Every one of these signals re-applies all the controls; the disk view mode matters because
    // it enables or disables the gauge checkbox.
    for (auto changed : {&AppSettings::appearanceChanged, &AppSettings::diskViewModeTextChanged,
                         &AppSettings::showsCapacityGaugeChanged, &AppSettings::scansOnLaunchChanged})
        connect(&settings_, changed, this, &SettingsView::applySettings);

    // Controls first, then the empty status, then the background work that fills the status in.
    applySettings();
    applyState();
    refresh();
}

void SettingsView::refresh() {
    probeAccess();
    readSavedScan();
}

void SettingsView::probeAccess() {
    if (isProbing_) {
        probesAgain_ = true;
        return;
    }
    isProbing_ = true;
    // The probe is copied into the job, so the work does not read host_ while it runs.
    background_.run<bool>(
        this, [probe = host_.hasFullDiskAccess] { return answerOrFailure(false, probe); },
        [this](bool granted) {
            isProbing_ = false;
            isFullDiskAccessGranted_ = granted;
            applyState();
            // std::exchange clears the flag and probes once more, however many requests came in
            // during the run.
            if (std::exchange(probesAgain_, false)) probeAccess();
        });
}

void SettingsView::readSavedScan() {
    if (isReadingSavedScan_) {
        readsSavedScanAgain_ = true;
        return;
    }
    isReadingSavedScan_ = true;
    background_.run<std::optional<SavedScanSummary>>(
        this,
        [locator = host_.savedScan] {
            return answerOrFailure(std::optional<SavedScanSummary>(),
                                   [&] { return loadSavedScanSummary(locator); });
        },
        [this, forgotten = forgottenCount_](std::optional<SavedScanSummary> summary) {
            isReadingSavedScan_ = false;
            // When a forget succeeded during the read, the result is dropped because it may
            // describe the removed file; the busy flag is still cleared and a pending rerun still
            // starts.
            if (forgotten == forgottenCount_) {
                savedScan_ = std::move(summary);
                hasReadSavedScan_ = true;
                applyState();
            }
            if (std::exchange(readsSavedScanAgain_, false)) readSavedScan();
        });
}

void SettingsView::forgetSavedScan() {
    // A file that is still there would load at the next launch, so the row keeps showing it.
    if (!host_.savedScan.filePath || !host_.savedScan.removeFile || isForgetting_) return;
    isForgetting_ = true;
    background_.run<bool>(
        this,
        [locator = host_.savedScan] {
            return answerOrFailure(false, [&] { return locator.removeFile(locator.filePath()); });
        },
        [this](bool removed) {
            isForgetting_ = false;
            if (!removed) return;
            // Bumping the generation invalidates any read still in flight.
            ++forgottenCount_;
            savedScan_.reset();
            // Marked as read so the row shows the forgotten text instead of staying blank.
            hasReadSavedScan_ = true;
            hasForgottenSavedScan_ = true;
            applyState();
        });
}

void SettingsView::applySettings() {
    const QString appearance = QString::fromStdString(settings_.appearance());
    // An unknown stored text selects no row and stays stored.
    appearance_->setCurrentIndex(appearance_->findData(appearance));
    // The blocker lasts until the end of the function, so setChecked does not write the same value
    // back into the settings.
    const QSignalBlocker gaugeBlocker(capacityGauge_);
    capacityGauge_->setChecked(settings_.showsCapacityGauge());
    // The gauge keeps its checked value while disabled; it can only be changed in sunburst mode.
    capacityGauge_->setEnabled(settings_.diskViewModeText() == "sunburst");
    const QSignalBlocker launchBlocker(scansOnLaunch_);
    scansOnLaunch_->setChecked(settings_.scansOnLaunch());
}

void SettingsView::applyState() {
    const Theme::Palette& palette = Theme::palette(this);
    const QColor green(52, 168, 83);
    // Empty until the first probe answers, so nothing is shown before there is an answer.
    if (!isFullDiskAccessGranted_) {
        statusSymbol_->setObjectName(QString());
        statusSymbol_->clear();
        status_->clear();
    } else if (*isFullDiskAccessGranted_) {
        setSymbol(statusSymbol_, QStringLiteral("checkmark.circle.fill"), green);
        status_->setText(accessTexts::kGranted);
        setLabelColor(status_, green);
    } else {
        setSymbol(statusSymbol_, QStringLiteral("lock.fill"), palette.ink2);
        status_->setText(accessTexts::kNotGranted);
        setLabelColor(status_, palette.ink2);
    }
    // The comparison holds only when the optional contains false, so the button stays hidden both
    // while the answer is unknown and once access is granted.
    openSystemSettings_->setVisible(isFullDiskAccessGranted_ == false);
    // Three states: a summary shows the name and date; before the first read the row is blank;
    // after a read with nothing found it shows either forgotten or none.
    if (savedScan_)
        savedScanText_->setText(
            QString::fromStdString(savedScan_->volumeName) + QStringLiteral(" \u00B7 ") +
            QString::fromStdString(views::formatMediumDateShortTime(savedScan_->scannedAt)));
    else if (!hasReadSavedScan_)
        savedScanText_->clear();
    else
        savedScanText_->setText(hasForgottenSavedScan_ ? accessTexts::kForgotten : accessTexts::kNone);
    // Forgetting is offered only while there is a summary to forget.
    forget_->setEnabled(savedScan_.has_value());
    for (QLabel* label : secondary_)
        setLabelColor(label, palette.ink2);
    for (QLabel* label : primary_)
        setLabelColor(label, palette.ink);
    // New texts and a shown or hidden button change the height, so the fixed height is worked out
    // again.
    fitHeight();
    update();
}

void SettingsView::fitHeight() {
    QLayout* form = layout();
    if (!form) return;
    // The sections' own layouts first: a row shown or hidden there changes their heights.
    for (QWidget* section : findChildren<QWidget*>("settingsGroup"))
        if (section->layout()) section->layout()->activate();
    // Invalidated so the totals below are recomputed rather than taken from a cache.
    form->invalidate();
    setFixedHeight(form->hasHeightForWidth() ? form->totalHeightForWidth(kWidth)
                                             : form->totalSizeHint().height());
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Runs after the base handler so applyState reads the new palette.
    if (event->type() == QEvent::PaletteChange) applyState();
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Palette& palette = Theme::palette(this);
    painter.fillRect(rect(), palette.bg1);
    // Each group is a direct child, so its geometry is already in this widget's coordinates; the
    // half-pixel inset keeps the 1-pixel outline sharp.
    for (QWidget* group : findChildren<QWidget*>("settingsGroup")) {
        painter.setPen(QPen(palette.line, 1));
        painter.setBrush(palette.fill);
        painter.drawRoundedRect(QRectF(group->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
}

} // namespace quillmere
