#include "photostore/PhotoSet.h"
#include "photostore/PhotoTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

using namespace photostore;
using namespace phototest;

namespace {

QByteArray jpegTurned(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

TEST(StoredPictures, SizesAreUprightAndLargePicturesDrawFromAReducedCopy) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize full;
    bool reduced;
  };
  const Case cases[] = {
      {"small jpeg", encodeJpeg(solid(300, 200, Qt::red)), {300, 200}, false},
      {"large jpeg", encodeJpeg(solid(4000, 3000, Qt::red)), {4000, 3000}, true},
      {"large png", encodePng(solid(2400, 1800, Qt::red)), {2400, 1800}, true},
      {"turned by its tag", jpegTurned(solid(4000, 2400, Qt::red)), {2400, 4000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoSet set;
    set.setStored(1, c.bytes);
    const PhotoSlot& s = set.slot(1);
    ASSERT_TRUE(s.hasPicture());
    EXPECT_EQ(s.size(), c.full);
    EXPECT_EQ(s.preview().width() < c.full.width(), c.reduced);
    EXPECT_GE(s.preview().width(), std::min(kPreviewWidth, c.full.width()));
    // Same shape as the full picture, so drawing the copy into size() keeps proportions.
    EXPECT_NEAR(double(s.preview().height()) / s.preview().width(), double(c.full.height()) / c.full.width(), 0.01);
    EXPECT_EQ(s.picture().size(), c.full);
    EXPECT_TRUE(looksLike(s.picture(), Qt::red));
    EXPECT_EQ(s.storedBytes(), c.bytes);
  }
}

TEST(StoredPictures, EditsAndTheChangeMask) {
  PhotoSet set;
  set.setStored(2, encodeJpeg(solid(20, 20, Qt::red)));
  set.setStored(3, "garbage");
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
  EXPECT_TRUE(set.slot(3).isUndecodable());
  EXPECT_FALSE(set.hasPicture(3));

  set.setPicture(3, solid(10, 10, Qt::blue));  // replacing drops what was stored
  EXPECT_FALSE(set.slot(3).isUndecodable());
  EXPECT_TRUE(set.slot(3).storedBytes().isEmpty());
  set.clearSlot(17);
  set.setPicture(0, solid(10, 10, Qt::blue));
  set.setPicture(18, solid(10, 10, Qt::blue));
  EXPECT_EQ(set.changeMask(), "001" + QString(13, '0') + "1");
  EXPECT_FALSE(set.slot(18).hasPicture());

  set.reset();
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
  EXPECT_FALSE(set.hasPicture(2));
  EXPECT_EQ(set.sourceStorage(), Storage::None);
}

}  // namespace
