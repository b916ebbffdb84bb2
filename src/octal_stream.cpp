#include "octal_stream.h"

#include <algorithm>
#include <bit>

#include "digit_vectors.h"

namespace binoct {
namespace {

using Word = std::uint64_t;

// The window's width. What is still to come changes the magnitude by less than 26 units of its
// last place, which is below 2^12: so it changes the bits above the window by at most 1, up or
// down, and that is all the carry and borrow below need to handle.
constexpr unsigned window_width = 12;
constexpr Word window_mask = (Word{1} << window_width) - 1;

// While the value so far lies in this range, the characters still to come may yet make the
// result negative, zero or positive: they add less than 12 units of its last place (79 / 7 < 12),
// and take away less than 26 (176 / 7 < 26). So -12 and below stay negative, and 26 and above
// positive.
constexpr std::int64_t open_lowest = -11;
constexpr std::int64_t open_highest = 25;

// Runs of digits 0 to 7 at least this long take the direct way of take_digits.
constexpr std::size_t long_run = 32;
// take_everyday_groups takes at most this many characters at a time.
constexpr std::size_t groups_stretch = 1024;

void write_bit(OctalStream& stream, DigitSink& sink, unsigned bit) {
  if (bit == 0 && !stream.written_any) {
    return;  // a leading zero
  }
  stream.written_any = true;
  sink_put(sink, static_cast<char>('0' + bit));
}

void write_run(OctalStream& stream, DigitSink& sink, unsigned bit, std::uint64_t count) {
  if (count == 0 || (bit == 0 && !stream.written_any)) {
    return;
  }
  stream.written_any = true;
  sink_put_run(sink, static_cast<char>('0' + bit), count);
}

// Writes the low `count` (0 to 64) bits of `bits`, which has no bits above them, top first.
void write_bits(OctalStream& stream, DigitSink& sink, Word bits, unsigned count) {
  if (!stream.written_any) {
    if (bits == 0) {
      return;
    }
    count = static_cast<unsigned>(std::bit_width(bits));
    stream.written_any = true;
  }
  if (count > 0) {
    sink_put_bits(sink, bits << (64 - count), count);
  }
}

// Writes the pivot and the run, then the low `count` bits of `bits`: one word when they fit.
void write_pending_then(OctalStream& stream, DigitSink& sink, Word bits, unsigned count) {
  if (stream.run_length + count < 64) {
    const auto run = static_cast<unsigned>(stream.run_length);
    const Word run_bits = stream.run_bit == 0 ? 0 : ((Word{1} << run) - 1) << count;
    const Word all = (Word{stream.pivot} << (run + count)) | run_bits | bits;
    write_bits(stream, sink, all, run + count + 1);
    return;
  }
  write_bit(stream, sink, stream.pivot);
  write_run(stream, sink, stream.run_bit, stream.run_length);
  write_bits(stream, sink, bits, count);
}

// Appends `count` (at least 1) bits, all equal to `bit`, to those above the window: the run
// grows, or, when its bits differ, the pivot and all of the run but its last bit are final and
// that last bit is the new pivot.
void shift_in_run(OctalStream& stream, DigitSink& sink, unsigned bit, std::uint64_t count) {
  if (stream.run_length == 0 || stream.run_bit == bit) {
    stream.run_bit = bit;
    stream.run_length += count;
    return;
  }
  write_bit(stream, sink, stream.pivot);
  write_run(stream, sink, stream.run_bit, stream.run_length - 1);
  stream.pivot = stream.run_bit;
  stream.run_bit = bit;
  stream.run_length = count;
}

// Appends `count` (1 to 48) bits to those above the window. Of the string pivot, run, new bits,
// all that lies above the last run of equal bits and the bit before it is final and is written;
// that bit and that run are the new pivot and run. For example pivot 0, run 11, new bits 010:
// 0 11 010 ends in the run "0" after the pivot 1, so 0110 is written and pivot 1, run 0 stay.
// Guarded by OctalStream.WritesDigitsBeforeTheNumeralEnds.
void shift_in(OctalStream& stream, DigitSink& sink, Word bits, unsigned count) {
  const auto last = static_cast<unsigned>(bits & 1U);
  const auto run =
      std::min(static_cast<unsigned>(std::countr_zero(last == 1 ? ~bits : bits)), count);
  if (run < count) {
    write_pending_then(stream, sink, bits >> (run + 1), count - run - 1);
    stream.pivot = last ^ 1U;
    stream.run_bit = last;
    stream.run_length = run;
  } else {
    shift_in_run(stream, sink, last, count);
  }
}

// Adds 1 to the bits above the window when `toward` is 1, and takes 1 away when it is 0. A carry
// goes through a run of ones into the pivot, which is then 0: the pivot can never be a 1 that
// would carry into bits already written, because the bits above the window change by at most 1
// in all; a borrow is the same with ones and zeros swapped. Pivot 1 with run 000 plus 1 becomes
// 1 001: the pivot and all but the last zero are then final, and the new pivot is that zero.
// Guarded by Conversions.NonDigitAtEitherEndOfLongNumerals: 1777...7 and an 8 after it carry
// through all, 1000...0 and a '/' after it borrow through all.
void step_above_window(OctalStream& stream, DigitSink& sink, unsigned toward) {
  const unsigned away = toward ^ 1U;
  if (stream.run_length == 0 || stream.run_bit == toward) {
    stream.pivot = toward;
    stream.run_bit = away;
    return;
  }
  if (stream.run_length >= 2) {
    write_bit(stream, sink, stream.pivot);
    write_run(stream, sink, away, stream.run_length - 2);
    stream.pivot = away;
  }
  stream.run_bit = toward;
  stream.run_length = 1;
}

// Takes in characters worth `value` as a numeral of `bits` / 3 characters (at most sixteen).
void take_group_value(OctalStream& stream, DigitSink& sink, std::int64_t value, unsigned bits) {
  if (!stream.sign_known) {
    const std::int64_t so_far = stream.open_value * (std::int64_t{1} << bits) + value;
    if (so_far >= open_lowest && so_far <= open_highest) {
      stream.open_value = so_far;
      return;
    }
    stream.sign_known = true;
    stream.negative = so_far < 0;
    if (stream.negative) {
      sink_put(sink, '-');
    }
    // Below 2^55 in magnitude: 26 * 8^16 each from the value before and from the group.
    const Word magnitude =
        stream.negative ? 0 - static_cast<Word>(so_far) : static_cast<Word>(so_far);
    stream.window = magnitude & window_mask;
    shift_in(stream, sink, magnitude >> window_width, 48);
    return;
  }
  // The window shifted up by the group, plus the group: a magnitude grows by the value of a
  // positive result's characters, and by minus that of a negative one's.
  const std::int64_t limit = std::int64_t{1} << (window_width + bits);
  std::int64_t sum =
      static_cast<std::int64_t>(stream.window << bits) + (stream.negative ? -value : value);
  if (sum < 0) {
    sum += limit;
    step_above_window(stream, sink, 0);
  } else if (sum >= limit) {
    sum -= limit;
    step_above_window(stream, sink, 1);
  }
  shift_in(stream, sink, static_cast<Word>(sum) >> window_width, bits);
  stream.window = static_cast<Word>(sum) & window_mask;
}

// Writes the binary digits of the first `count` characters at `digits`, which are all digits 0
// to 7: three characters '0' or '1' each, as many at once as the sink has room for.
void write_octal_digits(DigitSink& sink, const char* digits, std::size_t count) {
  std::size_t index = 0;
  while (index < count) {
    char* out = sink_room(sink, 48);
    const std::size_t taken = std::min(count - index, (sink.buffer.size() - sink.filled) / 3);
    octal_to_binary(digits + index, taken, out);
    sink.filled += 3 * taken;
    index += taken;
  }
}

// Takes in `count` (at least 5) characters that are all digits 0 to 7, once the result is known
// to be positive and a nonzero bit of it is written. Such digits only append their bits, with no
// carry, so the bits that go above the window are those of the window and of all but the last
// four characters, which are the new window. Of those bits only the last run and the bit before
// it are held back, found by looking back from the end; the rest is written straight from the
// characters. For example window 000000000101 and the digits 3 4 7 7 then 1 2 3 4: the bits in
// are 000000000101 011 100 111 111, whose last run 111111 follows the 4's last bit 0. So the
// pivot and run held so far are written, then the window's 000000000101, the 3 as 011 and the
// 4's top bits 10; the 4's 0 is the new pivot, the six 1s the run, 001 010 011 100 the window.
// Guarded by RandomNumerals.DigitRunsEndingInEqualBits.
void take_digits(OctalStream& stream, DigitSink& sink, const char* digits, std::size_t count) {
  const std::size_t above = count - 4;
  const auto bit = static_cast<unsigned>(digit_value(digits[above - 1]) & 1);
  const char uniform = bit == 1 ? '7' : '0';
  std::size_t end = above;  // the characters from here to `above` are all `bit`s
  while (end > 0 && digits[end - 1] == uniform) {
    --end;
  }
  const Word previous_window = stream.window;
  stream.window = static_cast<Word>(group_value(digits + above, 4, 3));
  if (end == 0) {
    shift_in(stream, sink, previous_window, window_width);
    shift_in_run(stream, sink, bit, 3 * std::uint64_t{above});
    return;
  }
  // The last character with another bit: its bits below that one are `bit`s of the run.
  const auto last = static_cast<unsigned>(digit_value(digits[end - 1]));
  const auto same =
      static_cast<unsigned>(bit == 1 ? std::countr_one(last) : std::countr_zero(last));
  write_pending_then(stream, sink, previous_window, window_width);
  write_octal_digits(sink, digits, end - 1);
  write_bits(stream, sink, last >> (same + 1), 2 - same);
  stream.pivot = bit ^ 1U;
  stream.run_bit = bit;
  stream.run_length = same + 3 * std::uint64_t{above - end};
}

// take_group_value for groups of sixteen characters of any bytes, in the everyday case, with the
// stream's state in locals and the digits stored straight into the sink: once a nonzero bit is
// written, while the run held back is short and a group neither carries nor borrows into the
// bits above the window, nor makes them one run. Then pivot, run and the group's new bits above
// its own last run fit one word, which goes out as 64 characters of which the sink keeps those
// bits. It stops at the first group that is not such a case, which take_group_value then takes, and
// returns how many characters it took. Guarded by RandomNumerals.LongNumeralsOfAnyBytesMatchGmp.
template <typename Vectors>
[[gnu::always_inline]] inline std::size_t take_everyday_groups_with(OctalStream& stream,
                                                                    DigitSink& sink,
                                                                    const char* chars,
                                                                    std::size_t count) {
  constexpr Word above_limit = Word{1} << (window_width + 48);
  const bool negative = stream.negative;
  unsigned pivot = stream.pivot;
  unsigned run_bit = stream.run_bit;
  std::uint64_t run_length = stream.run_length;
  Word window = stream.window;
  char* const buffer = sink.buffer.data();
  char* out = buffer + sink.filled;
  // Takes in the next group, worth `value`; false where it is no everyday case.
  const auto take = [&](std::int64_t value) {
    const std::int64_t sum = static_cast<std::int64_t>(window << 48U) + (negative ? -value : value);
    if (sum < 0 || static_cast<Word>(sum) >= above_limit) {
      return false;
    }
    const Word above = static_cast<Word>(sum) >> window_width;  // 48 bits
    const auto last = static_cast<unsigned>(above & 1U);
    const auto run = static_cast<unsigned>(std::countr_zero(last == 1 ? ~above : above));
    if (run >= 48) {
      return false;
    }
    // Pivot, run, and the 47 - run bits above the group's last run and its pivot: at most 63.
    const unsigned fresh = 47 - run;
    const auto held = static_cast<unsigned>(run_length);
    const unsigned total = 1 + held + fresh;
    const Word run_bits = run_bit == 0 ? 0 : ((Word{1} << held) - 1) << fresh;
    const Word final_bits = (Word{pivot} << (held + fresh)) | run_bits | (above >> (run + 1));
    if (buffer + sink.buffer.size() - out < 64) {
      sink.filled = static_cast<std::size_t>(out - buffer);
      sink_make_room(sink);
      out = buffer + sink.filled;
    }
    Vectors::store(out, final_bits << (64 - total));
    out += total;
    pivot = last ^ 1U;
    run_bit = last;
    run_length = run;
    window = static_cast<Word>(sum) & window_mask;
    return true;
  };
  std::size_t index = 0;
  // Two groups a step, whose values come at once.
  while (count - index >= 32 && run_length < 16) {
    const std::array<std::int64_t, 2> values = Vectors::values(chars + index);
    if (!take(values[0])) {
      break;
    }
    index += 16;
    if (run_length >= 16 || !take(values[1])) {
      break;
    }
    index += 16;
  }
  for (; count - index >= 16 && run_length < 16 && take(Vectors::value(chars + index));
       index += 16) {
  }
  sink.filled = static_cast<std::size_t>(out - buffer);
  stream.pivot = pivot;
  stream.run_bit = run_bit;
  stream.run_length = run_length;
  stream.window = window;
  return index;
}

struct PortableVectors {
  static std::int64_t value(const char* chars) { return sixteen_value<3>(chars); }
  static std::array<std::int64_t, 2> values(const char* chars) {
    return {sixteen_value<3>(chars), sixteen_value<3>(chars + 16)};
  }
  static void store(char* out, Word bits) { store_sixty_four_bits(out, bits); }
};

#if defined(__x86_64__) && defined(__GNUC__)
struct Avx2Vectors {
  [[gnu::target("avx2")]] static std::int64_t value(const char* chars) {
    return sixteen_value_sse2<3>(chars);
  }
  [[gnu::target("avx2")]] static std::array<std::int64_t, 2> values(const char* chars) {
    return sixteen_values_avx2<3>(chars);
  }
  [[gnu::target("avx2")]] static void store(char* out, Word bits) {
    store_sixty_four_bits_avx2(out, bits);
  }
};

[[gnu::target("avx2"), gnu::flatten]] std::size_t take_everyday_groups_avx2(OctalStream& stream,
                                                                            DigitSink& sink,
                                                                            const char* chars,
                                                                            std::size_t count) {
  return take_everyday_groups_with<Avx2Vectors>(stream, sink, chars, count);
}
#endif

std::size_t take_everyday_groups(OctalStream& stream, DigitSink& sink, const char* chars,
                                 std::size_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx2()) {
    return take_everyday_groups_avx2(stream, sink, chars, count);
  }
#endif
  return take_everyday_groups_with<PortableVectors>(stream, sink, chars, count);
}

}  // namespace

OctalStream octal_stream(std::int32_t count) {
  OctalStream stream;
  stream.count_left = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  return stream;
}

void octal_stream_append(OctalStream& stream, std::string_view chars, DigitSink& sink,
                         std::size_t digits_at_start) {
  const auto most =
      static_cast<std::size_t>(std::min<std::uint64_t>(chars.size(), stream.count_left));
  const char* const start = chars.data();
  std::size_t index = 0;
  while (index < most) {
    const std::size_t left = most - index;
    if (stream.written_any) {
      // A long run of digits 0 to 7 goes out straight from its characters.
      if (left >= long_run && !stream.negative && all_digits(load_eight(start + index), 3)) {
        const std::size_t digits = index < digits_at_start
                                       ? std::min(digits_at_start - index, left)
                                       : digit_run_length(start + index, left, 3);
        if (digits >= long_run) {
          take_digits(stream, sink, start + index, digits);
          index += digits;
          continue;
        }
      }
      // Other characters, a stretch at a time, so that a long run after them is seen soon.
      const std::size_t taken =
          take_everyday_groups(stream, sink, start + index, std::min(left, groups_stretch));
      index += taken;
      if (taken > 0) {
        continue;
      }
    }
    if (left >= 16) {
      take_group_value(stream, sink, sixteen_value<3>(start + index), 48);
      index += 16;
    } else {
      take_group_value(stream, sink, group_value(start + index, left, 3),
                       3 * static_cast<unsigned>(left));
      index = most;
    }
  }
  stream.count_left -= most;
}

void octal_stream_finish(OctalStream& stream, DigitSink& sink) {
  if (!stream.sign_known) {
    if (stream.open_value < 0) {
      sink_put(sink, '-');
    }
    const auto magnitude =
        static_cast<Word>(stream.open_value < 0 ? -stream.open_value : stream.open_value);
    if (magnitude == 0) {
      sink_put(sink, '0');
    } else {
      write_bits(stream, sink, magnitude, 0);
    }
    return;
  }
  write_pending_then(stream, sink, stream.window, window_width);
}

}  // namespace binoct
