#pragma once
// Mouse cursors drawn for this program, from the pictures among its resources.
#include <QCursor>

namespace platform {

// A magnifier with a plus (the next click enlarges) and with a minus (the next click
// gives back the normal size); the hot spot is the centre of the lens.
QCursor zoomInCursor();
QCursor zoomOutCursor();

}  // namespace platform
