// Named object and collection types of the server and the client values that hold their
// instances.
//
// TOraType describes one named type (an object type, a VARRAY or a nested TABLE) as the server
// reports it: its kind, its element limit and one TAttribute per attribute (a collection has
// exactly one, its element). Descriptors are reference-counted; the process-wide cache
// ObjectTypes lists every live descriptor by name and service context and holds no count of
// its own.
//
// TOraObject holds one instance of an object type in the OCI object cache; TOraArray and
// TOraNestTable hold a collection instance and store and read its elements one at a time,
// growing the collection with NULL elements as needed. A value object counts its descriptor.
//
// Disconnect: ObjectTypes.ClearTypes takes every descriptor of a service context out of the
// cache and detaches it: its attributes are freed, its TDO and service context are
// forgotten, and every value object that holds it frees its instance while the session is still
// alive. The descriptors themselves stay alive for as long as someone counts them, so no
// descriptor is used or released after its destruction; a detached descriptor only refuses
// work ("OCISvcCtx is not defined") until its holders are given a new type or it is described
// again through another connection.
//
// Threads: the cache list is guarded by its own lock. A descriptor and a value object are used
// by one thread at a time; the module's filler values are constants.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/MemData.h"
#include "oracle/OraCall.h"
#include "platform/DateTime.h"

class TOraType;
class TOraObject;
class TOraArray;
class TOraLob;

// One attribute of an object type, or the element of a collection type.
class TAttribute {
 public:
  explicit TAttribute(TOraType* owner) : owner_(owner) {}
  ~TAttribute();
  TAttribute(const TAttribute&) = delete;
  TAttribute& operator=(const TAttribute&) = delete;

  const std::string& Name() const { return name_; }
  std::uint16_t DataType() const { return dataType_; }
  std::uint16_t Length() const { return length_; }
  std::uint16_t Scale() const { return scale_; }
  std::uint16_t Size() const { return size_; }
  std::uint16_t DataSize() const { return dataSize_; }
  std::uint16_t Offset() const { return offset_; }
  std::uint16_t IndicatorOffset() const { return indicatorOffset_; }
  std::uint16_t AttributeNo() const { return attributeNo_; }
  bool Fixed() const { return fixed_; }
  TOraType* Owner() const { return owner_; }
  // The descriptor of an embedded object, REF or collection attribute, else null.
  TOraType* ObjectType() const { return objectType_; }

 private:
  friend class TOraType;
  // Takes over one count of type (none when type is the owner itself).
  void SetObjectType(TOraType* type);

  std::string name_;
  std::uint16_t dataType_ = 0;
  std::uint16_t length_ = 0;
  std::uint16_t scale_ = 0;
  std::uint16_t size_ = 0;
  std::uint16_t dataSize_ = 0;
  std::uint16_t offset_ = 0;
  std::uint16_t indicatorOffset_ = 0;
  std::uint16_t attributeNo_ = 0;
  bool fixed_ = false;
  TOraType* owner_;
  TOraType* objectType_ = nullptr;
};

// The name of a type in the form the server keeps it: every dot-separated part trimmed and,
// unless it is already in double quotes, upper-cased and put in double quotes.
std::string QuoteTypeName(const std::string& name);

// A named object or collection type as described by the server.
class TOraType : public TSharedObject {
 public:
  // Registers in ObjectTypes and describes the type at once. A failing describe destroys the
  // half-built descriptor again (it leaves the cache) and lets the error through.
  TOraType(OCISvcCtx* svcCtx, const std::string& name);
  ~TOraType() override;

  // Reads the type from the server; see the class comment.
  void Describe(OCISvcCtx* svcCtx, const std::string& name);
  void ClearAttributes();

  const std::string& Name() const { return name_; }
  std::uint16_t DataType() const { return dataType_; }
  std::int32_t Size() const { return size_; }
  std::uint16_t DataSize() const { return dataSize_; }
  std::uint16_t IndicatorSize() const { return indicatorSize_; }
  // Alignment of the instance struct: that of its most demanding field, as the C
  // compiler lays the struct out (8 for pointers on a 64-bit client).
  std::uint16_t Alignment() const { return alignment_; }
  std::uint16_t TypeCode() const { return typeCode_; }
  OCISvcCtx* SvcCtx() const { return svcCtx_; }
  bool Final() const { return final_; }
  OCIType* TDO() const { return tdo_; }
  // True once the connection of this descriptor has disconnected.
  bool Detached() const { return detached_; }

  int AttributeCount() const { return static_cast<int>(attributes_.size()); }
  TAttribute* Attributes(int index) const;
  // Case-insensitive lookup; null when there is none.
  TAttribute* FindAttribute(const std::string& name) const;
  // As FindAttribute, raising "Attribute '%s' not found" when there is none.
  TAttribute* AttributeByName(const std::string& name) const;

 private:
  friend class TObjectTypes;
  friend class TOraObject;

  void DescribeAttribute(OCIParam* param);
  // Called by ClearTypes: frees the attributes, forgets the server handles and makes every
  // holder free its instance.
  void Detach();
  void AddHolder(TOraObject* value);
  void RemoveHolder(TOraObject* value);

  // Leaves the cache list when the descriptor goes, also when the constructor fails.
  struct Registration {
    TOraType* type = nullptr;
    ~Registration();
  };

  std::string name_;
  std::uint16_t dataType_ = 0;
  std::int32_t size_ = 0;
  std::uint16_t dataSize_ = 0;
  std::uint16_t alignment_ = 1;
  std::uint16_t indicatorSize_ = 2;
  std::uint16_t typeCode_ = 0;
  OCISvcCtx* svcCtx_ = nullptr;
  bool final_ = true;
  bool detached_ = false;
  OCIType* tdo_ = nullptr;
  std::vector<TOraObject*> holders_;
  Registration registration_;
  std::vector<std::unique_ptr<TAttribute>> attributes_;
};

// The lock-protected list of live descriptors.
class TObjectTypes {
 public:
  // The first descriptor of svcCtx whose name is the quoted form of name, or null. The result
  // is not counted; see GetOraType for a counted one.
  TOraType* FindType(OCISvcCtx* svcCtx, const std::string& name);
  // As FindType, counting the result under the list lock; the caller releases it.
  TOraType* AcquireType(OCISvcCtx* svcCtx, const std::string& name);
  // Detaches every descriptor of svcCtx and takes it out of the list (see the file comment).
  void ClearTypes(OCISvcCtx* svcCtx);
  // Number of descriptors in the list.
  int Count();

 private:
  friend class TOraType;
  void Add(TOraType* type);
  void Remove(TOraType* type);
  TOraType* FindLocked(OCISvcCtx* svcCtx, const std::string& quoted) const;

  std::mutex lock_;
  std::vector<TOraType*> list_;
};

extern TObjectTypes ObjectTypes;

// The cached descriptor of name for svcCtx, or a newly described one. The caller owns one count
// of the result and releases it.
TOraType* GetOraType(OCISvcCtx* svcCtx, const std::string& name);

// One instance of a named object type.
class TOraObject : public TSharedObject {
 public:
  explicit TOraObject(TOraType* objectType = nullptr);
  ~TOraObject() override;

  TOraType* ObjectType() const { return objectType_; }
  // Frees the current instance, counts the new descriptor and takes its service context.
  void SetObjectType(TOraType* objectType);

  OCISvcCtx* GetOCISvcCtx() const { return svcCtx_; }
  void SetOCISvcCtx(OCISvcCtx* svcCtx);
  OCIEnv* Env() const { return env_; }

  virtual void CheckType();
  void CheckSession();
  void CheckAlloc(bool raise = true);

  virtual bool GetIsNull();
  virtual void SetIsNull(bool value);
  // Address of the indicator cell (the cell holds the instance's null structure).
  virtual void** GetIndicatorPtr() { return &indicator_; }
  // Address of the instance cell.
  void** GetInstancePtr() { return &instance_; }

  void* Instance() const { return instance_; }
  // Borrows an instance made elsewhere; the current one is freed first.
  void SetInstance(void* value);
  bool OwnsInstance() const { return ownsInstance_; }

  bool AutoAlloc() const { return autoAlloc_; }
  void SetAutoAlloc(bool value) { autoAlloc_ = value; }

  virtual void AllocObject();
  virtual void AllocObject(const std::string& typeName);
  virtual void AllocObject(OCISvcCtx* svcCtx, const std::string& typeName);
  void AllocObject(OCISvcCtx* svcCtx);
  virtual void FreeObject(bool freeChildren = true);
  virtual void Assign(TOraObject* source);

 protected:
  // An element object asks its owner collection for its instance.
  virtual void ChildAlloc(TOraObject* child);
  void FreeChildren();

  TOraType* objectType_ = nullptr;
  OCISvcCtx* svcCtx_ = nullptr;
  OCIEnv* env_ = nullptr;
  bool ownsInstance_ = false;
  bool autoAlloc_ = true;
  TOraArray* ownerArray_ = nullptr;
  std::vector<TOraObject*> children_;
  void* instance_ = nullptr;
  void* indicator_ = nullptr;

 private:
  friend class TOraType;
  friend class TOraArray;
  // The descriptor's connection is going away: free the instance while it still can be.
  void DetachInstance() noexcept;
};

// A VARRAY or nested TABLE instance; elements are numbered from 0.
class TOraArray : public TOraObject {
 public:
  using TOraObject::TOraObject;
  ~TOraArray() override;

  void CheckType() override;
  void Assign(TOraObject* source) override;
  void FreeObject(bool freeChildren = true) override;

  virtual std::int32_t GetSize();
  // Grows the collection to count elements (never shrinks it).
  void SetSize(std::int32_t count);
  std::int32_t MaxSize();
  std::uint16_t ItemType();

  void SetItemAsString(std::int32_t index, const std::string& value);
  void SetItemAsFloat(std::int32_t index, double value);
  // Stores a number given as plain decimal text ("-12.5", up to 38 significant
  // digits) exactly; the element kinds are those of SetItemAsFloat.
  void SetItemAsDecimal(std::int32_t index, std::string_view decimalText);
  void SetItemAsDateTime(std::int32_t index, TDateTime value);
  void SetItemAsInteger(std::int32_t index, std::int32_t value);
  void SetItemIsNull(std::int32_t index, bool value);
  void SetItemAsOCIString(std::int32_t index, OCIString* value);
  void SetItemAsObject(std::int32_t index, TOraObject* value);

  std::string GetItemAsString(std::int32_t index);
  double GetItemAsFloat(std::int32_t index);
  // The exact value of a number element as plain decimal text ("" when NULL).
  std::string GetItemAsDecimal(std::int32_t index);
  TDateTime GetItemAsDateTime(std::int32_t index);
  std::int32_t GetItemAsInteger(std::int32_t index);
  bool ItemIsNull(std::int32_t index);
  bool ItemExists(std::int32_t index);
  OCIString* GetItemAsOCIString(std::int32_t index);
  // An element object that lives inside this collection; it stays owned by the collection.
  TOraObject* GetItemAsObject(std::int32_t index);

  // Elements of a collection of CLOB or BLOB (OraLob.cpp): each value travels in a
  // temporary LOB made here and kept until the instance is freed. The getter reads
  // the element's whole value (UTF-8 text or bytes); NULL reads as empty.
  void SetItemAsLobText(std::int32_t index, const std::string& text);
  void SetItemAsLobBytes(std::int32_t index, const std::string& bytes);
  std::string GetItemAsLob(std::int32_t index);

 protected:
  friend class TOraObject;
  void ChildAlloc(TOraObject* child) override;
  // Number of element slots, deleted nested-table elements included.
  std::int32_t CollSize();
  // Appends one NULL element; returns its index.
  std::int32_t AppendItem(OCIString** scratchString);
  // Grows the collection so that index exists.
  void CheckIndex(std::int32_t index);
  // Reads element index: its address, its indicator and whether it exists.
  bool GetElem(std::int32_t index, void*& elem, oci::OCIInd*& indicator);
  void AssignElem(std::int32_t index, const void* elem, const void* indicator);
  // The collection holds at least one stored element, so it is not NULL.
  void SetNotNull();
  // Appends one element that is not NULL and marks the collection not NULL.
  void AppendValue(const void* elem);
  void FreeScratchText() noexcept;

 private:
  void SetItemAsLob(std::int32_t index, const std::string& value, std::uint16_t kind);
  void ReleaseItemLobs() noexcept;
  std::vector<TOraLob*> itemLobs_;
  // The string that carries the text of an element appended by SetItemAsString; made at the
  // first such append and freed with the instance.
  OCIString* scratchText_ = nullptr;
};

// A nested TABLE instance.
class TOraNestTable : public TOraArray {
 public:
  using TOraArray::TOraArray;

  void CheckType() override;
  void Assign(TOraObject* source) override;
  std::int32_t GetSize() override;
  void DeleteItem(std::int32_t index);
};
