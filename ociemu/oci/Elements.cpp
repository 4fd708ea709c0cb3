#include "ociemu/oci/Elements.h"

#include <limits>
#include <stdexcept>

namespace ociemu::oci {

// Slots past the last element are in their initial state: a new chunk constructs them,
// and pop_back resets the slot it leaves.
Elem& ElemArena::emplace_back() {
  if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<Elem[]>(kChunk));
  return (*this)[size_++];
}

void ElemArena::pop_back() {
  Elem& e = back();
  dead_ += e.textLength;
  e = Elem{};
  --size_;
  if (size_ == 0) clear();
}

void ElemArena::clear() {
  chunks_.clear();
  size_ = 0;
  bytes_.clear();
  dead_ = 0;
}

void ElemArena::setText(Elem& e, std::string_view value) {
  if (value.size() <= e.textLength) {
    // Fits where the old text was: overwritten in place (memmove: the value may be a
    // part of the old text).
    if (!value.empty()) bytes_.replace(e.textOffset, value.size(), value.data(), value.size());
    dead_ += e.textLength - value.size();
    e.textLength = static_cast<std::uint32_t>(value.size());
    return;
  }
  if (bytes_.size() + value.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("collection text exceeds 4 GB");
  // The value may lie in the buffer itself, which the append can move.
  const bool inside = !bytes_.empty() && value.data() >= bytes_.data() &&
                      value.data() < bytes_.data() + bytes_.size();
  const std::size_t from = inside ? static_cast<std::size_t>(value.data() - bytes_.data()) : 0;
  dead_ += e.textLength;
  e.textOffset = static_cast<std::uint32_t>(bytes_.size());
  e.textLength = static_cast<std::uint32_t>(value.size());
  if (inside)
    bytes_.append(bytes_, from, value.size());
  else
    bytes_.append(value);
  if (dead_ > 4096 && dead_ * 2 > bytes_.size()) compact();
}

void ElemArena::compact() {
  std::string live;
  live.reserve(bytes_.size() - dead_);
  forEach([&](Elem& e) {
    const std::size_t offset = live.size();
    live.append(bytes_, e.textOffset, e.textLength);
    e.textOffset = static_cast<std::uint32_t>(offset);
  });
  bytes_.swap(live);
  dead_ = 0;
}

}  // namespace ociemu::oci
