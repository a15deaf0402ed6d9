// SPDX-License-Identifier: MIT
// Sums of many multiples, by both methods and by the choice between them, against the GMP reference.
// The points are multiples of G with known logarithms, made by the reference's additions, so that the
// sum is one reference multiplication of G: (sum of k_i*x_i mod n)*G.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <tarkel/ecmult_multi.hpp>

#include "support/assertions.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::CurvePoint;
using test::mod;
using test::pow2;
using test::scalarN;

// A point of the reference with its logarithm.
struct KnownPoint {
  mpz_class log;
  CurvePoint point;
};

// count points (start + i*step)*G, each by one reference addition from the one before.
std::vector<KnownPoint> knownPoints(test::TestRng& rng, std::size_t count) {
  const mpz_class start = 1 + rng.below(scalarN() - 1), step = 1 + rng.below(scalarN() - 1);
  const CurvePoint stepPoint = test::curveMul(step, test::curveG());
  std::vector<KnownPoint> points = {{start, test::curveMul(start, test::curveG())}};
  while (points.size() < count) {
    const KnownPoint& last = points.back();
    points.push_back({mod(last.log + step, scalarN()), test::curveAdd(last.point, stepPoint)});
  }
  return points;
}

MultiTerm termOf(const CurvePoint& p, const mpz_class& k) {
  MultiTerm t;
  t.point.x.n = test::toWords<4>(p.x);
  t.point.y.n = test::toWords<4>(p.y);
  t.scalar = test::scalarFromMpz(k);
  return t;
}

struct Sum {
  std::string name;
  std::vector<MultiTerm> terms;
  CurvePoint want;
};

// The terms k_i * points[i] and their reference sum.
Sum sumOf(std::string name, const std::vector<KnownPoint>& points, const std::vector<mpz_class>& scalars) {
  Sum s{std::move(name), {}, {}};
  mpz_class log = 0;
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    s.terms.push_back(termOf(points[i].point, scalars[i]));
    log += scalars[i] * points[i].log;
  }
  s.want = test::curveMul(mod(log, scalarN()), test::curveG());
  return s;
}

// A multiplier of one of the kinds the split treats apart.
mpz_class drawScalar(test::TestRng& rng, std::size_t i) {
  const mpz_class& n = scalarN();
  switch (i % 6) {
    case 0:
      return rng.value(128);  // one positive half
    case 1:
      return n - 1 - rng.value(127);  // one negative half
    case 2:
      return rng.value(64);
    default:
      return rng.below(n);
  }
}

std::vector<Sum> sums() {
  test::TestRng rng(0x3117);
  const mpz_class& n = scalarN();
  const mpz_class lambda = test::scalarValue(scalarLambda);
  const std::vector<KnownPoint> points = knownPoints(rng, 700);
  std::vector<Sum> all;
  all.push_back(sumOf("no terms", points, {}));

  // One term with the multipliers at the edges of the split.
  const std::vector<mpz_class> edges = {
      0, 1, 2, n - 1, pow2(128) - 1, pow2(128), n - pow2(128), n - pow2(128) + 1, lambda, n - lambda};
  for (const mpz_class& k : edges) {
    all.push_back(sumOf("one term, k = " + k.get_str(16), points, {k}));
  }
  // The same point many times: the buckets and the joint loop meet P + P.
  {
    const std::vector<KnownPoint> same(300, points[0]);
    all.push_back(sumOf("one point 300 times", same, std::vector<mpz_class>(300, mpz_class(7))));
    std::vector<mpz_class> ks;
    for (int i = 0; i < 300; ++i) ks.push_back(drawScalar(rng, static_cast<std::size_t>(i)));
    all.push_back(sumOf("one point 300 times, mixed multipliers", same, ks));
  }
  // Terms that cancel: k*P and (n - k)*P, for 2 and for 100 terms.
  for (const std::size_t count : {2U, 100U}) {
    std::vector<KnownPoint> pairs;
    std::vector<mpz_class> ks;
    for (std::size_t i = 0; i < count / 2; ++i) {
      const mpz_class k = drawScalar(rng, i);
      pairs.push_back(points[i]);
      pairs.push_back(points[i]);
      ks.push_back(k);
      ks.push_back(mod(n - k, n));
    }
    all.push_back(sumOf(std::to_string(count) + " terms that cancel", pairs, ks));
  }
  // Points with their negations and their copies at small multipliers, in buckets of their own: the
  // running sums over the buckets meet -S (infinity) and S (a tangent) in the lanes of every segment.
  for (const std::size_t count : {2U, 40U, 300U}) {
    std::vector<KnownPoint> mixed;
    std::vector<mpz_class> ks;
    for (std::size_t i = 0; i < count; ++i) {
      const KnownPoint& p = points[i % 3];
      const bool negated = i % 2 == 1;
      mixed.push_back(negated ? KnownPoint{mod(n - p.log, n), test::curveNeg(p.point)} : p);
      ks.push_back(1 + rng.value(5));
    }
    all.push_back(sumOf(std::to_string(count) + " terms of three points and their negations", mixed, ks));
  }
  // Random points among runs of P, P, P and P, -P, P with one multiplier below 2^128 each run: the runs'
  // halves lie side by side in every window's bucket, so that one of each run's two pairs is equal or
  // opposite points, which the chord cannot add, among chords of other points in the same round.
  for (const std::size_t runs : {3U, 60U}) {
    std::vector<KnownPoint> mixed;
    std::vector<mpz_class> ks;
    for (std::size_t i = 0; i < runs; ++i) {
      const KnownPoint& p = points[2 * i];
      const KnownPoint minusP{mod(n - p.log, n), test::curveNeg(p.point)};
      const mpz_class k = 1 + rng.value(128) % (pow2(128) - 1);
      const std::vector<KnownPoint> run = i % 2 == 0 ? std::vector{p, p, p} : std::vector{p, minusP, p};
      for (const KnownPoint& q : run) mixed.push_back(q), ks.push_back(k);
      mixed.push_back(points[2 * i + 1]);
      ks.push_back(rng.value(128));
    }
    all.push_back(
        sumOf(std::to_string(runs) + " runs of equal and opposite points among random ones", mixed, ks));
  }
  // Random sums on both sides of the crossover and of the pieces of each method.
  for (const std::size_t count : {1U, 2U, 3U, 15U, 16U, 17U, 40U, 41U, 100U, 255U, 256U, 257U, 700U}) {
    std::vector<mpz_class> ks;
    for (std::size_t i = 0; i < count; ++i) ks.push_back(drawScalar(rng, i));
    all.push_back(sumOf(std::to_string(count) + " random terms", points, ks));
  }
  return all;
}

TEST(EcmultMulti, EveryMethodMatchesTheReference) {
  const std::vector<Sum> cases = sums();
  // Pippenger's scratch for every term at once, and for pieces of 7 terms.
  std::vector<std::byte> whole(ecmultMultiScratchSize(700)), small(ecmultMultiScratchSize(7));
  using Method = std::function<void(GroupElementJacobian&, std::span<const MultiTerm>)>;
  const std::vector<std::pair<std::string, Method>> methods = {
      {"Strauss", ecmultMultiStraussVar},
      {"Pippenger", [&](auto& r, auto terms) { ecmultMultiPippengerVar(r, terms, whole); }},
      {"Pippenger in pieces of 7", [&](auto& r, auto terms) { ecmultMultiPippengerVar(r, terms, small); }},
      {"chosen", [&](auto& r, auto terms) { ecmultMultiVar(r, terms, whole); }}};
  test::TestRng rng(0x3118);
  for (const Sum& c : cases) {
    for (const auto& [name, method] : methods) {
      SCOPED_TRACE(name + ": " + c.name);
      GroupElementJacobian r = test::junkRecord(rng);
      method(r, c.terms);
      EXPECT_EQ(test::valueOf(r), c.want);
    }
  }
}

TEST(EcmultMulti, RefusesAScratchTooSmallForOneTerm) {
  std::vector<std::byte> scratch(ecmultMultiScratchSize(1) - 1);
  const std::vector<MultiTerm> terms(1);
  GroupElementJacobian r;
  EXPECT_TRUE(test::raisesFatal([&] { ecmultMultiPippengerVar(r, terms, scratch); },
                                "scratch too small for one term"));
}

}  // namespace
}  // namespace tarkel
