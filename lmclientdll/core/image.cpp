// Picture specifications, the picture cache and picture geometry.
#include "image.h"

#include "testevents.h"

#include "msgids.h"
#include "printers.h"
#include "session.h"
#include "term.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace lmclient {

namespace {

constexpr int ERR_NO_PICTURE = 760;
constexpr int ERR_BAD_SPECIFICATION = 762;
constexpr size_t MAX_PIECES = 9;
constexpr size_t MAX_OPTION_LENGTH = 999;

PictureDecoder s_decoder = nullptr;
std::map<std::string, std::shared_ptr<ImageType>> s_pictureCache;

bool cachingOn() { return g_client.fieldsConfig.switches[FCS_PICTURE_CACHE] != 0; }

std::shared_ptr<ImageType> decode(const std::string& bytes) { return decodePicture(bytes); }

// A piece as the option words are compared: without leading blanks and
// tabs, at most 999 characters, without trailing blanks.
std::string optionWord(const std::string& piece) {
    size_t start = piece.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    std::string word = piece.substr(start, MAX_OPTION_LENGTH);
    word.erase(word.find_last_not_of(' ') + 1);
    return word;
}

bool is(const std::string& word, const char* option) { return strcasecmp(word.c_str(), option) == 0; }

}  // namespace

// ---- geometry ------------------------------------------------------------------------

PixelSize PictureRef::displaySize(PixelSize available) const {
    PixelSize natural{picture ? picture->width : 0, picture ? picture->height : 0};
    if (noResize) return natural;
    if (isotropic && natural.width > 0 && natural.height > 0) {
        double sx = double(available.width) / natural.width, sy = double(available.height) / natural.height;
        if (sy < sx) return {int(natural.width * sy), available.height};
        return {available.width, int(natural.height * sx)};
    }
    return available;
}

bool PictureRef::scaledSize(PixelSize available, float xScale, float yScale, PixelSize* size) const {
    PixelSize d = displaySize(available);
    if (d.width <= 0 || d.height <= 0 || !(xScale > 0) || !(yScale > 0)) return false;
    size->width = std::max(1, int(d.width / xScale));
    size->height = std::max(1, int(d.height / yScale));
    return true;
}

PixelRect PictureRef::placement(PixelSize available) const {
    PixelSize d = displaySize(available);
    return {(available.width - d.width) / 2, (available.height - d.height) / 2, d.width, d.height};
}

PictureRef makePictureRef(std::shared_ptr<ImageType> image) {
    PictureRef ref;
    ref.picture = std::move(image);
    return ref;
}

std::vector<PixelRect> tilePieces(PixelSize area, PixelSize tile) {
    std::vector<PixelRect> pieces;
    if (tile.width <= 0 || tile.height <= 0) return pieces;
    for (int y = 0; y < area.height; y += tile.height)
        for (int x = 0; x < area.width; x += tile.width)
            pieces.push_back({x, y, std::min(tile.width, area.width - x), std::min(tile.height, area.height - y)});
    return pieces;
}

// ---- the cache -------------------------------------------------------------------------

void setPictureDecoder(PictureDecoder decoder) { s_decoder = decoder; }

std::shared_ptr<ImageType> decodePicture(const std::string& bytes) {
    if (bytes.empty() || !s_decoder) return nullptr;
    std::shared_ptr<ImageType> image = s_decoder(bytes);
    return image && image->width > 0 && image->height > 0 ? image : nullptr;
}

std::shared_ptr<ImageType> getPicture(const std::string& name, bool cache) {
    if (name.empty()) return nullptr;
    auto it = s_pictureCache.find(name);
    if (it != s_pictureCache.end()) {
        if (cache && it->second) {
            signalTestEvent("picture %s from the cache", name.c_str());
            return it->second->clone();
        }
        if (!cache) s_pictureCache.erase(it);
    }
    std::string bytes;
    if (fetchRuntimeFile(GETPICTUREDATA_CALL, name, &bytes) != 0) return nullptr;
    signalTestEvent("picture %s fetched", name.c_str());
    std::shared_ptr<ImageType> image = decode(bytes);
    if (!image) return nullptr;
    if (!cache) return image;
    s_pictureCache[name] = image;
    return image->clone();
}

std::shared_ptr<ImageType> getJobPicture(const std::string& name, JobPictureMap& job, bool cache) {
    auto it = job.find(name);
    if (it != job.end() && it->second) return it->second->clone();
    std::shared_ptr<ImageType> image = getPicture(name, cache);
    if (!image) return nullptr;
    job[name] = image;
    return image->clone();
}

void configPictureCache() {
    if (!cachingOn()) clearPictureCache();
}

void clearPictureCache() { s_pictureCache.clear(); }

size_t pictureCacheSize() { return s_pictureCache.size(); }

std::shared_ptr<ImageType> requestSystemImage(const char* name) {
    std::vector<uint8_t> bytes = requestSystemPicture(name);
    return decode(std::string(bytes.begin(), bytes.end()));
}

// ---- specifications ----------------------------------------------------------------------

int loadPicture(const std::string& specification, JobPictureMap* job, PictureRef* out) {
    // The pieces between colons, empty ones skipped; whether a piece followed
    // a leading colon matters for the name.
    std::vector<std::string> pieces;
    for (size_t start = 0; start <= specification.size();) {
        size_t colon = specification.find(':', start);
        if (colon == std::string::npos) colon = specification.size();
        if (colon > start) pieces.push_back(specification.substr(start, colon - start));
        start = colon + 1;
    }
    if (pieces.size() > MAX_PIECES) return ERR_BAD_SPECIFICATION;

    PictureRef ref;
    bool cache = cachingOn();
    std::vector<size_t> remaining;  // indices of the pieces that are no option
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        std::string word = optionWord(piece);
        if (is(word, "CACHE")) {
            cache = true;
        } else if (is(word, "NOCACHE")) {
            cache = false;
        } else if (is(word, "TILE")) {
            ref.noResize = ref.tile = true;
        } else if (is(word, "NORESIZE")) {
            ref.noResize = true;
        } else if (is(word, "ISOTROPIC")) {
            ref.isotropic = true;
            ref.noResize = ref.tile = false;
        } else {
            remaining.push_back(i);
        }
    }

    std::string name;
    if (!remaining.empty()) {
        name = pieces[remaining[0]];
        // The first piece of a specification that begins with one colon keeps it.
        if (remaining[0] == 0 && specification[0] == ':' && (specification.size() < 2 || specification[1] != ':'))
            name = ":" + name;
        size_t next = 1;
        // A drive letter (with or without the leading colon) takes the piece after it.
        if (name.size() <= 3 && remaining.size() > 1) {
            name += ":" + pieces[remaining[1]];
            next = 2;
        }
        if (remaining.size() > next) return ERR_BAD_SPECIFICATION;
    }

    std::shared_ptr<ImageType> image;
    if (!name.empty()) image = job ? getJobPicture(name, *job, cache) : getPicture(name, cache);
    if (!image) return ERR_NO_PICTURE;
    ref.picture = std::move(image);
    *out = std::move(ref);
    return 0;
}

}  // namespace lmclient
