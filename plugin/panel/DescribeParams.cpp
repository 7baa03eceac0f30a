/*
 * Declares the panel by walking the parameter table once, in row order, and handing each row to
 * the helper for its kind. Each helper defines the parameter, copies the row's settings, attaches
 * it to its parent group and adds it to the page. Groups are remembered by name during the walk so
 * that later rows can find them.
 */
#include "plugin/panel/DescribeParams.h"

#include <map>
#include <string>

#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {
namespace {

// A host extension, so not every set of OFX declarations carries it; hosts that do not know it
// refuse the property, which is harmless.
constexpr const char* kLayoutHintProperty = "OfxParamPropLayoutHint";
constexpr int kLayoutHintNoNewLine = 2;

void setLabels(OFX::ParamDescriptor& p, const ParamRow& row)
{
    // One text serves as both short and long label, and the plain label steps in when the row has
    // none.
    const char* shortAndLong = row.shortLabel ? row.shortLabel : row.label;
    p.setLabels(row.label, shortAndLong, shortAndLong);
}

void addSlider(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor& page, OFX::GroupParamDescriptor* parent,
               const ParamRow& row)
{
    OFX::DoubleParamDescriptor* p = desc.defineDoubleParam(row.name);
    setLabels(*p, row);
    p->setScriptName(row.name);
    p->setHint(row.hint);
    p->setDefault(row.defaultValue);
    p->setRange(row.min, row.max);
    // The display range equals the hard range, so the slider covers every value that can be typed.
    p->setDisplayRange(row.min, row.max);
    p->setIncrement(row.increment);
    if (parent)
        p->setParent(*parent);
    page.addChild(*p);
}

void addToggle(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor& page, OFX::GroupParamDescriptor* parent,
               const ParamRow& row)
{
    OFX::BooleanParamDescriptor* p = desc.defineBooleanParam(row.name);
    setLabels(*p, row);
    p->setScriptName(row.name);
    p->setHint(row.hint);
    p->setDefault(row.defaultValue != 0);
    if (parent)
        p->setParent(*parent);
    page.addChild(*p);
}

void addChoice(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor& page, OFX::GroupParamDescriptor* parent,
               const ParamRow& row)
{
    OFX::ChoiceParamDescriptor* p = desc.defineChoiceParam(row.name);
    setLabels(*p, row);
    p->setHint(row.hint);
    // The stored value is an index into this order, so the default below counts from 0 in the same
    // list.
    for (const char* option : row.options)
        p->appendOption(option);
    p->setDefault(static_cast<int>(row.defaultValue));
    // Only the exceptions are set; otherwise the library's own default stands.
    if (!row.animates)
        p->setAnimates(false);
    if (!row.evaluatesOnChange)
        p->setEvaluateOnChange(false);
    if (parent)
        p->setParent(*parent);
    page.addChild(*p);
}

void addButton(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor& page, OFX::GroupParamDescriptor* parent,
               const ParamRow& row)
{
    OFX::PushButtonParamDescriptor* p = desc.definePushButtonParam(row.name);
    setLabels(*p, row);
    p->setScriptName(row.name);
    p->setHint(row.hint);
    if (parent)
        p->setParent(*parent);
    // The false keeps a host's refusal of the property from throwing, which would otherwise break
    // off the whole description.
    if (row.continuesOnSameRow)
        p->getPropertySet().propSetInt(kLayoutHintProperty, kLayoutHintNoNewLine, false);
    page.addChild(*p);
}

OFX::GroupParamDescriptor* addGroup(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor& page,
                                    OFX::GroupParamDescriptor* parent, const ParamRow& row)
{
    OFX::GroupParamDescriptor* g = desc.defineGroupParam(row.name);
    // Groups carry a null hint in the table, so none is set here.
    setLabels(*g, row);
    g->setOpen(row.open);
    if (parent)
        g->setParent(*parent);
    page.addChild(*g);
    return g;
}

}  // namespace

void describeParams(OFX::ImageEffectDescriptor& desc)
{
    OFX::PageParamDescriptor* page = desc.definePageParam(kPageName);
    // Keyed by std::string, so that names match by their text and not by pointer.
    std::map<std::string, OFX::GroupParamDescriptor*> groups;
    for (const ParamRow& row : paramTable()) {
        // A parent is always declared before its children, so the lookup cannot miss.
        OFX::GroupParamDescriptor* parent = row.parent ? groups.at(row.parent) : nullptr;
        switch (row.kind) {
        case ParamKind::Double: addSlider(desc, *page, parent, row); break;
        case ParamKind::Boolean: addToggle(desc, *page, parent, row); break;
        case ParamKind::Choice: addChoice(desc, *page, parent, row); break;
        case ParamKind::PushButton: addButton(desc, *page, parent, row); break;
        // Stored at once, since the very next row may name this group as its parent.
        case ParamKind::Group: groups[row.name] = addGroup(desc, *page, parent, row); break;
        }
    }
}

}  // namespace lumbra::plugin
