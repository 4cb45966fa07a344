// packer.hpp - zxsqz's packing engine: PackedStream coders of three parses, one entry point.
//
// By default the packer makes one greedy pass over the data. At every position it weighs a fill
// (the run of equal bytes ahead) against the longest earlier occurrence of the bytes
// ahead, up to 8191 bytes back, by the bytes each saves over literals, and writes the
// better one or collects a literal byte. The last data byte travels first, as the
// header byte. On request it finds the shortest stream instead (Parse::best), or one
// a little longer that the fast Z80 depacker unpacks sooner (Parse::fast_unpack): the
// choice is a field of PackOptions. See docs/format.md for the stream itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>

#include "zxsqz/format.hpp"
#include "zxsqz/unpack.hpp"

namespace zxsqz {

// Which tokens the packer writes. Every parse gives a stream that every depacker of the
// format unpacks; only the choice of tokens differs.
enum class Parse {
    greedy,       // one pass, the better token at each step by the bytes it saves: fast, and
                  // the packing tool's default
    best,         // the shortest stream the packer's token forms allow (an optimal parse); of
                  // equally short ones, one the fast Z80 depacker unpacks in few T-states
    fast_unpack,  // a stream a little longer than best's that the fast Z80 depacker
                  // unpacks sooner: a stream byte is given up only for
                  // PackOptions::byte_weight T-states or more of its time
};

// Every parse, in the order above.
inline constexpr Parse PARSES[] = {Parse::greedy, Parse::best, Parse::fast_unpack};

// The parse's name as the tools and the benchmarks write it: "greedy", "best",
// "fast-unpack".
const char* parse_name(Parse parse);

// What Parse::fast_unpack weighs a stream byte at by default, in the fast depacker's
// T-states.
inline constexpr std::uint32_t FAST_UNPACK_BYTE = 200;

// How to pack. The defaults give the packing tool's own stream.
struct PackOptions {
    Parse parse = Parse::greedy;
    // Parse::fast_unpack only: the T-states of depack_fast that one stream byte is worth.
    std::uint32_t byte_weight = FAST_UNPACK_BYTE;
    Direction direction = Direction::forward;
    // A dictionary: bytes that will already be in memory right next to the destination
    // when the stream is unpacked, so that copies may reach into them. Forward, they are
    // the bytes just before the destination's first byte, and the last of them count;
    // backward, the bytes just after its last byte, and the first of them count. At most
    // MAX_DISTANCE of them count, and no more than fit beside the data in MAX_DATA bytes.
    // The stream then unpacks right only with the same bytes in place (unpack's prefix).
    std::span<const std::uint8_t> prefix = {};
};

// The part of prefix that a stream of data_size bytes of data can reach: the bytes of
// the dictionary next to the data, at most MAX_DISTANCE and MAX_DATA - data_size of them.
std::span<const std::uint8_t> usable_prefix(std::span<const std::uint8_t> prefix,
                                            std::size_t data_size, Direction direction);

class PackWorkspace;

// Packs data (1 to MAX_DATA bytes) into out, which must hold at least
// packed_bound(data.size()) bytes. Returns the stream's length. Prints nothing.
// Allocates a fresh PackWorkspace for the call.
std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        const PackOptions& options = {});

// As above, working in `workspace`: the same stream, without allocating and first
// touching the tables again for every input.
std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        const PackOptions& options, PackWorkspace& workspace);

// ---------------------------------------------------------------------------------------
// The working memory of the parses and their match searches (a few hundred KiB for the
// greedy parse, a few MiB more once Parse::best or Parse::fast_unpack has run), allocated
// by the constructor and on first use, owned by the caller, for a program that packs many
// inputs in turn. Nothing of one pack carries over into the next: a stream depends only
// on its data and options. One pack at a time per workspace; a workspace per thread for
// packing in parallel.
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
                                   const PackOptions&, PackWorkspace&);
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
                std::ostream& report, const PackOptions& options = {});

}  // namespace zxsqz
