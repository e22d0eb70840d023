#ifndef TEST_SUPPORT_BYTE_MUTATOR_H_
#define TEST_SUPPORT_BYTE_MUTATOR_H_

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace test_support {

// Damages serialized bytes the way a buggy or hostile peer might: a byte
// changed, a word overwritten with a value that is hostile to a reader, the
// end cut off, or bytes added. Driven by a fixed seed, so that a failing
// round repeats. One test uses one mutator on one thread.
class ByteMutator {
 public:
  ByteMutator(uint32_t seed, std::vector<int32_t> hostile_words)
      : random_(seed), hostile_words_(std::move(hostile_words)) {}

  // A number in [0, n), from the same sequence as the damage; 0 when n is 0.
  size_t Below(size_t n) {
    if (n == 0)
      return 0;
    return std::uniform_int_distribution<size_t>(0, n - 1)(random_);
  }

  // Applies 1 to `max_mutations` kinds of damage to `bytes` (a string or a
  // vector of bytes). Then, three times in four, the leading 32-bit payload
  // size is made to agree with the new length again, so that a reader gets
  // past the header to the items.
  template <typename Bytes>
  void Mutate(Bytes* bytes, int max_mutations) {
    using Byte = typename Bytes::value_type;
    const int mutations =
        1 + static_cast<int>(Below(static_cast<size_t>(max_mutations)));
    for (int m = 0; m < mutations && !bytes->empty(); ++m) {
      switch (Below(4)) {
        case 0:
          (*bytes)[Below(bytes->size())] = static_cast<Byte>(Below(256));
          break;
        case 1: {
          if (hostile_words_.empty() || bytes->size() < 4)
            break;
          const int32_t word = hostile_words_[Below(hostile_words_.size())];
          const size_t at = Below(bytes->size() / 4) * 4;
          if (at + 4 <= bytes->size())
            memcpy(&(*bytes)[at], &word, sizeof(word));
          break;
        }
        case 2:
          bytes->resize(Below(bytes->size() + 1));
          break;
        case 3:
          for (size_t extra = Below(9); extra > 0; --extra)
            bytes->push_back(static_cast<Byte>(Below(256)));
          break;
      }
    }
    if (bytes->size() >= 4 && Below(4) != 0) {
      const uint32_t payload = static_cast<uint32_t>(bytes->size() - 4);
      memcpy(&(*bytes)[0], &payload, sizeof(payload));
    }
  }

 private:
  std::mt19937 random_;
  const std::vector<int32_t> hostile_words_;
};

}  // namespace test_support

#endif  // TEST_SUPPORT_BYTE_MUTATOR_H_
