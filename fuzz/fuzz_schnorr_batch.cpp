// SPDX-License-Identifier: MIT
// BIP 340 batch verification under arbitrary input, against verification one by one: 1 to 24
// signatures read from the input (raw, or made by tarkel and left alone or changed, see
// schnorr_inputs.hpp, some repeated), whose batch is valid exactly when every one is, and whose first
// invalid one, when asked for, is the first that verification alone refuses, with its reason.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <tarkel/error.hpp>
#include <tarkel/schnorr.hpp>

#include "fuzz_support.hpp"
#include "schnorr_inputs.hpp"

namespace tarkel::fuzz {

void checkInput(std::span<const std::uint8_t> input) {
  Reader in(input);
  const std::size_t count = 1 + in.byte() % 24;
  std::vector<SchnorrInput> inputs;
  std::vector<SchnorrBatchItem> items;
  inputs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // A byte with the top bit set repeats an earlier signature instead of reading a new one.
    const std::uint8_t repeat = in.byte();
    if ((repeat & 0x80) != 0 && !inputs.empty()) {
      inputs.push_back(inputs[repeat % inputs.size()]);
    } else {
      inputs.push_back(readSchnorrInput(in));
    }
    XOnlyPublicKey key;
    // Keys that do not parse never reach a batch; the parser has its own target.
    if (XOnlyPubkeyParse(key, inputs.back().key)) continue;
    items.push_back({inputs.back().signature, inputs.back().message, key});
  }

  std::size_t want = items.size();
  std::error_code wantEc;
  for (std::size_t i = 0; i < items.size() && want == items.size(); ++i) {
    wantEc = SchnorrVerify(*ContextStatic, items[i].signature, items[i].message, items[i].key).error();
    if (wantEc) want = i;
  }
  const Verdict whole = SchnorrVerifyBatch(*ContextStatic, items);
  TARKEL_FUZZ_CHECK(whole.valid() == (want == items.size()));
  std::size_t got = 0;
  const std::error_code named = SchnorrVerifyBatch(*ContextStatic, items, got).error();
  TARKEL_FUZZ_CHECK(got == want);
  TARKEL_FUZZ_CHECK(named == wantEc);
}

}  // namespace tarkel::fuzz
