// A small JPEG decoding interface in the style of a classic JPEG library: one record describes
// the file and the caller's pixel buffer, one call reads the parameters, one decodes the whole
// image. Implemented over libjpeg-turbo (platform_jpeg); no libjpeg header leaks out of it.
#pragma once

#include <cstdint>

enum IJLERR {
  IJL_OK = 0,
  IJL_INVALID_ARGUMENT = -1,  // a null record, a bad mode or a buffer that does not fit the image
  IJL_NOT_INITIALIZED = -2,   // ijlRead on a record that ijlInit did not prepare
  IJL_CANNOT_OPEN = -3,       // missing, unreadable or not a regular file
  IJL_BAD_IMAGE = -4,         // not a JPEG, damaged, or a form the decoder cannot read
  IJL_TOO_LARGE = -5,         // over the size, scan or memory limits, or a byte count that
                              // overflows; or far larger an image than the file's own size
                              // can hold
};

enum IJLIOTYPE {
  IJL_JFILE_READPARAMS = 0,      // read the image's parameters only
  IJL_JFILE_READWHOLEIMAGE = 2,  // decode the whole image into DIBBytes
};

enum IJL_COLOR {
  IJL_RGB = 1,  // three 8-bit channels in the order R, G, B
  IJL_G = 4,    // one 8-bit grey channel
};

// The largest image the decoder accepts: generous for a sprite, small enough to bound the work
// a hostile header can ask for.
constexpr int kIjlMaxSide = 16384;
constexpr uint64_t kIjlMaxPixelBytes = 256ull << 20;
// The most scans a progressive or multi-scan file may have before decoding stops, as djpeg's
// -maxscans is used. Each scan revisits every 8 x 8 block of the components it codes, so the
// blocks summed over the scans are capped as well: 2^24 is 64 passes over a 4096 x 4096
// component, more than a standard progression of any image within the memory cap needs.
constexpr int kIjlMaxScans = 100;
constexpr uint64_t kIjlMaxScanBlocks = 1ull << 24;
// The most memory libjpeg may take for its own work (max_memory_to_use), above all the
// coefficients of a whole progressive image. Over it a load fails rather than growing further.
constexpr uint64_t kIjlMaxDecoderMemory = 256ull << 20;
// Arithmetic-coded data may legally end early and leave the decoder to supply zeros, so a file
// of a few hundred bytes can claim the largest image and make the decoder fill all of it. An
// image of more than kIjlUncheckedPixels pixels therefore needs one byte of file for every
// kIjlMaxPixelsPerFileByte pixels. Huffman coding spends at least a bit on each 8 x 8 block it
// codes, so ordinary files stay far below that and only degenerate ones are refused.
constexpr uint64_t kIjlUncheckedPixels = 1u << 22;
constexpr uint64_t kIjlMaxPixelsPerFileByte = 1024;

struct JPEG_CORE_PROPERTIES {
  // The caller's pixel buffer, for the whole-image read.
  unsigned char* DIBBytes;
  int DIBWidth;
  int DIBHeight;
  int DIBPadBytes;  // bytes after each row
  int DIBChannels;
  IJL_COLOR DIBColor;
  // The file, and what the parameter read found in it.
  const char* JPGFile;
  int JPGWidth;
  int JPGHeight;
  int JPGChannels;  // components stored in the file
  // Set by ijlInit, cleared by ijlFree.
  uint32_t initialized;
};

// Prepares a zeroed record for one decode.
int ijlInit(JPEG_CORE_PROPERTIES* jcprops);
// Reads from the file JPGFile names, as iotype says.
int ijlRead(JPEG_CORE_PROPERTIES* jcprops, IJLIOTYPE iotype);
// Releases what the decoder holds for the record.
int ijlFree(JPEG_CORE_PROPERTIES* jcprops);
