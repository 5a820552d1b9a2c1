// Small readers and writers for the image files the data tools make: 8-bit BMP, and RGB PNG through libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_io.h"

namespace img {

// An 8-bit indexed image with a palette of 256 colours of 8-bit components.
struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;   // width * height, row 0 at the top
    uint8_t palette[256][3] = {};  // red, green, blue
};

inline void put_le16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put_le32(std::vector<uint8_t>& b, uint32_t v) {
    put_le16(b, v & 0xFFFF);
    put_le16(b, v >> 16);
}
inline uint32_t get_le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t get_le32(const uint8_t* p) { return get_le16(p) | get_le16(p + 2) << 16; }

// Written whole beside the old file and renamed over it, or not at all.
inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    return replace_file(path.c_str(), bytes.data(), bytes.size()).status == file_ok;
}

// A regular file of at most 16 MiB.
inline bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    return read_file_bytes(path.c_str(), file_size_limit, &bytes).status == file_ok;
}

// Uncompressed 8-bit Windows BMP (BITMAPINFOHEADER, 256 palette entries, rows bottom-up).
inline bool write_bmp8(const std::string& path, const Indexed& im) {
    const uint32_t stride = (uint32_t(im.width) + 3) & ~3u;
    const uint32_t data_offset = 14 + 40 + 256 * 4;
    const uint32_t size = data_offset + stride * uint32_t(im.height);
    std::vector<uint8_t> b;
    b.reserve(size);
    b.push_back('B');
    b.push_back('M');
    put_le32(b, size);
    put_le32(b, 0);
    put_le32(b, data_offset);
    put_le32(b, 40);
    put_le32(b, uint32_t(im.width));
    put_le32(b, uint32_t(im.height));
    put_le16(b, 1);
    put_le16(b, 8);
    put_le32(b, 0);
    put_le32(b, stride * uint32_t(im.height));
    put_le32(b, 2835);
    put_le32(b, 2835);
    put_le32(b, 256);
    put_le32(b, 0);
    for (int i = 0; i < 256; ++i) {
        b.push_back(im.palette[i][2]);
        b.push_back(im.palette[i][1]);
        b.push_back(im.palette[i][0]);
        b.push_back(0);
    }
    for (int y = im.height - 1; y >= 0; --y) {
        const uint8_t* row = &im.pixels[size_t(y) * size_t(im.width)];
        b.insert(b.end(), row, row + im.width);
        for (uint32_t p = uint32_t(im.width); p < stride; ++p) b.push_back(0);
    }
    return write_file(path, b);
}

// Reads the uncompressed 8-bit BMP files that write_bmp8 makes (bottom-up or top-down).
inline bool read_bmp8(const std::string& path, Indexed& im) {
    std::vector<uint8_t> b;
    if (!read_file(path, b) || b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t data_offset = get_le32(&b[10]);
    const uint32_t header_size = get_le32(&b[14]);
    const int32_t w = int32_t(get_le32(&b[18]));
    int32_t h = int32_t(get_le32(&b[22]));
    const uint32_t bpp = get_le16(&b[28]);
    const uint32_t compression = get_le32(&b[30]);
    uint32_t colours = get_le32(&b[46]);
    if (bpp != 8 || compression != 0 || w <= 0 || w > 16384 || h == 0) return false;
    const bool top_down = h < 0;
    if (top_down) h = -h;
    if (h > 16384) return false;
    if (colours == 0 || colours > 256) colours = 256;
    const size_t pal_at = 14 + size_t(header_size);
    const size_t stride = (size_t(w) + 3) & ~size_t(3);
    if (pal_at + colours * 4 > b.size() || data_offset + stride * size_t(h) > b.size()) return false;
    im.width = w;
    im.height = h;
    std::memset(im.palette, 0, sizeof im.palette);
    for (uint32_t i = 0; i < colours; ++i) {
        im.palette[i][0] = b[pal_at + 4 * i + 2];
        im.palette[i][1] = b[pal_at + 4 * i + 1];
        im.palette[i][2] = b[pal_at + 4 * i + 0];
    }
    im.pixels.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const int src_row = top_down ? y : h - 1 - y;
        std::memcpy(&im.pixels[size_t(y) * size_t(w)], &b[data_offset + stride * size_t(src_row)], size_t(w));
    }
    return true;
}

// PNG of 8 bits per channel, rows top to bottom, written through libpng (compressed as usual):
// `channels` 3 for RGB, 4 for RGBA.
inline bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
                      int channels) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) ||
        pixels.size() < size_t(width) * size_t(height) * size_t(channels))
        return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    FileReplacement out;
    if (begin_file_replacement(&out, path.c_str()).status != file_ok) return false;
    const bool encoded = png_image_write_to_stdio(&image, out.file, 0, pixels.data(), width * channels, nullptr) != 0;
    png_image_free(&image);
    if (!encoded) {
        abandon_file_replacement(&out);
        return false;
    }
    return finish_file_replacement(&out).status == file_ok;
}

inline bool write_png_rgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    return write_png(path, width, height, rgb, 3);
}

// Reads any PNG as 8-bit RGB (for tests and tools that look at pictures).
inline bool read_png_rgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes) || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGB;
    if (image.width == 0 || image.height == 0 || image.width > 65536 || image.height > 65536) {
        png_image_free(&image);
        return false;
    }
    rgb.assign(size_t(PNG_IMAGE_SIZE(image)), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}

}  // namespace img
