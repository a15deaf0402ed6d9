// SPDX-License-Identifier: MIT
#pragma once
// Modular inversion by divsteps (Bernstein and Yang, "Fast constant-time gcd computation and modular
// inversion", TCHES 2019), shared by the field and the scalars. One core, parameterized by the odd
// prime modulus M < 2^256 as constant data; each modulus is defined beside its type (field.hpp,
// scalar.hpp).
//
// Values are held in five signed 62-bit limbs: x = v[0] + v[1]*2^62 + v[2]*2^124 + v[3]*2^186 +
// v[4]*2^248. Carried means limbs 0..3 in [0, 2^62), so that the sign of x is the sign of v[4].
//
// Starting from f = M, g = x, the divsteps keep f = d*x and g = e*x (mod M) and reach g = 0 with
// f = +-1, so that x^-1 = +-d. They run in batches of 62 on the low 62 bits of f and g; each batch
// yields a transition matrix that is then applied to the full f, g and to d, e.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include <tarkel/ct.hpp>
#include <tarkel/fault.hpp>

namespace tarkel::modinv {

__extension__ using Int128 = __int128;

inline constexpr std::uint64_t mask62 = (std::uint64_t{1} << 62) - 1;

struct Signed62 {
  std::array<std::int64_t, 5> v{};
};

// An odd modulus M in signed 62-bit limbs (not necessarily carried: sparse limbs make products
// vanish), and M^-1 mod 2^62.
struct Modulus {
  Signed62 m;
  std::uint64_t inv62 = 0;
};

// The transition matrix of one batch of 62 divsteps: 2^62 * (f', g') = (u*f + v*g, q*f + r*g).
// |u| + |v| <= 2^62 and |q| + |r| <= 2^62, since every divstep at most doubles each row's sum.
struct Transition {
  std::int64_t u, v, q, r;
};

// m^-1 mod 2^62 for odd m by Newton's iteration, each step doubling the correct low bits (m is its
// own inverse to 3 bits).
constexpr std::uint64_t inverseMod2to62(std::uint64_t m) noexcept {
  std::uint64_t x = m;
  for (int i = 0; i < 5; ++i) x *= 2 - m * x;
  return x & mask62;
}

// Sets x to its carried form (same value); branch-free.
constexpr void carry(Signed62& x) noexcept {
  for (std::size_t i = 0; i < 4; ++i) {
    x.v[i + 1] += x.v[i] >> 62;
    x.v[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(x.v[i]) & mask62);
  }
}

// The limbs of a value given as four 64-bit words, least significant first.
constexpr Signed62 fromWords(const std::array<std::uint64_t, 4>& w) noexcept {
  return {{static_cast<std::int64_t>(w[0] & mask62),
           static_cast<std::int64_t>(((w[0] >> 62) | (w[1] << 2)) & mask62),
           static_cast<std::int64_t>(((w[1] >> 60) | (w[2] << 4)) & mask62),
           static_cast<std::int64_t>(((w[2] >> 58) | (w[3] << 6)) & mask62),
           static_cast<std::int64_t>(w[3] >> 56)}};
}

// The four 64-bit words of a carried x in [0, 2^256).
constexpr std::array<std::uint64_t, 4> toWords(const Signed62& x) noexcept {
  const auto v0 = static_cast<std::uint64_t>(x.v[0]), v1 = static_cast<std::uint64_t>(x.v[1]);
  const auto v2 = static_cast<std::uint64_t>(x.v[2]), v3 = static_cast<std::uint64_t>(x.v[3]);
  const auto v4 = static_cast<std::uint64_t>(x.v[4]);
  return {v0 | (v1 << 62), (v1 >> 2) | (v2 << 60), (v2 >> 4) | (v3 << 58), (v3 >> 6) | (v4 << 56)};
}

// Wipes a value that held a secret.
inline void wipe(Signed62& x) noexcept { memclear(x.v.data(), sizeof x.v); }

// One divstep (the paper's definition), on (delta, f, g) with f odd:
//   (1 - delta, g, (g - f)/2)            if delta > 0 and g is odd,
//   (1 + delta, f, (g + (g mod 2)*f)/2)  otherwise.
// The batches below track eta = -delta, whose sign bit is the swap condition. The halving of g is kept
// exact on the low bits by doubling f's row of the matrix instead.

// 62 divsteps from eta on the low 62 bits of f (odd) and g; returns the new eta. The same instructions
// for every input: the swap and the addition are done by mask.
inline std::int64_t divsteps62(std::int64_t eta, std::uint64_t f, std::uint64_t g, Transition& t) noexcept {
  std::uint64_t u = 1, v = 0, q = 0, r = 1;
#pragma GCC unroll 62
  for (int i = 0; i < 62; ++i) {
    const std::uint64_t odd = maskFromBit(g);
    const std::uint64_t swap = valueBarrier(static_cast<std::uint64_t>(eta >> 63) & odd);  // odd, delta > 0
    // g += f, or g -= f on a swap; then the old g, which f becomes on a swap, is g + f.
    g += ((f & odd) ^ swap) - swap, q += ((u & odd) ^ swap) - swap, r += ((v & odd) ^ swap) - swap;
    f += g & swap, u += q & swap, v += r & swap;
    eta = static_cast<std::int64_t>((static_cast<std::uint64_t>(eta) ^ swap) + ~swap);  // -eta - 1 or eta - 1
    g >>= 1, u <<= 1, v <<= 1;
    // Kept in general registers: g++ otherwise packs u, v and q, r into vector registers and moves
    // them back and forth every step, and the inversion takes half as long again.
    __asm__("" : "+r"(u), "+r"(v), "+r"(q), "+r"(r));
  }
  t = {static_cast<std::int64_t>(u), static_cast<std::int64_t>(v), static_cast<std::int64_t>(q),
       static_cast<std::int64_t>(r)};
  return eta;
}

// As divsteps62, for public values: the runs of even g are taken in one shift.
inline std::int64_t divsteps62Var(std::int64_t eta, std::uint64_t f, std::uint64_t g,
                                  Transition& t) noexcept {
  std::uint64_t u = 1, v = 0, q = 0, r = 1;
  int left = 62;
  for (;;) {
    const int zeros = std::countr_zero(g | (std::uint64_t{1} << left));
    g >>= zeros, u <<= zeros, v <<= zeros;
    eta -= zeros, left -= zeros;
    if (left == 0) break;
    // g is odd: swap when delta > 0 (by mask: the outcome is unpredictable), add f; the halving is the
    // next shift.
    const auto swap = static_cast<std::uint64_t>(eta >> 63);
    g += (f ^ swap) - swap, q += (u ^ swap) - swap, r += (v ^ swap) - swap;
    f += g & swap, u += q & swap, v += r & swap;
    eta = static_cast<std::int64_t>((static_cast<std::uint64_t>(eta) ^ swap) - swap);
  }
  t = {static_cast<std::int64_t>(u), static_cast<std::int64_t>(v), static_cast<std::int64_t>(q),
       static_cast<std::int64_t>(r)};
  return eta;
}

// Sets (f, g) = (u*f + v*g, q*f + r*g) / 2^62 over the lowest len limbs, which hold f and g (the top
// one signed), and carries them; the division is exact by construction of t. |f| and |g| never grow
// under divsteps, so they stay below 2^256 and every sum fits 128 bits.
inline void updateFG(Signed62& f, Signed62& g, const Transition& t, std::size_t len = 5) noexcept {
  Int128 cf = static_cast<Int128>(t.u) * f.v[0] + static_cast<Int128>(t.v) * g.v[0];
  Int128 cg = static_cast<Int128>(t.q) * f.v[0] + static_cast<Int128>(t.r) * g.v[0];
  cf >>= 62, cg >>= 62;
  for (std::size_t i = 1; i < len; ++i) {
    cf += static_cast<Int128>(t.u) * f.v[i] + static_cast<Int128>(t.v) * g.v[i];
    cg += static_cast<Int128>(t.q) * f.v[i] + static_cast<Int128>(t.r) * g.v[i];
    f.v[i - 1] = static_cast<std::int64_t>(static_cast<std::uint64_t>(cf) & mask62);
    g.v[i - 1] = static_cast<std::int64_t>(static_cast<std::uint64_t>(cg) & mask62);
    cf >>= 62, cg >>= 62;
  }
  f.v[len - 1] = static_cast<std::int64_t>(cf);
  g.v[len - 1] = static_cast<std::int64_t>(cg);
}

// Sets (d, e) = (u*d + v*e, q*d + r*e) / 2^62 (mod M), carried. With d, e in (-2M, M) the results are
// again in (-2M, M): a negative d or e is taken as d + M or e + M, so that the combination lies in
// (-2^62 M, 2^62 M), and the multiple k*M that clears its low 62 bits is chosen with k in (-2^62, 0].
// Branch-free.
template <const Modulus& M>
inline void updateDE(Signed62& d, Signed62& e, const Transition& t) noexcept {
  const std::int64_t sd = d.v[4] >> 63, se = e.v[4] >> 63;
  std::int64_t md = (t.u & sd) + (t.v & se);
  std::int64_t me = (t.q & sd) + (t.r & se);
  Int128 cd = static_cast<Int128>(t.u) * d.v[0] + static_cast<Int128>(t.v) * e.v[0];
  Int128 ce = static_cast<Int128>(t.q) * d.v[0] + static_cast<Int128>(t.r) * e.v[0];
  md -= static_cast<std::int64_t>(
      (M.inv62 * static_cast<std::uint64_t>(cd) + static_cast<std::uint64_t>(md)) & mask62);
  me -= static_cast<std::int64_t>(
      (M.inv62 * static_cast<std::uint64_t>(ce) + static_cast<std::uint64_t>(me)) & mask62);
  cd += static_cast<Int128>(M.m.v[0]) * md;
  ce += static_cast<Int128>(M.m.v[0]) * me;
  cd >>= 62, ce >>= 62;
  for (std::size_t i = 1; i < 5; ++i) {
    cd += static_cast<Int128>(t.u) * d.v[i] + static_cast<Int128>(t.v) * e.v[i];
    ce += static_cast<Int128>(t.q) * d.v[i] + static_cast<Int128>(t.r) * e.v[i];
    if (M.m.v[i] != 0) {  // a constant: sparse moduli skip the product
      cd += static_cast<Int128>(M.m.v[i]) * md;
      ce += static_cast<Int128>(M.m.v[i]) * me;
    }
    d.v[i - 1] = static_cast<std::int64_t>(static_cast<std::uint64_t>(cd) & mask62);
    e.v[i - 1] = static_cast<std::int64_t>(static_cast<std::uint64_t>(ce) & mask62);
    cd >>= 62, ce >>= 62;
  }
  d.v[4] = static_cast<std::int64_t>(cd);
  e.v[4] = static_cast<std::int64_t>(ce);
}

// Adds M to a carried x when x < 0, and carries; branch-free.
template <const Modulus& M>
inline void addModulusIfNegative(Signed62& x) noexcept {
  const std::int64_t negative = x.v[4] >> 63;
  for (std::size_t i = 0; i < 5; ++i) x.v[i] += M.m.v[i] & negative;
  carry(x);
}

// Sets x = d mod M in [0, M), negated when negate is all ones (else zero); d in (-2M, M). Branch-free.
template <const Modulus& M>
inline void finish(Signed62& x, Signed62& d, std::int64_t negate) noexcept {
  addModulusIfNegative<M>(d);  // (-M, M)
  for (auto& limb : d.v) limb = (limb ^ negate) - negate;
  carry(d);
  addModulusIfNegative<M>(d);  // [0, M)
  x = d;
}

// Bernstein-Yang Theorem 11.2: 741 divsteps from delta = 1 suffice for 256-bit inputs; 12 x 62 = 744.
inline constexpr int constantTimeBatches = 12;

// Sets x = x^-1 mod M (0 for 0) for a carried x in [0, M). The same instructions and addresses for
// every x; the working values are wiped.
template <const Modulus& M>
void inverse(Signed62& x) noexcept {
  Signed62 d{}, e{{1, 0, 0, 0, 0}}, f = M.m, g = x;
  Transition t{};
  std::int64_t eta = -1;  // delta = 1
  for (int i = 0; i < constantTimeBatches; ++i) {
    eta = divsteps62(eta, static_cast<std::uint64_t>(f.v[0]), static_cast<std::uint64_t>(g.v[0]), t);
    updateFG(f, g, t);
    updateDE<M>(d, e, t);
  }
  finish<M>(x, d, f.v[4] >> 63);  // f = +-1
  wipe(d), wipe(e), wipe(f), wipe(g);
  memclear(&t, sizeof t);
  memclear(&eta, sizeof eta);
}

// As inverse, for public x: stops as soon as g = 0.
template <const Modulus& M>
void inverseVar(Signed62& x) noexcept {
  Signed62 d{}, e{{1, 0, 0, 0, 0}}, f = M.m, g = x;
  Transition t{};
  std::int64_t eta = -1;  // delta = 1
  std::size_t len = 5;    // the limbs that f and g occupy
  for (;;) {
    std::int64_t any = 0;
    for (std::size_t i = 0; i < len; ++i) any |= g.v[i];
    if (any == 0) break;
    eta = divsteps62Var(eta, static_cast<std::uint64_t>(f.v[0]), static_cast<std::uint64_t>(g.v[0]), t);
    updateFG(f, g, t, len);
    updateDE<M>(d, e, t);
    // Fold the top limb into the one below when it holds nothing but the signs of f and g.
    const std::int64_t fTop = f.v[len - 1], gTop = g.v[len - 1];
    if (len > 1 && (fTop == 0 || fTop == -1) && (gTop == 0 || gTop == -1)) {
      f.v[len - 2] += static_cast<std::int64_t>(static_cast<std::uint64_t>(fTop) << 62);
      g.v[len - 2] += static_cast<std::int64_t>(static_cast<std::uint64_t>(gTop) << 62);
      --len;
    }
  }
  // f = +-1, with the sign of its top limb; x = 0 leaves d = 0 (and f = M, whose top limb is positive).
  finish<M>(x, d, f.v[len - 1] >> 63);
}

// Sets out = in^-1 mod M (0 for 0) for in in [0, M), both four 64-bit words least significant first; out
// may be in. Constant time; wipes its working values (in, which the caller owns, is left as it is).
template <const Modulus& M>
inline void invert(std::array<std::uint64_t, 4>& out, const std::array<std::uint64_t, 4>& in) noexcept {
  Signed62 x = fromWords(in);
  inverse<M>(x);
  out = toWords(x);
  TARKEL_FAULT(out);
  wipe(x);
}

// As invert, in variable time: for public values only.
template <const Modulus& M>
inline void invertVar(std::array<std::uint64_t, 4>& out, const std::array<std::uint64_t, 4>& in) noexcept {
  Signed62 x = fromWords(in);
  inverseVar<M>(x);
  out = toWords(x);
}

// Whether mod holds the value of the four words, least significant first, and its inverse mod 2^62:
// the check each modulus passes where it is defined.
constexpr bool holds(const Modulus& mod, const std::array<std::uint64_t, 4>& words) noexcept {
  Signed62 m = mod.m;
  carry(m);
  return toWords(m) == words && (words[0] * mod.inv62 & mask62) == 1;
}

}  // namespace tarkel::modinv
