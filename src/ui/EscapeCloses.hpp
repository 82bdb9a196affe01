#pragma once

class QWidget;

namespace quillmere {

// Escape closes `window` while it is the active window, as it does every desktop dialog.
void closeOnEscape(QWidget* window);

} // namespace quillmere
