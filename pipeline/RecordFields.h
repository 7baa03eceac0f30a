// The record's fields as data, generated from LB_PARAM_FIELDS: what the render's fill from the panel
// and the checks of the panel against the record walk.
#ifndef LUMBRA_PIPELINE_RECORD_FIELDS_H
#define LUMBRA_PIPELINE_RECORD_FIELDS_H

#include <cstddef>
#include <cstring>
#include <string_view>

#include "lut/CubeLut3D.h"
#include "pipeline/kernel/LumbraParams.h"

namespace lumbra::pipeline {

enum class FieldType { Int, Uint, Float, LutBlock };

template <class T>
constexpr FieldType fieldTypeOf();
template <>
constexpr FieldType fieldTypeOf<int>()
{
    return FieldType::Int;
}
template <>
constexpr FieldType fieldTypeOf<uint>()
{
    return FieldType::Uint;
}
template <>
constexpr FieldType fieldTypeOf<float>()
{
    return FieldType::Float;
}
template <>
constexpr FieldType fieldTypeOf<LBLutBlock>()
{
    return FieldType::LutBlock;
}

struct RecordField {
    const char* name;
    size_t offset;
    FieldType type;
    LBFieldOrigin origin;
};

#define LB_RECORD_FIELD(type, name, origin)                                                                            \
    RecordField{#name, offsetof(LumbraParams, name), fieldTypeOf<type>(), origin},
inline constexpr RecordField kRecordFields[] = {LB_PARAM_FIELDS(LB_RECORD_FIELD)};
#undef LB_RECORD_FIELD

// The field of that name, or null.
constexpr const RecordField* findRecordField(std::string_view name)
{
    for (const RecordField& f : kRecordFields)
        if (name == f.name)
            return &f;
    return nullptr;
}

// Stores one value into its field; the field's type is the caller's to match (Int or Float).
inline void storeField(LumbraParams& p, const RecordField& f, int value)
{
    std::memcpy(reinterpret_cast<char*>(&p) + f.offset, &value, sizeof value);
}

inline void storeField(LumbraParams& p, const RecordField& f, float value)
{
    std::memcpy(reinterpret_cast<char*>(&p) + f.offset, &value, sizeof value);
}

// The size and domain of a table, as the record carries them for either LUT.
inline LBLutBlock lutBlockOf(const lut::CubeLut3D& table)
{
    LBLutBlock b{};
    b.size = table.size;
    for (int c = 0; c < 3; ++c) {
        b.domainMin[c] = table.domainMin[c];
        b.domainMax[c] = table.domainMax[c];
    }
    return b;
}

}  // namespace lumbra::pipeline

#endif
