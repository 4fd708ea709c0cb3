/*
 * Holds the default property handling of the driver connection and command, and parameter lookup
 * by name. Each SetProp and GetProp returns false for an id it does not handle, so the caller can
 * tell an unknown id.
 */
#include "dataaccess/CRAccess.h"

// Items are searched in order, so a later duplicate name is never found.
TParamDesc* TParamDescs::FindParam(const std::string& name) const {
  for (const auto& item : items_)
    if (SameText(item->GetName(), name)) return item.get();
  return nullptr;
}

bool TCRConnection::SetProp(int prop, const TVariant& value) {
  switch (prop) {
    case prAutoCommit:
      autoCommit_ = value.AsBoolean();
      return true;
    case prConvertEOL:
      convertEOL_ = value.AsBoolean();
      return true;
    default:
      return false;
  }
}

bool TCRConnection::GetProp(int prop, TVariant& value) const {
  switch (prop) {
    case prAutoCommit:
      value = TVariant::FromBool(autoCommit_);
      return true;
    case prConvertEOL:
      value = TVariant::FromBool(convertEOL_);
      return true;
    default:
      return false;
  }
}

// The command knows only prAutoCommit; prConvertEOL returns false here because only the connection
// handles it.
bool TCRCommand::SetProp(int prop, const TVariant& value) {
  if (prop == prAutoCommit) {
    autoCommit_ = value.AsBoolean();
    return true;
  }
  return false;
}

bool TCRCommand::GetProp(int prop, TVariant& value) const {
  if (prop == prAutoCommit) {
    value = TVariant::FromBool(autoCommit_);
    return true;
  }
  return false;
}
