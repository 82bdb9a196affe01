/*
 * Shows one previewed item in a window of its own, on one of three stacked pages: a scaled image,
 * monospaced read-only text, or a centred details column with a symbol, title and lines of facts.
 * `reloadData` takes the first item from the coordinator set by `setDataSource`, loads it off the
 * main thread, and hands the result back to the main thread. There, `present` picks the page by
 * the content's kind and keeps the content, so a palette change can draw it again in the new
 * colours.
 */
#include "app/PreviewWindow.hpp"

#include "base/Format.hpp"
#include "ui/BackgroundWork.hpp"
#include "ui/EscapeCloses.hpp"
#include "ui/ScrollBars.hpp"
#include "ui/StyleColors.hpp"
#include "ui/Symbols.hpp"
#include "ui/Theme.hpp"
#include "views/Formatters.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quillmere {

PreviewWindow::PreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), pages_(new QStackedLayout(this)), image_(new QLabel(this)),
      text_(new QPlainTextEdit(this)), details_(new QWidget(this)), detailsSymbol_(new QLabel(details_)),
      detailsTitle_(new QLabel(details_)), detailsText_(new QLabel(details_)) {
    setWindowModality(Qt::NonModal);
    // A window of its own, in the main window's appearance, following its changes.
    setAttribute(Qt::WA_WindowPropagation);
    closeOnEscape(this);
    resize(640, 480);
    image_->setAlignment(Qt::AlignCenter);
    // Lets the window shrink below the pixmap's own size; `present` scales the image to the window
    // anyway.
    image_->setMinimumSize(1, 1);
    text_->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    text_->setFont(mono);
    auto* column = new QVBoxLayout(details_);
    // Stretches above and below the labels centre them vertically.
    column->addStretch(1);
    for (QLabel* label : {detailsSymbol_, detailsTitle_, detailsText_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    column->addStretch(1);
    detailsTitle_->setFont(Theme::uiFont(15, QFont::DemiBold));
    detailsText_->setFont(Theme::uiFont(12));
    pages_->addWidget(image_);
    pages_->addWidget(text_);
    pages_->addWidget(details_);
}

void PreviewWindow::setDataSource(const views::QuickLookCoordinator* source) {
    source_ = source;
}

void PreviewWindow::makeKeyAndOrderFront() {
    applySlimScrollBar(text_);
    QWidget::show();
    raise();
    activateWindow();
}

void PreviewWindow::reloadData() {
    // With no source or no item, nothing happens and whatever was shown stays.
    if (!source_ || source_->numberOfPreviewItems() < 1) return;
    const views::PreviewItem item = *source_->previewItem(0);
    // Each load gets a new number, and only the newest may present. If a second load starts before
    // the first answers, generation_ is 2, so the result carrying 1 is dropped.
    const uint64_t generation = ++generation_;
    setWindowTitle(QString::fromStdString(item.title));
    // Cleared so that a palette change before the new result arrives does not redraw the previous
    // item.
    content_.reset();
    // Becomes null if the window is destroyed while loading; the queued call then does nothing.
    QPointer<PreviewWindow> window(this);
    startBackgroundWork([window, item, generation] {
        PreviewContent content;
        try {
            content = loadPreview(item.path);
        } catch (...) {
            // Any exception from loading is shown as the missing page with this sentence.
            content.kind = PreviewContent::Kind::missing;
            content.sentence = "Quillmere couldn't read this item.";
        }
        // Delivered through the application object, which outlives every window; the window
        // itself is checked on the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [window, content = std::move(content), title = QString::fromStdString(item.title), generation] {
                if (window && window->generation_ == generation) window->present(content, title);
            },
            Qt::QueuedConnection);
    });
}

void PreviewWindow::changeEvent(QEvent* event) {
    // What is shown is drawn in the appearance's colours: a new appearance draws it again.
    if (event->type() == QEvent::PaletteChange) {
        applySlimScrollBar(text_);
        // The title passed back is the item title that `reloadData` set on the window.
        if (content_) present(*content_, windowTitle());
    }
    QWidget::changeEvent(event);
}

void PreviewWindow::present(const PreviewContent& content, const QString& title) {
    content_ = content;
    const StyleColors& colors = StyleColors::of(this);
    switch (content.kind) {
    case PreviewContent::Kind::image:
        // Fits the window but never enlarges. A 2000×1000 image in a 640×480 window is bounded to
        // 640×480, so it shows at 640×320; a 100×50 image stays 100×50.
        image_->setPixmap(QPixmap::fromImage(content.image)
                              .scaled(size().boundedTo(content.image.size()), Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation));
        pages_->setCurrentWidget(image_);
        break;
    case PreviewContent::Kind::text:
        text_->setPlainText(content.text);
        pages_->setCurrentWidget(text_);
        break;
    case PreviewContent::Kind::details: {
        detailsSymbol_->setPixmap(
            Symbols::icon(content.isDirectory ? "folder.fill" : "doc.fill", Theme::accent(this), 56)
                .pixmap(64, 64));
        detailsTitle_->setText(title);
        QStringList lines;
        if (!content.kindDescription.isEmpty()) lines << content.kindDescription;
        // Only files carry a size, so folders show just their kind and date.
        if (content.size) lines << QString::fromStdString(formatByteCount(*content.size));
        if (content.modified)
            lines << QString::fromStdString("Modified " + views::formatMediumDate(*content.modified) + ", " +
                                            views::formatShortTime(*content.modified));
        detailsText_->setText(lines.join('\n'));
        // Set on every presentation so the secondary colour follows the current appearance.
        detailsText_->setStyleSheet(QString("color:%1").arg(colors.secondary.name(QColor::HexArgb)));
        pages_->setCurrentWidget(details_);
        break;
    }
    case PreviewContent::Kind::missing:
        detailsSymbol_->setPixmap(Symbols::icon("questionmark.folder", colors.tertiary, 56).pixmap(64, 64));
        detailsTitle_->setText(title);
        detailsText_->setText(content.sentence);
        pages_->setCurrentWidget(details_);
        break;
    }
    // Emitted after every presentation, including redraws on palette changes.
    emit contentShown();
}

} // namespace quillmere
