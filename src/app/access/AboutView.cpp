/*
 * Builds a fixed-size About panel: the application icon when one is set, the name and version, and
 * a wrapped description, stacked in one column over a bg1 fill. The constructor fixes both the
 * width and the height once, and applyPalette recolours the labels whenever the palette changes.
 */
#include "app/access/AboutView.hpp"

#include "app/access/AccessTexts.hpp"
#include "app/access/SymbolLabel.hpp"
#include "ui/EscapeCloses.hpp"
#include "ui/Theme.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere {

AboutView::AboutView(QWidget* parent)
    : QWidget(parent), name_(makeTextLabel(accessTexts::kAboutName, 20, QFont::Bold, this)),
      version_(makeTextLabel(accessTexts::aboutVersionLine(QCoreApplication::applicationVersion()), 12,
                             QFont::Normal, this)),
      description_(makeTextLabel(accessTexts::kAboutDescription, 12.5, QFont::Normal, this)) {
    setObjectName("AboutView");
    // Escape closes this panel.
    closeOnEscape(this);
    // Exactly 360 wide, whatever the content's own width; the height follows the content.
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    const QIcon icon = QGuiApplication::windowIcon();
    // Without a window icon the image row is left out, and the fixed height below is worked out
    // without it.
    if (!icon.isNull()) {
        auto* image = new QLabel(this);
        image->setObjectName("applicationIcon");
        image->setFixedSize(96, 96);
        // The pixmap is made at the screen's pixel ratio and scaled into the 96 box, so it stays
        // sharp on high-density screens.
        image->setPixmap(icon.pixmap(QSize(96, 96), devicePixelRatioF()));
        image->setScaledContents(true);
        column->addWidget(image, 0, Qt::AlignHCenter);
    }
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(name_, 0, Qt::AlignHCenter);
    titles->addWidget(version_, 0, Qt::AlignHCenter);
    column->addLayout(titles);
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    description_->setFixedWidth(300);
    // The minimum height is the wrapped height at 300, so the layout cannot squeeze the
    // description into fewer lines.
    description_->setMinimumHeight(description_->heightForWidth(300));
    column->addWidget(description_, 0, Qt::AlignHCenter);
    // Fixed once from the layout at 360 wide, after every row has been added.
    setFixedHeight(column->hasHeightForWidth() ? column->totalHeightForWidth(kWidth)
                                               : column->totalSizeHint().height());
    applyPalette();
}

void AboutView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Runs after the base handler, so the new palette is already in place when the labels are
    // recoloured.
    if (event->type() == QEvent::PaletteChange) applyPalette();
}

void AboutView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::palette(this).bg1);
}

void AboutView::applyPalette() {
    const Theme::Palette& palette = Theme::palette(this);
    setLabelColor(name_, palette.ink);
    setLabelColor(version_, palette.ink2);
    setLabelColor(description_, palette.ink2);
    update();
}

} // namespace quillmere
