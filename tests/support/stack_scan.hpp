// SPDX-License-Identifier: MIT
#pragma once
// Scans of what a secret path leaves on the stack: the path runs on a thread whose whole stack is a
// zeroed buffer of the test's own, and once the thread has ended the buffer is searched, at every byte
// offset, for the 64-bit words of the secret values in each form the arithmetic holds them.

#include <gmpxx.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <tarkel/group.hpp>

#include "curve_oracle.hpp"
#include "gmp_oracle.hpp"

namespace tarkel::test {

struct Target {
  std::string name;
  std::uint64_t word;
};

// The words of v, v below 2^256, as 52-bit limbs, 64-bit words, signed 62-bit limbs and the 8-byte
// pieces of its 32-byte big-endian encoding as they lie in memory. Words below 2^32 are left out, as a
// zeroed stack holds many.
inline void addForms(std::vector<Target>& targets, const std::string& name, const mpz_class& v) {
  const auto push = [&](const std::string& form, unsigned i, std::uint64_t word) {
    if (word >= (std::uint64_t{1} << 32))
      targets.push_back({name + " " + form + " " + std::to_string(i), word});
  };
  const auto add = [&](const std::string& form, unsigned width, unsigned count) {
    for (unsigned i = 0; i < count; ++i) push(form, i, toWords<1>(mod(v >> (width * i), pow2(width)))[0]);
  };
  add("limb52", 52, 5);
  add("word64", 64, 4);
  add("limb62", 62, 5);
  const auto bytes = toBytes32(v);
  for (unsigned i = 0; i < 4; ++i) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + 8 * i, 8);
    push("bytes", i, word);
  }
}

// The words of a secret Jacobian product: X, Y, z and z^-1, z^-2, z^-3, as the conversion to affine
// form computes them.
inline void addJacobianForms(std::vector<Target>& targets, const GroupElementJacobian& product) {
  const mpz_class z = fieldValue(product.z);
  const mpz_class zi = invModP(z);
  addForms(targets, "X", fieldValue(product.x));
  addForms(targets, "Y", fieldValue(product.y));
  addForms(targets, "z", z);
  addForms(targets, "z^-1", zi);
  addForms(targets, "z^-2", mod(zi * zi, fieldP()));
  addForms(targets, "z^-3", mod(zi * zi * zi, fieldP()));
}

// Runs f on a thread whose whole stack is a zeroed buffer, and keeps that buffer.
class OwnStack {
 public:
  static constexpr std::size_t size = std::size_t{1} << 20;

  explicit OwnStack(const std::function<void()>& f)
      : buffer_(static_cast<unsigned char*>(std::aligned_alloc(4096, size))) {
    if (!buffer_) throw std::bad_alloc();
    std::memset(buffer_.get(), 0, size);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pthread_attr_setstack(&attr, buffer_.get(), size) != 0)
      throw std::runtime_error("pthread_attr_setstack");
    pthread_t thread;
    auto fn = f;
    if (pthread_create(&thread, &attr, &OwnStack::run, &fn) != 0) throw std::runtime_error("pthread_create");
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  }

  // The names of the targets found in the buffer, one entry per copy found.
  [[nodiscard]] std::vector<std::string> find(std::vector<Target> targets) const {
    std::sort(targets.begin(), targets.end(),
              [](const Target& a, const Target& b) { return a.word < b.word; });
    std::vector<std::string> found;
    for (std::size_t i = 0; i + 8 <= size; ++i) {
      std::uint64_t word;
      std::memcpy(&word, buffer_.get() + i, 8);
      if (word < (std::uint64_t{1} << 32)) continue;
      const auto [first, last] =
          std::equal_range(targets.begin(), targets.end(), Target{"", word},
                           [](const Target& a, const Target& b) { return a.word < b.word; });
      for (auto t = first; t != last; ++t) found.push_back(t->name);
    }
    return found;
  }

  // Bytes the thread wrote at all: a run that never touched the buffer would prove nothing.
  [[nodiscard]] std::size_t used() const {
    return size - static_cast<std::size_t>(std::count(buffer_.get(), buffer_.get() + size, 0));
  }

 private:
  static void* run(void* f) {
    (*static_cast<std::function<void()>*>(f))();
    return nullptr;
  }

  struct Free {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  std::unique_ptr<unsigned char, Free> buffer_;
};

// What a scan found, for the failure message.
inline std::string summary(const std::vector<std::string>& found) {
  std::string s;
  for (const std::string& name : found) s += (s.empty() ? "" : ", ") + name;
  return s.empty() ? "nothing" : s;
}

// Prints the count of distinct words and of copies that the scan after label found.
inline void report(const char* label, const std::vector<std::string>& found, std::size_t targets) {
  const std::set<std::string> distinct(found.begin(), found.end());
  std::printf("stack scan after %s: %zu of %zu words found, %zu copies\n", label, distinct.size(), targets,
              found.size());
}

// Room outside the scanned stack for what a call on it returns: the result is made in place, so that no
// move takes it through the registers or the stack on the way, and it is destroyed with the slot.
template <class T>
class Slot {
 public:
  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() {
    if (value_ != nullptr) value_->~T();
  }

  template <class Make>
  void emplace(Make make) {
    value_ = new (storage_) T(make());
  }
  [[nodiscard]] T& operator*() const { return *value_; }
  [[nodiscard]] bool filled() const { return value_ != nullptr; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
  T* value_ = nullptr;
};

}  // namespace tarkel::test
