// SPDX-License-Identifier: MIT
#pragma once
// The whole public interface of tarkel.

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ellswift.hpp>
#include <tarkel/error.hpp>
#include <tarkel/hex.hpp>
#include <tarkel/keyfile.hpp>
#include <tarkel/musig.hpp>
#include <tarkel/parallel.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/random.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/result.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/sha256.hpp>
#include <tarkel/taproot.hpp>
#include <tarkel/tweak.hpp>
#include <tarkel/version.hpp>
#include <tarkel/wipe.hpp>
