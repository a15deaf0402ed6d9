// SPDX-License-Identifier: MIT
#include <tarkel/ecmult.hpp>

#include <algorithm>

#include <tarkel/always_inline.hpp>

namespace tarkel {
namespace {

constexpr std::size_t tableSizeA = ecmultTableSizeA;

// The odd multiples (2i + 1)*a and (2i + 1)*lambda*a, affine over either field type, for a finite a on
// the curve: the shared table of oddMultiples, brought back to the curve with one inversion of its z.
template <class A>
void oddMultiplesVar(std::array<A, tableSizeA>& multiples, std::array<A, tableSizeA>& lambdaMultiples,
                     const A& a) {
  FieldOf<A> z, zInv, zInv2, zInv3;
  oddMultiples(std::span(multiples), z, a);
  zInv.invVar(z);
  zInv2.sqr(zInv);
  zInv3.mul(zInv2, zInv);
  for (std::size_t i = 0; i < tableSizeA; ++i) {
    multiples[i].x.mul(multiples[i].x, zInv2);
    multiples[i].y.mul(multiples[i].y, zInv3);
    mulLambda(lambdaMultiples[i], multiples[i]);
  }
}

// The table entry of a non-zero NAF digit: the multiple |digit| of the table, negated for a negative
// digit. The entries are products, of magnitude 1 over FieldElement.
template <class A>
TARKEL_ALWAYS_INLINE void entryOf(A& r, const A* table, int digit) {
  if (digit > 0) {
    r = table[(digit - 1) / 2];
  } else {
    const A& e = table[(-digit - 1) / 2];
    r.x = e.x;
    r.y.negate(e.y, 1);
    r.infinity = false;
  }
}

template <class A>
TARKEL_ALWAYS_INLINE void entryOf(A& r, const std::array<AffinePointStorage, ecmultTableSize>& table,
                                  int digit) {
  setEntry(r, table[static_cast<std::size_t>((digit < 0 ? -digit : digit) - 1) / 2],
           static_cast<std::uint64_t>(digit < 0));
}

// The NAF digits of a point's split scalar: empty where the point is at infinity or its scalar 0.
struct PointDigits {
  HalfNaf a1, a2;
  bool used = false;

  void set(const GroupElementAffine& a, const Scalar& na) {
    if (a.infinity || na.isZero()) return;
    Scalar k1, k2;
    splitLambda(k1, k2, na);
    a1.set(k1, ecmultWindowA);
    a2.set(k2, ecmultWindowA);
    used = true;
  }
};

// The NAF digits of the generator's split scalar, all 0 for ng = 0.
struct GeneratorDigits {
  HalfNaf g1, g2;

  explicit GeneratorDigits(const Scalar& ng) {
    if (ng.isZero()) return;
    Scalar k1, k2;
    splitLambda(k1, k2, ng);
    g1.set(k1, ecmultWindowG);
    g2.set(k2, ecmultWindowG);
  }
};

// The joint loop of the sum of bases[j]*n_j and ng*G over the field F, from the digits of each.
template <class F, std::size_t N>
void multiply(GroupElementJacobian& r, const std::array<const GroupElementAffine*, N>& bases,
              const std::array<PointDigits, N>& d, const GeneratorDigits& g) {
  using A = AffineOver<F>;
  std::array<std::array<A, tableSizeA>, N> multiples, lambdaMultiples;
  std::size_t length = std::max(g.g1.length, g.g2.length);
  for (std::size_t j = 0; j < N; ++j) {
    if (!d[j].used) continue;
    A aF;
    convertPoint(aF, *bases[j]);
    oddMultiplesVar(multiples[j], lambdaMultiples[j], aF);
    length = std::max({length, d[j].a1.length, d[j].a2.length});
  }

  JacobianOver<F> acc;
  points::setInfinity(acc);
  A entry;
  const auto addFrom = [&](const auto& table, int digit) {
    if (digit == 0) return;
    entryOf(entry, table, digit);
    points::addGeVar(acc, acc, entry);
  };
  for (std::size_t i = length; i-- > 0;) {
    if (!acc.infinity) points::double_(acc, acc);
    for (std::size_t j = 0; j < N; ++j) {
      addFrom(multiples[j].data(), d[j].a1.digits[i]);
      addFrom(lambdaMultiples[j].data(), d[j].a2.digits[i]);
    }
    addFrom(ecmultTableG, g.g1.digits[i]);
    addFrom(ecmultTableLambdaG, g.g2.digits[i]);
  }
  convertPoint(r, acc);
}

}  // namespace

void HalfNaf::set(const Scalar& half, int w) {
  const SignedHalf h = signedHalf(half);
  length = wnafVar(digits, h.magnitude, w);
  if (h.negative != 0) {
    for (std::size_t i = 0; i < length; ++i) digits[i] = -digits[i];
  }
}

void ecmultTablesVar(std::span<AffineTableA> multiples, std::span<AffineTableA> lambdaMultiples,
                     std::span<const GroupElementAffine* const> points) {
  if (multiples.size() != points.size() || lambdaMultiples.size() != points.size() ||
      points.size() > ecmultTablesMax)
    raiseFatal("ecmultTablesVar spans differ in size");
  overField(engineField(), [&]<class F>() {
    using A = AffineOver<F>;
    std::array<std::array<A, tableSizeA>, ecmultTablesMax> m;
    std::array<F, ecmultTablesMax> z, prefix;
    F one, running;
    one.setInt(1);
    running = one;
    // Each table on its own curve y^2 = x^3 + 7z^6, then every z inverted at once (Montgomery's trick).
    for (std::size_t j = 0; j < points.size(); ++j) {
      z[j] = one;
      if (points[j] != nullptr) {
        A aF;
        convertPoint(aF, *points[j]);
        oddMultiples(std::span(m[j]), z[j], aF);
      }
      prefix[j] = running;
      running.mul(running, z[j]);
    }
    F inverse;
    inverse.invVar(running);
    for (std::size_t j = points.size(); j-- > 0;) {
      F zInv, zInv2, zInv3;
      zInv.mul(inverse, prefix[j]);  // 1/z[j]
      inverse.mul(inverse, z[j]);    // 1/(z[0]...z[j-1])
      if (points[j] == nullptr) continue;
      zInv2.sqr(zInv);
      zInv3.mul(zInv2, zInv);
      for (std::size_t i = 0; i < tableSizeA; ++i) {
        A e = m[j][i], le;
        e.x.mul(e.x, zInv2);
        e.y.mul(e.y, zInv3);
        mulLambda(le, e);
        e.x.toStorage(multiples[j][i].x);
        e.y.toStorage(multiples[j][i].y);
        le.x.toStorage(lambdaMultiples[j][i].x);
        le.y.toStorage(lambdaMultiples[j][i].y);
      }
    }
  });
}

std::size_t wnafVar(std::span<int> digits, const Scalar& s, int w) {
  const std::size_t length = digits.size();
  std::fill(digits.begin(), digits.end(), 0);
  // s < 2^(length - 1), so that the last carry has a digit to go to.
  const std::size_t top = length == 0 ? 0 : length - 1;
  for (std::size_t bit = top; bit < 256; bit += 32) {
    if (s.getBits(bit, std::min<std::size_t>(32, 256 - bit)) != 0) raiseFatal("scalar too large for its NAF");
  }

  std::size_t used = 0;
  std::uint32_t carry = 0;
  for (std::size_t bit = 0; bit < length;) {
    if (s.getBits(bit, 1) == carry) {
      ++bit;
      continue;
    }
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(w), 256 - bit);
    // bit + carry is 1 here, so the window is odd: digit = window - 2^w when it reaches 2^(w-1).
    int digit = static_cast<int>(s.getBits(bit, count)) + static_cast<int>(carry);
    carry = (static_cast<std::uint32_t>(digit) >> (w - 1)) & 1;
    digit -= static_cast<int>(carry) << w;
    digits[bit] = digit;
    used = bit + 1;
    bit += static_cast<std::size_t>(w);
  }
  return used;
}

void ecmultVarOver(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na, const Scalar& ng,
                   EngineField field) {
  std::array<PointDigits, 1> d;
  d[0].set(a, na);
  const GeneratorDigits g(ng);
  overField(field, [&]<class F>() { multiply<F, 1>(r, {&a}, d, g); });
}

void ecmultVar(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na, const Scalar& ng) {
  ecmultVarOver(r, a, na, ng, engineField());
}

void ecmultTwoVar(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na,
                  const GroupElementAffine& b, const Scalar& nb, const Scalar& ng) {
  std::array<PointDigits, 2> d;
  d[0].set(a, na);
  d[1].set(b, nb);
  const GeneratorDigits g(ng);
  overField(engineField(), [&]<class F>() { multiply<F, 2>(r, {&a, &b}, d, g); });
}

}  // namespace tarkel
