// SPDX-License-Identifier: MIT
// The public interface from many threads at once: key threads derive, serialize, parse and compare
// keys and read a shared context while context threads create, randomize and destroy their own
// contexts. Every result must equal the one computed before on a single thread; under
// ThreadSanitizer (the tsan preset) the run must also show no data race. A large Schnorr batch split
// over threads, by two callers at once, gives the answer of one thread.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <tarkel/context_internal.hpp>
#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/random.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel {
namespace {

// Checks the library's key, context and batch-verification calls under concurrency by comparing
// each answer with one settled beforehand on the main thread. The first test builds a const
// Reference, starts key and context threads that wait on one atomic flag, releases them together
// and joins them. The workers share only read-only data and that flag; each records disagreements
// in its own Findings, which the main thread turns into test failures after the join. The second
// test signs one batch, fixes the expected verdicts with a single thread, then lets two callers
// verify the same items at once.
constexpr std::size_t kKeys = 16;
constexpr std::size_t kKeyThreads = 6;
constexpr std::size_t kContextThreads = 3;
constexpr std::size_t kRounds = 4;
// A multiple of the four flag sets in contextThread, so each thread creates every kind 64 / 4 = 16
// times.
constexpr std::size_t kContextsPerThread = 64;

using Secret = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;

// The buffer starts at 65 bytes, the longest encoding, and is cut to the length the serializer
// returns. Without the cut a compressed key would carry 32 trailing bytes into the comparisons and
// into ECPubkeyParse.
Bytes encode(const PublicKey& key, bool compressed) {
  Bytes out(65);
  const auto length =
      static_cast<std::size_t>(ECPubkeySerialize(out, key, compressed ? ECCompressed : ECUncompressed));
  out.resize(length);
  return out;
}

// What one secret gives on a single thread.
struct KeyResult {
  std::error_code created;
  PublicKey key;
  Bytes compressed;
  Bytes uncompressed;
  // Kept as the exact int returned, so the threads must reproduce the value and not only its sign.
  int cmpNext = 0;  // ECPubkeyCmp with the next key of the table
};

// A refused input and the failure it gives on a single thread.
struct Refusal {
  Bytes input;
  std::error_code parsed;
};

// keys[i] belongs to secrets[i], and badSecretErrors[i] to badSecrets[i]. It is complete before a
// thread starts and const from then on, which is why the workers read it without a lock.
struct Reference {
  std::vector<Secret> secrets;
  std::vector<KeyResult> keys;
  std::vector<Secret> badSecrets;
  std::vector<std::error_code> badSecretErrors;
  std::vector<Refusal> refusals;
};

// Uses EXPECT and not ASSERT, because a fatal assertion needs a function returning void. The
// caller must therefore look at HasFailure before it relies on the result.
Reference makeReference() {
  Reference ref;
  ref.secrets.resize(kKeys);
  // Only the draw is checked here; a secret outside 1 to n-1 would show at the check of created
  // below.
  for (auto& s : ref.secrets) EXPECT_FALSE(fillRandom(s));
  ref.keys.resize(kKeys);
  for (std::size_t i = 0; i < kKeys; ++i) {
    KeyResult& k = ref.keys[i];
    k.created = ECPubkeyCreate(k.key, std::span<const std::uint8_t>(ref.secrets[i]));
    EXPECT_FALSE(k.created);
    k.compressed = encode(k.key, true);
    k.uncompressed = encode(k.key, false);
  }
  // A second loop, since each comparison needs the next key to exist already. The last key is
  // compared with the first: (15 + 1) % 16 = 0.
  for (std::size_t i = 0; i < kKeys; ++i)
    ref.keys[i].cmpNext = ECPubkeyCmp(ref.keys[i].key, ref.keys[(i + 1) % kKeys].key);

  Secret zero{};
  Secret ones;
  ones.fill(0xFF);
  // One value on each side of the valid range 1 to n-1.
  ref.badSecrets = {zero, ones};
  for (const Secret& s : ref.badSecrets) {
    PublicKey unused;
    ref.badSecretErrors.push_back(ECPubkeyCreate(unused, std::span<const std::uint8_t>(s)));
    EXPECT_TRUE(ref.badSecretErrors.back());
  }

  Bytes xZero(33, 0);  // x = 0 is on no point of the curve
  // A valid prefix and the right length, so that the refusal comes from x itself.
  xZero[0] = 0x02;
  Bytes badPrefix = ref.keys[0].compressed;
  // The x after it is still that of a valid key, so only the prefix can be at fault.
  badPrefix[0] = 0x05;
  Bytes hybrid = ref.keys[0].uncompressed;
  // SEC 1 uses 0x06 and 0x07 for the hybrid form, 65 bytes with the parity of y in the prefix. The
  // coordinates are still those of a valid key.
  hybrid[0] = 0x06;
  // Iterates by value because the elements of an initializer list are const; the copy can then be
  // moved into the table once it has been parsed.
  for (Bytes input : {Bytes{}, xZero, badPrefix, hybrid, Bytes(34, 0x02)}) {
    PublicKey unused;
    const std::error_code ec = ECPubkeyParse(unused, input);
    EXPECT_TRUE(ec);
    ref.refusals.push_back({std::move(input), ec});
  }
  return ref;
}

// Collects a thread's first few disagreements with the reference; written by its own thread only.
struct Findings {
  std::vector<std::string> failures;

  void expect(bool ok, const std::string& what) {
    // Later failures are dropped, which bounds the output; the ones kept are enough to fail the
    // test.
    if (!ok && failures.size() < 8) failures.push_back(what);
  }
};

// Spins until go is set, so that the threads work at the same time and not one after another as
// they are created. The acquire load pairs with the release store in the test.
void keyThread(const Reference& ref, const Context* shared, std::size_t id, const std::atomic<bool>& go,
               Findings& f) {
  while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
  for (std::size_t round = 0; round < kRounds; ++round) {
    // Thread 5 visits keys 5 to 15 and then 0 to 4: every key once a round, whatever the id.
    for (std::size_t step = 0; step < kKeys; ++step) {
      // Each thread walks the table from its own start, so that threads meet on different keys.
      const std::size_t i = (id + step) % kKeys;
      const std::string at = "key " + std::to_string(i) + ": ";
      const KeyResult& want = ref.keys[i];

      PublicKey key;
      f.expect(ECPubkeyCreate(key, std::span<const std::uint8_t>(ref.secrets[i])) == want.created,
               at + "create");
      f.expect(key.data == want.key.data, at + "derived key");
      f.expect(encode(key, true) == want.compressed, at + "compressed encoding");
      f.expect(encode(key, false) == want.uncompressed, at + "uncompressed encoding");

      PublicKey fromCompressed;
      PublicKey fromUncompressed;
      f.expect(!ECPubkeyParse(fromCompressed, want.compressed), at + "parse compressed");
      f.expect(!ECPubkeyParse(fromUncompressed, want.uncompressed), at + "parse uncompressed");
      // One parsed key is compared with the reference key and the other with the key derived in
      // this thread, so both sources are covered.
      f.expect(ECPubkeyCmp(fromCompressed, want.key) == 0 && ECPubkeyCmp(fromUncompressed, key) == 0,
               at + "parsed keys compare equal");
      f.expect(ECPubkeyCmp(key, ref.keys[(i + 1) % kKeys].key) == want.cmpNext, at + "order");

      // Cycles through the refusals independently of the key, so a failure message names the key
      // in use and not the refused input.
      const Refusal& bad = ref.refusals[(id + step) % ref.refusals.size()];
      // Starts as a valid key, so that a refused call that wrote to its output would show as a
      // difference from key.
      PublicKey kept = key;
      const std::error_code ec = ECPubkeyParse(kept, bad.input);
      // The message is compared as well, which makes the threads look up error texts concurrently.
      f.expect(ec == bad.parsed && ec.message() == bad.parsed.message() && kept.data == key.data,
               at + "refused encoding");
      const std::size_t b = (id + step) % ref.badSecrets.size();
      f.expect(
          ECPubkeyCreate(kept, std::span<const std::uint8_t>(ref.badSecrets[b])) == ref.badSecretErrors[b] &&
              kept.data == key.data,
          at + "refused secret");

      f.expect(canSign(shared) && canVerify(shared) && canVerify(ContextStatic) && !canSign(ContextStatic),
               at + "shared contexts");
    }
  }
}

void contextThread(std::size_t id, const std::atomic<bool>& go, Findings& f) {
  constexpr std::array<std::uint64_t, 4> flags = {bitsOf(ContextNone), bitsOf(ContextSign),
                                                  bitsOf(ContextVerify), bitsOf(ContextSign | ContextVerify)};
  const Secret seed{};
  const std::array<std::uint8_t, 31> shortSeed{};
  while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
  for (std::size_t n = 0; n < kContextsPerThread; ++n) {
    // The id shifts the start, so at the same n the threads create contexts with different flags:
    // at n = 0, thread 2 begins with flags[2].
    const std::uint64_t flag = flags[(id + n) % flags.size()];
    const std::string at = "context " + std::to_string(n) + " flags " + std::to_string(flag) + ": ";
    std::unique_ptr<Context> ctx = ContextCreate(flag);
    f.expect(ctx != nullptr && ctx->flags == flag, at + "create");
    f.expect(canSign(ctx.get()) == ((flag & bitsOf(ContextSign)) != 0), at + "canSign");
    f.expect(canVerify(ctx.get()) == ((flag & bitsOf(ContextVerify)) != 0), at + "canVerify");
    f.expect(!ContextRandomize(ctx.get(), std::nullopt), at + "randomize from the system");
    f.expect(!ContextRandomize(ctx.get(), std::span<const std::uint8_t>(seed)), at + "randomize with a seed");
    // One byte short of the 32-byte seed accepted just above.
    f.expect(ContextRandomize(ctx.get(), std::span<const std::uint8_t>(shortSeed)) == Errc::seedLength,
             at + "short seed");
    // Clears the context but does not free it: the next line still reads through the pointer, and
    // the unique_ptr releases the memory at the end of the iteration.
    ContextDestroy(ctx.get());
    f.expect(ctx->flags == 0 && !canSign(ctx.get()) && !canVerify(ctx.get()), at + "destroyed");
  }
}

TEST(Threads, ConcurrentCallsAgreeWithOneThread) {
  const Reference ref = makeReference();
  // Failures recorded in makeReference still fail the test; the skip only avoids comparing against
  // a bad reference.
  if (HasFailure()) GTEST_SKIP() << "no single-thread reference";
  // Owned here and lent to the key threads as a raw pointer, so it must outlive the joins below.
  const std::unique_ptr<Context> shared = ContextCreate(ContextSign | ContextVerify);

  std::atomic<bool> go{false};
  // Sized before any thread starts: the threads hold references to elements, which growth of the
  // vector would invalidate.
  std::vector<Findings> keyFindings(kKeyThreads);
  std::vector<Findings> contextFindings(kContextThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kKeyThreads; ++t) {
    // std::thread copies its arguments, so the shared objects and the thread's own Findings are
    // passed through reference wrappers.
    threads.emplace_back(keyThread, std::cref(ref), shared.get(), t, std::cref(go), std::ref(keyFindings[t]));
  }
  for (std::size_t t = 0; t < kContextThreads; ++t) {
    threads.emplace_back(contextThread, t, std::cref(go), std::ref(contextFindings[t]));
  }
  go.store(true, std::memory_order_release);
  // Joining also orders each thread's writes to its Findings before the reads below.
  for (auto& t : threads) t.join();

  for (std::size_t t = 0; t < kKeyThreads; ++t) {
    SCOPED_TRACE("key thread " + std::to_string(t));
    for (const auto& failure : keyFindings[t].failures) ADD_FAILURE() << failure;
  }
  for (std::size_t t = 0; t < kContextThreads; ++t) {
    SCOPED_TRACE("context thread " + std::to_string(t));
    for (const auto& failure : contextFindings[t].failures) ADD_FAILURE() << failure;
  }
}

// 2,100 signatures: batches of 1,024, 1,024 and 52, the last signature's s changed so that only the
// last batch's sum fails.
struct LargeBatch {
  std::vector<std::array<std::uint8_t, 32>> messages;
  std::vector<SchnorrBatchItem> items, broken;
};

LargeBatch makeLargeBatch() {
  constexpr std::size_t count = 2100;
  LargeBatch b;
  // Brought to full size before the first item is built from an element, so no later growth moves
  // the messages.
  b.messages.resize(count);
  const std::unique_ptr<Context> ctx = ContextCreate(ContextSign);
  for (std::size_t i = 0; i < count; ++i) {
    Secret secret{};
    secret[0] = 0x42;
    // The index fills the last two bytes, giving each item its own key: i = 300 gives 0x01 and
    // 0x2C.
    secret[30] = static_cast<std::uint8_t>(i >> 8);
    secret[31] = static_cast<std::uint8_t>(i);
    b.messages[i] = secret;
    b.messages[i][1] = 0x99;
    const KeyPair pair = *KeyPair::fromSecretKey(*SecretKey::fromBytes(secret));
    SchnorrBatchItem item{{}, b.messages[i], pair.xOnlyPublicKey()};
    EXPECT_FALSE(SchnorrSign(*ctx, item.signature, item.message, pair));
    b.items.push_back(item);
  }
  b.broken = b.items;
  // Byte 63 is the last byte of s, so this flips its lowest bit and leaves the first half of the
  // signature as it was.
  b.broken.back().signature.data[63] ^= 1;
  return b;
}

TEST(Threads, LargeBatchOnSeveralThreadsAgreesWithOneThread) {
  const LargeBatch batch = makeLargeBatch();
  if (HasFailure()) GTEST_SKIP() << "no batch";
  const std::size_t last = batch.items.size() - 1;
  // Starts at 0, which differs from last = 2099, so a call that never set it would fail the check
  // below.
  std::size_t firstInvalid = 0;
  ASSERT_FALSE(SchnorrVerifyBatch(*ContextStatic, batch.items, Parallelism{1}).error());
  // The overload with an index reports the failing item's own error; the one without it, used by
  // the callers below, reports only schnorrBatchInvalid.
  ASSERT_EQ(SchnorrVerifyBatch(*ContextStatic, batch.broken, firstInvalid, Parallelism{1}).error(),
            Errc::schnorrRMismatch);
  ASSERT_EQ(firstInvalid, last);

  // Two callers at once, each spreading its batch over three threads.
  std::array<Findings, 2> findings;
  std::vector<std::thread> callers;
  for (std::size_t t = 0; t < findings.size(); ++t) {
    // f is bound to this caller's element when the lambda is created, so the later changes of t do
    // not affect it.
    callers.emplace_back([&batch, &f = findings[t], last] {
      f.expect(!SchnorrVerifyBatch(*ContextStatic, batch.items, Parallelism{3}).error(), "valid batch");
      f.expect(SchnorrVerifyBatch(*ContextStatic, batch.broken, Parallelism{3}).error() ==
                   Errc::schnorrBatchInvalid,
               "broken batch");
      std::size_t named = 0;
      f.expect(SchnorrVerifyBatch(*ContextStatic, batch.broken, named, Parallelism{3}).error() ==
                       Errc::schnorrRMismatch &&
                   named == last,
               "first invalid of the broken batch");
    });
  }
  for (auto& t : callers) t.join();
  for (std::size_t t = 0; t < findings.size(); ++t) {
    SCOPED_TRACE("caller " + std::to_string(t));
    for (const auto& failure : findings[t].failures) ADD_FAILURE() << failure;
  }
}

}  // namespace
}  // namespace tarkel
