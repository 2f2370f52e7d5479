/*
 * Draws a synthetic picture, compresses it in memory with libjpeg and returns the bytes, with
 * helpers to damage a file or put it on disk. The options pass through sample generation and an
 * optional scan script into a job struct, which the compressing step fills with its output. The
 * expected colours come from the same pattern function as the compressed samples, so a change to
 * the pattern moves both together. Compressor errors jump back out of libjpeg and end as an empty
 * result.
 */
#include "jpeg_fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace jpeg_fixtures {
namespace {

// libjpeg's successive approximation allows at most this many refinement steps per band.
constexpr int kMaxRefinements = 10;
constexpr int kBands = DCTSIZE2;  // the DC band and 63 single-coefficient AC bands

// Fixed-point luma: the weights sum to 65536, so white stays 255, and 32768 rounds to nearest. For
// (200, 100, 50) the sum is 8172318 with rounding, and the shift gives 124.
uint8_t Luma(Rgb rgb) {
  return static_cast<uint8_t>((19595 * rgb.red + 38470 * rgb.green + 7471 * rgb.blue + 32768) >>
                              16);
}

// A side one pixel long has a span of 0, which must not reach the division.
int Ramp(int position, int span) {
  return span <= 0 ? 0 : position * 255 / span;
}

Rgb PatternAt(const FixtureOptions& options, int x, int y) {
  if (options.pattern == Pattern::kFlat) {
    return options.flat;
  }
  // The spans are the largest values x, y and x + y take, so each ramp covers exactly 0 to 255.
  return Rgb{static_cast<uint8_t>(Ramp(x, options.width - 1)),
             static_cast<uint8_t>(Ramp(y, options.height - 1)),
             static_cast<uint8_t>(255 - Ramp(x + y, options.width + options.height - 2))};
}

// Ink amounts for rgb: black takes what all three share, the inks the rest.
void InksFor(Rgb rgb, uint8_t* inks) {
  const int brightest = std::max({rgb.red, rgb.green, rgb.blue});
  const int channels[3] = {rgb.red, rgb.green, rgb.blue};
  for (int i = 0; i < 3; ++i) {
    // Inks are relative to the brightest channel, and pure black skips the division by zero. For
    // (200, 100, 50) the inks come to 0, 127 and 191, with black 55.
    inks[i] = static_cast<uint8_t>(
        brightest == 0 ? 0 : 255 - (channels[i] * 255 + brightest / 2) / brightest);
  }
  inks[3] = static_cast<uint8_t>(255 - brightest);
}

int InputComponents(StoredForm form) {
  switch (form) {
    case StoredForm::kGrey:
      return 1;
    case StoredForm::kTwoChannel:
      return 2;
    case StoredForm::kYCbCr:
    case StoredForm::kRgb:
      return 3;
    default:
      return 4;
  }
}

J_COLOR_SPACE InputColourSpace(StoredForm form) {
  switch (form) {
    case StoredForm::kGrey:
      return JCS_GRAYSCALE;
    case StoredForm::kTwoChannel:
      // With an unknown colour space libjpeg stores the components as given, with no conversion.
      return JCS_UNKNOWN;
    case StoredForm::kYCbCr:
    case StoredForm::kRgb:
      return JCS_RGB;
    default:
      return JCS_CMYK;
  }
}

// Rows of the samples handed to the compressor: a flat image needs only its one row, which
// keeps the largest fixtures (9000 x 9000) from holding their whole picture.
int SampleRows(const FixtureOptions& options) {
  return options.pattern == Pattern::kFlat ? 1 : options.height;
}

// The samples handed to the compressor, row after row.
std::vector<uint8_t> InputSamples(const FixtureOptions& options) {
  const int components = InputComponents(options.form);
  std::vector<uint8_t> samples;
  samples.reserve(static_cast<size_t>(options.width) * SampleRows(options) * components);
  // libjpeg does not invert ink values for Adobe files by itself, so these two forms are handed
  // over already inverted.
  const bool inverted = options.form == StoredForm::kAdobeCmyk || options.form == StoredForm::kYcck;
  for (int y = 0; y < SampleRows(options); ++y) {
    for (int x = 0; x < options.width; ++x) {
      const Rgb rgb = PatternAt(options, x, y);
      uint8_t inks[4];
      switch (components) {
        case 1:
          samples.push_back(Luma(rgb));
          break;
        case 2:
          samples.insert(samples.end(), {rgb.red, rgb.green});
          break;
        case 3:
          samples.insert(samples.end(), {rgb.red, rgb.green, rgb.blue});
          break;
        default:
          InksFor(rgb, inks);
          for (uint8_t ink : inks) {
            samples.push_back(inverted ? static_cast<uint8_t>(255 - ink) : ink);
          }
      }
    }
  }
  return samples;
}

jpeg_scan_info Scan(int component, int first, int last, int high, int low) {
  jpeg_scan_info scan{};
  scan.comps_in_scan = 1;
  scan.component_index[0] = component;
  scan.Ss = first;
  scan.Se = last;
  scan.Ah = high;
  scan.Al = low;
  return scan;
}

// A valid progressive script of exactly scanCount scans, or none when no such script exists:
// every component gets one scan per band, and the rest are spread as successive-approximation
// refinements, each band coded first at a reduced precision and then refined bit by bit.
std::vector<jpeg_scan_info> ScanScript(int components, int scanCount) {
  // Every band costs one scan before any refinement. One component in 100 scans leaves 36 extra,
  // so its first 36 bands get one refinement each; three components in 2000 scans leave 1808,
  // which is nine full rounds of 192 and 80 bands with a tenth.
  int extra = scanCount - components * kBands;
  if (extra < 0 || extra > components * kBands * kMaxRefinements) {
    return {};
  }
  std::vector<int> refinements(static_cast<size_t>(components) * kBands, 0);
  for (int level = 0; level < kMaxRefinements && extra > 0; ++level) {
    for (size_t i = 0; i < refinements.size() && extra > 0; ++i, --extra) {
      ++refinements[i];
    }
  }
  std::vector<jpeg_scan_info> script;
  for (int component = 0; component < components; ++component) {
    for (int band = 0; band < kBands; ++band) {
      const int steps = refinements[static_cast<size_t>(component) * kBands + band];
      // Band 0 comes first because a component's AC scans are valid only after its DC scan. With
      // two steps the band's (high, low) pairs are (0, 2), (2, 1) and (1, 0).
      script.push_back(Scan(component, band, band, 0, steps));
      for (int bit = steps; bit > 0; --bit) {
        script.push_back(Scan(component, band, band, bit, bit - 1));
      }
    }
  }
  return script;
}

// The DC scan of all components, then one AC scan of each.
std::vector<jpeg_scan_info> FewestScans(int components) {
  std::vector<jpeg_scan_info> script;
  jpeg_scan_info dc = Scan(0, 0, 0, 0, 0);
  // Only DC scans may interleave components in a progressive file, hence the separate AC scans
  // below; three components make four scans.
  dc.comps_in_scan = components;
  for (int component = 0; component < components; ++component) {
    dc.component_index[component] = component;
  }
  script.push_back(dc);
  for (int component = 0; component < components; ++component) {
    script.push_back(Scan(component, 1, kBands - 1, 0, 0));
  }
  return script;
}

// The compressor's errors come back here instead of ending the process.
struct CompressErrors {
  // Must stay the first member: the error handler casts libjpeg's pointer to it back to the whole
  // struct.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg requires that its error exit never returns, and the jump meets that.
void JumpOnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<CompressErrors*>(cinfo->err)->jump, 1);
}

void DiscardMessage(j_common_ptr) {}

// Plain data for the one function that calls setjmp.
struct CompressJob {
  const FixtureOptions* options;
  const uint8_t* samples;
  const std::vector<jpeg_scan_info>* script;
  jpeg_compress_struct cinfo;
  CompressErrors errors;
  unsigned char* output;
  unsigned long outputSize;
};

void Configure(CompressJob* job) {
  const FixtureOptions& options = *job->options;
  jpeg_compress_struct* cinfo = &job->cinfo;
  cinfo->image_width = static_cast<JDIMENSION>(options.width);
  cinfo->image_height = static_cast<JDIMENSION>(options.height);
  cinfo->input_components = InputComponents(options.form);
  cinfo->in_color_space = InputColourSpace(options.form);
  // Needs the input colour space set above, and resets the other parameters, so every override has
  // to follow it.
  jpeg_set_defaults(cinfo);
  if (options.form == StoredForm::kRgb) {
    jpeg_set_colorspace(cinfo, JCS_RGB);
  } else if (options.form == StoredForm::kYcck) {
    jpeg_set_colorspace(cinfo, JCS_YCCK);
  } else if (options.form == StoredForm::kCmyk) {
    // libjpeg marks CMYK as Adobe by default; without the marker the values read as plain ink
    // amounts.
    cinfo->write_Adobe_marker = FALSE;
  }
  jpeg_set_quality(cinfo, options.quality, TRUE);
  for (int i = 0; i < cinfo->num_components; ++i) {
    // Black in YCCK keeps full resolution like luma. Factors count relative to the largest, so 2
    // against 1 halves the others both ways, while 1 throughout undoes libjpeg's default
    // subsampling.
    const bool luma = i == 0 || (options.form == StoredForm::kYcck && i == 3);
    const int factor = options.subsampled && luma ? 2 : 1;
    cinfo->comp_info[i].h_samp_factor = factor;
    cinfo->comp_info[i].v_samp_factor = factor;
  }
  // An empty script means the standard progression here, since MakeJpeg has already turned away
  // impossible scan counts.
  if (options.progressive && job->script->empty()) {
    jpeg_simple_progression(cinfo);
  } else if (options.progressive) {
    cinfo->scan_info = job->script->data();
    cinfo->num_scans = static_cast<int>(job->script->size());
  }
  cinfo->arith_code = options.arithmetic ? TRUE : FALSE;
  cinfo->restart_interval = static_cast<unsigned int>(options.restartInterval);
}

bool RunCompress(CompressJob* job) {
  // Set before the first libjpeg call, as any of them may fail. Nothing below owns a destructor
  // that the jump would skip.
  if (setjmp(job->errors.jump) != 0) {
    return false;
  }
  jpeg_create_compress(&job->cinfo);
  jpeg_mem_dest(&job->cinfo, &job->output, &job->outputSize);
  Configure(job);
  jpeg_start_compress(&job->cinfo, TRUE);
  const size_t stride = static_cast<size_t>(job->options->width) * job->cinfo.input_components;
  const JDIMENSION rows = static_cast<JDIMENSION>(SampleRows(*job->options));
  while (job->cinfo.next_scanline < job->cinfo.image_height) {
    // A flat image has one row, so the remainder is always 0 and that row repeats; otherwise it is
    // the scanline itself.
    JSAMPROW row = const_cast<JSAMPROW>(job->samples + (job->cinfo.next_scanline % rows) * stride);
    jpeg_write_scanlines(&job->cinfo, &row, 1);
  }
  jpeg_finish_compress(&job->cinfo);
  return true;
}

}  // namespace

// Returns an empty vector when no script has the requested scan count or the compressor fails. A
// positive scanCount takes precedence over fewestScans.
std::vector<uint8_t> MakeJpeg(const FixtureOptions& options) {
  const std::vector<uint8_t> samples = InputSamples(options);
  std::vector<jpeg_scan_info> script;
  if (options.progressive && options.scanCount > 0) {
    script = ScanScript(InputComponents(options.form), options.scanCount);
    if (script.empty()) {
      return {};
    }
  } else if (options.progressive && options.fewestScans) {
    script = FewestScans(InputComponents(options.form));
  }
  CompressJob job{};
  job.options = &options;
  job.samples = samples.data();
  job.script = &script;
  // The error manager has to be in place before the compressor is created, and the standard setup
  // fills every handler, so the two replacements come after it.
  job.cinfo.err = jpeg_std_error(&job.errors.pub);
  job.errors.pub.error_exit = JumpOnError;
  job.errors.pub.output_message = DiscardMessage;
  const bool made = RunCompress(&job);
  jpeg_destroy_compress(&job.cinfo);
  std::vector<uint8_t> jpeg;
  if (made) {
    jpeg.assign(job.output, job.output + job.outputSize);
  }
  std::free(job.output);
  return jpeg;
}

Rgb ExpectedRgb(const FixtureOptions& options, int x, int y) {
  const Rgb rgb = PatternAt(options, x, y);
  if (options.form != StoredForm::kGrey) {
    return rgb;
  }
  const uint8_t grey = Luma(rgb);
  return Rgb{grey, grey, grey};
}

uint8_t ExpectedGrey(const FixtureOptions& options, int x, int y) {
  return Luma(PatternAt(options, x, y));
}

// A keep beyond the end copies the whole file.
std::vector<uint8_t> Truncated(const std::vector<uint8_t>& jpeg, size_t keep) {
  return std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + std::min(keep, jpeg.size()));
}

bool PatchFrameSize(std::vector<uint8_t>* jpeg, int width, int height) {
  std::vector<uint8_t>& bytes = *jpeg;
  // Walk the marker segments after SOI; each is FF, a code and a two-byte big-endian length.
  size_t at = 2;
  // Nine bytes must remain so that the size fields, up to offset 8, can be written.
  while (at + 9 <= bytes.size() && bytes[at] == 0xFF) {
    const uint8_t code = bytes[at + 1];
    // C4, C8 and CC lie in the same range but are not frame headers: Huffman tables, a reserved
    // code and arithmetic conditioning.
    const bool startOfFrame =
        code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (startOfFrame) {
      // Height comes before width, after the marker, length and precision byte. A height of 16385
      // is written as 40 01 in hex.
      bytes[at + 5] = static_cast<uint8_t>(height >> 8);
      bytes[at + 6] = static_cast<uint8_t>(height);
      bytes[at + 7] = static_cast<uint8_t>(width >> 8);
      bytes[at + 8] = static_cast<uint8_t>(width);
      return true;
    }
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 puts
    // the next at 20.
    at += 2 + (static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
  }
  return false;
}

std::string WriteTempFile(const TempDir& dir, const std::string& name,
                          const std::vector<uint8_t>& bytes) {
  const std::string path = dir.File(name);
  // The stream closes on return, so the bytes are flushed before the caller gets the path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string MakeFifo(const TempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  // Neither end is opened here, so a plain blocking open for reading would wait for a writer.
  mkfifo(path.c_str(), 0600);
  return path;
}

}  // namespace jpeg_fixtures
