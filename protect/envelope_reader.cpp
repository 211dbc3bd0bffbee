#include "protect/envelope_reader.h"

#include <crypto++/des.h>
#include <crypto++/hmac.h>
#include <crypto++/misc.h>
#include <crypto++/modes.h>
#include <crypto++/secblock.h>
#include <crypto++/sha.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "protect/buffer_pool.h"
#include "protect/des_ede2.h"

namespace envelope {

namespace {

using CryptoPP::byte;
using Cipher = CryptoPP::CBC_Mode<CryptoPP::DES_EDE2>::Decryption;

constexpr std::size_t kBlock = CryptoPP::DES_EDE2::BLOCKSIZE;
constexpr std::size_t kKey = CryptoPP::DES_EDE2::DEFAULT_KEYLENGTH;
constexpr std::size_t kSalt = 8;
constexpr unsigned kKeyIterations = 200;
constexpr std::size_t kMacKey = 16;
constexpr std::size_t kMac = CryptoPP::SHA1::DIGESTSIZE;
// The end of the plain text that may still turn out to be MAC and padding.
constexpr std::size_t kHold = kMac + kBlock;
// Room before each chunk, where the held bytes are put back in front of it.
constexpr std::size_t kFront = 32;
constexpr unsigned kMaxThreads = 64;

static_assert(kHold <= kFront);

std::size_t RoundDown(std::size_t n) {
  return n - n % kBlock;
}

// The legacy envelope's stretching of a pass phrase: SHA-1 over a two-byte counter and the
// input for each 20 bytes of output, then `iterations - 1` rounds over the whole output so far.
void Mash(const byte* in, std::size_t inLength, byte* out, std::size_t outLength,
          unsigned iterations) {
  constexpr std::size_t kDigest = CryptoPP::SHA1::DIGESTSIZE;
  const std::size_t size = (outLength + kDigest - 1) / kDigest * kDigest;
  CryptoPP::SecByteBlock previous(size);
  CryptoPP::SecByteBlock result(size);
  CryptoPP::SHA1 hash;
  const auto counter = [](std::size_t i) {
    return std::array<byte, 2>{static_cast<byte>(i >> 8), static_cast<byte>(i)};
  };
  for (std::size_t i = 0; i < outLength; i += kDigest) {
    hash.Update(counter(i).data(), 2);
    hash.Update(in, inLength);
    hash.Final(result + i);
  }
  for (; iterations > 1; --iterations) {
    std::memcpy(previous, result, size);
    for (std::size_t i = 0; i < size; i += kDigest) {
      hash.Update(counter(i).data(), 2);
      hash.Update(previous, size);
      hash.Final(result + i);
    }
  }
  std::memcpy(out, result, outLength);
}

// Reads until `size` bytes or the end of the envelope.
std::size_t ReadFull(const Source& source, byte* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const std::size_t n = source(buffer + got, size - got);
    if (n == 0) {
      break;
    }
    got += std::min(n, size - got);
  }
  return got;
}

struct Chunk {
  // kFront bytes of room, then the ciphertext, deciphered in place; taken when first filled,
  // so that a small payload takes one.
  protect::PooledBuffer bytes;
  std::size_t size = 0;
  byte previous[kBlock] = {};  // the ciphertext block before this chunk
  bool done = false;

  byte* data() { return bytes.data() + kFront; }
};

void Decipher(const des::Ede2CbcDecryption& cipher, Chunk& chunk) {
  byte chain[kBlock];
  std::memcpy(chain, chunk.previous, kBlock);
  cipher.Decipher(chain, chunk.data(), chunk.data(), chunk.size / kBlock);
}

// Deciphers submitted chunks on `helpers` threads of their own and on the calling thread,
// which takes the next chunk in line whenever it would otherwise wait; with no helpers it
// deciphers every chunk itself. The helpers start when a second chunk waits, so that a payload
// of one chunk starts none. Stops and joins its threads when it goes, also when an error leaves
// the reader.
class Decipherers {
 public:
  Decipherers(unsigned helpers, const byte* key) : cipher_(key), helpers_(helpers) {}

  ~Decipherers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  Decipherers(const Decipherers&) = delete;
  Decipherers& operator=(const Decipherers&) = delete;

  void Submit(Chunk& chunk) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chunk.done = false;
      queue_.push_back(&chunk);
    }
    if (threads_.empty() && helpers_ > 0 && submitted_ > 0) {
      for (unsigned i = 0; i < helpers_; ++i) {
        threads_.emplace_back([this] { Work(); });
      }
    }
    ++submitted_;
    if (!threads_.empty()) {
      work_.notify_one();
    }
  }

  void Wait(Chunk& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!chunk.done && !error_) {
      if (queue_.empty()) {
        finished_.wait(lock);
        continue;
      }
      RunNext(lock);
    }
    if (error_) {
      std::rethrow_exception(error_);
    }
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) {
        return;
      }
      RunNext(lock);
    }
  }

  // Deciphers the first chunk in line with the lock let go meanwhile.
  void RunNext(std::unique_lock<std::mutex>& lock) {
    Chunk& chunk = *queue_.front();
    queue_.pop_front();
    lock.unlock();
    std::exception_ptr error;
    try {
      Decipher(cipher_, chunk);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    chunk.done = true;
    if (error && !error_) {
      error_ = error;
    }
    finished_.notify_all();
  }

  const des::Ede2CbcDecryption cipher_;
  const unsigned helpers_;
  std::size_t submitted_ = 0;  // the calling thread's alone
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::deque<Chunk*> queue_;
  bool stop_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

// Takes deciphered chunks in order: all but the last kHold bytes of the plain text so far go
// through the MAC to the sink; those are held until the next chunk or the end.
class PlainText {
 public:
  PlainText(const byte* macKey, const Sink& sink) : mac_(macKey, kMacKey), sink_(sink) {}

  void Take(Chunk& chunk) {
    byte* start = chunk.data() - held_;
    std::memcpy(start, hold_, held_);
    const std::size_t all = held_ + RoundDown(chunk.size);
    const std::size_t pass = all > kHold ? all - kHold : 0;
    if (pass > 0) {
      mac_.Update(start, pass);
      sink_(start, pass);
    }
    held_ = all - pass;
    std::memmove(hold_, start + pass, held_);
  }

  // The held end: padding, then the MAC of all that went before it.
  Verdict Finish() {
    const byte pad = held_ > 0 ? hold_[held_ - 1] : 0;
    if (pad < 1 || pad > kBlock || pad > held_ ||
        std::any_of(hold_ + held_ - pad, hold_ + held_, [&](byte b) { return b != pad; })) {
      return Verdict::InvalidCiphertext;
    }
    const std::size_t rest = held_ - pad;
    if (rest < kMac) {
      return Verdict::MacBad;
    }
    if (rest > kMac) {
      mac_.Update(hold_, rest - kMac);
      sink_(hold_, rest - kMac);
    }
    return mac_.Verify(hold_ + rest - kMac) ? Verdict::Sound : Verdict::MacBad;
  }

 private:
  CryptoPP::HMAC<CryptoPP::SHA1> mac_;
  const Sink& sink_;
  byte hold_[kHold] = {};
  std::size_t held_ = 0;
};

}  // namespace

unsigned ThreadCount() {
  if (const char* text = std::getenv("QZR_THREADS")) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= kMaxThreads) {
      return static_cast<unsigned>(value);
    }
  }
  return std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxThreads));
}

Verdict ReadEnvelope(std::string_view passPhrase, const Source& source, const Sink& sink,
                     unsigned threads, std::size_t chunkBytes) {
  threads = std::clamp(threads, 1u, kMaxThreads);
  chunkBytes = std::max(kBlock, RoundDown(chunkBytes + kBlock - 1));
  const auto* pass = reinterpret_cast<const byte*>(passPhrase.data());

  byte head[kSalt + kBlock];
  if (ReadFull(source, head, sizeof head) < sizeof head) {
    return Verdict::KeyBad;
  }
  const byte* salt = head;
  const byte* keyCheck = head + kSalt;

  CryptoPP::SecByteBlock material(passPhrase.size() + kSalt);
  std::memcpy(material, pass, passPhrase.size());
  std::memcpy(material + passPhrase.size(), salt, kSalt);
  CryptoPP::SecByteBlock keyIv(kKey + kBlock);
  Mash(material, material.size(), keyIv, keyIv.size(), kKeyIterations);
  const byte* key = keyIv;
  const byte* iv = keyIv + kKey;

  // The first block deciphers to the start of SHA-1 over the pass phrase and the salt.
  CryptoPP::SecByteBlock expected(CryptoPP::SHA1::DIGESTSIZE);
  CryptoPP::SHA1 hash;
  hash.Update(pass, passPhrase.size());
  hash.Update(salt, kSalt);
  hash.Final(expected);
  byte check[kBlock];
  Cipher first;
  first.SetKeyWithIV(key, kKey, iv, kBlock);
  first.ProcessData(check, keyCheck, kBlock);
  if (!CryptoPP::VerifyBufsEqual(check, expected, kBlock)) {
    return Verdict::KeyBad;
  }

  // The MAC key is the pass phrase stretched once: the MAC is enciphered anyway.
  CryptoPP::SecByteBlock macKey(kMacKey);
  Mash(pass, passPhrase.size(), macKey, kMacKey, 1);
  PlainText plain(macKey, sink);

  // A ring of chunks: the oldest is taken in order while the later ones are deciphered.
  const unsigned helpers = threads - 1;
  const std::size_t ring = threads == 1 ? 1 : 2 * static_cast<std::size_t>(threads);
  std::vector<Chunk> chunks(ring);
  Decipherers decipherers(helpers, key);

  // The body goes on with the chain from the key check block.
  byte previous[kBlock];
  std::memcpy(previous, keyCheck, kBlock);
  std::size_t total = 0;
  std::size_t oldest = 0;
  std::size_t pending = 0;
  bool end = false;
  for (;;) {
    while (!end && pending < ring) {
      Chunk& chunk = chunks[(oldest + pending) % ring];
      if (!chunk.bytes) {
        chunk.bytes = protect::TakeBuffer(kFront + chunkBytes);
      }
      chunk.size = ReadFull(source, chunk.data(), chunkBytes);
      total += chunk.size;
      end = chunk.size < chunkBytes;
      if (chunk.size % kBlock != 0) {
        // No whole number of blocks: refused once the rest has been read, as Crypto++ does.
        return Verdict::InvalidCiphertext;
      }
      if (chunk.size == 0) {
        break;
      }
      std::memcpy(chunk.previous, previous, kBlock);
      std::memcpy(previous, chunk.data() + chunk.size - kBlock, kBlock);
      decipherers.Submit(chunk);
      ++pending;
    }
    if (pending == 0) {
      break;
    }
    Chunk& chunk = chunks[oldest];
    decipherers.Wait(chunk);
    plain.Take(chunk);
    oldest = (oldest + 1) % ring;
    --pending;
  }
  if (total == 0) {
    return Verdict::InvalidCiphertext;  // nothing after the key check
  }
  return plain.Finish();
}

}  // namespace envelope
