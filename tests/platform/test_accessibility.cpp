// What screen readers learn about the platform's controls: bevel buttons as named push
// buttons with a press action, fields named by the labels beside them.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "platform/Accessibility.h"
#include "platform/Controls.h"
#include "platform/Window.h"
#include "support/EventHelpers.h"

using namespace platform;

namespace {

QAccessibleInterface* a11y(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

std::string nameOf(QObject* o) { return a11y(o)->text(QAccessible::Name).toStdString(); }

// The labels a control is labelled by, as their texts.
QStringList labelledBy(QWidget* control) {
  QStringList out;
  for (const auto& relation : a11y(control)->relations(QAccessible::Label))
    out << relation.first->text(QAccessible::Name);
  return out;
}

struct Root {
  std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
  Root() { w->resize(600, 400); }
};

}  // namespace

TEST(BevelButtonAccessibility, IsAPushButtonNamedByItsCaption) {
  Root root;
  auto* button = create<BevelButton>(root.w.get(), "saveButton", QRect(10, 10, 100, 24));
  button->setCaption("Save Changes");
  QAccessibleInterface* iface = a11y(button);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Button);
  EXPECT_EQ(nameOf(button), "Save Changes");

  button->setCaption("Save & Close");  // shown as it stands, so named as it stands
  EXPECT_EQ(nameOf(button), "Save & Close");

  auto* icon = create<BevelButton>(root.w.get(), "calendarButton", QRect(10, 40, 24, 24));
  icon->setIcon(QPixmap(16, 16));
  EXPECT_EQ(nameOf(icon), "");
  icon->setAccessibleName("Pick a date");
  EXPECT_EQ(nameOf(icon), "Pick a date");
}

TEST(BevelButtonAccessibility, ItsPressActionActsAsAClickWhileEnabled) {
  Root root;
  auto* button = create<BevelButton>(root.w.get(), "goButton", QRect(10, 10, 48, 24));
  button->setCaption("Go");
  Spy presses(button, &BevelButton::mouseDown);
  QAccessibleActionInterface* actions = a11y(button)->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(presses.count(), 1);

  button->setEnabled(false);
  EXPECT_TRUE(a11y(button)->state().disabled);
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(presses.count(), 1);
}

TEST(LabelNames, AFieldTakesTheCaptionOfItsLabelAndFollowsItsRenames) {
  Root root;
  auto* label = create<Label>(root.w.get(), "serialLabel", QRect(10, 10, 80, 21));
  label->setText("Serial #:");
  auto* field = create<TextField>(root.w.get(), "serialNum", QRect(95, 10, 200, 24));
  auto* second = create<PopupMenu>(root.w.get(), "serialKind", QRect(300, 10, 100, 21));
  label->nameControl(field);
  label->nameControl(second, " (kind)");

  EXPECT_EQ(nameOf(field), "Serial #");
  EXPECT_EQ(second->accessibleName(), "Serial # (kind)");
  EXPECT_EQ(labelledBy(field), QStringList{"Serial #:"});
  EXPECT_EQ(label->buddy(), field);

  label->setText("Serial number");
  EXPECT_EQ(nameOf(field), "Serial number");
  EXPECT_EQ(second->accessibleName(), "Serial number (kind)");

  // A buddy would turn '&' into a keyboard mnemonic, so such a caption names without one.
  label->setText("Make & model");
  EXPECT_EQ(nameOf(field), "Make & model");
  EXPECT_EQ(label->buddy(), nullptr);
  EXPECT_EQ(label->text(), "Make & model");

  // An emptied caption leaves the last name.
  label->setText("");
  EXPECT_EQ(nameOf(field), "Make & model");
  label->setText("Serial");
  EXPECT_EQ(label->buddy(), field);
}

TEST(LabelNames, UnnamedFieldsTakeTheLabelJustLeftOfThemOnTheirLine) {
  Root root;
  QWidget* w = root.w.get();
  auto* near = create<Label>(w, "pinLabel", QRect(17, 155, 124, 20));
  near->setText("Current Data PIN:");
  auto* pin = create<TextField>(w, "pinFld", QRect(176, 154, 75, 23));
  auto* farLabel = create<Label>(w, "farLabel", QRect(17, 200, 60, 20));
  farLabel->setText("Far:");
  auto* far = create<TextField>(w, "farField", QRect(300, 200, 75, 23));  // 223 px away
  auto* aboveLabel = create<Label>(w, "aboveLabel", QRect(17, 240, 100, 20));
  aboveLabel->setText("Above:");
  auto* below = create<TextArea>(w, "belowArea", QRect(17, 262, 200, 60));
  auto* ownLabel = create<Label>(w, "ownLabel", QRect(17, 330, 100, 20));
  ownLabel->setText("Label:");
  auto* own = create<PopupMenu>(w, "ownPopup", QRect(120, 330, 100, 21));
  own->setAccessibleName("Own name");
  auto* hiddenLabel = create<Label>(w, "hiddenLabel", QRect(17, 360, 100, 20));
  hiddenLabel->setText("Hidden:");
  hiddenLabel->hide();
  auto* afterHidden = create<TextField>(w, "afterHidden", QRect(120, 360, 100, 23));

  nameControlsByLabels(w);
  EXPECT_EQ(nameOf(pin), "Current Data PIN");
  EXPECT_EQ(nameOf(far), "");
  EXPECT_EQ(nameOf(below), "");
  EXPECT_EQ(own->accessibleName(), "Own name");
  EXPECT_EQ(nameOf(afterHidden), "");
}

namespace {
class FormWindow : public Window {
 public:
  FormWindow() {
    WindowDesign design;
    design.width = 400;
    design.height = 200;
    applyDesign(design);
    auto* label = platform::create<Label>(content(), "locLabel", QRect(10, 20, 150, 20));
    label->setText("Current Data Location:");
    field = platform::create<TextField>(content(), "dataLocFld", QRect(170, 20, 200, 25));
  }
  TextField* field = nullptr;
};
}  // namespace

TEST(LabelNames, AWindowNamesItsFieldsWhenItOpens) {
  FormWindow* w = instance<FormWindow>();
  EXPECT_EQ(nameOf(w->field), "Current Data Location");
  destroyInstance<FormWindow>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A reader on Linux hears a drop-down box's name as the row it shows; the label comes through
// the labelled-by relation and the description, for the second box of a label too.
TEST(DropDownAccessibility, TheRowIsTheNameAndTheLabelIsTheRelationAndTheDescription) {
  Root root;
  auto* label = create<Label>(root.w.get(), "kindLabel", QRect(10, 10, 60, 21));
  label->setText("Kind:");
  auto* first = create<PopupMenu>(root.w.get(), "kind1", QRect(80, 10, 100, 21));
  auto* second = create<PopupMenu>(root.w.get(), "kind2", QRect(190, 10, 100, 21));
  for (PopupMenu* box : {first, second}) {
    box->addRow("Chair");
    box->addRow("Table");
  }
  label->nameControl(first);
  label->nameControl(second, " (second)");
  first->setListIndex(1);
  second->setListIndex(0);

  const struct {
    PopupMenu* box;
    const char* row;
    const char* description;
  } cases[] = {{first, "Table", "Kind"}, {second, "Chair", "Kind (second)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    QAccessibleInterface* iface = a11y(c.box);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    EXPECT_EQ(nameOf(c.box), c.row);
    EXPECT_EQ(iface->text(QAccessible::Value).toStdString(), c.row);
    EXPECT_EQ(iface->text(QAccessible::Description).toStdString(), c.description);
    EXPECT_EQ(labelledBy(c.box), QStringList{"Kind:"});
  }

  // With no row shown the label names the box; a description given to it wins.
  second->setListIndex(-1);
  EXPECT_EQ(nameOf(second), "Kind (second)");
  second->setAccessibleDescription("Second kind, if any");
  EXPECT_EQ(a11y(second)->text(QAccessible::Description), "Second kind, if any");
  // A box named without a label has no labelled-by relation and its name as description.
  auto* view = create<PopupMenu>(root.w.get(), "view", QRect(10, 40, 100, 21));
  view->setAccessibleName("View");
  view->addRow("All");
  view->setListIndex(0);
  EXPECT_EQ(nameOf(view), "All");
  EXPECT_EQ(a11y(view)->text(QAccessible::Description), "View");
  EXPECT_EQ(labelledBy(view), QStringList());
}

// The boxes of Qt's own dialogs and plain combo boxes keep the interface Qt gives them.
TEST(DropDownAccessibility, BoxesTheProgramDidNotMakeKeepQtsInterface) {
  Root root;
  auto* label = create<Label>(root.w.get(), "plainLabel", QRect(10, 10, 60, 21));
  label->setText("Plain:");
  auto* plain = new QComboBox(root.w.get());
  plain->setGeometry(80, 10, 100, 21);
  plain->addItems({"One", "Two"});
  plain->setCurrentIndex(1);
  label->setBuddy(plain);
  QAccessibleInterface* iface = a11y(plain);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->text(QAccessible::Value), "Two");
  EXPECT_EQ(iface->text(QAccessible::Description), "");

  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFileDialog dialog(nullptr, "Open", dir.path());
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  auto* lookIn = dialog.findChild<QComboBox*>("lookInCombo");
  ASSERT_NE(lookIn, nullptr);
  ASSERT_FALSE(lookIn->currentText().isEmpty());
  QAccessibleInterface* box = a11y(lookIn);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::ComboBox);
  EXPECT_EQ(box->text(QAccessible::Value), lookIn->currentText());
#ifdef Q_OS_UNIX
  // Qt's Linux interface names a box by its row; the program's interface named it by nothing.
  EXPECT_EQ(iface->text(QAccessible::Name), "Two");
  EXPECT_EQ(box->text(QAccessible::Name), lookIn->currentText());
#endif
}
