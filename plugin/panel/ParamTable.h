// The parameter panel as data: one row per parameter, group or button, in page order. A row also
// says what the rest of the plug-in does with it: the record field its value fills, whether a look
// preset sets it, and when the stage tabs show it; the instance's handles, the record fill, the look
// lists and the visibility are all walks over these rows.
//
// Script names, kinds, option order and defaults are what saved projects store, so rows are
// only ever appended within their stage, never renamed or reordered.
#ifndef LUMBRA_PLUGIN_PANEL_PARAM_TABLE_H
#define LUMBRA_PLUGIN_PANEL_PARAM_TABLE_H

#include <span>
#include <vector>

#include "pipeline/RecordFields.h"

namespace lumbra::plugin {

enum class ParamKind { Double, Boolean, Choice, PushButton, Group };

struct ParamRow {
    ParamKind kind;
    const char* name;
    const char* parent;  // null: top of the page
    const char* label;
    const char* hint;
    double defaultValue = 0;  // doubles; booleans as 0/1; choices as option index
    double min = 0;
    double max = 0;
    double increment = 0;
    std::span<const char* const> options = {};
    bool open = true;                  // groups
    const char* shortLabel = nullptr;  // null: the label
    bool animates = true;              // false: declared not animatable
    bool evaluatesOnChange = true;     // false: declared not to trigger a render
    bool continuesOnSameRow = false;   // layout hint: the next parameter sits on this row

    // The record field the value fills at render time; null for none. Value rows fill the field of
    // their own name unless told otherwise.
    const char* recordField = nullptr;
    bool isLook = false;  // part of the look: set by the look presets, compared for "Custom"
    // Visibility. A top-level group with a stage tab (1 ... 7) is shown on that tab and on "All
    // Stages"; its rows follow it. Rows outside such a group are never hidden. A row with a gate is
    // shown only while that switch or choice (or the other gate) is itself shown and not 0.
    int stageTab = 0;
    const char* gate = nullptr;
    const char* otherGate = nullptr;
    bool hidden = false;  // declared and saved, never offered on the panel

    // Modifiers, appended to a row's builder. First the few rows that differ from their kind's usual
    // settings.
    constexpr ParamRow notAnimated() const
    {
        ParamRow r = *this;
        r.animates = false;
        return r;
    }
    constexpr ParamRow notRendering() const
    {
        ParamRow r = *this;
        r.evaluatesOnChange = false;
        return r;
    }
    constexpr ParamRow onSameRowAsNext() const
    {
        ParamRow r = *this;
        r.continuesOnSameRow = true;
        return r;
    }
    // The short and long labels, where they say more than the label.
    constexpr ParamRow withShortLabel(const char* shortAndLongLabel) const
    {
        ParamRow r = *this;
        r.shortLabel = shortAndLongLabel;
        return r;
    }

    // Then what the rest of the plug-in does with the row.
    constexpr ParamRow look() const
    {
        ParamRow r = *this;
        r.isLook = true;
        return r;
    }
    constexpr ParamRow fills(const char* field) const
    {
        ParamRow r = *this;
        r.recordField = field;
        return r;
    }
    constexpr ParamRow fillsNothing() const { return fills(nullptr); }
    constexpr ParamRow stage(int tab) const
    {
        ParamRow r = *this;
        r.stageTab = tab;
        return r;
    }
    constexpr ParamRow shownWhen(const char* toggle, const char* orToggle = nullptr) const
    {
        ParamRow r = *this;
        r.gate = toggle;
        r.otherGate = orToggle;
        return r;
    }
    constexpr ParamRow neverShown() const
    {
        ParamRow r = *this;
        r.hidden = true;
        return r;
    }
};

// Row builders, so that each table line reads like the panel it describes.
constexpr ParamRow slider(const char* name, const char* parent, const char* label, double def, double min, double max,
                          double increment, const char* hint)
{
    return ParamRow{.kind = ParamKind::Double,
                    .name = name,
                    .parent = parent,
                    .label = label,
                    .hint = hint,
                    .defaultValue = def,
                    .min = min,
                    .max = max,
                    .increment = increment,
                    .recordField = name};
}

constexpr ParamRow toggle(const char* name, const char* parent, const char* label, bool def, const char* hint)
{
    return ParamRow{.kind = ParamKind::Boolean,
                    .name = name,
                    .parent = parent,
                    .label = label,
                    .hint = hint,
                    .defaultValue = def ? 1.0 : 0.0,
                    .recordField = name};
}

constexpr ParamRow choice(const char* name, const char* parent, const char* label, int def,
                          std::span<const char* const> options, const char* hint)
{
    return ParamRow{.kind = ParamKind::Choice,
                    .name = name,
                    .parent = parent,
                    .label = label,
                    .hint = hint,
                    .defaultValue = double(def),
                    .options = options,
                    .recordField = name};
}

constexpr ParamRow button(const char* name, const char* parent, const char* label, const char* hint)
{
    return ParamRow{.kind = ParamKind::PushButton, .name = name, .parent = parent, .label = label, .hint = hint};
}

enum GroupState { kOpen, kCollapsed };

constexpr ParamRow group(const char* name, const char* parent, const char* label, GroupState state)
{
    return ParamRow{.kind = ParamKind::Group,
                    .name = name,
                    .parent = parent,
                    .label = label,
                    .hint = nullptr,
                    .open = state == kOpen};
}

// True when every row that fills a record field names one the panel fills, of the row's type: a
// double fills a float, a switch or a choice an int. Each section checks its rows with it at build
// time; the panel's field test names the row and field that fail.
constexpr bool fillsPanelFields(std::span<const ParamRow> rows)
{
    for (const ParamRow& row : rows) {
        if (!row.recordField)
            continue;
        const pipeline::RecordField* f = pipeline::findRecordField(row.recordField);
        if (!f || f->origin != LB_FROM_PANEL)
            return false;
        const pipeline::FieldType wanted =
            row.kind == ParamKind::Double ? pipeline::FieldType::Float : pipeline::FieldType::Int;
        if (f->type != wanted || row.kind == ParamKind::PushButton || row.kind == ParamKind::Group)
            return false;
    }
    return true;
}

inline constexpr const char* kPageName = "Controls";

// The panel's sections, each in its own file, in page order.
std::span<const ParamRow> topParamRows();
std::span<const ParamRow> inputParamRows();
std::span<const ParamRow> halationParamRows();
std::span<const ParamRow> stockParamRows();
std::span<const ParamRow> colorsParamRows();
std::span<const ParamRow> contrastPrintParamRows();
std::span<const ParamRow> scopesToolsParamRows();

// Every row of the page, in order.
const std::vector<ParamRow>& paramTable();

}  // namespace lumbra::plugin

#endif
