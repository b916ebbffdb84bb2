#include "text_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace binoct {
namespace {

constexpr char ctrl_z = '\x1a';
constexpr char no_byte = '?';  // a character that no byte stands for

struct ByteOrderMark {
  std::string_view bytes;
  Encoding encoding;
};

constexpr std::array<ByteOrderMark, 3> byte_order_marks{{
    {"\xEF\xBB\xBF", Encoding::bytes},
    {"\xFF\xFE", Encoding::utf16_little_endian},
    {"\xFE\xFF", Encoding::utf16_big_endian},
}};

bool is_surrogate(unsigned unit, unsigned first) {
  return unit >= first && unit < first + 0x400;
}

// Decodes the UTF-16 units at `bytes`, as the decoder's encoding orders their bytes, in place:
// one character a unit but for the low surrogate after a high one, so that the characters never
// pass the bytes still to be read. For example the little-endian bytes 31 00 3D D8 00 DE 0A 00,
// "1", U+1F600 as its two surrogates, and a line feed, become the three characters "1?\n".
// Guarded by TextEncodings.EachEncodingSplitAtEveryByte (tests/dialogue_test.cpp).
Decoded decode_utf16(TextDecoder& decoder, char* bytes, std::size_t count) {
  const bool little_endian = decoder.encoding == Encoding::utf16_little_endian;
  Decoded decoded;
  std::size_t at = 0;
  for (; count - at >= 2; at += 2) {
    const unsigned first = static_cast<unsigned char>(bytes[at]);
    const unsigned second = static_cast<unsigned char>(bytes[at + 1]);
    const unsigned unit = little_endian ? first | (second << 8U) : (first << 8U) | second;
    if (decoder.after_high_surrogate && is_surrogate(unit, 0xDC00)) {
      decoder.after_high_surrogate = false;
      continue;
    }
    decoder.after_high_surrogate = is_surrogate(unit, 0xD800);
    if (decoder.ends_at_ctrl_z && unit == static_cast<unsigned>(ctrl_z)) {
      decoded.ended = true;
      return decoded;
    }
    bytes[decoded.characters++] = unit < 256 ? static_cast<char>(unit) : no_byte;
  }
  decoded.held = count - at;
  if (decoded.held > 0) {
    bytes[decoded.characters] = bytes[at];
  }
  return decoded;
}

}  // namespace

TextDecoder text_decoder(bool ends_at_ctrl_z) {
  TextDecoder decoder;
  decoder.ends_at_ctrl_z = ends_at_ctrl_z;
  return decoder;
}

Decoded decode_text(TextDecoder& decoder, char* bytes, std::size_t count) {
  std::size_t mark_length = 0;
  if (decoder.encoding == Encoding::undecided) {
    decoder.encoding = Encoding::bytes;
    for (const ByteOrderMark& mark : byte_order_marks) {
      const std::size_t compared = std::min(count, mark.bytes.size());
      if (std::string_view(bytes, compared) != mark.bytes.substr(0, compared)) {
        continue;
      }
      if (compared < mark.bytes.size()) {
        decoder.encoding = Encoding::undecided;  // a part of the mark: the next bytes tell
        return {0, count, false};
      }
      decoder.encoding = mark.encoding;
      mark_length = compared;
      break;
    }
    count -= mark_length;
    std::memmove(bytes, bytes + mark_length, count);
  }
  if (decoder.encoding != Encoding::bytes) {
    return decode_utf16(decoder, bytes, count);
  }
  Decoded decoded{count, 0, false};
  if (decoder.ends_at_ctrl_z) {
    if (const void* found = std::memchr(bytes, ctrl_z, count); found != nullptr) {
      decoded.characters = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
      decoded.ended = true;
    }
  }
  return decoded;
}

std::size_t decode_text_end(TextDecoder& decoder, char* bytes, std::size_t held) {
  if (decoder.encoding == Encoding::undecided) {
    decoder.encoding = Encoding::bytes;
    return held;  // a part of a byte-order mark, which holds no Ctrl-Z
  }
  if (held > 0) {
    bytes[0] = no_byte;  // the first byte of a UTF-16 unit, alone
    return 1;
  }
  return 0;
}

}  // namespace binoct
