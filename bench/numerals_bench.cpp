// Throughput of the arithmetic alone, in the 64 KiB pieces the dialogue reads and through a sink
// of the 1 MiB blocks the dialogue writes: a base-2 numeral's value, that value's octal digits,
// and a base-8 numeral streamed to binary digits, for 10^3 to 10^7 characters, of random digits
// and of characters that are no digits (all 'z').
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "digit_sink.h"
#include "numerals.h"
#include "octal_stream.h"

namespace {

constexpr std::size_t piece = std::size_t{1} << 16;
constexpr std::size_t digit_block_size = std::size_t{1} << 20;

// `length` characters: random digits of `base` after a '1', or all `other` when it is not '\0'.
std::string numeral(std::size_t length, unsigned radix, char other) {
  std::mt19937_64 random(length);
  std::string text(length, other);
  if (other == '\0') {
    for (char& digit : text) {
      digit = static_cast<char>('0' + random() % radix);
    }
    text[0] = '1';
  }
  return text;
}

std::size_t discard(void* /*context*/, std::string_view digits, bool /*all*/) {
  benchmark::DoNotOptimize(digits.data());
  return digits.size();
}

binoct::Value binary_value_of(const std::string& text) {
  binoct::DigitText digits = binoct::digit_text(static_cast<std::int32_t>(text.size()));
  for (std::size_t first = 0; first < text.size(); first += piece) {
    binoct::digit_text_append(digits, std::string_view(text).substr(first, piece));
  }
  return binoct::numeral_value(std::move(digits));
}

void binary_value(benchmark::State& state, char other) {
  const std::string text = numeral(static_cast<std::size_t>(state.range(0)), 2, other);
  for (auto _ : state) {
    benchmark::DoNotOptimize(binary_value_of(text));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void octal_digits(benchmark::State& state, char other) {
  const binoct::Value value =
      binary_value_of(numeral(static_cast<std::size_t>(state.range(0)), 2, other));
  std::vector<char> block(digit_block_size);
  for (auto _ : state) {
    binoct::DigitSink sink{block, 0, discard, nullptr};
    binoct::numeral_digits(value, sink);
    binoct::sink_drain(sink);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) / 3);
}

void octal_stream(benchmark::State& state, char other) {
  const std::string text = numeral(static_cast<std::size_t>(state.range(0)), 8, other);
  std::vector<char> block(digit_block_size);
  for (auto _ : state) {
    binoct::DigitSink sink{block, 0, discard, nullptr};
    binoct::OctalStream stream = binoct::octal_stream(static_cast<std::int32_t>(text.size()));
    for (std::size_t first = 0; first < text.size(); first += piece) {
      binoct::octal_stream_append(stream, std::string_view(text).substr(first, piece), sink);
    }
    binoct::octal_stream_finish(stream, sink);
    binoct::sink_drain(sink);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK_CAPTURE(binary_value, digits, '\0')->RangeMultiplier(10)->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(binary_value, all_z, 'z')->RangeMultiplier(10)->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(octal_digits, digits, '\0')->RangeMultiplier(10)->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(octal_digits, all_z, 'z')->RangeMultiplier(10)->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(octal_stream, digits, '\0')->RangeMultiplier(10)->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(octal_stream, all_z, 'z')->RangeMultiplier(10)->Range(1000, 10'000'000);

}  // namespace

BENCHMARK_MAIN();
