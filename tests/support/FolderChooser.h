#pragma once
// Drives the next real folder chooser as a user would: types a name into its field and
// presses its accept button; a chooser that did not take the name is cancelled.
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include "platform/Dialogs.h"

// Sets *driven once the chooser was found and driven.
inline void typeIntoNextFolderChooser(const QString& typed, bool* driven) {
  QTimer::singleShot(0, [typed, driven] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* field = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>("buttonBox") : nullptr;
    if (field == nullptr || buttons == nullptr) return;
    *driven = true;
    field->setText(typed);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    buttons->button(QDialogButtonBox::Open)->click();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (dialog->isVisible()) dialog->reject();
  });
}

// Test dialogs whose folder chooser is the real one, the rest answered from the queues.
class RealFolderChooser : public platform::FakeDialogs {
 public:
  QString chooseFolder(const platform::FileDialogRequest& request) override {
    FakeDialogs::chooseFolder(request);  // recorded as shown
    return real_.chooseFolder(request);
  }

 private:
  platform::QtDialogs real_;
};
