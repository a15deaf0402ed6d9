// SPDX-License-Identifier: MIT
// Constant-time check of the 4x64 field under valgrind's memcheck. Every operation that promises
// constant time runs on operands that memcheck sees as undefined, so that a branch or an address that
// depends on them is reported; its result must carry their taint, and, made defined again, equal the
// same operation on the public values.
//
//   valgrind --error-exitcode=1 tarkel_field_4x64_ctcheck
//   valgrind --error-exitcode=99 tarkel_field_4x64_ctcheck --control
//
// The control also runs the variable-time inversion on a secret, which memcheck must report. Memcheck
// decodes mulx, adcx and adox but its cpuid hides ADX, so under valgrind the operations run whatever
// cpuid says.

#include <cstdio>
#include <cstring>
#include <string>

#include <tarkel/cpu_features.hpp>
#include <tarkel/endian.hpp>

#if TARKEL_HAVE_FIELD_4X64

#include <valgrind/memcheck.h>

#include <array>
#include <cstdint>
#include <vector>

#include <tarkel/field.hpp>
#include <tarkel/field_4x64.hpp>

namespace {

using tarkel::FieldElement4x64;

int failures = 0;

void fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  ++failures;
}

template <class T>
void hide(T& v) {
  VALGRIND_MAKE_MEM_UNDEFINED(&v, sizeof v);
}

template <class T>
void reveal(T& v) {
  VALGRIND_MAKE_MEM_DEFINED(&v, sizeof v);
}

// The number of bytes of v that memcheck holds as (partly) undefined; -1 when not under valgrind.
template <class T>
int undefinedBytes(const T& v) {
  std::array<std::uint8_t, sizeof v> vbits{};
  if (VALGRIND_GET_VBITS(&v, vbits.data(), sizeof v) != 1) return -1;
  int count = 0;
  for (const std::uint8_t b : vbits) count += b != 0;
  return count;
}

// The words and answer of one operation on a and b.
struct Outcome {
  std::array<std::uint64_t, 4> n{};
  int answer = 0;  // the boolean result, where there is one
  bool operator==(const Outcome&) const = default;
};

// Runs op on hidden copies of a and b and compares the outcome with op on the public values. Only
// what an operation writes is checked for taint: every byte of its words, or, when words says false,
// its answer (a truth value, so one bit).
template <class Op>
void check(const char* name, const FieldElement4x64& a, const FieldElement4x64& b, bool words, Op op) {
  const Outcome want = op(a, b);
  FieldElement4x64 sa = a, sb = b;
  hide(sa), hide(sb);
  Outcome got = op(sa, sb);
  const bool carried =
      words ? undefinedBytes(got.n) == static_cast<int>(sizeof got.n) : undefinedBytes(got.answer) > 0;
  if (RUNNING_ON_VALGRIND && !carried)
    fail(std::string(name) + ": the result does not carry the operands' taint");
  reveal(got);
  if (!(got == want)) fail(std::string(name) + ": differs from the public computation");
}

Outcome of(const FieldElement4x64& r, int answer = 0) { return {r.n, answer}; }

void checkAll(const FieldElement4x64& a, const FieldElement4x64& b) {
  using F = FieldElement4x64;
  check("mul", a, b, true, [](const F& x, const F& y) {
    F r;
    r.mul(x, y);
    return of(r);
  });
  check("sqr", a, b, true, [](const F& x, const F&) {
    F r;
    r.sqr(x);
    return of(r);
  });
  check("add", a, b, true, [](const F& x, const F& y) {
    F r = x;
    r.add(y);
    return of(r);
  });
  check("sub", a, b, true, [](const F& x, const F& y) {
    F r = x;
    r.sub(y);
    return of(r);
  });
  check("negate", a, b, true, [](const F& x, const F&) {
    F r;
    r.negate(x);
    return of(r);
  });
  check("mulInt", a, b, true, [](const F& x, const F&) {
    F r = x;
    r.mulInt(7);
    return of(r);
  });
  check("half", a, b, true, [](const F& x, const F&) {
    F r;
    r.half(x);
    return of(r);
  });
  check("normalize", a, b, true, [](const F& x, const F&) {
    F r = x;
    r.normalize();
    return of(r);
  });
  // The flag is secret too: the low bit of the second operand.
  check("cmov", a, b, true, [](const F& x, const F& y) {
    F r = x;
    r.cmov(y, y.n[0]);
    return of(r);
  });
  check("condNegate", a, b, true, [](const F& x, const F& y) {
    F r = x;
    r.condNegate(y.n[0]);
    return of(r);
  });
  check("isZero", a, b, false, [](const F& x, const F&) { return of(F{}, x.isZero()); });
  check("isOdd", a, b, false, [](const F& x, const F&) { return of(F{}, x.isOdd()); });
  check("equal", a, b, false, [](const F& x, const F& y) { return of(F{}, x.equal(y)); });
  check("getB32 and setB32", a, b, true, [](const F& x, const F&) {
    std::array<std::uint8_t, 32> bytes{};
    x.getB32(bytes);
    F r;
    const bool below = r.setB32(bytes);
    return of(r, below);
  });
  check("setB32 of p or more", a, b, false, [](const F& x, const F&) {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < 4; ++i) tarkel::writeBigEndian(bytes.data() + 24 - 8 * i, x.n[i]);
    F r;
    return of(r, r.setB32(bytes));
  });
  check("to and from FieldElement", a, b, true, [](const F& x, const F&) {
    tarkel::FieldElement e;
    x.toFieldElement(e);
    e.mulInt(3);  // a magnitude above 1 for the way back
    F r;
    r.fromFieldElement(e);
    return of(r);
  });
  check("inv", a, b, true, [](const F& x, const F&) {
    F r;
    r.inv(x);
    return of(r);
  });
  check("sqrt", a, b, true, [](const F& x, const F&) {
    F r;
    const bool square = r.sqrt(x);
    return of(r, square);
  });
}

FieldElement4x64 words(std::uint64_t w3, std::uint64_t w2, std::uint64_t w1, std::uint64_t w0) {
  FieldElement4x64 r;
  r.n = {w0, w1, w2, w3};
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bool control = argc > 1 && std::strcmp(argv[1], "--control") == 0;
  if (!tarkel::cpuHasMulxAdx() && !RUNNING_ON_VALGRIND) {
    std::printf("skipped: this processor lacks BMI2 or ADX\n");
    return 0;
  }
  if (!RUNNING_ON_VALGRIND)
    std::printf("note: not running under valgrind; only the results are checked, not the timing\n");

  constexpr std::uint64_t ones = ~std::uint64_t{0};
  const std::vector<FieldElement4x64> values = {
      words(0, 0, 0, 0),
      words(0, 0, 0, 1),
      words(ones, ones, ones, 0xFFFFFFFEFFFFFC2E),  // p - 1
      words(ones, ones, ones, 0xFFFFFFFEFFFFFC2F),  // p
      words(ones, ones, ones, ones - 976),          // whose square wraps in the last fold
      words(ones, ones, ones, ones),
      words(0x79BE667EF9DCBBAC, 0x55A06295CE870B07, 0x029BFCDB2DCE28D9, 0x59F2815B16F81798),
      words(0x483ADA7726A3C465, 0x5DA4FBFC0E1108A8, 0xFD17B448A6855419, 0x9C47D08FFB10D4B8)};
  for (const auto& a : values) {
    for (const auto& b : values) checkAll(a, b);
  }
  std::printf("4x64 field   %zu x %zu operand pairs, every constant-time operation on secret operands\n",
              values.size(), values.size());

  if (control) {
    for (const auto& a : values) {
      FieldElement4x64 s = a, r;
      hide(s);
      r.invVar(s);
      reveal(r);
    }
    std::printf("control      the variable-time inversion ran on secret operands\n");
  }

  if (failures != 0) {
    std::printf("%d check(s) failed\n", failures);
    return 1;
  }
  std::printf("all results correct\n");
  return 0;
}

#else

int main() {
  std::printf("skipped: built without the 4x64 field\n");
  return 0;
}

#endif  // TARKEL_HAVE_FIELD_4X64
