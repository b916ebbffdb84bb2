// How the bytes of the input become the characters of its entries, as the platform writes text.
// Input is read byte for byte, as it is, but for what its very first bytes say: a UTF-8
// byte-order mark (EF BB BF) there is skipped, and a UTF-16 one (FF FE, little-endian; FE FF,
// big-endian) makes the rest UTF-16, as Windows's Notepad ("Unicode") and PowerShell 5.1's `>`
// write it. In UTF-16 each character below 256 is the byte of that value, and every other one,
// such as a pair of surrogates or a lone one, is the one character '?', as Windows writes a
// character that its code page lacks; so is a last byte that no second byte completes. Where the
// input ends at a Ctrl-Z (a file or pipe on Windows, as the C library's text mode reads one there),
// the first Ctrl-Z character ends it, and nothing after it is read. A byte-order mark anywhere but
// at the very start is characters as any others. Pure: the bytes are decoded where they lie.
#pragma once

#include <cstddef>

namespace binoct {

enum class Encoding : unsigned char {
  undecided,  // the first bytes are a part of a byte-order mark, or none has come yet
  bytes,      // each byte a character, as it is
  utf16_little_endian,
  utf16_big_endian,
};

struct TextDecoder {
  Encoding encoding = Encoding::undecided;
  bool ends_at_ctrl_z = false;
  // The last UTF-16 unit was a high surrogate, already given as '?': a low one after it is that
  // same character.
  bool after_high_surrogate = false;
};

// What decode_text made of the bytes it was given.
struct Decoded {
  std::size_t characters = 0;  // now at the start of the bytes
  std::size_t held = 0;        // bytes that are no characters yet, right after them
  bool ended = false;          // a Ctrl-Z ended the input: nothing after it counts
};

// A decoder for input that ends at a Ctrl-Z character where `ends_at_ctrl_z` says so.
[[nodiscard]] TextDecoder text_decoder(bool ends_at_ctrl_z);

// Decodes in place the `count` bytes at `bytes`: those held by the call before (which the caller
// keeps at their start) and those just read after them. The characters take their place from the
// start, and the bytes held for the next call, at most 2 (a part of a byte-order mark, or the
// first byte of a UTF-16 unit), follow them. Time is linear in the bytes, and nothing at all where
// they are bytes as they are, with no Ctrl-Z to look for.
[[nodiscard]] Decoded decode_text(TextDecoder& decoder, char* bytes, std::size_t count);

// At the end of the input, the characters of the `held` bytes at `bytes`, which decode_text left
// there: a part of a byte-order mark is characters as it is, and a UTF-16 unit's first byte alone
// is '?'. Returns how many there are, at most `held`, in place.
[[nodiscard]] std::size_t decode_text_end(TextDecoder& decoder, char* bytes, std::size_t held);

}  // namespace binoct
