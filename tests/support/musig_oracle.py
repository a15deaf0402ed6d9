#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""An oracle for MuSig2 (BIP 327): its algorithms over Python's integers, written apart from the
library. Reads the sessions that the C++ tests wrote (JSON: each signer's secret key and nonce inputs,
the tweaks and the message, and what the library made of them), recomputes every value from the inputs
alone and compares. Prints the count of sessions agreed; exits 1 on any disagreement. With --control,
changes one partial signature and exits 1 unless the oracle finds it."""

import hashlib
import json
import sys

P = 2**256 - 2**32 - 977
N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
     0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)


def add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % P == 0:
        return None
    if a == b:
        lam = 3 * a[0] * a[0] * pow(2 * a[1], P - 2, P) % P
    else:
        lam = (b[1] - a[1]) * pow(b[0] - a[0], P - 2, P) % P
    x = (lam * lam - a[0] - b[0]) % P
    return (x, (lam * (a[0] - x) - a[1]) % P)


def jdouble(a):
    x, y, z = a
    if y == 0:
        return (0, 1, 0)
    s = 4 * x * y * y % P
    m = 3 * x * x % P
    x2 = (m * m - 2 * s) % P
    return (x2, (m * (s - x2) - 8 * pow(y, 4, P)) % P, 2 * y * z % P)


def jadd_affine(a, b):
    """a Jacobian, b affine and finite."""
    x1, y1, z1 = a
    if z1 == 0:
        return (b[0], b[1], 1)
    z1z1 = z1 * z1 % P
    u2 = b[0] * z1z1 % P
    s2 = b[1] * z1 * z1z1 % P
    if u2 == x1:
        return jdouble(a) if s2 == y1 else (0, 1, 0)
    h = (u2 - x1) % P
    r = (s2 - y1) % P
    hh = h * h % P
    hhh = h * hh % P
    x3 = (r * r - hhh - 2 * x1 * hh) % P
    return (x3, (r * (x1 * hh - x3) - y1 * hhh) % P, z1 * h % P)


def mul(pt, k):
    """k*pt by double and add over Jacobian coordinates: the curve's group law, one inversion."""
    if pt is None or k % N == 0:
        return None
    r = (0, 1, 0)
    k %= N
    for i in reversed(range(k.bit_length())):
        r = jdouble(r)
        if (k >> i) & 1:
            r = jadd_affine(r, pt)
    if r[2] == 0:
        return None
    zi = pow(r[2], P - 2, P)
    return (r[0] * zi * zi % P, r[1] * zi * zi * zi % P)


def neg(pt):
    return None if pt is None else (pt[0], P - pt[1])


def xbytes(pt):
    return pt[0].to_bytes(32, "big")


def cbytes(pt):
    return bytes([2 + (pt[1] & 1)]) + xbytes(pt)


def cbytes_ext(pt):
    return bytes(33) if pt is None else cbytes(pt)


def lift_x(x):
    if x >= P:
        return None
    c = (pow(x, 3, P) + 7) % P
    y = pow(c, (P + 1) // 4, P)
    if y * y % P != c:
        return None
    return (x, y if y % 2 == 0 else P - y)


def cpoint(b):
    if len(b) != 33 or b[0] not in (2, 3):
        raise ValueError("not a compressed point")
    pt = lift_x(int.from_bytes(b[1:], "big"))
    if pt is None:
        raise ValueError("no point has this x")
    return pt if b[0] == 2 else neg(pt)


def cpoint_ext(b):
    return None if b == bytes(33) else cpoint(b)


def tagged(tag, data):
    t = hashlib.sha256(tag.encode()).digest()
    return hashlib.sha256(t + t + data).digest()


def key_agg(pks):
    second = next((pk for pk in pks if pk != pks[0]), bytes(33))
    L = tagged("KeyAgg list", b"".join(pks))
    q = None
    for pk in pks:
        a = 1 if pk == second else int.from_bytes(tagged("KeyAgg coefficient", L + pk), "big") % N
        q = add(q, mul(cpoint(pk), a))
    if q is None:
        raise ValueError("aggregate at infinity")
    return [q, 1, 0, L, second]


def apply_tweak(ctx, tweak, xonly):
    q, gacc, tacc = ctx[0], ctx[1], ctx[2]
    g = N - 1 if xonly and q[1] % 2 == 1 else 1
    t = int.from_bytes(tweak, "big")
    if t >= N:
        raise ValueError("tweak out of range")
    q2 = add(mul(q, g), mul(G, t))
    if q2 is None:
        raise ValueError("tweak gives infinity")
    return [q2, g * gacc % N, (t + g * tacc) % N, ctx[3], ctx[4]]


def nonce_gen(rand_, sk, pk, aggpk, m, extra):
    rand = rand_
    if sk is not None:
        rand = bytes(x ^ y for x, y in zip(sk, tagged("MuSig/aux", rand_)))
    aggpk = aggpk or b""
    mp = b"\x00" if m is None else b"\x01" + len(m).to_bytes(8, "big") + m
    extra = extra or b""
    data = rand + bytes([len(pk)]) + pk + bytes([len(aggpk)]) + aggpk + mp + len(extra).to_bytes(4, "big") + extra
    k = [int.from_bytes(tagged("MuSig/nonce", data + bytes([i])), "big") % N for i in range(2)]
    return k, cbytes(mul(G, k[0])) + cbytes(mul(G, k[1]))


def nonce_agg(pubnonces):
    out = b""
    for j in range(2):
        r = None
        for pn in pubnonces:
            r = add(r, cpoint(pn[33 * j:33 * j + 33]))
        out += cbytes_ext(r)
    return out


def session_values(aggnonce, ctx, m):
    q = ctx[0]
    b = int.from_bytes(tagged("MuSig/noncecoef", aggnonce + xbytes(q) + m), "big") % N
    r = add(cpoint_ext(aggnonce[:33]), mul(cpoint_ext(aggnonce[33:]), b))
    if r is None:
        r = G
    e = int.from_bytes(tagged("BIP0340/challenge", xbytes(r) + xbytes(q) + m), "big") % N
    return b, r, e


def coeff(ctx, pk):
    return 1 if pk == ctx[4] else int.from_bytes(tagged("KeyAgg coefficient", ctx[3] + pk), "big") % N


def sign(k, sk, ctx, aggnonce, m):
    b, r, e = session_values(aggnonce, ctx, m)
    k1, k2 = (k[0], k[1]) if r[1] % 2 == 0 else (N - k[0], N - k[1])
    d0 = int.from_bytes(sk, "big")
    pk = cbytes(mul(G, d0))
    g = 1 if ctx[0][1] % 2 == 0 else N - 1
    d = g * ctx[1] * d0 % N
    return ((k1 + b * k2 + e * coeff(ctx, pk) * d) % N).to_bytes(32, "big")


def partial_verify(psig, pubnonce, pk, ctx, aggnonce, m):
    b, r, e = session_values(aggnonce, ctx, m)
    s = int.from_bytes(psig, "big")
    if s >= N:
        return False
    re = add(cpoint(pubnonce[:33]), mul(cpoint(pubnonce[33:]), b))
    if r[1] % 2 == 1:
        re = neg(re)
    g = 1 if ctx[0][1] % 2 == 0 else N - 1
    return mul(G, s) == add(re, mul(cpoint(pk), e * coeff(ctx, pk) * g * ctx[1] % N))


def det_sign(sk, aggothernonce, ctx, m, rand):
    skp = sk if rand is None else bytes(x ^ y for x, y in zip(sk, tagged("MuSig/aux", rand)))
    aggpk = xbytes(ctx[0])
    data = skp + aggothernonce + aggpk + len(m).to_bytes(8, "big") + m
    k = [int.from_bytes(tagged("MuSig/deterministic/nonce", data + bytes([i])), "big") % N for i in range(2)]
    pubnonce = cbytes(mul(G, k[0])) + cbytes(mul(G, k[1]))
    aggnonce = nonce_agg([pubnonce, aggothernonce])
    return pubnonce, sign(k, sk, ctx, aggnonce, m)


def schnorr_verify(sig, m, px):
    pt = lift_x(int.from_bytes(px, "big"))
    r, s = int.from_bytes(sig[:32], "big"), int.from_bytes(sig[32:], "big")
    if pt is None or r >= P or s >= N:
        return False
    e = int.from_bytes(tagged("BIP0340/challenge", sig[:32] + px + m), "big") % N
    rr = add(mul(G, s), neg(mul(pt, e)))
    return rr is not None and rr[1] % 2 == 0 and rr[0] == r


def opt(h):
    return None if h is None else bytes.fromhex(h)


def check(session):
    """The list of disagreements between the library's session and the oracle's."""
    wrong = []
    m = bytes.fromhex(session["msg"])
    signers = session["signers"]
    pks = [cbytes(mul(G, int(s["sk"], 16))) for s in signers]
    if [p.hex() for p in pks] != [s["pk"].lower() for s in signers]:
        wrong.append("individual keys")
    ctx = key_agg(pks)
    for t in session["tweaks"]:
        ctx = apply_tweak(ctx, bytes.fromhex(t["tweak"]), t["xonly"])
    if xbytes(ctx[0]).hex() != session["aggpk"].lower():
        wrong.append("aggregate key")
    if cbytes(ctx[0]).hex() != session["plain_aggpk"].lower():
        wrong.append("plain aggregate key")
    nonces, ks = [], []
    for i, s in enumerate(signers):
        if s.get("deterministic"):
            continue
        k, pn = nonce_gen(bytes.fromhex(s["rand"]), opt(s["nonce_sk"]), pks[i], opt(s["nonce_aggpk"]),
                          opt(s["nonce_msg"]), opt(s["extra"]))
        if pn.hex() != s["pubnonce"].lower():
            wrong.append("public nonce of signer %d" % i)
        nonces.append(pn)
        ks.append(k)
    det = [i for i, s in enumerate(signers) if s.get("deterministic")]
    if det:
        i = det[0]
        other = nonce_agg(nonces)
        pn, ps = det_sign(bytes.fromhex(signers[i]["sk"]), other, ctx, m, opt(signers[i]["rand"]))
        if pn.hex() != signers[i]["pubnonce"].lower() or ps.hex() != signers[i]["psig"].lower():
            wrong.append("deterministic signer %d" % i)
        nonces.append(pn)
    aggnonce = nonce_agg(nonces)
    if aggnonce.hex() != session["aggnonce"].lower():
        wrong.append("aggregate nonce")
    s_sum = 0
    for i, s in enumerate(signers):
        psig = bytes.fromhex(s["psig"])
        if not s.get("deterministic"):
            if sign(ks[i], bytes.fromhex(s["sk"]), ctx, aggnonce, m).hex() != s["psig"].lower():
                wrong.append("partial signature of signer %d" % i)
        if not partial_verify(psig, bytes.fromhex(s["pubnonce"]), pks[i], ctx, aggnonce, m):
            wrong.append("partial verification of signer %d" % i)
        s_sum += int.from_bytes(psig, "big")
    _, r, e = session_values(aggnonce, ctx, m)
    g = 1 if ctx[0][1] % 2 == 0 else N - 1
    sig = xbytes(r) + ((s_sum + e * g * ctx[2]) % N).to_bytes(32, "big")
    if sig.hex() != session["sig"].lower():
        wrong.append("aggregate signature")
    if not schnorr_verify(sig, m, xbytes(ctx[0])):
        wrong.append("BIP 340 verification")
    return wrong


def main():
    control = sys.argv[1:2] == ["--control"]
    args = sys.argv[2:] if control else sys.argv[1:]
    if len(args) != 1:
        print("usage: musig_oracle.py [--control] SESSIONS.json", file=sys.stderr)
        return 2
    with open(args[0]) as f:
        sessions = json.load(f)
    if control:
        # One partial signature changed by one: every session must still be judged, and this one wrong.
        s0 = sessions[0]["signers"][0]
        s0["psig"] = "%064x" % ((int(s0["psig"], 16) + 1) % N)
        wrong = check(sessions[0])
        print("musig2 oracle control: %s" % (", ".join(wrong) or "not caught"))
        return 0 if "partial signature of signer 0" in wrong and "aggregate signature" in wrong else 1
    agreed = 0
    for n, session in enumerate(sessions):
        wrong = check(session)
        if wrong:
            print("session %d: %s" % (n, ", ".join(wrong)))
        else:
            agreed += 1
    print("musig2 oracle: %d sessions, %d agreed, %d wrong" % (len(sessions), agreed, len(sessions) - agreed))
    return 0 if sessions and agreed == len(sessions) else 1


if __name__ == "__main__":
    sys.exit(main())
