// TMemDataSet: a data set over a driver record set's in-memory records. It turns
// the record set's field descriptions into field definitions and reads field
// values from the current record.
#pragma once

#include "dataaccess/CRAccess.h"
#include "dataaccess/DB.h"

class TMemDataSet : public TDataSet {
 public:
  TMemDataSet() = default;
  ~TMemDataSet() override = default;

  TVariant GetFieldValue(const TField& field) const override;

  // Forward-only reading: records already passed are freed, so a long result is
  // read with one block of records in memory.
  bool UniDirectional() const { return uniDirectional_; }
  void SetUniDirectional(bool value) { uniDirectional_ = value; }

 protected:
  // The record set the data set reads; set by descendants.
  virtual TCRRecordSet* RecordSet() const = 0;

  // Builds one field definition per top-level, visible field description.
  void CreateFieldDefs();
  bool InternalFirst() override;
  bool InternalNext() override;

 private:
  bool uniDirectional_ = false;
};
