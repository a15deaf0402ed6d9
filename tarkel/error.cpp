// SPDX-License-Identifier: MIT
#include <tarkel/error_internal.hpp>

#include <string>
#include <utility>

namespace tarkel {
namespace {

// Whether v is a named enumerator of its type. The compilers write a template's value argument in
// __PRETTY_FUNCTION__ as "... = tarkel::Errc::name]" when it has a name and as
// "... = (tarkel::Errc)29]" when it has none.
template <auto v>
consteval bool isEnumerator() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  return signature[signature.rfind("= ") + 2] != '(';
}

// Whether errorTable holds its rows in value order, one for every enumerator of Errc and of
// InternalErrc (among the values 0 to 255) and none for anything else.
template <std::size_t... values>
consteval bool tableIsComplete(std::index_sequence<values...>) {
  bool inOrder = true;
  for (std::size_t i = 0; i < errorTable.size(); ++i)
    inOrder &= errorTable[i].value == static_cast<int>(i) + 1;
  // By index, not through findError: a sanitizing build cannot compare the table's address with null
  // at compile time.
  auto rowMatches = [](std::size_t value, bool named, bool isPublic) {
    return named == (value >= 1 && value <= errorTable.size() && errorTable[value - 1].isPublic == isPublic);
  };
  return inOrder && (rowMatches(values, isEnumerator<static_cast<Errc>(values)>(), true) && ...) &&
         (rowMatches(values, isEnumerator<static_cast<InternalErrc>(values)>(), false) && ...);
}

static_assert(tableIsComplete(std::make_index_sequence<256>{}),
              "errorTable must hold one row, in value order, for each code of Errc and InternalErrc");

class TarkelCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarkel"; }

  std::string message(int value) const override {
    const ErrorEntry* row = findError(value);
    return row != nullptr ? std::string(row->message) : "unknown tarkel error";
  }

  std::error_condition default_error_condition(int value) const noexcept override {
    const ErrorEntry* row = findError(value);
    if (row == nullptr) return {value, *this};
    return row->condition;
  }

  // The out-of-range secret also counts as an invalid argument, like every other tarkel code.
  bool equivalent(int value, const std::error_condition& condition) const noexcept override {
    if (condition == std::errc::invalid_argument && static_cast<Errc>(value) == Errc::invalidPrivateKey)
      return true;
    return default_error_condition(value) == condition;
  }
};

constinit const TarkelCategory category;

}  // namespace

const std::error_category& errorCategory() noexcept { return category; }

std::error_code make_error_code(Errc e) noexcept { return {static_cast<int>(e), category}; }

std::error_code make_error_code(InternalErrc e) noexcept { return {static_cast<int>(e), category}; }

void raiseFatal(const char* message) { throw FatalError(message); }

}  // namespace tarkel
