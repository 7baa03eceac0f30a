// The hand-built panel-default record of the tests and benchmarks against the plug-in's own
// parameter table, so that a changed default shows here rather than as a benchmark of another look.
#include <gtest/gtest.h>

#include <cstring>

#include "pipeline/GrainSeedHash.h"
#include "pipeline/RecordFields.h"
#include "plugin/panel/ParamTable.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;

namespace {

// The value of a panel-filled field as the render reads it back.
double fieldValue(const LumbraParams& p, const lumbra::pipeline::RecordField& f)
{
    const char* at = reinterpret_cast<const char*>(&p) + f.offset;
    if (f.type == lumbra::pipeline::FieldType::Float) {
        float v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    int v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

TEST(PanelDefaultRecord, HoldsEveryParameterDefaultOfThePanel)
{
    const LumbraParams p = lbtest::panelDefaultRecord();
    int filled = 0;
    for (const lumbra::plugin::ParamRow& row : lumbra::plugin::paramTable()) {
        if (!row.recordField)
            continue;
        const lumbra::pipeline::RecordField* f = lumbra::pipeline::findRecordField(row.recordField);
        ASSERT_NE(f, nullptr) << row.name << " fills " << row.recordField << ", which the record lacks";
        // Doubles reach the record rounded to float, as the render passes them.
        EXPECT_EQ(fieldValue(p, *f), double(float(row.defaultValue))) << row.name;
        ++filled;
    }
    EXPECT_GT(filled, 0);
    // The seed at its default, at frame 0, animated.
    EXPECT_EQ(p.grainSeedHash, LumbraGrainSeedHash(0.0, 0.0, true));
}
