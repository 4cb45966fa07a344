// decode_fuzz - any bytes given to the decoder either decode within the limits or are
// refused.
//
// The stream is copied to a heap block of exactly its own size, and the destination is a
// heap block of exactly MAX_DATA bytes, so AddressSanitizer catches a read or a write one
// byte past either. A verdict must also hang together:
// - a success ends on the end marker, writes 1 to MAX_DATA bytes and puts the header
//   byte last; the same stream decodes to the same bytes in a destination of exactly
//   that length, and is refused as too long in one a byte shorter;
// - a refusal names a token that lies inside the stream, and no destination byte past
//   the ones it reports written has changed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz_check.hpp"
#include "zxsqz/format.hpp"
#include "zxsqz/unpack.hpp"

using namespace zxsqz;

namespace {

constexpr std::uint8_t UNTOUCHED = 0xA5;

void check_success(std::span<const std::uint8_t> in, const std::uint8_t* out, std::size_t len) {
    FUZZ_CHECK(in.size() >= 2 && in.back() == END_MARKER);
    FUZZ_CHECK(len >= 1 && len <= MAX_DATA);
    FUZZ_CHECK(out[len - 1] == in[0]);

    const auto exact = std::make_unique_for_overwrite<std::uint8_t[]>(len);
    const DecodeResult again = unpack(in, {exact.get(), len});
    FUZZ_CHECK(again.ok() && again.out_length == len);
    FUZZ_CHECK(std::memcmp(exact.get(), out, len) == 0);

    const DecodeResult short_by_one = unpack(in, {exact.get(), len - 1});
    FUZZ_CHECK(short_by_one.error == DecodeError::output_overflow);
}

void check_refusal(std::span<const std::uint8_t> in, const DecodeResult& r) {
    switch (r.error) {
        case DecodeError::truncated_token:
            FUZZ_CHECK(r.offset < in.size() || in.empty());
            break;
        case DecodeError::missing_end_marker:
            FUZZ_CHECK(r.offset == in.size() && r.offset >= 1);
            break;
        case DecodeError::trailing_bytes:
            FUZZ_CHECK(r.offset < in.size() && in[r.offset - 1] == END_MARKER);
            break;
        case DecodeError::bad_distance:
            FUZZ_CHECK(r.offset < in.size() && in[r.offset] >= NEAR_COPY);
            break;
        case DecodeError::output_overflow:
            FUZZ_CHECK(r.offset < in.size() && in[r.offset] != END_MARKER);
            break;
        case DecodeError::none:
            FUZZ_CHECK(false);
    }
    FUZZ_CHECK(r.out_length < MAX_DATA);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> untouched(MAX_DATA, UNTOUCHED);
    const auto in = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (size > 0) std::memcpy(in.get(), data, size);
    const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(MAX_DATA);
    std::memcpy(out.get(), untouched.data(), MAX_DATA);

    const std::span<const std::uint8_t> stream(in.get(), size);
    const DecodeResult r = unpack(stream, {out.get(), MAX_DATA});
    if (r.ok()) {
        check_success(stream, out.get(), r.out_length);
    } else {
        check_refusal(stream, r);
        FUZZ_CHECK(
            std::memcmp(out.get() + r.out_length, untouched.data(), MAX_DATA - r.out_length) == 0);
    }

    // The same bytes read as a backward stream: its decoding is the mirror image of the
    // reversed bytes' forward decoding, fault for fault, and writes nothing more.
    const std::vector<std::uint8_t> mirrored(stream.rbegin(), stream.rend());
    const auto forward = std::make_unique_for_overwrite<std::uint8_t[]>(MAX_DATA);
    const DecodeResult f = unpack(mirrored, {forward.get(), MAX_DATA});
    std::memcpy(out.get(), untouched.data(), MAX_DATA);
    const DecodeResult b =
        unpack(stream, {out.get(), MAX_DATA}, {.direction = Direction::backward});
    FUZZ_CHECK(b.error == f.error && b.out_length == f.out_length);
    FUZZ_CHECK(std::memcmp(out.get() + b.out_length, untouched.data(), MAX_DATA - b.out_length) ==
               0);
    if (b.ok()) {
        FUZZ_CHECK(std::equal(out.get(), out.get() + b.out_length,
                              std::reverse_iterator(forward.get() + f.out_length)));
    } else if (f.offset < size) {
        FUZZ_CHECK(b.offset == size - 1 - f.offset);
    }
    return 0;
}
