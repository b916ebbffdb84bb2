// Throughput of the arithmetic alone: the value of a numeral, and writing a value's digits in the
// blocks the dialogue uses, for numerals of 10^3 to 10^7 digits in both directions.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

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
BENCHMARK_CAPTURE(numeral_digits, binary_to_octal, binary, octal)
    ->RangeMultiplier(10)
    ->Range(1000, 10'000'000);
BENCHMARK_CAPTURE(numeral_digits, octal_to_binary, octal, binary)
    ->RangeMultiplier(10)
    ->Range(1000, 10'000'000);

}  // namespace

BENCHMARK_MAIN();
