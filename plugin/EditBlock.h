// One host edit block (one undo step), closed on every way out of the scope.
#ifndef LUMBRA_PLUGIN_EDIT_BLOCK_H
#define LUMBRA_PLUGIN_EDIT_BLOCK_H

#include "ofxsParam.h"

namespace lumbra::plugin {

class EditBlock {
public:
    EditBlock(OFX::ParamSet& set, const char* label) : set_(set) { set_.beginEditBlock(label); }
    ~EditBlock() { set_.endEditBlock(); }
    EditBlock(const EditBlock&) = delete;
    EditBlock& operator=(const EditBlock&) = delete;

private:
    OFX::ParamSet& set_;
};

}  // namespace lumbra::plugin

#endif
