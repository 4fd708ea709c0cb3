// The elements of one collection instance and the bytes of their string and raw
// values, owned together by the collection: elements live in fixed chunks that never
// move (OCICollGetElem hands out their addresses), and texts are kept one after the
// other in one buffer. Appending an element allocates only when a chunk or the buffer
// is full, and freeing the collection frees a few blocks instead of one per element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ociemu/include/ociemu/oci.h"

namespace ociemu::oci {

struct LobLocator;

struct Elem {
  bool exists = true;
  OCIInd ind = OCI_IND_NULL;
  OCINumber num{};
  OCIDate date{};
  double dbl = 0;
  float flt = 0;
  // Strings and raws keep their bytes in the collection's text buffer until
  // OCICollGetElem hands out the element's cell: from then on the cell (a StringObj
  // owned by the element) holds them, since the caller may change it in place.
  std::uint32_t textOffset = 0;
  std::uint32_t textLength = 0;
  OCIString* str = nullptr;
  // CLOB and BLOB elements: the element's own locator and the cell that
  // OCICollGetElem hands out (see Lob.h).
  std::shared_ptr<LobLocator> lob;
  LobLocator* lobCell = nullptr;
};

class ElemArena {
 public:
  ElemArena() = default;
  ElemArena(const ElemArena&) = delete;
  ElemArena& operator=(const ElemArena&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Elem& operator[](std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const Elem& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  Elem& back() { return (*this)[size_ - 1]; }

  // A new element at the end, in its initial state.
  Elem& emplace_back();
  // Drops the last element; its cell, if any, is the caller's to free first.
  void pop_back();
  // Drops every element and text; cells are the caller's to free first.
  void clear();

  // The bytes of a string or raw element kept in the buffer (not its cell's).
  std::string_view text(const Elem& e) const {
    return std::string_view(bytes_).substr(e.textOffset, e.textLength);
  }
  // Replaces the bytes of e in the buffer.
  void setText(Elem& e, std::string_view value);

  template <class F>
  void forEach(F&& f) {
    for (std::size_t i = 0; i < size_; ++i) f((*this)[i]);
  }
  template <class F>
  void forEach(F&& f) const {
    for (std::size_t i = 0; i < size_; ++i) f((*this)[i]);
  }

 private:
  static constexpr std::size_t kChunk = 256;
  // Copies the live texts into a fresh buffer once more than half of it is overwritten.
  void compact();

  std::vector<std::unique_ptr<Elem[]>> chunks_;
  std::size_t size_ = 0;
  std::string bytes_;
  std::size_t dead_ = 0;  // bytes of overwritten or dropped texts
};

}  // namespace ociemu::oci
