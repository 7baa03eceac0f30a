// The panel table against the record's field list: every field the panel fills has exactly one row
// that fills it, no row fills a field the render fills, and the rows the visibility walk follows
// (parents and gates) are declared before the rows that follow them. A field added to the list
// without its row, or a row without its field, fails here by name.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "pipeline/RecordFields.h"
#include "plugin/panel/ParamTable.h"
#include "plugin/panel/WriteOrder.h"

namespace {

using lumbra::pipeline::kRecordFields;
using lumbra::pipeline::RecordField;
using lumbra::plugin::ParamKind;
using lumbra::plugin::ParamRow;
using lumbra::plugin::paramTable;

bool holdsValue(const ParamRow& row)
{
    return row.kind == ParamKind::Double || row.kind == ParamKind::Boolean || row.kind == ParamKind::Choice;
}

TEST(PanelFields, EveryPanelFieldIsFilledByExactlyOneRow)
{
    std::map<std::string, int> fillers;
    for (const ParamRow& row : paramTable())
        if (row.recordField)
            ++fillers[row.recordField];
    for (const RecordField& f : kRecordFields) {
        const int n = fillers.count(f.name) ? fillers[f.name] : 0;
        if (f.origin == LB_FROM_PANEL)
            EXPECT_EQ(n, 1) << "record field " << f.name << " is filled by " << n << " panel rows";
        else
            EXPECT_EQ(n, 0) << "record field " << f.name << " is the render's to fill, yet a panel row fills it";
    }
}

TEST(PanelFields, EveryRowFieldExistsWithTheRowsType)
{
    for (const ParamRow& row : paramTable()) {
        if (!row.recordField)
            continue;
        EXPECT_TRUE(holdsValue(row)) << row.name << " holds no value but fills " << row.recordField;
        const RecordField* f = lumbra::pipeline::findRecordField(row.recordField);
        ASSERT_NE(f, nullptr) << "row " << row.name << " fills " << row.recordField << ", which the record lacks";
        const auto wanted =
            row.kind == ParamKind::Double ? lumbra::pipeline::FieldType::Float : lumbra::pipeline::FieldType::Int;
        EXPECT_EQ(f->type, wanted) << "row " << row.name << " and record field " << f->name << " differ in type";
    }
}

// The value rows that fill nothing: the steering of the panel, and the animate switch that acts
// through the seed hash. Anything else without a field would be a control that changes nothing.
TEST(PanelFields, OnlyTheKnownValueRowsFillNoField)
{
    std::set<std::string> unfilled;
    for (const ParamRow& row : paramTable())
        if (holdsValue(row) && !row.recordField)
            unfilled.insert(row.name);
    EXPECT_EQ(unfilled, (std::set<std::string>{"uiTab", "quickPreset", "grainAnimate"}));
}

TEST(PanelFields, ParentsAndGatesComeBeforeTheRowsThatFollowThem)
{
    std::map<std::string, const ParamRow*> earlier;
    for (const ParamRow& row : paramTable()) {
        if (row.parent) {
            ASSERT_TRUE(earlier.count(row.parent)) << row.name << ": parent " << row.parent << " not declared before";
            EXPECT_EQ(earlier[row.parent]->kind, ParamKind::Group) << row.name;
        }
        for (const char* gate : {row.gate, row.otherGate}) {
            if (!gate)
                continue;
            ASSERT_TRUE(earlier.count(gate)) << row.name << ": gate " << gate << " not declared before";
            EXPECT_TRUE(earlier[gate]->kind == ParamKind::Boolean || earlier[gate]->kind == ParamKind::Choice)
                << row.name << ": gate " << gate << " is neither a switch nor a choice";
        }
        EXPECT_TRUE(row.stageTab == 0 || (!row.parent && row.kind == ParamKind::Group))
            << row.name << ": only top-level groups carry a stage tab";
        EXPECT_TRUE(!row.isLook || holdsValue(row)) << row.name << ": a look row must hold a value";
        earlier[row.name] = &row;
    }
}

}  // namespace

// The write order against the table: each look row stands in the list of its kind exactly once,
// the lists name nothing else, and a reset's first list names each value outside the look once, so
// a row added to the table without its place in the order fails here by name.
TEST(PanelFields, TheWriteOrderNamesEveryValueOnceInTheListOfItsKind)
{
    using lumbra::plugin::kLookBoolOrder;
    using lumbra::plugin::kLookChoiceOrder;
    using lumbra::plugin::kLookDoubleOrder;
    using lumbra::plugin::kResetFirstOrder;
    std::map<std::string, const ParamRow*> rows;
    for (const ParamRow& row : paramTable())
        rows[row.name] = &row;
    std::map<std::string, int> listed;
    auto check = [&](const auto& list, const char* what, bool look, const ParamKind* kind) {
        for (const char* name : list) {
            ++listed[name];
            auto it = rows.find(name);
            ASSERT_NE(it, rows.end()) << what << " names " << name << ", which is no row";
            EXPECT_EQ(it->second->isLook, look) << what << ": " << name;
            EXPECT_TRUE(holdsValue(*it->second)) << what << ": " << name;
            if (kind) {
                EXPECT_EQ(it->second->kind, *kind) << what << ": " << name;
            }
        }
    };
    const ParamKind dbl = ParamKind::Double, boolean = ParamKind::Boolean, choice = ParamKind::Choice;
    check(kLookDoubleOrder, "the look's doubles", true, &dbl);
    check(kLookBoolOrder, "the look's booleans", true, &boolean);
    check(kLookChoiceOrder, "the look's choices", true, &choice);
    check(kResetFirstOrder, "the reset's first values", false, nullptr);
    for (const ParamRow& row : paramTable()) {
        if (!holdsValue(row) || std::string(row.name) == "uiTab" || std::string(row.name) == "quickPreset")
            continue;
        EXPECT_EQ(listed[row.name], 1) << row.name << " is not written once by a reset";
    }
}
