#include "platform/pictures/JpegReduced.h"

#include <QColorSpace>
#include <QIODevice>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace platform {
namespace {

// The device read a buffer at a time; past its end, the end-of-image marker the decoder is
// told to expect there, so a scan cut short ends in its warning of a premature end.
struct Source {
  jpeg_source_mgr pub{};
  QIODevice* device = nullptr;
  JOCTET buffer[64 * 1024];
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  const qint64 got = s->device->read(reinterpret_cast<char*>(s->buffer), qint64(sizeof s->buffer));
  if (got <= 0) {
    s->buffer[0] = 0xFF;
    s->buffer[1] = JPEG_EOI;
    s->pub.bytes_in_buffer = 2;
  } else {
    s->pub.bytes_in_buffer = size_t(got);
  }
  s->pub.next_input_byte = s->buffer;
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  auto* s = reinterpret_cast<Source*>(cinfo->src);
  if (count <= 0) return;
  while (count > long(s->pub.bytes_in_buffer)) {
    count -= long(s->pub.bytes_in_buffer);
    fillInput(cinfo);
  }
  s->pub.next_input_byte += count;
  s->pub.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

// Errors end the decoding; any warning but stray bytes between segments (which the checks
// pass over as the decoder does) marks it, and nothing is printed.
struct Errors {
  jpeg_error_mgr pub{};
  std::jmp_buf jump;
  bool warned = false;
};

[[noreturn]] void errorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1); }

void emitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  if (cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) reinterpret_cast<Errors*>(cinfo->err)->warned = true;
  ++cinfo->err->num_warnings;
}

void outputMessage(j_common_ptr) {}

struct Decoding {
  jpeg_decompress_struct cinfo{};
  Errors errors;
  Source source;
  QImage image;
  QColorSpace colourSpace;
  bool created = false;
  ~Decoding() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

}  // namespace

ReducedJpeg decodeReducedJpeg(QIODevice& device, int denominator) {
  ReducedJpeg out;
  if (denominator != 2 && denominator != 4 && denominator != 8) return out;
  // Held on the heap: what the decoder's jump leaves behind is in memory, not in registers.
  auto job = std::make_unique<Decoding>();
  jpeg_decompress_struct& cinfo = job->cinfo;
  cinfo.err = jpeg_std_error(&job->errors.pub);
  job->errors.pub.error_exit = errorExit;
  job->errors.pub.emit_message = emitMessage;
  job->errors.pub.output_message = outputMessage;
  if (setjmp(job->errors.jump)) {
    out.result = ReducedJpegResult::Failed;
    return out;  // job's destructor ends the decoding
  }
  jpeg_create_decompress(&cinfo);
  job->created = true;
  job->source.device = &device;
  job->source.pub.init_source = initSource;
  job->source.pub.fill_input_buffer = fillInput;
  job->source.pub.skip_input_data = skipInput;
  job->source.pub.resync_to_restart = jpeg_resync_to_restart;
  job->source.pub.term_source = termSource;
  cinfo.src = &job->source.pub;
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    out.result = ReducedJpegResult::Failed;
    return out;
  }
  const bool grey = cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool colour =
      cinfo.num_components == 3 && (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
  // One scan of every component: the decoder holds a few rows of blocks, not every coefficient.
  if (cinfo.progressive_mode || cinfo.arith_code || jpeg_has_multiple_scans(&cinfo) || cinfo.data_precision != 8 ||
      !(grey || colour) || job->errors.warned)
    return out;
  // Its colour profile, as Qt's reader reads it; the decoder gives it only before decoding.
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength)) {
    job->colourSpace = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(icc), int(iccLength)));
    std::free(icc);
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = unsigned(denominator);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
#else
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_ARGB;
#endif
  jpeg_start_decompress(&cinfo);
  job->image = QImage(int(cinfo.output_width), int(cinfo.output_height),
                      grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
  if (job->image.isNull()) {
    out.result = ReducedJpegResult::Failed;
    return out;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = job->image.scanLine(int(cinfo.output_scanline));
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  const bool whole = cinfo.output_scanline == cinfo.output_height;
  // Through the end marker: a second scan, or a damaged segment after the first, warns or fails.
  if (whole) jpeg_finish_decompress(&cinfo);
  if (!whole || job->errors.warned) {
    out.result = whole ? ReducedJpegResult::Warned : ReducedJpegResult::Failed;
    return out;
  }
  job->image.setColorSpace(job->colourSpace);
  out.result = ReducedJpegResult::Decoded;
  out.image = std::move(job->image);
  return out;
}

}  // namespace platform
