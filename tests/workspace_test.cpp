// One PackWorkspace handed from pack to pack: every stream is the one a fresh pack makes,
// whatever the workspace held before, in particular after a longer input whose tables
// reach further than the next one's, and after a shorter one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz {
namespace {

using testing::Bytes;

TEST(PackerWorkspace, ReusedWorkspaceGivesTheFreshStreams) {
    // Long and short inputs alternating, of kinds that fill the chains, the run records
    // and the heads differently; the same data comes back at the end, after others.
    const std::vector<Bytes> inputs = {
        testing::text_bytes(65536, 1),
        testing::text_bytes(300, 2),
        testing::run_bytes(40000, 300, 3),
        testing::run_bytes(300, 30, 2),
        testing::alphabet_bytes(40000, 2, 3),
        testing::alphabet_bytes(5, 2, 4),
        testing::letter_runs(65536, 2, 30, 9000, 5),
        testing::periodic_bytes(20000, 7, 6),
        testing::alphabet_bytes(1, 2, 7),
        testing::screen_bytes(6912, 8),
        testing::random_bytes(65536, 9),
        testing::text_bytes(300, 2),
        testing::text_bytes(65536, 1),
    };
    PackWorkspace workspace;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Bytes& data = inputs[i];
        for (const Parse parse : PARSES)
            ASSERT_EQ(testing::pack_bytes(data, workspace, parse), testing::pack_bytes(data, parse))
                << parse_name(parse) << ", input " << i << " of " << data.size() << " bytes";
    }
    // A moved-to workspace keeps working.
    PackWorkspace moved = std::move(workspace);
    const Bytes small = testing::text_bytes(2000, 10);
    EXPECT_EQ(testing::pack_bytes(small, moved), testing::pack_plain(small));
}

}  // namespace
}  // namespace zxsqz
