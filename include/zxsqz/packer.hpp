// packer.hpp - zxsqz's packing engine: the greedy PackedStream coder and the optimal parse.
//
// By default the packer makes one greedy pass over the data. At every position it weighs a fill
// (the run of equal bytes ahead) against the longest earlier occurrence of the bytes
// ahead, up to 8191 bytes back, by the bytes each saves over literals, and writes the
// better one or collects a literal byte. The last data byte travels first, as the
// header byte. On request it finds the shortest stream instead (Parse::best), or one
// a little longer that the fast Z80 depacker unpacks sooner (Parse::fast_unpack). See
// docs/format.md for the stream itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>

#include "zxsqz/format.hpp"
#include "zxsqz/unpack.hpp"

namespace zxsqz {

// How the packer finds the longest earlier match. Both give the same match at every
// position, and so the same stream, byte for byte.
enum class MatchSearch {
    plain,  // tries every distance at every step: the reference, and slow
    fast,   // the fast search: prefix chains and run records, the same matches
};

// Which tokens the packer writes. Both give streams that every depacker of the format
// unpacks; only the choice of tokens differs.
enum class Parse {
    greedy,       // one pass, the better token at each step by the bytes it saves: fast, and
                  // the packing tool's default
    best,         // the shortest stream the packer's token forms allow (an optimal parse); of
                  // equally short ones, one the fast Z80 depacker unpacks in few T-states
    fast_unpack,  // a stream a little longer than best's that the fast Z80 depacker
                  // unpacks sooner: a stream byte is given up only for FAST_UNPACK_BYTE
                  // T-states or more of its time
};

// What Parse::fast_unpack weighs a stream byte at, in the fast depacker's T-states.
inline constexpr std::uint32_t FAST_UNPACK_BYTE = 200;

class PackWorkspace;

// Packs data (1 to MAX_DATA bytes) into out, which must hold at least
// packed_bound(data.size()) bytes. Returns the stream's length. Prints nothing.
// Takes a fresh PackWorkspace for the call.
std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        MatchSearch search = MatchSearch::fast);

// As above, with the match search working in `workspace`: the same stream, without
// allocating and first touching the search's tables again for every input.
std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        PackWorkspace& workspace, MatchSearch search = MatchSearch::fast);

// As above, with the given parse; Parse::greedy gives the streams of the calls above.
// Parse::best and Parse::fast_unpack use the fast search's structures and a few MiB of
// their own.
std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        Parse parse);
std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        PackWorkspace& workspace, Parse parse);

// ---------------------------------------------------------------------------------------
// The working memory of the fast search (a few hundred KiB), allocated once by the
// constructor and owned by the caller, for a program that packs many inputs in turn.
// Nothing of one pack carries over into the next: a stream depends only on its data.
// One pack at a time per workspace; a workspace per thread for packing in parallel.
class PackWorkspace {
  public:
    PackWorkspace();
    ~PackWorkspace();
    PackWorkspace(PackWorkspace&&) noexcept;
    PackWorkspace& operator=(PackWorkspace&&) noexcept;
    PackWorkspace(const PackWorkspace&) = delete;
    PackWorkspace& operator=(const PackWorkspace&) = delete;

  private:
    friend std::size_t pack_stream(std::span<const std::uint8_t>, std::span<std::uint8_t>,
                                   PackWorkspace&, MatchSearch);
    friend std::size_t pack_stream(std::span<const std::uint8_t>, std::span<std::uint8_t>,
                                   PackWorkspace&, Parse);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct PackResult {
    std::size_t packed_length = 0;
    bool verified = false;  // the stream decoded back to exactly the data
};

// What the packing tool does: packs data into out as pack_stream does, writes the
// progress line and the report of lengths and ratio to report, proves the stream by
// decoding it and comparing with data, and writes the verdict to report.
PackResult pack(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                std::ostream& report, MatchSearch search = MatchSearch::fast);

// As above, with the given parse and the fast search.
PackResult pack(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                std::ostream& report, Parse parse);

}  // namespace zxsqz
