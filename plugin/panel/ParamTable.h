// The parameter panel as data: one row per parameter, group or button, in page order.
//
// Script names, kinds, option order and defaults are what saved projects store, so rows are
// only ever appended within their stage, never renamed or reordered.
#ifndef LUMBRA_PLUGIN_PARAM_TABLE_H
#define LUMBRA_PLUGIN_PARAM_TABLE_H

#include <span>
#include <vector>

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
                    .increment = increment};
}

constexpr ParamRow toggle(const char* name, const char* parent, const char* label, bool def, const char* hint)
{
    return ParamRow{.kind = ParamKind::Boolean,
                    .name = name,
                    .parent = parent,
                    .label = label,
                    .hint = hint,
                    .defaultValue = def ? 1.0 : 0.0};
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
                    .options = options};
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

// Modifiers for the few rows that differ from their kind's usual settings.
constexpr ParamRow notAnimated(ParamRow r)
{
    r.animates = false;
    return r;
}

constexpr ParamRow notRendering(ParamRow r)
{
    r.evaluatesOnChange = false;
    return r;
}

constexpr ParamRow onSameRowAsNext(ParamRow r)
{
    r.continuesOnSameRow = true;
    return r;
}

// The short and long labels, where they say more than the label.
constexpr ParamRow withShortLabel(ParamRow r, const char* shortAndLongLabel)
{
    r.shortLabel = shortAndLongLabel;
    return r;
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
