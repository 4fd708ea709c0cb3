/*
 * Maps the driver record set onto the data set: definitions come from top-level visible
 * descriptions, values from the record at the current item, and First and Next are passed on to
 * the record set.
 */
#include "dataaccess/MemDS.h"

#include <algorithm>

void TMemDataSet::CreateFieldDefs() {
  auto& defs = MutableFieldDefs();
  defs.clear();
  TCRRecordSet* data = RecordSet();
  for (const auto& desc : data->Fields()) {
    if (desc->ParentField != nullptr || desc->Hidden) continue;
    TFieldDef def;
    def.Name = desc->Name;
    def.FieldNo = desc->FieldNo;
    def.DataType = data->FieldTypeOf(*desc);
    switch (def.DataType) {
      case ftString:
      case ftWideString:
      case ftGuid:
      case ftFixedChar:
        // A zero-length string column still gets size 1.
        def.Size = std::max<int>(desc->Length, 1);
        break;
      case ftInteger:
      case ftFloat:
        def.Precision = desc->Length;
        break;
      default:
        break;
    }
    def.Required = desc->Required;
    def.Fixed = desc->Fixed;
    defs.push_back(def);
  }
}

TVariant TMemDataSet::GetFieldValue(const TField& field) const {
  TCRRecordSet* data = RecordSet();
  // Null rather than an error when closed or before any record is current.
  if (!Active() || data == nullptr || data->CurrentItem() == nullptr) return TVariant::Null();
  const TFieldDesc* desc = data->FieldByNo(field.FieldNo());
  if (desc == nullptr) return TVariant::Null();
  return data->GetFieldValue(*desc, data->RecordOf(data->CurrentItem()));
}

bool TMemDataSet::InternalFirst() {
  // Copied on every First, so a changed setting applies from the next First on.
  RecordSet()->UniDirectional = uniDirectional_;
  return RecordSet()->GotoFirst();
}

bool TMemDataSet::InternalNext() {
  return RecordSet()->GotoNext();
}
