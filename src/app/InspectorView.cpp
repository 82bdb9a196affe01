/*
 * The details panel for the selected item rebuilds its whole column of widgets each time the
 * selection, the total used bytes or the palette changes. Changes are gathered into one queued
 * rebuild, which builds either the selected item's identity, callouts, facts and contents or an
 * empty hint, and then the action bar. For protected items, the type and owner facts are read off
 * the main thread and cached per path; their arrival asks for one more rebuild. Tests read the
 * result through shownTexts and contentsRows, which first run any rebuild still waiting so they
 * see the current selection.
 */
#include "app/InspectorView.hpp"

#include "app/InspectorWidgets.hpp"
#include "app/PreviewLoader.hpp"
#include "app/state/SelectionState.hpp"
#include "base/Format.hpp"
#include "platform/FileOwner.hpp"
#include "ui/ScrollBars.hpp"
#include "ui/StyleColors.hpp"
#include "ui/Symbols.hpp"
#include "ui/WrappingLabel.hpp"
#include "views/Formatters.hpp"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmere {
namespace {

constexpr int kPadding = 18;

// The colour goes in as a style sheet in HexArgb form, so its alpha is kept; the colour is fixed
// when the label is made, which is why a palette change rebuilds the panel.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(QString("color:%1").arg(color.name(QColor::HexArgb)));
    return label;
}

// Titles are shown upper-cased with slight letter spacing, with 16 points above and 8 below, to
// set each section apart from the rows before it.
QWidget* sectionHeader(const std::string& title, const StyleColors& colors, QWidget* parent) {
    QFont font = Theme::uiFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    auto* label = makeLabel(QString::fromStdString(title).toUpper(), font, colors.tertiary, parent);
    label->setContentsMargins(0, 16, 0, 8);
    return label;
}

} // namespace

InspectorView::Services
InspectorView::systemServices(std::function<void(const std::string&)> reveal,
                              views::QuickLookCoordinator::PanelProvider previewPanel) {
    Services services;
    // An empty description counts as no answer, so the fact row can be left out rather than shown
    // blank.
    services.lookups.typeDescription = [](const std::string& path) -> std::optional<std::string> {
        const QString comment = itemTypeDescription(path);
        if (comment.isEmpty()) return std::nullopt;
        return comment.toStdString();
    };
    services.lookups.ownerName = [](const std::string& path) { return platform::ownerAccountName(path); };
    // A date reads as the medium date and short time joined by a comma and a space, for example
    // "<date>, <time>".
    services.lookups.formatDate = [](Date date) {
        return views::formatMediumDate(date) + ", " + views::formatShortTime(date);
    };
    services.reveal = std::move(reveal);
    services.previewPanel = std::move(previewPanel);
    return services;
}

InspectorView::InspectorView(SelectionState& selection, Services services, Actions actions, QWidget* parent)
    : GlassPanel(parent, 16, true), selection_(selection), services_(std::move(services)),
      actions_(std::move(actions)), quickLook_(services_.previewPanel) {
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    // Every selection change goes through the coalescing queue, so several changes within one
    // event turn cost one rebuild.
    connect(&selection_, &SelectionState::selectedNodeChanged, this, &InspectorView::scheduleRebuild);
    // Built once here, so the panel shows the empty state or the current item before any change
    // arrives.
    rebuild();
}

InspectorView::~InspectorView() = default;

void InspectorView::setTotalUsedBytes(int64_t bytes) {
    // An unchanged total skips the rebuild; the share shown in the subtitle is the only thing that
    // depends on it.
    if (bytes == totalUsedBytes_) return;
    totalUsedBytes_ = bytes;
    scheduleRebuild();
}

void InspectorView::changeEvent(QEvent* event) {
    GlassPanel::changeEvent(event);
    // Colours are baked into labels and palettes at build time, so a theme switch needs new
    // widgets.
    if (event->type() == QEvent::PaletteChange) scheduleRebuild();
}

void InspectorView::scheduleRebuild() {
    // During a rebuild, requests are dropped rather than queued, and a pending request already
    // covers later ones.
    if (rebuilding_ || rebuildPending_) return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is checked again because catchUp or a direct rebuild may have done the work
            // before this queued call runs.
            if (rebuildPending_) rebuild();
        },
        Qt::QueuedConnection);
}

views::inspector::Lookups InspectorView::answeredLookups(const std::string& path) {
    // Reading an item's type and owner looks at it on disk, which may have stopped answering.
    if (askedPath_ != path) {
        // Changing the asked path drops the old answer at once, so facts from the previous item
        // are never shown for this one.
        askedPath_ = path;
        answered_.reset();
        background_.run<ItemFacts>(
            this,
            [lookups = services_.lookups, path] {
                return ItemFacts{path, lookups.typeDescription ? lookups.typeDescription(path) : std::nullopt,
                                 lookups.ownerName ? lookups.ownerName(path) : std::nullopt};
            },
            [this](ItemFacts facts) {
                // An answer for a path asked about earlier arrives too late to use: by then
                // askedPath_ has moved on, so it is discarded.
                if (facts.path != askedPath_) return;
                answered_ = std::move(facts);
                scheduleRebuild();
            });
    }
    // What has come is this item's: any other's was dropped when this one was asked about.
    views::inspector::Lookups lookups = services_.lookups;
    // Until the answer comes, both lookups give nullopt; the rebuild that the answer schedules
    // then shows the real values.
    lookups.typeDescription = [kind = answered_ ? answered_->kind : std::nullopt](const std::string&) {
        return kind;
    };
    lookups.ownerName = [owner = answered_ ? answered_->owner : std::nullopt](const std::string&) {
        return owner;
    };
    return lookups;
}

void InspectorView::catchUp() const {
    // Runs any pending rebuild synchronously. The const_cast lets the const readers below see a
    // panel that matches the current selection.
    if (rebuildPending_) const_cast<InspectorView*>(this)->rebuild();
}

QWidget* InspectorView::divider() {
    // A one-pixel strip is filled through the palette's Window role, so the colour comes from
    // autoFillBackground and needs no style sheet.
    auto* line = new QWidget(content_);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, StyleColors::of(this).separator);
    line->setPalette(palette);
    return line;
}

void InspectorView::rebuild() {
    if (rebuilding_) return;
    // Cleared first, so a queued request that fires after this rebuild finds nothing to do.
    rebuildPending_ = false;
    rebuilding_ = true;
    if (content_) {
        // A row of the old column may be mid-click (opening a folder clears the selection that
        // rebuilds it), so it goes once the event is over.
        content_->hide();
        layout()->removeWidget(content_);
        // Hidden and detached at once so the new column takes its place in the same pass; the
        // deletion itself waits for the event loop.
        content_->deleteLater();
    }
    // The old buttons belong to the column being deleted; they are cleared so no pointer outlives
    // it before buildActions makes new ones.
    quickLookButton_ = revealButton_ = deleteButton_ = nullptr;
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto& node = selection_.selectedNode();
    const bool isProtected = node && services_.isProtectedPath && services_.isProtectedPath(node->path());
    if (node)
        buildSelected(column, *node, isProtected);
    else
        buildEmpty(column);
    column->addWidget(divider());
    buildActions(column, node, isProtected);
    // The outer layout is the QVBoxLayout made in the constructor, so the cast holds.
    static_cast<QVBoxLayout*>(layout())->addWidget(content_);
    content_->show();
    rebuilding_ = false;
}

void InspectorView::buildEmpty(QVBoxLayout* column) {
    const StyleColors& colors = StyleColors::of(this);
    auto* box = new QWidget(content_);
    auto* stack = new QVBoxLayout(box);
    stack->setSpacing(8);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->addStretch(1);
    auto* symbol = new QLabel(box);
    symbol->setPixmap(Symbols::icon("sidebar.trailing", colors.tertiary, 26).pixmap(30, 30));
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);
    auto* title = makeLabel("Nothing selected", Theme::uiFont(13, QFont::DemiBold), colors.secondary, box);
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    auto* hint =
        makeLabel("Click a wedge or a row to see what's inside it.", Theme::uiFont(11), colors.tertiary, box);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setMaximumWidth(200);
    stack->addWidget(hint, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    column->addWidget(box, 1);
}

void InspectorView::buildSelected(QVBoxLayout* column, const FileNode& node, bool isProtected) {
    const bool dark = Theme::isDark(this);
    const StyleColors& colors = StyleColors::of(dark);
    const std::string path = node.path();

    // Identity: tile, path, size and share.
    auto* identity = new QWidget(content_);
    auto* row = new QHBoxLayout(identity);
    // The tile is aligned to the top so it stays beside the first line when a long path wraps over
    // several lines.
    row->setContentsMargins(kPadding, 14, kPadding, 14);
    row->setSpacing(11);
    row->addWidget(new InspectorIconTile(node.isDirectory(), identity), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    // Paths have no spaces to break at, so they wrap at any character in a monospace font.
    texts->addWidget(new WrappingLabel(QString::fromStdString(path), mono, Ink::primary,
                                       WrappingLabel::Wrap::anywhere, identity));
    auto* sizeLine = new QHBoxLayout;
    sizeLine->setSpacing(6);
    sizeLine->addWidget(makeLabel(QString::fromStdString(formatByteCount(node.allocatedSize())),
                                  Theme::uiFont(12.5, QFont::DemiBold), colors.primary, identity));
    auto* subtitle = makeLabel(QString::fromStdString(views::inspector::subtitle(node, totalUsedBytes_)),
                               Theme::uiFont(11), colors.secondary, identity);
    subtitle->setWordWrap(true);
    sizeLine->addWidget(subtitle, 1);
    texts->addLayout(sizeLine);
    row->addLayout(texts, 1);
    column->addWidget(identity);
    column->addWidget(divider());

    // The scrolling body.
    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    applySlimScrollBar(scroll);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(kPadding, 0, kPadding, kPadding);
    stack->setSpacing(0);
    // Each callout is preceded by its own 12-point gap, so no callouts means no leading space.
    for (const auto& callout : views::inspector::callouts(node, isProtected)) {
        stack->addSpacing(12);
        stack->addWidget(new CalloutWidget(callout, dark, body));
    }
    stack->addWidget(sectionHeader(views::inspector::factsTitle(isProtected), colors, body));
    for (const auto& fact : views::inspector::facts(
             node, isProtected, isProtected ? answeredLookups(node.path()) : services_.lookups))
        stack->addWidget(new FactRow(fact, body));
    if (const auto inside = views::inspector::contents(node)) {
        stack->addWidget(sectionHeader("Inside", colors, body));
        auto* list = new QVBoxLayout;
        list->setSpacing(4);
        for (const auto& item : inside->rows) {
            auto* rowWidget = new ContentsRowWidget(item, body);
            // Only openable rows are wired to open; the others still draw but do nothing when
            // clicked.
            if (item.isOpenable)
                connect(rowWidget, &QAbstractButton::clicked, this, [this, target = item.node] {
                    if (actions_.onOpenNode) actions_.onOpenNode(target);
                });
            list->addWidget(rowWidget);
        }
        if (inside->footer) {
            auto* footer =
                makeLabel(QString::fromStdString(*inside->footer), Theme::uiFont(11), colors.tertiary, body);
            footer->setContentsMargins(6, 6, 6, 0);
            list->addWidget(footer);
        }
        stack->addLayout(list);
    }
    stack->addStretch(1);
    // Setting the body after it is filled, together with setWidgetResizable, lets the scroll area
    // size the body to the viewport width.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

void InspectorView::buildActions(QVBoxLayout* column, const std::optional<FileNode>& node, bool isProtected) {
    actionBar_ = new QWidget(content_);
    auto* stack = new QVBoxLayout(actionBar_);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(7);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(7);
    quickLookButton_ = new InspectorButton("Preview", "eye", {}, actionBar_);
    revealButton_ = new InspectorButton("Reveal", "folder", {}, actionBar_);
    revealButton_->setToolTip("Show in File Manager");
    connect(quickLookButton_, &QAbstractButton::clicked, this, &InspectorView::quickLookSelection);
    connect(revealButton_, &QAbstractButton::clicked, this, &InspectorView::revealSelection);
    pair->addWidget(quickLookButton_);
    pair->addWidget(revealButton_);
    stack->addLayout(pair);
    // The delete button appears only when deleteTitle gives a title for this node and protection
    // state.
    if (const auto title = views::inspector::deleteTitle(node, isProtected)) {
        deleteButton_ = new InspectorButton(QString::fromStdString(*title), "trash",
                                            StyleColors::of(this).red, actionBar_);
        connect(deleteButton_, &QAbstractButton::clicked, this, &InspectorView::deleteSelection);
        stack->addWidget(deleteButton_);
    }
    // With no selection, Preview and Reveal are still drawn but disabled, so the bar keeps its
    // height and the panel does not jump.
    actionBar_->setEnabled(node.has_value());
    column->addWidget(actionBar_);
}

void InspectorView::quickLookSelection() {
    // Only the cloud-only result needs anything more here; every other outcome has been handled by
    // quickLookSelection.
    if (views::quickLookSelection(selection_.selectedNode(), quickLook_) !=
        views::QuickLookResult::cloudOnlyNotice)
        return;
    // A notice already made is not made again while cloudNotice_ still holds it.
    if (cloudNotice_) return;
    cloudNotice_ = new QMessageBox(QMessageBox::NoIcon, "This item lives only in iCloud",
                                   "Quillmere can't preview it without downloading it first, so it won't.",
                                   QMessageBox::NoButton, window());
    cloudNotice_->addButton("OK", QMessageBox::RejectRole);
    // Window-modal and opened rather than exec'd, so the event loop keeps running while the notice
    // is up.
    cloudNotice_->setWindowModality(Qt::WindowModal);
    cloudNotice_->setAttribute(Qt::WA_DeleteOnClose);
    cloudNotice_->open();
}

void InspectorView::revealSelection() {
    const auto& node = selection_.selectedNode();
    if (node && services_.reveal) services_.reveal(node->path());
}

void InspectorView::deleteSelection() {
    if (actions_.onDeleteRequested) actions_.onDeleteRequested();
}

QStringList InspectorView::shownTexts() const {
    catchUp();
    QStringList texts;
    if (!content_) return texts;
    for (QWidget* widget : content_->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            // A callout's own text is listed through the callout.
            if (label->textFormat() != Qt::RichText) texts << label->text();
        } else if (auto* path = qobject_cast<WrappingLabel*>(widget)) {
            texts << path->text();
        } else if (auto* callout = qobject_cast<CalloutWidget*>(widget)) {
            texts << callout->text();
        } else if (auto* row = qobject_cast<ContentsRowWidget*>(widget)) {
            // Names are stored as UTF-8 with an explicit size, so they are converted with that
            // length rather than read as null-terminated.
            texts << QString::fromUtf8(row->row().node.name().data(),
                                       qsizetype(row->row().node.name().size()));
        } else if (auto* button = qobject_cast<InspectorButton*>(widget)) {
            texts << button->text();
        }
    }
    return texts;
}

QList<ContentsRowWidget*> InspectorView::contentsRows() const {
    catchUp();
    return content_ ? content_->findChildren<ContentsRowWidget*>() : QList<ContentsRowWidget*>{};
}

} // namespace quillmere
