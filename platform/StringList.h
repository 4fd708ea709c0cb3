// TStringList: an ordered list of 8-bit strings, the text lists of the window (structure
// lines, field names) and the SQL text of queries. Indexed access is range-checked and raises
// EStringListError outside 0 ... Count() - 1. Not synchronised.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

class TStringList {
 public:
  TStringList() = default;

  void Clear() { items_.clear(); }
  // Appends s; returns its index.
  int Add(std::string s);
  void Insert(int index, std::string s);
  void Delete(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  // Index of the first entry equal to s (byte for byte), -1 when none is.
  int IndexOf(std::string_view s) const;

  const std::string& operator[](int index) const;
  std::string& operator[](int index);
  const std::string& Strings(int index) const { return (*this)[index]; }

  // The entries joined with carriage return and line feed.
  std::string Text() const;
  // Replaces the entries with the lines of text; lines end with CR LF, LF or CR, and a line
  // break at the very end does not start another entry.
  void SetText(std::string_view text);

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const std::vector<std::string>& Items() const { return items_; }

 private:
  void CheckIndex(int index, int limit) const;

  std::vector<std::string> items_;
};
