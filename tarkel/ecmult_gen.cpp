#include <tarkel/ecmult_gen.hpp>

namespace tarkel {

// Double-and-add from bit 255 down to bit 0. At every bit the sum with G is computed and kept or not
// by a conditional move, so neither the branches nor the addresses depend on n.
void EcmultGenContext::ecmultGen(GroupElementJacobian& r, const Scalar& n) const {
  if (!initialized) raiseFatal("ecmult_gen context not initialized");

  GroupElementJacobian acc, sum;
  acc.setInfinity();
  for (std::uint64_t i = 0; i < 256; ++i) {
    if (i > 0) acc.double_(acc);
    sum.addGeConst(acc, Generator, GeneratorDoubled);
    acc.cmov(sum, n.getBits(255 - i, 1));
  }

  // 0 and 1 give exactly the records a direct answer would: the infinity record and G with z = 1.
  acc.x.normalizeWeak();
  acc.y.normalizeWeak();
  acc.z.normalizeWeak();
  GroupElementJacobian special;
  special.setGE(Generator);
  const std::uint64_t isOne = isZeroBit((n.d[0] ^ 1) | n.d[1] | n.d[2] | n.d[3]);
  const auto oneFlag = static_cast<std::int64_t>(isOne);
  acc.x.cmov(special.x, oneFlag);
  acc.y.cmov(special.y, oneFlag);
  acc.z.cmov(special.z, oneFlag);
  special.setInfinity();
  const std::uint64_t isZero = isZeroBit(n.d[0] | n.d[1] | n.d[2] | n.d[3]);
  const auto zeroFlag = static_cast<std::int64_t>(isZero);
  acc.x.cmov(special.x, zeroFlag);
  acc.y.cmov(special.y, zeroFlag);
  acc.z.cmov(special.z, zeroFlag);
  acc.infinity = isZero != 0;
  r = acc;
  // The working copies are as secret as r; the caller wipes r, these are wiped here.
  acc.clear();
  sum.clear();
}

std::unique_ptr<EcmultGenContext> NewEcmultGenContext() {
  auto ctx = std::make_unique<EcmultGenContext>();
  ctx->initialized = true;
  return ctx;
}

void EcmultGen(GroupElementJacobian& r, const Scalar& n) noexcept {
  // A context for one call needs no storage of its own.
  const EcmultGenContext ctx{true};
  ctx.ecmultGen(r, n);
}

}  // namespace tarkel
