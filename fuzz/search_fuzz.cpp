// search_fuzz - for inputs of up to 4 KiB, the packer gives the same stream with the
// chain search and with the plain reference search.
//
// The chain search has to find, at every position, the match that the plain search finds
// (the longest, and of equally long ones the nearest); any difference shows in the
// stream. 4 KiB keeps the plain search, which tries every distance, quick enough to fuzz,
// and still reaches distances past the near (2047) and middle (3071) copy limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "pack/greedy_parse.hpp"
#include "pack/plain_search.hpp"
#include "zxsqz/format.hpp"
#include "zxsqz/packer.hpp"

using namespace zxsqz;

namespace {
constexpr std::size_t MAX_SEARCH_INPUT = 4096;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > MAX_SEARCH_INPUT) return 0;
    const std::span<const std::uint8_t> in(data, size);
    std::vector<std::uint8_t> chain(packed_bound(size)), plain(packed_bound(size));
    const std::size_t chain_length = pack_stream(in, chain);
    detail::PlainSearch search(in, size - 1);
    const std::size_t plain_length = detail::pack_greedy(in, plain, search);
    FUZZ_CHECK(chain_length == plain_length);
    FUZZ_CHECK(std::memcmp(chain.data(), plain.data(), plain_length) == 0);
    return 0;
}
