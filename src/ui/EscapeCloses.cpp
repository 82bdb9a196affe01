/*
 * Adds an Escape shortcut scoped to the given window that closes it; the window owns the shortcut.
 */
#include "ui/EscapeCloses.hpp"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace quillmere {

void closeOnEscape(QWidget* window) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
}

} // namespace quillmere
