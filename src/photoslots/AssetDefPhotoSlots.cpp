// The main window's photo slots: painting, clicks and drops.
#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "photoslots/SlotDrawing.h"
#include "platform/Dialogs.h"

using namespace mainwindow;

void AssetDef::redrawImages() {
  for (int slot = 1; slot <= 17; ++slot) photoCanvas(slot)->invalidate();
}

void AssetDef::setImgStatus(int slot) {
  if (slot < 1 || slot > 17) return;
  QString mask = imgStatus()->text().leftJustified(17, QLatin1Char('0'));
  mask[slot - 1] = QLatin1Char('1');
  imgStatus()->setText(mask);
}

void AssetDef::handleImageLoad(platform::Canvas*, QImage&, int) {}
void AssetDef::handlePicDrop(const DroppedItem&, int, platform::Canvas*) {}

void AssetDef::initEmptyCanvas(platform::Canvas* canvas, QPainter& g) {
  photoslots::drawEmptyFace(g, canvas->size());
}

void AssetDef::drawPicBorder(platform::Canvas* canvas) {
  canvas->drawDirect([canvas](QPainter& g) { photoslots::drawPicBorder(g, canvas->size()); });
}

void AssetDef::DrawPicInCanvas(platform::Canvas* canvas, const QImage& picture, QPainter& g) {
  photoslots::drawPicInCanvas(g, canvas->size(), picture);
}

bool AssetDef::Canvas14_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas14_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(14));
}

void AssetDef::Canvas14_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas12_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas12_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(12));
}

void AssetDef::Canvas12_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas1_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas1_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(1));
}

void AssetDef::Canvas1_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas2_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas2_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(2));
}

void AssetDef::Canvas2_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas3_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas3_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(3));
}

void AssetDef::Canvas3_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas5_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas5_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(5));
}

void AssetDef::Canvas5_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas6_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas6_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(6));
}

void AssetDef::Canvas6_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas8_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas8_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(8));
}

void AssetDef::Canvas8_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas9_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas9_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(9));
}

void AssetDef::Canvas9_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas11_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas11_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(11));
}

void AssetDef::Canvas11_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas10_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas10_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(10));
}

void AssetDef::Canvas10_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas7_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas7_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(7));
}

void AssetDef::Canvas7_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas4_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas4_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(4));
}

void AssetDef::Canvas4_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas13_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas13_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(13));
}

void AssetDef::Canvas13_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas15_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas15_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(15));
}

void AssetDef::Canvas15_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas16_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas16_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(16));
}

void AssetDef::Canvas16_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas17_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas17_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(17));
}

void AssetDef::Canvas17_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}
