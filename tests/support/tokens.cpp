// tokens.cpp - the tests' own token parser (see tokens.hpp for why it is separate), and the
// cost models over its tokens.
#include "support/tokens.hpp"

#include <stdexcept>

namespace zxsqz::testing {

std::vector<Token> parse_tokens(std::span<const std::uint8_t> s) {
    std::vector<Token> tokens;
    std::size_t i = 1;
    auto at = [&](std::size_t k) {
        if (k >= s.size()) throw std::out_of_range("stream cut off");
        return int{s[k]};
    };
    for (;;) {
        const int t = at(i);
        if (t < 0x40) {
            tokens.push_back({Kind::literal_run, i, t + 1, 0});
            i += t + 2;
        } else if (t == 0x40) {
            tokens.push_back({Kind::end, i, 1, 0});
            return tokens;
        } else if (t < 0x60) {
            tokens.push_back({Kind::short_fill, i, (t & 0x1F) + 1, 0});
            i += 2;
        } else if (t < 0x80) {
            tokens.push_back({Kind::long_fill, i, ((t & 0x1F) << 8 | at(i + 1)) + 1, 0});
            i += 3;
        } else if (t < 0xC0) {
            tokens.push_back({Kind::near_copy, i, (t & 7) + 2, (t >> 3 & 7) << 8 | at(i + 1)});
            i += 2;
        } else if (t < 0xE0) {
            tokens.push_back({Kind::far_copy, i, at(i + 1), (t & 0x1F) << 8 | at(i + 2)});
            i += 3;
        } else {
            tokens.push_back(
                {Kind::middle_copy, i, (t & 7) + 2, 2048 + ((t >> 3 & 3) << 8 | at(i + 1))});
            i += 2;
        }
    }
}

std::uint64_t model_tstates(std::span<const std::uint8_t> stream, detail::CostedDepacker depacker) {
    std::uint64_t t = detail::depack_fixed_tstates(depacker);
    for (const Token& token : parse_tokens(stream))
        t += detail::depack_tstates(depacker, token.kind, token.length);
    return t;
}

}  // namespace zxsqz::testing
