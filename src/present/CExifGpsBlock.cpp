/*
 * Builds a snapshot's Exif APP1 segment with libexif, holding only a GPS IFD. Build makes the data
 * with its own allocator, clears every library option and sets Intel byte order. It then adds the
 * version, references, coordinates and speed through AddEntry and its helpers, and the chain stops
 * at the first entry that cannot be allocated. Only when all of them succeed is the data saved and
 * wrapped in a marker and a big-endian length. Every libexif object is released before returning,
 * on success and on failure alike.
 */
#include "present/CExifGpsBlock.h"

#include <libexif/exif-data.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "present/CJpegWriter.h"

namespace zr {
namespace {

// Tag numbers of the GPS IFD entries written here, cast to libexif's tag type.
constexpr ExifTag kGpsVersionId = static_cast<ExifTag>(0x0000);
constexpr ExifTag kGpsLatitudeRef = static_cast<ExifTag>(0x0001);
constexpr ExifTag kGpsLatitude = static_cast<ExifTag>(0x0002);
constexpr ExifTag kGpsLongitudeRef = static_cast<ExifTag>(0x0003);
constexpr ExifTag kGpsLongitude = static_cast<ExifTag>(0x0004);
constexpr ExifTag kGpsSpeedRef = static_cast<ExifTag>(0x000C);
constexpr ExifTag kGpsSpeed = static_cast<ExifTag>(0x000D);

// Adds an entry of `components` values of `format` to the GPS IFD; returns
// its data for the caller to fill (null when memory is short).
unsigned char* AddEntry(ExifData* exif, ExifMem* mem, ExifTag tag, ExifFormat format,
                        unsigned long components) {
    ExifEntry* entry = exif_entry_new_mem(mem);
    if (!entry) return nullptr;
    // Example: three rationals take 8 * 3 = 24 bytes. The block is zeroed, so any value a caller
    // leaves unset reads as 0.
    const unsigned size = exif_format_get_size(format) * components;
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, size));
    if (!entry->data) {
        exif_entry_unref(entry);
        return nullptr;
    }
    std::memset(entry->data, 0, size);
    entry->size = size;
    entry->tag = tag;
    entry->format = format;
    entry->components = components;
    exif_content_add_entry(exif->ifd[EXIF_IFD_GPS], entry);
    // The pointer is used by callers only while Build still holds the ExifData.
    unsigned char* data = entry->data;
    exif_entry_unref(entry);  // the IFD holds it now
    return data;
}

bool AddAscii(ExifData* exif, ExifMem* mem, ExifTag tag, char letter) {
    // Two ASCII components: the reference letter and its terminating zero.
    unsigned char* d = AddEntry(exif, mem, tag, EXIF_FORMAT_ASCII, 2);
    if (!d) return false;
    d[0] = static_cast<unsigned char>(letter);
    d[1] = 0;
    return true;
}

bool AddRationals(ExifData* exif, ExifMem* mem, ExifTag tag, const ExifRational* values,
                  unsigned count) {
    unsigned char* d = AddEntry(exif, mem, tag, EXIF_FORMAT_RATIONAL, count);
    if (!d) return false;
    for (unsigned i = 0; i < count; ++i)
        exif_set_rational(d + 8 * i, EXIF_BYTE_ORDER_INTEL, values[i]);
    return true;
}

bool AddCoordinate(ExifData* exif, ExifMem* mem, ExifTag tag, double value) {
    uint32_t deg = 0, min = 0, sec = 0;
    CExifGpsBlock::ToDms(value, deg, min, sec);
    // Whole units over a denominator of 1, so fractions of a second are lost; the sign is dropped
    // and the reference letter carries the hemisphere.
    const ExifRational dms[3] = {{deg, 1}, {min, 1}, {sec, 1}};
    return AddRationals(exif, mem, tag, dms, 3);
}

}  // namespace

void CExifGpsBlock::ToDms(double value, uint32_t& degrees, uint32_t& minutes, uint32_t& seconds) {
    // Example: 51.5074 gives 51 degrees and a fraction of 0.5074. That is 30.444 minutes, so 30,
    // and (0.5074 - 0.5) * 3600 = 26.64 seconds, so 26.
    const double magnitude = std::fabs(value);
    const double whole = std::floor(magnitude);
    const double fraction = magnitude - whole;
    degrees = static_cast<uint32_t>(whole);
    minutes = static_cast<uint32_t>(std::trunc(fraction * 60));
    const double rest = (fraction - minutes / 60.0) * 3600;
    // A remainder at or below zero gives 0 seconds rather than a negative value converted to
    // unsigned.
    seconds = rest > 0 ? static_cast<uint32_t>(std::trunc(rest)) : 0;
}

std::vector<uint8_t> CExifGpsBlock::Build(const ExifGpsValues& gps) {
    ExifMem* mem = exif_mem_new_default();
    ExifData* exif = exif_data_new_mem(mem);
    std::vector<uint8_t> segment;
    if (!mem || !exif) {
        if (exif) exif_data_unref(exif);
        if (mem) exif_mem_unref(mem);
        return segment;
    }
    // The block holds exactly what is set below: none of libexif's own
    // options, which would add mandatory IFD0 tags or drop tags behind our back.
    for (unsigned bit = 0; bit < 8; ++bit)
        exif_data_unset_option(exif, static_cast<ExifDataOption>(1u << bit));
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);

    // Speed in tenths of a km/h: 63.27 becomes 632/10, and zero or a negative speed gives 0/10.
    const ExifRational speed = {
        static_cast<ExifLong>(gps.speed > 0 ? std::trunc(gps.speed * 10) : 0), 10};
    bool ok = false;
    if (unsigned char* version = AddEntry(exif, mem, kGpsVersionId, EXIF_FORMAT_BYTE, 4)) {
        // Version bytes 2, 2, and the last two bytes stay at the zero AddEntry wrote.
        version[0] = 2;
        version[1] = 2;
        // A latitude or longitude of exactly zero takes the 'S' or 'W' reference.
        ok = AddAscii(exif, mem, kGpsLatitudeRef, gps.latitude > 0 ? 'N' : 'S') &&
             AddCoordinate(exif, mem, kGpsLatitude, gps.latitude) &&
             AddAscii(exif, mem, kGpsLongitudeRef, gps.longitude > 0 ? 'E' : 'W') &&
             AddCoordinate(exif, mem, kGpsLongitude, gps.longitude) &&
             AddAscii(exif, mem, kGpsSpeedRef, 'K') &&
             AddRationals(exif, mem, kGpsSpeed, &speed, 1);
    }
    unsigned char* tiff = nullptr;
    unsigned int tiffSize = 0;
    // Nothing is saved unless every entry above was added.
    if (ok) exif_data_save_data(exif, &tiff, &tiffSize);
    // The length field counts its own 2 bytes plus the data and must fit in 16 bits; empty or
    // oversized output leaves the segment empty.
    if (tiff && tiffSize > 0 && tiffSize + 2 <= 0xFFFF) {
        const unsigned length = tiffSize + 2;
        segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
        segment.insert(segment.end(), tiff, tiff + tiffSize);
    }
    // Freed through the same allocator the data was created with.
    if (tiff) exif_mem_free(mem, tiff);
    exif_data_unref(exif);
    exif_mem_unref(mem);
    return segment;
}

}  // namespace zr
