// Throughput of the arithmetic alone: the value of a numeral, gathering a numeral's characters in
// the pieces the dialogue reads, and writing a value's digits in the blocks the dialogue uses, for
// numerals of 10^3 to 10^7 characters in both directions.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "numerals.h"

namespace {

std::string random_numeral(std::size_t length, binoct::Base base) {
  std::mt19937_64 random(length);
  const unsigned radix = static_cast<unsigned>(base);
  std::string text(length, '0');
  for (char& digit : text) {
    digit = static_cast<char>('0' + random() % radix);
  }
  text[0] = '1';
  return text;
}

void numeral_value(benchmark::State& state, binoct::Base base) {
  const std::string text = random_numeral(static_cast<std::size_t>(state.range(0)), base);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        binoct::numeral_value(text, static_cast<std::int32_t>(text.size()), base));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Characters gathered as the dialogue reads them, in pieces of 64 KiB: the digits of the base
// first, then whatever else, and the value of the whole. `other` fills the numeral with one
// character that is no digit of the base; '\0' keeps the numeral's random digits.
void gathered_value(benchmark::State& state, binoct::Base base, char other) {
  std::string text = random_numeral(static_cast<std::size_t>(state.range(0)), base);
  if (other != '\0') {
    text.assign(text.size(), other);
  }
  constexpr std::size_t piece = std::size_t{1} << 16;
  for (auto _ : state) {
    binoct::DigitText digits = binoct::digit_text(static_cast<std::int32_t>(text.size()), base);
    for (std::size_t first = 0; first < text.size(); first += piece) {
      const std::string_view chars = std::string_view(text).substr(first, piece);
      const std::size_t taken = binoct::digit_text_append_digits(digits, chars);
      binoct::digit_text_append(digits, chars.substr(taken));
    }
    benchmark::DoNotOptimize(binoct::numeral_value(std::move(digits)));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void numeral_digits(benchmark::State& state, binoct::Base from, binoct::Base to) {
  const std::string text = random_numeral(static_cast<std::size_t>(state.range(0)), from);
  const binoct::Value value =
      binoct::numeral_value(text, static_cast<std::int32_t>(text.size()), from);
  const std::size_t total = binoct::numeral_digit_count(value, to);
  std::array<char, std::size_t{1} << 16> block{};
  for (auto _ : state) {
    for (std::size_t first = 0; first < total; first += block.size()) {
      benchmark::DoNotOptimize(binoct::numeral_digits(value, to, first, block));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total));
}

constexpr auto binary = binoct::Base::binary;
constexpr auto octal = binoct::Base::octal;

BENCHMARK_CAPTURE(numeral_value, binary, binary)->RangeMultiplier(10)->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(numeral_value, octal, octal)->RangeMultiplier(10)->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(gathered_value, binary, binary, '\0')
    ->RangeMultiplier(10)
    ->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(gathered_value, octal, octal, '\0')->RangeMultiplier(10)->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(gathered_value, binary_all_z, binary, 'z')
    ->RangeMultiplier(10)
    ->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(gathered_value, octal_all_z, octal, 'z')
    ->RangeMultiplier(10)
    ->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(numeral_digits, binary_to_octal, binary, octal)
    ->RangeMultiplier(10)
    ->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(numeral_digits, octal_to_binary, octal, binary)
    ->RangeMultiplier(10)
    ->Range(1000, 10'000'000);

}  // namespace

BENCHMARK_MAIN();
