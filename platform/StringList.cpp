/*
 * Implements TStringList over a vector of strings. Each member that takes an index checks it
 * through CheckIndex, which raises EStringListError naming that index.
 */
#include "platform/StringList.h"

int TStringList::Add(std::string s) {
  items_.push_back(std::move(s));
  return Count() - 1;
}

void TStringList::Insert(int index, std::string s) {
  // The limit is Count() + 1, so Insert(Count(), s) appends.
  CheckIndex(index, Count() + 1);
  items_.insert(items_.begin() + index, std::move(s));
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<std::size_t>(i)] == s) return i;
  }
  return -1;
}

const std::string& TStringList::operator[](int index) const {
  CheckIndex(index, Count());
  return items_[static_cast<std::size_t>(index)];
}

std::string& TStringList::operator[](int index) {
  CheckIndex(index, Count());
  return items_[static_cast<std::size_t>(index)];
}

std::string TStringList::Text() const {
  std::string text;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += items_[i];
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  items_.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    items_.emplace_back(text.substr(start, end - start));
    // CR LF counts as one break, but LF CR counts as two. Example: "a\r\nb\n" gives "a", "b",
    // while "a\n\nb" gives "a", "", "b".
    if (end < text.size() && text[end] == '\r') {
      ++end;
      if (end < text.size() && text[end] == '\n') ++end;
    } else if (end < text.size()) {
      ++end;
    }
    start = end;
  }
}

void TStringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}
