/*
 * Holds the static control table to its design. Expected design rows are matched with table
 * entries by name, and the later tests look at what spans several rows: creation order, event
 * bindings, looks and tab captions. The tests read the table through lookup and formatting helpers
 * and change nothing in it. The total of 129 controls is written into several checks, so adding or
 * removing a control means updating those together with the design rows.
 */
#include "mainwindow/AssetDefControls.h"

#include "mainwindow/DesignRows.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace mainwindow;

namespace {

// A null parent becomes a null QString, which Qt compares equal to an empty one, so a control
// without a parent matches a row whose parent is empty.
QString parentOf(const ControlDef& d) { return d.parent ? QString::fromLatin1(d.parent) : QString(); }

}  // namespace

TEST(ControlTable, MatchesTheDesignRowByRow) {
  const auto expected = designrows::allRows();
  ASSERT_EQ(expected.size(), 129u);
  // The loop below walks the expected rows alone, so a surplus control in the table would show up
  // in this count and not in the row comparisons.
  ASSERT_EQ(controlDefs().size(), 129u);
  for (const auto& row : expected) {
    SCOPED_TRACE(row.name.toStdString());
    const ControlDef* d = findControl(row.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->order, row.order);
    EXPECT_EQ(className(d->cls), row.cls);
    EXPECT_EQ(parentOf(*d), row.parent);
    EXPECT_EQ(d->page, row.page);
    EXPECT_EQ(d->rect, row.rect);
    EXPECT_EQ(d->tab, row.tab);
    EXPECT_EQ(d->visible, row.visible);
    // A TabPanel's text is left out of the caption check; the page captions are compared through
    // tabCaptions() in the last test.
    if (d->cls != ControlClass::TabPanel) {
      EXPECT_EQ(QString::fromLatin1(d->text), row.caption);
    }
    QStringList got = handlerNames(*d), want = designrows::handlerList(row);
    // Sorting both lists makes binding order irrelevant, while a missing, extra or repeated
    // handler still fails.
    got.sort();
    want.sort();
    EXPECT_EQ(got, want);
  }
}

TEST(ControlTable, CreationOrderPutsParentsAndFramesFirst) {
  const auto rows = controlsInCreationOrder();
  QSet<QString> created;
  int place = 0;
  for (const ControlDef* d : rows) {
    SCOPED_TRACE(d->name);
    EXPECT_EQ(d->order, ++place);  // 1..129 without gap or repeat
    if (d->parent) {
      EXPECT_TRUE(created.contains(QLatin1String(d->parent)));
    }
    const QString name = QLatin1String(d->name);
    if (name.startsWith(QLatin1String("Canvas"))) {
      // The frame of Canvas1 is spelled with a small r, so it can't be built like the others,
      // which take the digits after the six letters: Canvas12 gives canvas12Rect.
      const QString frame = name == QLatin1String("Canvas1") ? QStringLiteral("canvas1rect")
                                                             : QStringLiteral("canvas%1Rect").arg(name.mid(6));
      EXPECT_TRUE(created.contains(frame));
    }
    // Inserted after the checks, so a control naming itself as its parent fails.
    created.insert(name);
  }
  EXPECT_EQ(created.size(), 129);
}

TEST(ControlTable, BindsOneHandlerPerDesignedEvent) {
  QSet<QString> handlers;
  int count = 0;
  for (const auto& d : controlDefs()) {
    for (const QString& h : handlerNames(d)) {
      handlers.insert(h);
      ++count;
    }
  }
  // The designed 105 and the purchase date's, so a typed or picked date counts as an edit.
  EXPECT_EQ(count, 106);
  // The set drops repeats, so a total equal to count means no handler name is bound twice.
  EXPECT_EQ(handlers.size(), 106);
  // Nothing is bound to labels, rectangles, the logo, the connective popup or hidden fields.
  for (const auto& d : controlDefs()) {
    const QString name = QLatin1String(d.name);
    if (d.cls == ControlClass::Label || d.cls == ControlClass::Rectangle || name == "logoCanvas" ||
        name == "srchCombo1" || (!d.visible && d.cls == ControlClass::TextField)) {
      EXPECT_EQ(d.events, NoEvents) << d.name;
    }
  }
}

TEST(ControlTable, LooksDifferFromTheirClassOnlyWhereDesigned) {
  // Expected look of one control: bold is compared with the table entry itself, the other four
  // numbers with the results of the effective functions.
  struct Look {
    const char* name;
    int size, align, color, fill;
    bool bold;
  };
  const Look looks[] = {
      {"windowTitle", 16, 2, 0xFFFFFF, kDefault, true},
      {"totalNumAssetsLabel", 14, 1, 0xFFFFFF, kDefault, false},
      {"assetNameLabel", 14, 0, 0x000000, kDefault, false},
      {"saveMsgText", 12, 1, 0x000000, kDefault, false},
      {"windowTitleRect", 0, 0, 0x000000, 0x0080C0, false},
      {"canvas5Rect", 0, 0, 0x000000, 0xFFFFFF, false},
      {"AddNewButton", 13, 0, 0x000000, 0xF2EBD0, false},
      {"DeleteButton", 13, 0, 0x800000, 0xF2EBD0, false},
      {"prevAssetButton", 14, 0, 0x000000, 0xC0C0C0, false},
      {"goSearchButton", 12, 0, 0x000000, 0xF2EBD0, false},
      {"deleteDocumentButton", 11, 0, 0x800000, 0xF2EBD0, false},
      {"viewDocumentButton", 11, 0, 0x000000, 0xF2EBD0, false},
      {"assetName", 0, 0, 0x000000, kDefault, false},
      {"TabPanel1", 0, 0, 0x000000, kDefault, false},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    const ControlDef* d = findControl(QLatin1String(l.name));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(effectiveTextSize(*d), l.size);
    EXPECT_EQ(effectiveAlign(*d), l.align);
    EXPECT_EQ(effectiveTextColor(*d), l.color);
    EXPECT_EQ(effectiveFill(*d), l.fill);
    EXPECT_EQ(d->bold, l.bold);
  }
  EXPECT_EQ(effectiveBorder(*findControl("windowTitleRect")), 0);
  EXPECT_EQ(effectiveBorder(*findControl("canvas1rect")), 1);

  const ControlDef* calendar = findControl("BevelButton2");
  EXPECT_TRUE(calendar->noBackColor);
  EXPECT_TRUE(calendar->acceptFocus);
  EXPECT_EQ(effectiveTextSize(*calendar), 0);
  EXPECT_STREQ(calendar->icon, "Calendar-icon24");
  EXPECT_STREQ(findControl("logoCanvas")->backdrop, "stowbook_logo_white_small");

  EXPECT_EQ(findControl("AssetList")->columns, 4);
  // These are the table's own widths; relayout() returns a separate string whose first column
  // follows the list's width.
  EXPECT_STREQ(findControl("AssetList")->columnWidths, "300,75,75,0");
  EXPECT_EQ(findControl("documentList")->columns, 1);
  EXPECT_EQ(findControl("srchCombo1")->listIndex, 1);
  EXPECT_FALSE(findControl("Canvas1")->focusRing);
  EXPECT_FALSE(findControl("Canvas2")->focusRing);
  EXPECT_TRUE(findControl("Canvas3")->focusRing);
}

TEST(ControlTable, TabPanelHasSixCaptionedPages) {
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(tabCaptions(), (QStringList{"Primary Image", "Other Images", "Details", "Custom", "Documents", "Notes"}));
}
