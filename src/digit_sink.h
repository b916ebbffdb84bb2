// Where a conversion writes the digits of its result: a buffer of the caller's that the conversion
// fills and hands to the caller's drain whenever it is full. A conversion never holds a whole
// result, however long: its output costs the buffer and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "digit_words.h"

namespace binoct {

struct DigitSink {
  std::span<char> buffer;  // at least sink_minimum_size characters
  std::size_t filled = 0;
  // Takes digits from the start of the buffer and returns how many it took: all of them when
  // `all` is set; when the buffer is full, a prefix of its choosing that leaves at most
  // buffer.size() - sink_minimum_size of them, which move to the front. It may write them
  // anywhere, or fail to: the sink goes on either way, and the caller learns of a failure from
  // where the digits went.
  std::size_t (*drain)(void* context, std::string_view digits, bool all) = nullptr;
  void* context = nullptr;
};

// The smallest buffer a sink may have: the most characters one put below writes at once.
inline constexpr std::size_t sink_minimum_size = 64;

// Hands all that the buffer holds to the drain and empties it. A conversion's caller calls it
// when the conversion is done, or before it waits.
inline void sink_drain(DigitSink& sink) {
  if (sink.filled > 0) {
    sink.drain(sink.context, {sink.buffer.data(), sink.filled}, true);
    sink.filled = 0;
  }
}

// Makes room in a full buffer: hands what it holds to the drain and keeps what the drain left,
// moved to the front. A conversion calls it when it finds too little room.
inline void sink_make_room(DigitSink& sink) {
  const std::size_t taken = sink.drain(sink.context, {sink.buffer.data(), sink.filled}, false);
  std::memmove(sink.buffer.data(), sink.buffer.data() + taken, sink.filled - taken);
  sink.filled -= taken;
}

// Room for `count` (at most sink_minimum_size) more characters, making room first when there is
// less. The caller writes there and adds what it wrote to `filled`.
inline char* sink_room(DigitSink& sink, std::size_t count) {
  if (sink.buffer.size() - sink.filled < count) {
    sink_make_room(sink);
  }
  return sink.buffer.data() + sink.filled;
}

inline void sink_put(DigitSink& sink, char character) {
  *sink_room(sink, 1) = character;
  ++sink.filled;
}

// Writes `text`, at most sink_minimum_size characters.
inline void sink_put_text(DigitSink& sink, std::string_view text) {
  std::memcpy(sink_room(sink, text.size()), text.data(), text.size());
  sink.filled += text.size();
}

// Writes `character` `count` times.
inline void sink_put_run(DigitSink& sink, char character, std::uint64_t count) {
  while (count > 0) {
    if (sink.filled == sink.buffer.size()) {
      sink_make_room(sink);
    }
    const std::size_t room = sink.buffer.size() - sink.filled;
    const std::size_t length = count < room ? static_cast<std::size_t>(count) : room;
    std::memset(sink.buffer.data() + sink.filled, character, length);
    sink.filled += length;
    count -= length;
  }
}

// Writes the top `count` (0 to 64) bits of `bits` as the characters '0' and '1', the top bit
// first, eight at a time. All 64 go into the room, whatever the count, so that no branch
// depends on it; the buffer keeps the first `count`.
inline void sink_put_bits(DigitSink& sink, std::uint64_t bits, unsigned count) {
  store_sixty_four_bits(sink_room(sink, 64), bits);
  sink.filled += count;
}

}  // namespace binoct
