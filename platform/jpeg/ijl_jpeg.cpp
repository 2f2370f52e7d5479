// The JPEG decoding calls over libjpeg-turbo's jpeglib interface.
//
// libjpeg reports fatal errors through error_exit, which must not return; here it jumps back to
// the decode's entry with a failure code. The decode is therefore written in C style: no object
// with a destructor lives in a frame that the jump can skip, and everything that the clean-up
// after the jump needs (the libjpeg object, the open file) sits in a Session that belongs to the
// frame above the one that calls setjmp.
#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// jerror.h after jpeglib.h, which it extends.
#include <jerror.h>

#include "platform/jpeg/ijl.h"

namespace {

// What ijlInit leaves in the record's initialized field: a zeroed or foreign record does not
// carry it by accident.
constexpr uint32_t kInitializedMark = 0x494a4c31;  // "IJL1"

// libjpeg's error manager, extended with the way back to the decode's entry, the code the
// decode returns when it takes it, and the file that the clean-up closes.
struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer to it points to the whole
  std::jmp_buf jump;
  int failure;
  FILE* file;
};

// libjpeg's progress hook, extended with the work the scans read so far have asked for.
struct ScanBudget {
  jpeg_progress_mgr pub;  // first, so that libjpeg's pointer to it points to the whole
  int countedScan;        // the last scan whose blocks are in blocks
  uint64_t blocks;        // 8 x 8 blocks summed over the scans so far
};

// Everything one decode holds.
struct Session {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  ScanBudget progress;
  uint64_t fileBytes;
};

// The caller's pixel buffer for the whole-image read, already checked.
struct Destination {
  unsigned char* bytes;
  int width;
  int height;
  int channels;
  size_t rowStride;  // row bytes plus pad bytes
};

[[noreturn]] void Fail(j_common_ptr cinfo, int failure) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  errors->failure = failure;
  std::longjmp(errors->jump, 1);
}

int FailureForMessage(int messageCode) {
  switch (messageCode) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return IJL_TOO_LARGE;
    default:
      return IJL_BAD_IMAGE;
  }
}

void ExitOnError(j_common_ptr cinfo) {
  Fail(cinfo, FailureForMessage(cinfo->err->msg_code));
}

// A warning (level < 0) means corrupt or missing data that libjpeg would paper over, for example
// with grey blocks for a truncated file; such a file counts as damaged. Trace messages are
// dropped.
void StopOnWarning(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel < 0) {
    Fail(cinfo, IJL_BAD_IMAGE);
  }
}

// Nothing is printed: the caller learns of failures from the result alone.
void DiscardMessage(j_common_ptr) {}

// The blocks one scan codes: every block of each of its components.
uint64_t BlocksInScan(j_decompress_ptr cinfo) {
  uint64_t blocks = 0;
  for (int i = 0; i < cinfo->comps_in_scan; ++i) {
    const jpeg_component_info* component = cinfo->cur_comp_info[i];
    blocks += static_cast<uint64_t>(component->width_in_blocks) * component->height_in_blocks;
  }
  return blocks;
}

// A progressive file can have any number of scans, each of which revisits the whole image, so a
// small hostile file can ask for unbounded work. libjpeg calls this between steps of its input,
// with the current scan's header read; each scan is counted once, when it is first seen.
void LimitScans(j_common_ptr common) {
  if (!common->is_decompressor) {
    return;
  }
  j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
  ScanBudget* budget = reinterpret_cast<ScanBudget*>(cinfo->progress);
  if (cinfo->input_scan_number == budget->countedScan) {
    return;
  }
  budget->countedScan = cinfo->input_scan_number;
  budget->blocks += BlocksInScan(cinfo);
  if (cinfo->input_scan_number > kIjlMaxScans || budget->blocks > kIjlMaxScanBlocks) {
    Fail(common, IJL_TOO_LARGE);
  }
}

#if defined(_WIN32)
// Opens path for reading only if it names a regular file, and gives its size. Pipes and
// devices are refused by type; a folder cannot be opened at all.
FILE* OpenRegularFile(const char* path, uint64_t* bytes) {
  const int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    return nullptr;
  }
  struct _stat64 status;
  if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    _close(fd);
  }
  *bytes = static_cast<uint64_t>(status.st_size);
  return file;
}
#else
// Opens path for reading only if it names a regular file, and gives its size. O_NONBLOCK keeps
// the open itself from waiting on a FIFO with no writer; such files are then refused by type.
FILE* OpenRegularFile(const char* path, uint64_t* bytes) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
  }
  *bytes = static_cast<uint64_t>(status.st_size);
  return file;
}
#endif

// Bytes from one row of the output to the next, or 0 when an image of this size is over the
// caps. The sides are capped first, so none of the 64-bit products below can overflow.
size_t CappedRowStride(uint64_t width, uint64_t height, uint64_t channels, uint64_t pad) {
  if (width > static_cast<uint64_t>(kIjlMaxSide) || height > static_cast<uint64_t>(kIjlMaxSide)) {
    return 0;
  }
  const uint64_t stride = width * channels + pad;
  if (stride * height > kIjlMaxPixelBytes) {
    return 0;
  }
  return static_cast<size_t>(stride);
}

void InstallHandlers(Session* session) {
  jpeg_std_error(&session->errors.pub);
  session->errors.pub.error_exit = ExitOnError;
  session->errors.pub.emit_message = StopOnWarning;
  session->errors.pub.output_message = DiscardMessage;
  session->errors.failure = IJL_BAD_IMAGE;
  session->progress.pub.progress_monitor = LimitScans;
  session->cinfo.err = &session->errors.pub;
}

// A large image from a file far too small to hold its data (see kIjlMaxPixelsPerFileByte).
bool ImplausiblyLarge(uint64_t width, uint64_t height, uint64_t fileBytes) {
  const uint64_t pixels = width * height;
  const uint64_t neededBytes = (pixels + kIjlMaxPixelsPerFileByte - 1) / kIjlMaxPixelsPerFileByte;
  return pixels > kIjlUncheckedPixels && fileBytes < neededBytes;
}

// Reads the header and refuses an image whose colour output, the largest form a caller can ask
// for, is over the caps, so that a buffer sized from the parameters never exceeds them; and one
// far larger than the file could describe. Both are refused before any decoding work.
void ReadHeader(Session* session) {
  j_decompress_ptr cinfo = &session->cinfo;
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    Fail(reinterpret_cast<j_common_ptr>(cinfo), IJL_BAD_IMAGE);
  }
  if (CappedRowStride(cinfo->image_width, cinfo->image_height, 3, 0) == 0 ||
      ImplausiblyLarge(cinfo->image_width, cinfo->image_height, session->fileBytes)) {
    Fail(reinterpret_cast<j_common_ptr>(cinfo), IJL_TOO_LARGE);
  }
}

bool StoresCmyk(j_decompress_ptr cinfo) {
  return cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
}

// (255 - ink) scaled by (255 - black), rounded: the colour left after subtractive inks.
unsigned char Subtract(unsigned int ink, unsigned int black) {
  return static_cast<unsigned char>(((255 - ink) * (255 - black) + 127) / 255);
}

// Luma with libjpeg's own weights (0.299, 0.587, 0.114 in 16-bit fixed point).
unsigned char Luma(unsigned int red, unsigned int green, unsigned int blue) {
  return static_cast<unsigned char>((19595 * red + 38470 * green + 7471 * blue + 32768) >> 16);
}

// Converts one row of CMYK to RGB or grey. Files with an Adobe marker store every value
// inverted (255 means no ink), as Adobe's applications write them.
void ConvertCmykRow(const JSAMPLE* cmyk, int width, bool inverted, int channels,
                    unsigned char* out) {
  const unsigned int flip = inverted ? 255 : 0;
  for (int x = 0; x < width; ++x, cmyk += 4) {
    const unsigned int black = cmyk[3] ^ flip;
    const unsigned char red = Subtract(cmyk[0] ^ flip, black);
    const unsigned char green = Subtract(cmyk[1] ^ flip, black);
    const unsigned char blue = Subtract(cmyk[2] ^ flip, black);
    if (channels == 3) {
      *out++ = red;
      *out++ = green;
      *out++ = blue;
    } else {
      *out++ = Luma(red, green, blue);
    }
  }
}

void ReadOneRow(j_decompress_ptr cinfo, JSAMPROW row) {
  if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
    Fail(reinterpret_cast<j_common_ptr>(cinfo), IJL_BAD_IMAGE);
  }
}

void ReadRowsDirect(j_decompress_ptr cinfo, const Destination* out) {
  while (cinfo->output_scanline < cinfo->output_height) {
    ReadOneRow(cinfo, out->bytes + cinfo->output_scanline * out->rowStride);
  }
}

// libjpeg cannot turn CMYK into RGB, so it decodes into a row of its own image pool (freed
// with the decompressor) and each row is converted from there.
void ReadRowsFromCmyk(j_decompress_ptr cinfo, const Destination* out) {
  JSAMPARRAY cmyk = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                cinfo->output_width * 4, 1);
  const bool inverted = cinfo->saw_Adobe_marker != 0;
  while (cinfo->output_scanline < cinfo->output_height) {
    unsigned char* row = out->bytes + cinfo->output_scanline * out->rowStride;
    ReadOneRow(cinfo, cmyk[0]);
    ConvertCmykRow(cmyk[0], out->width, inverted, out->channels, row);
  }
}

int ReadParams(Session* session, JPEG_CORE_PROPERTIES* jcprops) {
  j_decompress_ptr cinfo = &session->cinfo;
  ReadHeader(session);
  jcprops->JPGWidth = static_cast<int>(cinfo->image_width);
  jcprops->JPGHeight = static_cast<int>(cinfo->image_height);
  jcprops->JPGChannels = cinfo->num_components;
  return IJL_OK;
}

int ReadWholeImage(Session* session, const Destination* out) {
  j_decompress_ptr cinfo = &session->cinfo;
  ReadHeader(session);
  // The file may have changed since the parameters were read: decode only into the buffer
  // that was described for it.
  if (cinfo->image_width != static_cast<JDIMENSION>(out->width) ||
      cinfo->image_height != static_cast<JDIMENSION>(out->height)) {
    return IJL_INVALID_ARGUMENT;
  }
  const bool cmyk = StoresCmyk(cinfo);
  if (cmyk) {
    cinfo->out_color_space = JCS_CMYK;
  } else {
    cinfo->out_color_space = out->channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  }
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height ||
      cinfo->output_components != (cmyk ? 4 : out->channels)) {
    return IJL_BAD_IMAGE;
  }
  if (cmyk) {
    ReadRowsFromCmyk(cinfo, out);
  } else {
    ReadRowsDirect(cinfo, out);
  }
  jpeg_finish_decompress(cinfo);
  return IJL_OK;
}

// The one frame that calls setjmp. Its locals are its parameters, never changed, so they are
// intact after the jump; the decode's state is all in *session.
int RunGuarded(Session* session, IJLIOTYPE iotype, JPEG_CORE_PROPERTIES* jcprops,
               const Destination* out) {
  if (setjmp(session->errors.jump) != 0) {
    return session->errors.failure;
  }
  jpeg_create_decompress(&session->cinfo);
  // Set after creation, which reads the JPEGMEM environment variable into it: the cap holds
  // whatever the environment says.
  session->cinfo.mem->max_memory_to_use = static_cast<long>(kIjlMaxDecoderMemory);
  session->cinfo.progress = &session->progress.pub;
  jpeg_stdio_src(&session->cinfo, session->errors.file);
  if (iotype == IJL_JFILE_READPARAMS) {
    return ReadParams(session, jcprops);
  }
  return ReadWholeImage(session, out);
}

// Opens the file, runs one step of the decode, and on every path destroys the decompressor
// and closes the file.
int DecodeFile(IJLIOTYPE iotype, JPEG_CORE_PROPERTIES* jcprops, const Destination* out) {
  Session session;
  std::memset(&session, 0, sizeof session);
  session.errors.file = OpenRegularFile(jcprops->JPGFile, &session.fileBytes);
  if (session.errors.file == nullptr) {
    return IJL_CANNOT_OPEN;
  }
  InstallHandlers(&session);
  const int status = RunGuarded(&session, iotype, jcprops, out);
  jpeg_destroy_decompress(&session.cinfo);
  std::fclose(session.errors.file);
  return status;
}

// Checks the buffer the record describes and fills in *out.
int DescribeDestination(const JPEG_CORE_PROPERTIES* jcprops, Destination* out) {
  const bool rgb = jcprops->DIBColor == IJL_RGB && jcprops->DIBChannels == 3;
  const bool grey = jcprops->DIBColor == IJL_G && jcprops->DIBChannels == 1;
  if (jcprops->DIBBytes == nullptr || jcprops->DIBWidth <= 0 || jcprops->DIBHeight <= 0 ||
      jcprops->DIBPadBytes < 0 || !(rgb || grey)) {
    return IJL_INVALID_ARGUMENT;
  }
  out->bytes = jcprops->DIBBytes;
  out->width = jcprops->DIBWidth;
  out->height = jcprops->DIBHeight;
  out->channels = jcprops->DIBChannels;
  out->rowStride = CappedRowStride(
      static_cast<uint64_t>(out->width), static_cast<uint64_t>(out->height),
      static_cast<uint64_t>(out->channels), static_cast<uint64_t>(jcprops->DIBPadBytes));
  return out->rowStride == 0 ? IJL_TOO_LARGE : IJL_OK;
}

}  // namespace

int ijlInit(JPEG_CORE_PROPERTIES* jcprops) {
  if (jcprops == nullptr) {
    return IJL_INVALID_ARGUMENT;
  }
  jcprops->DIBPadBytes = 0;
  jcprops->JPGWidth = 0;
  jcprops->JPGHeight = 0;
  jcprops->JPGChannels = 0;
  jcprops->initialized = kInitializedMark;
  return IJL_OK;
}

int ijlRead(JPEG_CORE_PROPERTIES* jcprops, IJLIOTYPE iotype) {
  if (jcprops == nullptr) {
    return IJL_INVALID_ARGUMENT;
  }
  if (jcprops->initialized != kInitializedMark) {
    return IJL_NOT_INITIALIZED;
  }
  if (jcprops->JPGFile == nullptr) {
    return IJL_INVALID_ARGUMENT;
  }
  if (iotype == IJL_JFILE_READPARAMS) {
    return DecodeFile(iotype, jcprops, nullptr);
  }
  if (iotype != IJL_JFILE_READWHOLEIMAGE) {
    return IJL_INVALID_ARGUMENT;
  }
  Destination out;
  const int status = DescribeDestination(jcprops, &out);
  if (status != IJL_OK) {
    return status;
  }
  return DecodeFile(iotype, jcprops, &out);
}

int ijlFree(JPEG_CORE_PROPERTIES* jcprops) {
  if (jcprops == nullptr) {
    return IJL_INVALID_ARGUMENT;
  }
  if (jcprops->initialized != kInitializedMark) {
    return IJL_NOT_INITIALIZED;
  }
  // Each read opens, decodes and closes within the call, so nothing else is held.
  jcprops->initialized = 0;
  return IJL_OK;
}
