// The shared form controls: what each factory sets, the guarded press and the placement.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"

namespace {

// Each expectation reads back one argument or one fixed default of the factory, so a change to a
// shared default such as the cream back colour or the missing focus fails here first.
TEST(FormControls, CreamButtonIsPlacedNamedAndTakesNoFocus) {
  QWidget parent;
  parent.resize(300, 200);
  auto* b = platform::makeCreamButton(&parent, "SaveButton", QRect(10, 20, 120, 27), "Save Changes", 12);
  EXPECT_EQ(b->objectName(), "SaveButton");
  EXPECT_EQ(b->geometry(), QRect(10, 20, 120, 27));
  EXPECT_EQ(b->caption(), "Save Changes");
  EXPECT_EQ(b->accessibleName(), "Save Changes");
  EXPECT_EQ(b->captionSize(), 12);
  EXPECT_EQ(b->captionColor(), QColor(Qt::black));
  EXPECT_EQ(b->backColor(), QColor(0xF2, 0xEB, 0xD0));
  EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
  // With the last argument left out, the caption size falls back to 14.
  EXPECT_EQ(platform::makeCreamButton(&parent, "b", QRect(0, 0, 9, 9), "x")->captionSize(), 14);
}

TEST(FormControls, LabelLookAndSpokenName) {
  struct Case {
    platform::LabelLook look;
    Qt::Alignment alignment;
    bool wraps;
    bool fills;
    QString spoken;
  };
  // The blanks at both ends tell the shown text from the spoken one: text() must keep them in
  // every case, while TrimmedText drops them from the accessible name alone.
  const QString text = " Text with blanks ";
  // An align of 1 centres and 2 sets right, with left as the default; multiline wraps and moves
  // the text from the vertical centre to the top, so align 1 with multiline gives AlignHCenter |
  // AlignTop.
  const Case cases[] = {
      {{}, Qt::AlignLeft | Qt::AlignVCenter, false, false, text},
      {{.align = 2, .spoken = platform::LabelSpoken::TrimmedText}, Qt::AlignRight | Qt::AlignVCenter, false, false,
       "Text with blanks"},
      {{.textSize = 14, .multiline = true, .opaque = true, .spoken = platform::LabelSpoken::Unset},
       Qt::AlignLeft | Qt::AlignTop, true, true, QString()},
      {{.align = 1, .multiline = true}, Qt::AlignHCenter | Qt::AlignTop, true, false, text},
  };
  QWidget parent;
  for (const Case& c : cases) {
    auto* l = platform::makeTextLabel(&parent, "Label1", QRect(5, 6, 100, 20), text, c.look);
    EXPECT_EQ(l->objectName(), "Label1");
    EXPECT_EQ(l->geometry(), QRect(5, 6, 100, 20));
    EXPECT_EQ(l->text(), text);
    EXPECT_EQ(l->alignment(), c.alignment);
    EXPECT_EQ(l->wordWrap(), c.wraps);
    EXPECT_EQ(l->autoFillBackground(), c.fills);
    EXPECT_EQ(l->textSize(), c.look.textSize);
    EXPECT_EQ(l->textColor(), QColor(Qt::black));
    EXPECT_EQ(l->accessibleName(), c.spoken);
  }
}

TEST(FormControls, PressRunsTheHandlerGuardedWhileTheContextLives) {
  platform::FakeDialogs dialogs;
  QWidget parent;
  auto* b = platform::makeCreamButton(&parent, "b", QRect(0, 0, 50, 20), "Go");
  int presses = 0;
  {
    // The context lives only to the end of this block, while the button and the counter outlive
    // it, so the second press below tests the lost connection and nothing else.
    QObject context;
    platform::onPress(b, &context, [&] {
      ++presses;
      // Thrown after the count, so one press proves both that the handler ran and that its
      // exception ended as a notice instead of leaving press().
      throw std::runtime_error("boom");
    });
    b->press();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: boom");
  }
  b->press();  // the context is gone, and the connection with it
  EXPECT_EQ(presses, 1);
}

TEST(FormControls, WindowDesigns) {
  const platform::WindowDesign tool = platform::toolWindowDesign("Backup", 600, 276);
  EXPECT_EQ(tool.title, "Backup");
  EXPECT_EQ(QSize(tool.width, tool.height), QSize(600, 276));
  EXPECT_EQ(tool.frame, platform::FrameKind::Document);
  EXPECT_TRUE(tool.resizable && tool.closeBox && tool.minimizeButton && tool.visible && tool.destroyOnClose);
  EXPECT_FALSE(tool.maximizeButton);

  const platform::WindowDesign dialog =
      platform::fixedDialogDesign("Binder Card", 542, 352, platform::FrameKind::MovableModal);
  EXPECT_EQ(dialog.frame, platform::FrameKind::MovableModal);
  EXPECT_EQ(QSize(dialog.width, dialog.height), QSize(542, 352));
  EXPECT_TRUE(dialog.closeBox && dialog.visible && dialog.destroyOnClose);
  // One flag set is enough to make the whole expression true and fail the check.
  EXPECT_FALSE(dialog.resizable || dialog.minimizeButton || dialog.maximizeButton);
  EXPECT_EQ(platform::fixedDialogDesign("Customization", 516, 510).frame, platform::FrameKind::ModelessDialog);
}

TEST(FormControls, CentredOnTheMainScreen) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // An assertion, not an expectation, because the pointer is dereferenced below.
  ASSERT_NE(screen, nullptr);
  QWidget w;
  w.resize(200, 100);
  platform::centreOnScreen(&w);
  const QRect placed(w.pos(), w.size());
  // QRect::center() rounds to whole pixels: 200 x 100 at (0, 0) has its centre at (99, 49). The
  // bound therefore allows one pixel off on one axis, but not on both.
  EXPECT_LE((placed.center() - screen->availableGeometry().center()).manhattanLength(), 1);
}

}  // namespace
