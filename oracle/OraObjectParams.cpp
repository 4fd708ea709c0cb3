// Parameters whose value is an object or a collection: the value-object access of TOraParam
// and the bind of named types.
#include "oracle/Ora.h"
#include "oracle/OraClasses.h"
#include "oracle/OraObjects.h"

using namespace oci;

// ---------------------------------------------------------------------------------------------
// TOraParam

namespace {

// The parameter's value object as T; any other class is an invalid cast.
template <class T>
T* ObjectAs(TSharedObject* object) {
  if (!object) return nullptr;
  T* result = dynamic_cast<T*>(object);
  if (!result) throw EInvalidCast();
  return result;
}

}  // namespace

TOraArray* TOraParam::GetAsArray() {
  if (DataType() == ftUnknown) SetDataType(ftArray);
  if (DataType() != ftArray && DataType() != ftDataSet) return nullptr;
  return ObjectAs<TOraArray>(ParamObject());
}

void TOraParam::SetAsArray(TOraArray* value) {
  SetDataType(ftArray);
  SetParamObject(value);
}

TOraObject* TOraParam::GetAsObject() {
  if (DataType() == ftUnknown) SetDataType(ftADT);
  switch (DataType()) {
    case ftADT:
    case ftArray:
    case ftDataSet:
    case ftxXML:
      return ObjectAs<TOraObject>(ParamObject());
    default:
      return nullptr;
  }
}

void TOraParam::SetAsObject(TOraObject* value) {
  SetDataType(ftADT);
  SetParamObject(value);
}

TOraNestTable* TOraParam::GetAsTable() {
  if (DataType() == ftUnknown) SetDataType(ftDataSet);
  if (DataType() != ftDataSet) return nullptr;
  return ObjectAs<TOraNestTable>(ParamObject());
}

// ---------------------------------------------------------------------------------------------
// TOCICommand: named types

void TOCICommand::BindObjectParam(TOraParamDesc& param, ub2 externalType) {
  // REF values have no value object in this layer.
  if (externalType != SQLT_NTY) RaiseError("Data type is not supported.");
  TOraObject* object = dynamic_cast<TOraObject*>(param.GetObject());
  if (!object) RaiseError("Type of object must be defined");

  // The description's own indicator follows the object; OCI reads the null state of a named
  // type from the object's indicator cell.
  param.IndicatorPtr()[0] = param.HasValue() && object->Instance() ? 0 : -1;
  if (!object->Instance()) object->AllocObject(connection8_->GetSvcCtx());

  const std::string name = param.IsQuoted() ? "\"" + param.GetName() + "\"" : param.GetName();
  if (iterCount_ > 1 && param.GetLength() < iterCount_)
    RaiseError(name + " parameter must be array with length " + std::to_string(iterCount_));
  OCIBind* bind = nullptr;
  Check(OCIBindByName(cursor_->Stmt(), &bind, errorHandle_,
                      reinterpret_cast<const OraText*>(name.c_str()), static_cast<sb4>(name.size()),
                      nullptr, 0, SQLT_NTY, param.IndicatorPtr(), nullptr, nullptr, 0, nullptr,
                      OCI_DEFAULT));
  param.SetBindHandle(bind);
  Check(OCIBindObject(bind, errorHandle_, object->ObjectType()->TDO(), object->GetInstancePtr(),
                      nullptr, object->GetIndicatorPtr(), nullptr));
  *param.ActualLengthPtr() = 1;
}
