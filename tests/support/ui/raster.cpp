/*
 * Draws ImGui's draw lists into an opaque 8-bit image on the CPU, and encodes such an image as a
 * PNG without a compression library. rasterize walks the commands in list order and hands their
 * vertices, three at a time, to triangle, which blends into one float buffer for the whole frame.
 * Later triangles cover earlier ones, so that order must be kept. Bytes are made once at the end,
 * so rounding does not build up over overlapping layers. write_png shares no state with the
 * drawing and needs only an image with width times height pixels.
 */
#include "support/ui/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace sarnet::test {
namespace {

struct Texture {
  const unsigned char* rgba = nullptr;
  int width = 0;
  int height = 0;
};

// The target has no alpha: it starts black and counts as opaque.
struct Accum {
  float r = 0, g = 0, b = 0;
};

// Colours are not premultiplied. White at alpha 0.5 over black gives 0.5, and the same again gives
// 0.75.
void blend(Accum& dst, float r, float g, float b, float a) {
  dst.r = r * a + dst.r * (1 - a);
  dst.g = g * a + dst.g * (1 - a);
  dst.b = b * a + dst.b * (1 - a);
}

void triangle(std::vector<Accum>& out, int w, int h, const ImDrawVert& v0, const ImDrawVert& v1, const ImDrawVert& v2,
              const ImVec4& clip, const Texture& tex) {
  // Twice the signed area, its sign set by the winding. Dividing the edge products by it makes the
  // weights positive inside for either winding, so nothing is culled. Triangles with almost no
  // area are dropped before that division.
  const float area = (v1.pos.x - v0.pos.x) * (v2.pos.y - v0.pos.y) - (v2.pos.x - v0.pos.x) * (v1.pos.y - v0.pos.y);
  if (std::fabs(area) < 1e-12f) return;
  // The bounding box is cut to the image and the clip rectangle. Right and bottom clip edges are
  // exclusive: clip.z = 10 makes column 9 the last. If nothing is left, the end lies before the
  // start and the loops do not run.
  const int x0 = std::max({0, static_cast<int>(std::floor(std::min({v0.pos.x, v1.pos.x, v2.pos.x}))),
                           static_cast<int>(std::floor(clip.x))});
  const int x1 = std::min({w - 1, static_cast<int>(std::ceil(std::max({v0.pos.x, v1.pos.x, v2.pos.x}))),
                           static_cast<int>(std::ceil(clip.z)) - 1});
  const int y0 = std::max({0, static_cast<int>(std::floor(std::min({v0.pos.y, v1.pos.y, v2.pos.y}))),
                           static_cast<int>(std::floor(clip.y))});
  const int y1 = std::min({h - 1, static_cast<int>(std::ceil(std::max({v0.pos.y, v1.pos.y, v2.pos.y}))),
                           static_cast<int>(std::ceil(clip.w)) - 1});
  auto unpack = [](ImU32 c, int shift) { return static_cast<float>((c >> shift) & 0xFF) / 255.0f; };
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Coverage, colour and texture are all sampled at the pixel's centre.
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      float b0 = ((v1.pos.x - px) * (v2.pos.y - py) - (v2.pos.x - px) * (v1.pos.y - py)) / area;
      float b1 = ((v2.pos.x - px) * (v0.pos.y - py) - (v0.pos.x - px) * (v2.pos.y - py)) / area;
      float b2 = 1 - b0 - b1;
      if (b0 < 0 || b1 < 0 || b2 < 0) continue;
      float r = 0, g = 0, b = 0, a = 0;
      const ImDrawVert* vs[3] = {&v0, &v1, &v2};
      const float ws[3] = {b0, b1, b2};
      float u = 0, v = 0;
      for (int k = 0; k < 3; ++k) {
        r += ws[k] * unpack(vs[k]->col, IM_COL32_R_SHIFT);
        g += ws[k] * unpack(vs[k]->col, IM_COL32_G_SHIFT);
        b += ws[k] * unpack(vs[k]->col, IM_COL32_B_SHIFT);
        a += ws[k] * unpack(vs[k]->col, IM_COL32_A_SHIFT);
        u += ws[k] * vs[k]->uv.x;
        v += ws[k] * vs[k]->uv.y;
      }
      if (tex.rgba) {
        // Takes the nearest texel. The clamp is needed at the far edge: u = 1 with a width of 512
        // gives 512, one past the last column.
        const int tx = std::clamp(static_cast<int>(u * static_cast<float>(tex.width)), 0, tex.width - 1);
        const int ty = std::clamp(static_cast<int>(v * static_cast<float>(tex.height)), 0, tex.height - 1);
        const unsigned char* t = tex.rgba + ptrdiff_t{4} * (ptrdiff_t{ty} * tex.width + tx);
        r *= t[0] / 255.0f;
        g *= t[1] / 255.0f;
        b *= t[2] / 255.0f;
        a *= t[3] / 255.0f;
      }
      blend(out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)], r, g, b, a);
    }
  }
}

// Most significant byte first, as PNG and the zlib checksum want it.
void put32(std::vector<unsigned char>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<unsigned char>(x >> s));
}

// The CRC that PNG chunks carry. The table is built on the first call and kept; the register
// starts as all ones and is inverted at the end.
uint32_t crc32(const unsigned char* data, size_t n) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// `start` is taken after the length is written, because the CRC covers the type and the body but
// not the length. `type` must have at least four characters.
void chunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& body) {
  put32(png, static_cast<uint32_t>(body.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  put32(png, crc32(png.data() + start, png.size() - start));
}

}  // namespace

Image rasterize(const ImDrawData& data, const ImFontAtlas& atlas) {
  const int w = static_cast<int>(data.DisplaySize.x), h = static_cast<int>(data.DisplaySize.y);
  std::vector<Accum> acc(static_cast<size_t>(w * h));
  Texture tex;
  unsigned char* pixels = nullptr;
  // The call is not const because it may build or convert the atlas on demand. The pixels stay the
  // atlas's property, so they are not freed here. Every command samples this one texture; the
  // command's own texture id is not read.
  const_cast<ImFontAtlas&>(atlas).GetTexDataAsRGBA32(&pixels, &tex.width, &tex.height);
  tex.rgba = pixels;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) continue;
      const ImVec4 clip(cmd.ClipRect.x - data.DisplayPos.x, cmd.ClipRect.y - data.DisplayPos.y,
                        cmd.ClipRect.z - data.DisplayPos.x, cmd.ClipRect.w - data.DisplayPos.y);
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        // IdxOffset finds the command's part of the shared index buffer, and the indices count
        // from its VtxOffset.
        const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset + i;
        triangle(acc, w, h, list.VtxBuffer[static_cast<int>(cmd.VtxOffset + idx[0])],
                 list.VtxBuffer[static_cast<int>(cmd.VtxOffset + idx[1])],
                 list.VtxBuffer[static_cast<int>(cmd.VtxOffset + idx[2])], clip, tex);
      }
    }
  }
  Image image{w, h, std::vector<Rgba>(acc.size())};
  // Rounds to the nearest step, so 0.5 becomes 128, and clamps before narrowing so that no value
  // wraps.
  auto to8 = [](float c) { return static_cast<uint8_t>(std::clamp(std::lround(c * 255.0f), 0L, 255L)); };
  for (size_t i = 0; i < acc.size(); ++i) image.pixels[i] = {to8(acc[i].r), to8(acc[i].g), to8(acc[i].b), 255};
  return image;
}

bool write_png(const Image& image, const std::string& path) {
  std::vector<unsigned char> raw;
  for (int y = 0; y < image.height; ++y) {
    // Each PNG row starts with its filter type; 0 means the bytes are stored as they are.
    raw.push_back(0);
    for (int x = 0; x < image.width; ++x) {
      const Rgba p = image.at(x, y);
      raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
    }
  }
  // zlib stream of stored blocks.
  std::vector<unsigned char> z{0x78, 0x01};
  // A stored block has a 16-bit length, so 100000 bytes become blocks of 65535 and 34465. The test
  // for pos == 0 gives empty data its one final block.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    // The lowest bit marks the final block and the two type bits stay 0 for "stored". The length
    // and its complement follow, low byte first.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<unsigned char>(n & 0xFF));
    z.push_back(static_cast<unsigned char>(n >> 8));
    z.push_back(static_cast<unsigned char>(~n & 0xFF));
    z.push_back(static_cast<unsigned char>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
    if (last) break;
  }
  // Adler-32 over the uncompressed bytes, filter bytes included.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);

  std::vector<unsigned char> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  put32(ihdr, static_cast<uint32_t>(image.width));
  put32(ihdr, static_cast<uint32_t>(image.height));
  // Eight bits per channel, colour type 6 (RGBA), then the standard compression, filter method and
  // no interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first so the file is closed even after a short write; it also reports data that
  // failed to flush.
  return std::fclose(f) == 0 && ok;
}

// Alpha is left out of the comparison.
int distance(Rgba a, Rgba b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

}  // namespace sarnet::test
