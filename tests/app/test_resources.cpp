/*
 * Checks the application's built-in pictures, then its file type records with the dialog filters
 * and path matching built from them. The picture tests share one process-wide cache and one
 * replaceable loader, so they start by clearing the cache, and the test that installs its own
 * loader takes it out again at the end. The file type tests compare exact field texts, because the
 * filter and the matcher depend on the same extension list.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <functional>

#include "app/FileTypes.h"
#include "app/Resources.h"

namespace {

TEST(Resources, EveryPictureLoadsAtItsSize) {
  Module1::clearResourceCache();
  struct Case {
    const char* name;
    std::function<QImage()> get;
    QSize size;
  };
  const Case cases[] = {
      {"stowbook_logo", Module1::stowbook_logo, QSize(207, 62)},
      {"Calendar_icon24", Module1::Calendar_icon24, QSize(24, 24)},
      {"stowbook_logo_white_small", Module1::stowbook_logo_white_small, QSize(143, 42)},
      {"stowbook_logo_small", Module1::stowbook_logo_small, QSize(132, 41)},
      {"report_logo", Module1::report_logo, QSize(240, 72)},
      {"img4x6_blue", Module1::img4x6_blue, QSize(1800, 1200)},  // 6 x 4 inches at 300 dpi
  };
  for (const Case& c : cases) {
    const QImage img = c.get();
    // A null picture ends the whole test here, while a wrong size is only recorded and the loop
    // goes on.
    ASSERT_FALSE(img.isNull()) << c.name;
    EXPECT_EQ(img.size(), c.size) << c.name;
  }
}

// A counting loader stands in for the real one. Two failing calls give two loads, since a null
// picture is not kept. After fail turns false the third call loads and the fourth is answered from
// the cache, so report_logo.png is listed three times and stowbook_logo.jpg once.
TEST(Resources, LoadedOnceButRetriedWhileLoadingFails) {
  Module1::clearResourceCache();
  QStringList loads;
  bool fail = true;
  Module1::setResourceLoaderForTests([&](const QString& fileName) {
    loads << fileName;
    if (fail) return QImage();
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
  });
  EXPECT_TRUE(Module1::report_logo().isNull());
  EXPECT_TRUE(Module1::report_logo().isNull());
  EXPECT_EQ(loads, QStringList({"report_logo.png", "report_logo.png"}));

  fail = false;
  EXPECT_FALSE(Module1::report_logo().isNull());
  EXPECT_FALSE(Module1::report_logo().isNull());
  EXPECT_FALSE(Module1::stowbook_logo().isNull());
  EXPECT_FALSE(Module1::stowbook_logo().isNull());
  EXPECT_EQ(loads, QStringList({"report_logo.png", "report_logo.png", "report_logo.png",
                                "stowbook_logo.jpg"}));
  // The loader refers to the locals loads and fail, so it must be gone before they are. Clearing
  // the cache then drops the white 4 x 4 pictures, which later callers would otherwise receive.
  Module1::setResourceLoaderForTests(nullptr);
  Module1::clearResourceCache();
}

TEST(FileTypes, DeclaredFields) {
  Module1::registerFileTypes();
  const Module1::FileType& text = Module1::fileTypeText();
  const Module1::FileType& jpeg = Module1::fileTypeImageJpeg();
  const Module1::FileType& any = Module1::fileTypeAny();
  EXPECT_EQ(text.Name, "text/plain");
  EXPECT_EQ(text.Extensions, ".csv;.text;.txt");
  EXPECT_EQ(text.UTI, "public.text");
  EXPECT_EQ(jpeg.Name, "image/jpeg");
  EXPECT_EQ(jpeg.Extensions, ".jfif;.jpe;.jpeg;.jpg");
  EXPECT_EQ(jpeg.MacType, "JPEG");
  EXPECT_EQ(jpeg.MacCreator, "prvw");
  EXPECT_EQ(jpeg.UTI, "public.jpeg");
  EXPECT_EQ(any.Name, "special/any");
  EXPECT_TRUE(any.Extensions.isEmpty());
  EXPECT_EQ(any.MacCreator, "????");
  EXPECT_TRUE(any.UTI.isEmpty());
  for (const auto* t : {&text, &jpeg, &any}) {
    EXPECT_TRUE(t->Imported);
    EXPECT_TRUE(t->MimeType.isEmpty());
    EXPECT_TRUE(t->ConformsTo.isEmpty());
  }
}

TEST(FileTypes, FilterTexts) {
  EXPECT_EQ(Module1::fileTypeFilterAny(), "special/any;");
  // The patterns keep the order of Extensions: ".jfif;.jpe" becomes "*.jfif *.jpe".
  EXPECT_EQ(Module1::dialogFilter(Module1::fileTypeImageJpeg()), "JPEG (*.jfif *.jpe *.jpeg *.jpg)");
  EXPECT_EQ(Module1::dialogFilter(Module1::fileTypeText()), "Text (*.csv *.text *.txt)");
  EXPECT_EQ(Module1::dialogFilter(Module1::fileTypeAny()), "");  // no filter: every file
}

TEST(FileTypes, MatchingByExtension) {
  struct Case {
    const char* path;
    bool jpeg;
  };
  // Case is ignored and only the last suffix counts: "/p/a.jpg.txt" is no JPEG, and "/p/jpg" has
  // no dot and so no extension.
  const Case cases[] = {{"/p/a.jpg", true},  {"/p/a.JPG", true},    {"/p/a.jpeg", true},
                        {"/p/a.jfif", true}, {"/p/a.jpe", true},    {"/p/a.png", false},
                        {"/p/jpg", false},   {"/p/a.jpg.txt", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Module1::matchesFileType(Module1::fileTypeImageJpeg(), c.path), c.jpeg) << c.path;
    EXPECT_TRUE(Module1::matchesFileType(Module1::fileTypeAny(), c.path));
  }
}

}  // namespace
