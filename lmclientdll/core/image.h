// Pictures: the client never reads picture files itself. A picture is named
// by a picture specification (a file name as the runtime knows it, followed
// by ":"-separated options), its bytes are fetched from the runtime
// (GETPICTUREDATA), decoded by the front end's image handlers and kept, while
// caching is on, in one process-wide cache by name. Users only ever get
// clones (which share the decoded data); a print job keeps its own map of
// every picture it used, whatever the caching switch says.
//
// This module is toolkit-free: the front end registers the decoder, and the
// geometry (natural size, isotropic scaling, centring, tiling) is computed
// here in pixels for the toolkit's drawing to follow.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lmclient {

// A decoded picture. The toolkit's image lives in the front end's subclass.
struct ImageType {
    virtual ~ImageType() = default;
    int width = 0, height = 0;  // natural size in pixels
    int pdfImage = 0;           // the PDF library's handle, set by PDF output
    // A copy sharing the decoded data (pdfImage copied).
    virtual std::shared_ptr<ImageType> clone() const = 0;
    // The picture as JPEG (no mask, no alpha) or PNG bytes for the PDF library.
    virtual int encodeForPdf(std::string* bytes, bool* jpeg) = 0;
};

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// What a picture user holds: the picture and its display switches.
struct PictureRef {
    std::shared_ptr<ImageType> picture;
    bool noResize = false;   // NORESIZE: drawn at its natural size
    bool tile = false;       // TILE: repeated over the area
    bool isotropic = false;  // ISOTROPIC: scaled keeping its aspect ratio

    // The picture's size in an area of the available size.
    PixelSize displaySize(PixelSize available) const;
    // displaySize divided by the device ratios, each at least 1; false when
    // the display size is empty (an area too small to hold a pixel).
    bool scaledSize(PixelSize available, float xScale, float yScale, PixelSize* size) const;
    // Where displaySize lies centred in the area (negative when larger).
    PixelRect placement(PixelSize available) const;
};

// A picture the client made itself (the screen print), all switches off.
PictureRef makePictureRef(std::shared_ptr<ImageType> image);

// The pieces that cover an area with a tile of the given size, row by row
// from the top left (the last ones cut to what is left); every piece is
// copied from the tile's top left corner.
std::vector<PixelRect> tilePieces(PixelSize area, PixelSize tile);

// Decodes a picture file's bytes (the format from the content); none when
// the bytes are no picture.
using PictureDecoder = std::shared_ptr<ImageType> (*)(const std::string& bytes);
void setPictureDecoder(PictureDecoder decoder);
// The registered decoder's picture of the bytes; none without a decoder, for
// bytes that are no picture, or a picture without pixels.
std::shared_ptr<ImageType> decodePicture(const std::string& bytes);

// A print job's own pictures by name.
using JobPictureMap = std::map<std::string, std::shared_ptr<ImageType>>;

// A picture from its specification: 0 with out filled, 762 for a bad
// specification (ten or more pieces, or a piece that is neither an option nor
// part of the name), 760 when there is no name or the runtime has no picture
// by that name. With a job map the picture is kept in it.
int loadPicture(const std::string& specification, JobPictureMap* job, PictureRef* out);

// The picture by name, from the cache or the runtime; none when the name is
// empty or the runtime sends no picture.
std::shared_ptr<ImageType> getPicture(const std::string& name, bool cache);
std::shared_ptr<ImageType> getJobPicture(const std::string& name, JobPictureMap& job, bool cache);

// CONFIGPICTCACHE: empties the cache when caching was switched off.
void configPictureCache();
// Session end: empties the cache.
void clearPictureCache();
// The number of pictures cached (tests).
size_t pictureCacheSize();

// A system picture of the runtime's (GET_SYSTEM_PICTURE), decoded; not cached.
std::shared_ptr<ImageType> requestSystemImage(const char* name);

}  // namespace lmclient
