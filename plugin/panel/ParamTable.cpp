/*
 * Joins the panel's sections into the one row list that describeParams walks, built on the first
 * call and returned by reference from then on.
 */
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {

const std::vector<ParamRow>& paramTable()
{
    static const std::vector<ParamRow> table = [] {
        std::vector<ParamRow> rows;
        for (auto section : {topParamRows(), inputParamRows(), halationParamRows(), stockParamRows(), colorsParamRows(),
                             contrastPrintParamRows(), scopesToolsParamRows()})
            rows.insert(rows.end(), section.begin(), section.end());
        return rows;
    }();
    return table;
}

}  // namespace lumbra::plugin
