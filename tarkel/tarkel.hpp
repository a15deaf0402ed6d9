// SPDX-License-Identifier: MIT
#pragma once
// Everything tarkel offers.

#include <tarkel/context.hpp>
#include <tarkel/ct.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/error.hpp>
#include <tarkel/field.hpp>
#include <tarkel/field_mul.hpp>
#include <tarkel/group.hpp>
#include <tarkel/keyfile.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/sha256.hpp>
#include <tarkel/version.hpp>
