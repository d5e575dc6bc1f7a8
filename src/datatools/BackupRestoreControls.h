#pragma once
// What the data tools share beyond the platform's form controls: their header band and
// the design size kept at the first showing.
#include <QRect>
#include <QString>

#include "platform/HeaderBand.h"

class QWidget;
namespace platform {
class Window;
}  // namespace platform

namespace datatools {

// The header band of a data tool: the logo and the tool's name.
platform::HeaderBand createToolHeader(QWidget* content, const QString& title);
// "Current data location: " and the data folder as an absolute native path, or "(none
// set)" without one.
QString dataLocationText(const QString& dataFolder);

}  // namespace datatools
