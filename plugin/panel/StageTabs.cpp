// Stage tabs and panel visibility. Hiding goes through the secret flag only: hidden parameters
// keep their values and still reach the pipeline.
#include <vector>

#include "plugin/LumbraProPlugin.h"

namespace lumbra::plugin {

namespace {

int currentIndex(OFX::ChoiceParam* p)
{
    int v = 0;
    p->getValue(v);
    return v;
}

}  // namespace

void LumbraProPlugin::stepStage(bool forward)
{
    const int v = currentIndex(uiTab);
    // The buttons cycle through the stages 1 ... 7 and never land on "All Stages".
    int next;
    if (forward)
        next = (v >= 1 && v <= 6) ? v + 1 : 1;
    else
        next = (v >= 2 && v <= 7) ? v - 1 : 7;
    uiTab->setValue(next);
    updateVisibility();
}

// Every flag is written on every call, from current values alone, so the panel never depends
// on what it showed before. Parents and gates come before the rows that follow them, so one walk in
// table order settles every row.
void LumbraProPlugin::updateVisibility()
{
    const int tab = currentIndex(uiTab);
    // Per row: -1 for rows the tabs never touch, else 1 shown, 0 hidden.
    std::vector<int> shown(rows.size(), -1);
    auto gateOpen = [&](const char* gate) {
        if (!gate)
            return false;
        const size_t g = rowIndex.at(gate);
        return shown[g] == 1 && isOn(rows[g]);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const ParamRow& row = *rows[i].row;
        int visible;
        if (!row.parent)
            visible = row.stageTab > 0 ? (tab == 0 || tab == row.stageTab) : -1;
        else
            visible = shown[rowIndex.at(row.parent)];
        if (visible < 0)
            continue;
        if (row.gate && !gateOpen(row.gate) && !gateOpen(row.otherGate))
            visible = 0;
        if (row.hidden)
            visible = 0;
        shown[i] = visible;
        rows[i].param->setIsSecret(visible == 0);
    }
}

}  // namespace lumbra::plugin
