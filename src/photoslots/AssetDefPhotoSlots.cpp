// The main window's photo slots: painting, clicks and drops.
#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "photoslots/PhotoWindow.h"
#include "photoslots/SlotDrawing.h"
#include "photoslots/SlotEdits.h"
#include "photostore/PhotoStore.h"
#include "platform/Dialogs.h"

#include <QPainter>
#include <QtMath>

using namespace mainwindow;

namespace {

// The width in device pixels a slot's picture is drawn at on its canvas.
int drawnWidth(const platform::Canvas* canvas) { return qCeil(canvas->width() * canvas->devicePixelRatioF()); }

// A slot's paint. The first paint of a stored picture starts its decoding in the background,
// at the size its canvas draws it, together with every other slot on screen that still
// awaits it, so a page of slots decodes on every core while the window goes on; each slot is
// drawn again when its picture is ready. A canvas grown past its copy gets a sharper one so.
void paintPhotoSlot(AssetDef& w, platform::Canvas* canvas, QPainter& g, int slot) {
  const photostore::PhotoSlot& s = w.photos.slot(slot);
  // Asked before the state is tested, so that a canvas that has outgrown its copy can be handled
  // as awaiting a picture in this same paint.
  w.photos.wantSharper(slot, drawnWidth(canvas));
  if (s.awaitsDecoding()) {
    // Repaints can arrive while the slot is still being decoded; they only draw what is available
    // and do not start the work again.
    if (!s.isDecoding()) w.decodeShownPhotos(slot);
    // The copy drawn until now, if any; else the white the picture will be drawn on.
    if (s.heldPreview().isNull())
      photoslots::drawAwaitedPicture(g, canvas->size());
    else
      photoslots::paintSlot(g, canvas->size(), canvas->isEnabled(), s.heldPreview(), s.size());
    // Leaving here keeps the accessible description as it was until the outcome of the decoding is
    // known.
    return;
  }
  photoslots::paintSlot(g, canvas->size(), canvas->isEnabled(), s);
  // A screen reader hears what the slot shows in words: why its photo is not shown.
  const QString said = s.notShownReason().isEmpty() ? QString() : photoslots::kNotShownText.arg(s.notShownReason());
  // The comparison avoids setting the same text at every paint. A slot with nothing to explain
  // gets an empty description, which removes an earlier reason.
  if (canvas->accessibleDescription() != said) canvas->setAccessibleDescription(said);
}

}  // namespace

// Gathers the asked slot and the other visible slots that await their pictures into one batch, all
// decoded for a single width. The callback then runs slot by slot and repaints each canvas.
void AssetDef::decodeShownPhotos(int slot) {
  if (!photostore::PhotoSet::validSlot(slot)) return;
  // The asked slot goes in without a test of visibility or state, since its own paint has already
  // found that it needs decoding.
  QList<int> shown{slot};
  // Widths are in device pixels, rounded up: a canvas 101 wide at a ratio of 1.5 counts as 152.
  int width = drawnWidth(photoCanvas(slot));
  for (int n = 1; n <= photostore::kSlotCount; ++n) {
    const platform::Canvas* other = photoCanvas(n);
    // The asked slot is already in the list and must not be added twice. Hidden canvases are left
    // until they are painted themselves.
    if (n == slot || !other->isVisible()) continue;
    // Comes before the test below so that a visible slot whose copy has become too small can join
    // the batch.
    photos.wantSharper(n, drawnWidth(other));
    if (!photos.slot(n).awaitsDecoding()) continue;
    shown << n;
    // One width serves the whole batch, so the largest is taken: canvases of 200 and 480 pixels
    // are both decoded for 480, and neither ends up too coarse.
    width = qMax(width, drawnWidth(other));
  }
  // The callback receives the number of the finished slot. The repaint goes through paintPhotoSlot
  // again, which now finds the result.
  photos.decodeInBackground(shown, this, [this](int n) {
    photoCanvas(n)->invalidate();
    // The request for a frame serves once. It is cleared as soon as slot 1 is done, even when its
    // picture failed, so a later decoding does not draw the frame unasked.
    if (n == 1 && framePrimaryPhoto) {
      framePrimaryPhoto = false;
      // Only a picture that decodes gets the frame.
      if (!photos.slot(1).heldPreview().isNull()) drawPicBorder(photoCanvas(1));
    }
    // Rows that could not be read are told once, when the page's last slot is done.
    for (int k = 1; k <= photostore::kSlotCount; ++k)
      if (photos.slot(k).isDecoding()) return;
    // Reached only when no slot is decoding any more. In a batch of three, the earlier callbacks
    // return from the loop above while another slot is still at work.
    const QString unread = photos.takeReadError();
    if (!unread.isEmpty()) platform::dialogs().notice(photostore::kPhotosNotLoadedPrefix + unread);
  }, width);
}

void AssetDef::redrawImages() {
  for (int slot = 1; slot <= 17; ++slot) photoCanvas(slot)->invalidate();
}

// The marks live in the text of the imgStatus control; the helper works out the new string from
// the old one and it is written straight back.
void AssetDef::setImgStatus(int slot) { imgStatus()->setText(photoslots::setImgStatus(imgStatus()->text(), slot)); }

// Lets the user choose a picture for the slot and then records the change. The image parameter is
// not used, because the picture goes into the photo set.
void AssetDef::handleImageLoad(platform::Canvas* canvas, QImage&, int slot) {
  // A slot takes pictures only while an asset is in the form.
  if (canvas == nullptr || !canvas->isEnabled() || !photostore::PhotoSet::validSlot(slot)) return;
  // A false result leaves the form as it was: no change mark, no repaint and no slot status.
  if (!photoslots::choosePictureForSlot(photos, slot)) return;
  // The canvas is one of the kinds setChangesMade tracks, so a new photo makes checkForChanges
  // offer to save like any edited field.
  setChangesMade(canvas);
  photoCanvas(slot)->invalidate();
  setImgStatus(slot);
}

// Takes a dropped file through the same conditions as a chosen one, then checks the file before
// loading. Nothing is marked until the picture is in the slot.
void AssetDef::handlePicDrop(const DroppedItem& item, int slot, platform::Canvas* canvas) {
  // Picture data without a file is ignored, as is anything but a JPEG file.
  if (canvas == nullptr || !canvas->isEnabled() || !photostore::PhotoSet::validSlot(slot)) return;
  // The test goes by the file name; whether the contents can be loaded is settled by the next
  // step.
  if (item.path.isEmpty() || !photoslots::isJpegFileName(item.path)) return;
  if (!photoslots::loadPictureIntoSlot(photos, slot, item.path)) return;
  photoCanvas(slot)->invalidate();
  setImgStatus(slot);
  setChangesMade(canvas);
}

// Turns a press on a slot into choosing, clearing or opening. The handlers pass no button or
// modifier keys, so lastMousePress must already describe this press when the method is called.
void AssetDef::photoSlotMouseDown(platform::Canvas* canvas, int slot) {
  if (canvas == nullptr || !photostore::PhotoSet::validSlot(slot)) return;
  const bool contextual = platform::isContextualClick(lastMousePress.button, lastMousePress.modifiers);
  const bool control = lastMousePress.modifiers.testFlag(Qt::ControlModifier);
  // The choice depends on three facts: whether the click is contextual, whether the slot holds a
  // picture, and whether Control is held.
  switch (photoslots::decideClick(contextual, photos.hasPicture(slot), control)) {
    case photoslots::ClickAction::ChoosePicture: {
      // The loader does not use the picture: none is decoded for it.
      QImage unused;
      handleImageLoad(canvas, unused, slot);
      break;
    }
    case photoslots::ClickAction::ClearSlot:
      // Clearing tests the enabled state here, while choosing leaves that test to handleImageLoad.
      if (!canvas->isEnabled()) return;
      // The question comes first; if the slot is not cleared, neither its status nor the change
      // mark is touched.
      if (!photoslots::clearSlotAfterQuestion(photos, slot)) return;
      canvas->invalidate();
      // Called after clearing just as after loading, so a mark says that the slot was altered, not
      // that it holds a picture.
      setImgStatus(slot);
      setChangesMade(canvas);
      break;
    case photoslots::ClickAction::OpenPhoto:
      // One setting decides between opening the photo's file and showing the picture in a window
      // of the program.
      if (photoslots::gOpenPhotoFileOnClick) {
        // The last argument is the negated database setting, so it is true when pictures are kept
        // outside the database.
        const photostore::Result r = photoslots::openSlotPhoto(photos, slot, Module1::gDataFolder, storedAssetId(),
                                                               !Module1::gImagesInDatabase);
        // The result tests as false on failure and then carries the text shown to the user.
        if (!r) platform::dialogs().notice(r.error);
      } else {
        photoslots::showBigPicture(canvas, slotPicture(slot));
      }
      break;
  }
}

void AssetDef::initEmptyCanvas(platform::Canvas* canvas, QPainter& g) {
  photoslots::drawEmptyFace(g, canvas->size());
}

void AssetDef::drawPicBorder(platform::Canvas* canvas) {
  // The lambda takes its size from the canvas at drawing time, so the border fits the current
  // size.
  canvas->drawDirect([canvas](QPainter& g) { photoslots::drawPicBorder(g, canvas->size()); });
}

void AssetDef::DrawPicInCanvas(platform::Canvas* canvas, const QImage& picture, QPainter& g) {
  photoslots::drawPicInCanvas(g, canvas->size(), picture);
}

// The slot handlers differ only in their number. Each returns false whatever the click led to,
// including when photoSlotMouseDown stops early.
bool AssetDef::Canvas14_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 14);
  return false;
}

// The area to repaint is ignored: the whole slot is drawn each time. The number must match the
// canvas, since it selects the picture.
void AssetDef::Canvas14_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 14);
}

// Here the slot is worked out from the control, unlike in the two handlers above; handlePicDrop
// rejects a number that is not a valid slot.
void AssetDef::Canvas14_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas12_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 12);
  return false;
}

void AssetDef::Canvas12_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 12);
}

void AssetDef::Canvas12_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas1_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 1);
  return false;
}

// Slot 1 is also the one that may receive a frame once its picture is decoded; that is done by
// decodeShownPhotos, not by this paint.
void AssetDef::Canvas1_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 1);
}

void AssetDef::Canvas1_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas2_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 2);
  return false;
}

void AssetDef::Canvas2_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 2);
}

void AssetDef::Canvas2_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas3_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 3);
  return false;
}

void AssetDef::Canvas3_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 3);
}

void AssetDef::Canvas3_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas5_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 5);
  return false;
}

void AssetDef::Canvas5_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 5);
}

void AssetDef::Canvas5_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas6_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 6);
  return false;
}

void AssetDef::Canvas6_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 6);
}

void AssetDef::Canvas6_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas8_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 8);
  return false;
}

void AssetDef::Canvas8_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 8);
}

void AssetDef::Canvas8_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas9_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 9);
  return false;
}

void AssetDef::Canvas9_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 9);
}

void AssetDef::Canvas9_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas11_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 11);
  return false;
}

void AssetDef::Canvas11_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 11);
}

void AssetDef::Canvas11_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas10_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 10);
  return false;
}

void AssetDef::Canvas10_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 10);
}

void AssetDef::Canvas10_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas7_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 7);
  return false;
}

void AssetDef::Canvas7_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 7);
}

void AssetDef::Canvas7_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas4_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 4);
  return false;
}

void AssetDef::Canvas4_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 4);
}

void AssetDef::Canvas4_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas13_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 13);
  return false;
}

void AssetDef::Canvas13_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 13);
}

void AssetDef::Canvas13_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas15_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 15);
  return false;
}

void AssetDef::Canvas15_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 15);
}

void AssetDef::Canvas15_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas16_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 16);
  return false;
}

void AssetDef::Canvas16_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 16);
}

void AssetDef::Canvas16_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas17_MouseDown(platform::Canvas* control, int, int) {
  photoSlotMouseDown(control, 17);
  return false;
}

// Slot 17 is the last one redrawImages covers, so a further slot would need that loop extended as
// well as its own three handlers.
void AssetDef::Canvas17_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  paintPhotoSlot(*this, control, g, 17);
}

void AssetDef::Canvas17_DropObject(platform::Canvas* control, const DroppedItem& item, int) {
  handlePicDrop(item, slotOfCanvas(control), control);
}
