#pragma once

#include "model/ImportedCard.h"
#include "model/JsonCoding.h"

// The JSON forms of the import records: keys as the member names, absent optionals left out;
// reading fails on a missing required key or a member of the wrong type.
namespace qm {

nlohmann::json toJson(const ImportedCard& card, const DateCoding& dates = DateCoding::iso8601());
nlohmann::json toJson(const ImportResult& result, const DateCoding& dates = DateCoding::iso8601());

template <>
ImportedCard JsonReader::as<ImportedCard>() const;
template <>
ImportResult JsonReader::as<ImportResult>() const;

}  // namespace qm
